#pragma once
// Which classes the run-time (platform/objc/runtime.h) knows by name: the simulated device
// registers the platform's private classes here, or takes one away. A class replaced or
// unregistered under its name lives on, so a class pointer handed out earlier never dangles.

#include <memory>
#include <string_view>

#include "platform/objc/runtime.h"

namespace zel {

// Registers the class under its name, in place of one registered before under that name.
void objc_registerClass(std::shared_ptr<ObjCClass> cls);
// NSClassFromString answers none for the name from now on.
void objc_unregisterClass(std::string_view name);

}  // namespace zel
