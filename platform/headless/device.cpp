/*
 * Holds the simulated device's settings and window under one lock, and keeps the run-time's
 * keyboard class in step with the lookup setting. New settings are stored first and then compared
 * with the old ones; a changed window size, lookup or keyboard attachment triggers its own
 * reaction, while the other fields take effect when next read. The keyboard class's methods call
 * back into the device for its current settings.
 */
#include "platform/headless/device.h"

#include <utility>

#include "platform/foundation/exception.h"
#include "platform/headless/class_registry.h"
#include "platform/headless/system_keyboard.h"
#include "platform/objc/runtime.h"
#include "platform/uikit/view.h"

namespace zel {

namespace {

constexpr const char* kKeyboardImplName = "UIKeyboardImpl";

CGRect windowFrame(const DeviceSettings& s) {
  return CGRectMake(0, 0, s.windowWidth, s.windowHeight);
}

// The private keyboard object that knows whether a hardware keyboard is attached. Two forms of
// its class: with and without the query; the device's lookup setting picks which one is
// registered, or none.
struct KeyboardImplClasses {
  std::shared_ptr<ObjCClass> root = objc_allocateClass("NSObject");
  std::shared_ptr<ObjCClass> withQuery = objc_allocateClass(kKeyboardImplName, root.get());
  std::shared_ptr<ObjCClass> withoutQuery = objc_allocateClass(kKeyboardImplName, root.get());
  // An instance of the root class, so under WrongInstanceClass the object that sharedInstance
  // answers is not of the registered class.
  id foreignInstance = class_createInstance(root.get());
  id withQueryInstance = class_createInstance(withQuery.get());
  id withoutQueryInstance = class_createInstance(withoutQuery.get());

  KeyboardImplClasses() {
    // Builds the sharedInstance method for one class. The setting is read at each call, so moving
    // between Ok and WrongInstanceClass changes the answer without new class objects. The closure
    // holds `this`, so the object must stay where it was built, as the static in
    // keyboardImplClasses() does.
    auto sharedInstance = [this](const id& own) {
      return [this, own]() -> id {
        if (HeadlessDevice::shared().settings().hardwareKeyboardLookup ==
            HardwareKeyboardLookup::WrongInstanceClass) {
          return foreignInstance;
        }
        return own;
      };
    };
    class_addClassMethod(*withQuery, "sharedInstance", sharedInstance(withQueryInstance));
    class_addClassMethod(*withoutQuery, "sharedInstance", sharedInstance(withoutQueryInstance));
    class_addBoolMethod(*withQuery, "isInHardwareKeyboardMode", [](ObjCObject&) -> signed char {
      // settings() returns a copy; binding it to a const reference keeps it alive until the method
      // ends.
      const DeviceSettings& s = HeadlessDevice::shared().settings();
      if (s.hardwareKeyboardLookup == HardwareKeyboardLookup::Raises) {
        throw NSException(NSInternalInconsistencyException,
                          "keyboard implementation is not available");
      }
      return s.hardwareKeyboardAttached ? 1 : 0;
    });
    // Only the root is registered here: the two keyboard classes share one name, so
    // registerKeyboardImpl picks between them.
    objc_registerClass(root);
  }
};

KeyboardImplClasses& keyboardImplClasses() {
  static KeyboardImplClasses classes;
  return classes;
}

void registerKeyboardImpl(HardwareKeyboardLookup lookup) {
  KeyboardImplClasses& c = keyboardImplClasses();
  switch (lookup) {
    case HardwareKeyboardLookup::ClassMissing:
      objc_unregisterClass(kKeyboardImplName);
      break;
    case HardwareKeyboardLookup::QueryMissing:
      objc_registerClass(c.withoutQuery);
      break;
    case HardwareKeyboardLookup::Ok:
    // These two differ from Ok only inside the class's methods, which check the setting when
    // called.
    case HardwareKeyboardLookup::WrongInstanceClass:
    case HardwareKeyboardLookup::Raises:
      objc_registerClass(c.withQuery);
      break;
  }
}

}  // namespace

// settings_ is declared before window_, so its defaults are in place when windowFrame reads them.
// This runs while the static in shared() is being initialised, so nothing called here may reach
// shared(); the keyboard closures do so only when invoked.
HeadlessDevice::HeadlessDevice() : window_(std::make_shared<UIWindow>(windowFrame(settings_))) {
  registerKeyboardImpl(settings_.hardwareKeyboardLookup);
}

HeadlessDevice& HeadlessDevice::shared() {
  static HeadlessDevice device;
  return device;
}

DeviceSettings HeadlessDevice::settings() const {
  MutexLock lock(lock_);
  return settings_;
}

std::shared_ptr<UIWindow> HeadlessDevice::keyWindow() const {
  MutexLock lock(lock_);
  return settings_.keyWindow ? window_ : nullptr;
}

void HeadlessDevice::apply(const DeviceSettings& settings) {
  DeviceSettings old;
  std::shared_ptr<UIWindow> window;
  {
    MutexLock lock(lock_);
    old = std::exchange(settings_, settings);
    window = window_;
  }
  // The reactions below read the settings again, so they run unlocked.
  if (old.windowWidth != settings.windowWidth || old.windowHeight != settings.windowHeight) {
    window->setFrame(windowFrame(settings));
  }
  if (old.hardwareKeyboardLookup != settings.hardwareKeyboardLookup) {
    registerKeyboardImpl(settings.hardwareKeyboardLookup);
  }
  if (old.hardwareKeyboardAttached != settings.hardwareKeyboardAttached) {
    SystemKeyboard::shared().hardwareKeyboardChanged(settings.hardwareKeyboardAttached);
  }
}

void HeadlessDevice::reset() {
  SystemKeyboard::shared().reset();
  const DeviceSettings defaults;
  auto window = std::make_shared<UIWindow>(windowFrame(defaults));
  {
    MutexLock lock(lock_);
    settings_ = defaults;
    // The old window moves into the local, which outlives the lock, so this reference to it is
    // released unlocked.
    window_.swap(window);
  }
  registerKeyboardImpl(defaults.hardwareKeyboardLookup);
}

namespace {
// The run-time knows the platform's classes from the start, before anything asks for them.
[[maybe_unused]] const bool kPlatformClassesRegistered = (HeadlessDevice::shared(), true);
}  // namespace

}  // namespace zel
