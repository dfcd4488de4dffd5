#pragma once
// Classes and selectors looked up by name, and messages without arguments sent to them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zel {

using SEL = std::string;
class ObjCClass;

class ObjCObject {
 public:
  explicit ObjCObject(const ObjCClass* cls) : class_(cls) {}
  virtual ~ObjCObject() = default;
  const ObjCClass* objcClass() const { return class_; }
  bool isKindOfClass(const ObjCClass* cls) const;
  bool respondsToSelector(const SEL& sel) const;
  // Sends a selector that takes no argument and answers a BOOL (a byte: callers keep the
  // lowest bit). Raises NSInvalidArgumentException for a selector the object does not answer.
  signed char performBoolSelector(const SEL& sel);

 private:
  const ObjCClass* class_;
};
using id = std::shared_ptr<ObjCObject>;

class ObjCClass {
 public:
  ObjCClass(std::string name, const ObjCClass* superclass = nullptr)
      : name_(std::move(name)), superclass_(superclass) {}
  const std::string& name() const { return name_; }
  const ObjCClass* superclass() const { return superclass_; }

  // Class methods without arguments that answer an object.
  void addClassMethod(const SEL& sel, std::function<id()> imp) {
    classMethods_[sel] = std::move(imp);
  }
  // Instance methods without arguments that answer a BOOL.
  void addBoolMethod(const SEL& sel, std::function<signed char(ObjCObject&)> imp) {
    boolMethods_[sel] = std::move(imp);
  }
  bool respondsToSelector(const SEL& sel) const;  // class methods
  bool instancesRespondToSelector(const SEL& sel) const;
  // performSelector: on the class. Raises NSInvalidArgumentException for an unknown selector.
  id performSelector(const SEL& sel) const;

 private:
  friend class ObjCObject;
  std::string name_;
  const ObjCClass* superclass_;
  std::unordered_map<SEL, std::function<id()>> classMethods_;
  std::unordered_map<SEL, std::function<signed char(ObjCObject&)>> boolMethods_;
};

inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";

// NSClassFromString: none when no class of that name is registered.
const ObjCClass* NSClassFromString(std::string_view name);
SEL NSSelectorFromString(std::string_view name);
// [pieces componentsJoinedByString:separator]
std::string componentsJoinedByString(const std::vector<std::string_view>& pieces,
                                     std::string_view separator);

}  // namespace zel
