/*
 * Models Objective-C classes as tables from selector strings to callables. A message is resolved
 * by walking from a class up its superclass chain until a table holds the selector, and one that
 * finds none ends in an NSException. A class is allocated, filled with methods and then registered
 * under its name. The registry has a mutex but the method tables have none, so methods belong in a
 * class before other threads can send it messages.
 */
#include "platform/objc/runtime.h"

#include <unordered_map>
#include <utility>

#include "platform/foundation/exception.h"
#include "platform/foundation/mutex.h"
#include "platform/headless/class_registry.h"

namespace zel {

struct ObjCClass::Impl {
  std::string name;
  const ObjCClass* superclass = nullptr;
  std::unordered_map<SEL, std::function<id()>> classMethods;
  std::unordered_map<SEL, std::function<signed char(ObjCObject&)>> boolMethods;
};

struct ObjCObject::Impl {
  // Not owned. Null is allowed: such an object is of no kind and responds to nothing.
  const ObjCClass* cls = nullptr;
};

namespace {

// Classes live as long as the process, as they do in the real run-time: a class replaced or
// unregistered under its name is kept, so a pointer handed out earlier never dangles.
struct ClassRegistry {
  Mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<ObjCClass>> byName ZEL_GUARDED_BY(mutex);
  std::vector<std::shared_ptr<ObjCClass>> retired ZEL_GUARDED_BY(mutex);
};

ClassRegistry& registry() {
  // Built on first use, so registering from another file's static initializer works whatever the
  // initialization order.
  static ClassRegistry instance;
  return instance;
}

void retire(ClassRegistry& r, std::shared_ptr<ObjCClass> cls) ZEL_REQUIRES(r.mutex) {
  // A class can be replaced, registered again and replaced again; the scan keeps it in the list
  // once.
  for (const auto& kept : r.retired) {
    if (kept == cls) return;
  }
  r.retired.push_back(std::move(cls));
}

}  // namespace

ObjCObject::ObjCObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObjCObject::~ObjCObject() = default;

const ObjCClass* ObjCObject::objcClass() const { return impl_->cls; }

bool ObjCObject::isKindOfClass(const ObjCClass* cls) const {
  if (cls == nullptr) return false;
  for (const ObjCClass* c = impl_->cls; c != nullptr; c = c->superclass()) {
    // Compares identity, not names: two classes registered in turn under one name are different
    // kinds.
    if (c == cls) return true;
  }
  return false;
}

bool ObjCObject::respondsToSelector(const SEL& sel) const {
  return impl_->cls != nullptr && impl_->cls->instancesRespondToSelector(sel);
}

signed char ObjCObject::performBoolSelector(const SEL& sel) {
  for (const ObjCClass* c = impl_->cls; c != nullptr; c = c->superclass()) {
    const auto& methods = c->impl().boolMethods;
    // The nearest class wins, so a subclass's method hides its superclass's method for the same
    // selector.
    if (auto it = methods.find(sel); it != methods.end()) return it->second(*this);
  }
  std::string name = impl_->cls != nullptr ? impl_->cls->name() : "nil";
  throw NSException(NSInvalidArgumentException,
                    "-[" + name + " " + sel + "]: unrecognized selector sent to instance");
}

ObjCClass::ObjCClass(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ObjCClass::~ObjCClass() = default;

std::string ObjCClass::name() const { return impl_->name; }

const ObjCClass* ObjCClass::superclass() const { return impl_->superclass; }

bool ObjCClass::respondsToSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass()) {
    if (c->impl_->classMethods.count(sel) != 0) return true;
  }
  return false;
}

bool ObjCClass::instancesRespondToSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass()) {
    if (c->impl_->boolMethods.count(sel) != 0) return true;
  }
  return false;
}

id ObjCClass::performSelector(const SEL& sel) const {
  for (const ObjCClass* c = this; c != nullptr; c = c->superclass()) {
    const auto& methods = c->impl_->classMethods;
    // The callable gets no receiver, so an inherited class method can't tell which subclass it was
    // sent to.
    if (auto it = methods.find(sel); it != methods.end()) return it->second();
  }
  throw NSException(NSInvalidArgumentException,
                    "+[" + impl_->name + " " + sel + "]: unrecognized selector sent to class");
}

const ObjCClass* NSClassFromString(std::string_view name) {
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.byName.find(std::string(name));
  // The raw pointer outlives the lock because replaced and unregistered classes are retired, not
  // freed.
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

// --- Defining classes ----------------------------------------------------------------------

std::shared_ptr<ObjCClass> objc_allocateClass(std::string name, const ObjCClass* superclass) {
  return std::make_shared<ObjCClass>(
      std::make_unique<ObjCClass::Impl>(ObjCClass::Impl{std::move(name), superclass, {}, {}}));
}

void class_addClassMethod(ObjCClass& cls, const SEL& sel, std::function<id()> imp) {
  // Adding a selector again replaces the earlier method; an inherited one is hidden, not changed.
  cls.impl().classMethods[sel] = std::move(imp);
}

void class_addBoolMethod(ObjCClass& cls, const SEL& sel,
                         std::function<signed char(ObjCObject&)> imp) {
  cls.impl().boolMethods[sel] = std::move(imp);
}

id class_createInstance(const ObjCClass* cls) {
  return std::make_shared<ObjCObject>(std::make_unique<ObjCObject::Impl>(ObjCObject::Impl{cls}));
}

void objc_registerClass(std::shared_ptr<ObjCClass> cls) {
  if (!cls) return;
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  auto& slot = r.byName[cls->name()];
  // Registering the same class again under its name retires nothing. A different holder must be
  // retired before the next line overwrites the slot, or pointers already handed out could dangle.
  if (slot && slot != cls) retire(r, slot);
  slot = std::move(cls);
}

void objc_unregisterClass(std::string_view name) {
  ClassRegistry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.byName.find(std::string(name));
  if (it == r.byName.end()) return;
  // Ownership moves to the retired list before the entry is erased, which would otherwise drop the
  // registry's reference.
  retire(r, std::move(it->second));
  r.byName.erase(it);
}

}  // namespace zel
