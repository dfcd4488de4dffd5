#pragma once
// The classes the run-time (platform/objc/runtime.h) knows by name, and how they are made: the
// simulated device defines the platform's private classes here, registers them or takes one
// away, and tests define their own. A class replaced or unregistered under its name lives on, so
// a class pointer handed out earlier never dangles.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/objc/runtime.h"

namespace zel {

// A new class, not yet registered.
std::shared_ptr<ObjCClass> objc_allocateClass(std::string name,
                                              const ObjCClass* superclass = nullptr);
// A class method without arguments that answers an object.
void class_addClassMethod(ObjCClass& cls, const SEL& sel, std::function<id()> imp);
// An instance method without arguments that answers a BOOL.
void class_addBoolMethod(ObjCClass& cls, const SEL& sel,
                         std::function<signed char(ObjCObject&)> imp);
// A new instance of the class.
id class_createInstance(const ObjCClass* cls);

// Registers the class under its name, in place of one registered before under that name.
void objc_registerClass(std::shared_ptr<ObjCClass> cls);
// NSClassFromString answers none for the name from now on.
void objc_unregisterClass(std::string_view name);

}  // namespace zel
