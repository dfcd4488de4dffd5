#pragma once
// The Objective-C run-time, as far as the bridge reaches it by name: classes and selectors looked
// up from strings, and messages without arguments sent to a class or an object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

using SEL = std::string;
class ObjCClass;

class ObjCObject {
 public:
  struct Impl;
  explicit ObjCObject(std::unique_ptr<Impl> impl);
  virtual ~ObjCObject();
  ObjCObject(const ObjCObject&) = delete;
  ObjCObject& operator=(const ObjCObject&) = delete;

  const ObjCClass* objcClass() const;
  bool isKindOfClass(const ObjCClass* cls) const;
  bool respondsToSelector(const SEL& sel) const;
  // Sends a selector that takes no argument and answers a BOOL (a byte: callers keep the
  // lowest bit). Raises NSInvalidArgumentException for a selector the object does not answer.
  signed char performBoolSelector(const SEL& sel);

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};
using id = std::shared_ptr<ObjCObject>;

// A class lives as long as the process: a pointer to one, once handed out, stays valid.
class ObjCClass {
 public:
  struct Impl;
  explicit ObjCClass(std::unique_ptr<Impl> impl);
  ~ObjCClass();
  ObjCClass(const ObjCClass&) = delete;
  ObjCClass& operator=(const ObjCClass&) = delete;

  std::string name() const;
  const ObjCClass* superclass() const;
  bool respondsToSelector(const SEL& sel) const;  // class methods
  bool instancesRespondToSelector(const SEL& sel) const;
  // performSelector: on the class. Raises NSInvalidArgumentException for an unknown selector.
  id performSelector(const SEL& sel) const;

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";

// NSClassFromString: none when the run-time knows no class of that name.
const ObjCClass* NSClassFromString(std::string_view name);
SEL NSSelectorFromString(std::string_view name);
// [pieces componentsJoinedByString:separator]
std::string componentsJoinedByString(const std::vector<std::string_view>& pieces,
                                     std::string_view separator);

}  // namespace zel
