/*
 * Keeps a process-wide table from class names to class objects, and answers messages by walking a
 * class's superclass chain. Lookup, registration and removal share one registry under its mutex;
 * message sending never touches that registry and works only on the class pointers it already has.
 * A class must be registered before its name can be found, but a pointer obtained earlier keeps
 * working after the name is replaced or removed, because displaced classes move to a retired list
 * instead of being freed.
 */
#include "platform/objc/runtime.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/mutex.h"
#include "platform/headless/class_registry.h"

namespace zel {

namespace {

// Classes live as long as the process, as they do in the real run-time: a class replaced or
// unregistered under its name is kept, so a pointer handed out earlier never dangles.
struct ClassRegistry {
  Mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<ObjCClass>> byName ZEL_GUARDED_BY(mutex);
  std::vector<std::shared_ptr<ObjCClass>> retired ZEL_GUARDED_BY(mutex);
};

ClassRegistry& registry() {
  static ClassRegistry instance;
  return instance;
}

// The caller already holds the mutex. The scan keeps one entry per class, so a class registered
// and unregistered repeatedly doesn't lengthen the list each time.
void retire(ClassRegistry& r, std::shared_ptr<ObjCClass> cls) ZEL_REQUIRES(r.mutex) {
  for (const auto& kept : r.retired) {
    if (kept == cls) return;
  }
  r.retired.push_back(std::move(cls));
}

}  // namespace

bool ObjCObject::isKindOfClass(const ObjCClass* cls) const {
  if (cls == nullptr) return false;
  for (const ObjCClass* c = class_; c != nullptr; c = c->superclass()) {
    if (c == cls) return true;
  }
  return false;
}

bool ObjCObject::respondsToSelector(const SEL& sel) const {
  return class_ != nullptr && class_->instancesRespondToSelector(sel);
}

// The walk starts at the object's own class, so a subclass's method wins over one its superclass
// has under the same selector. An object with a null class skips the loop and raises with "nil" as
// its class name.
signed char ObjCObject::performBoolSelector(const SEL& sel) {
  for (const ObjCClass* c = class_; c != nullptr; c = c->superclass()) {
    if (auto it = c->boolMethods_.find(sel); it != c->boolMethods_.end()) return it->second(*this);
  }
  std::string name = class_ != nullptr ? class_->name() : "nil";
  throw NSException(NSInvalidArgumentException,
                    "-[" + name + " " + sel + "]: unrecognized selector sent to instance");
}

bool ObjCClass::respondsToSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass_) {
    if (c->classMethods_.count(sel) != 0) return true;
  }
  return false;
}

bool ObjCClass::instancesRespondToSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass_) {
    if (c->boolMethods_.count(sel) != 0) return true;
  }
  return false;
}

id ObjCClass::performSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass_) {
    if (auto it = c->classMethods_.find(sel); it != c->classMethods_.end()) return it->second();
  }
  throw NSException(NSInvalidArgumentException,
                    "+[" + name_ + " " + sel + "]: unrecognized selector sent to class");
}

const ObjCClass* NSClassFromString(std::string_view name) {
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.byName.find(std::string(name));
  // The raw pointer is used after the lock is released, which works because the registry holds
  // every class it has handed out, in the table or the retired list.
  return it == r.byName.end() ? nullptr : it->second.get();
}

SEL NSSelectorFromString(std::string_view name) { return SEL(name); }

std::string componentsJoinedByString(const std::vector<std::string_view>& pieces,
                                     std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i != 0) joined += separator;
    joined += pieces[i];
  }
  return joined;
}

void objc_registerClass(std::shared_ptr<ObjCClass> cls) {
  if (!cls) return;
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  // For a new name operator[] creates an empty slot, so nothing is retired. Registering the same
  // object again also retires nothing.
  auto& slot = r.byName[cls->name()];
  if (slot && slot != cls) retire(r, slot);
  slot = std::move(cls);
}

void objc_unregisterClass(std::string_view name) {
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.byName.find(std::string(name));
  if (it == r.byName.end()) return;
  retire(r, std::move(it->second));
  r.byName.erase(it);
}

}  // namespace zel
