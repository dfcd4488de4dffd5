#include "platform/uikit/device.h"

#include <charconv>
#include <utility>

#include "platform/foundation/exception.h"
#include "platform/objc/runtime.h"
#include "platform/uikit/keyboard.h"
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
  std::shared_ptr<ObjCClass> root = std::make_shared<ObjCClass>("NSObject");
  std::shared_ptr<ObjCClass> withQuery = std::make_shared<ObjCClass>(kKeyboardImplName, root.get());
  std::shared_ptr<ObjCClass> withoutQuery =
      std::make_shared<ObjCClass>(kKeyboardImplName, root.get());
  id foreignInstance = std::make_shared<ObjCObject>(root.get());
  id withQueryInstance = std::make_shared<ObjCObject>(withQuery.get());
  id withoutQueryInstance = std::make_shared<ObjCObject>(withoutQuery.get());

  KeyboardImplClasses() {
    auto sharedInstance = [this](const id& own) {
      return [this, own]() -> id {
        if (HeadlessDevice::shared().settings().hardwareKeyboardLookup ==
            HardwareKeyboardLookup::WrongInstanceClass) {
          return foreignInstance;
        }
        return own;
      };
    };
    withQuery->addClassMethod("sharedInstance", sharedInstance(withQueryInstance));
    withoutQuery->addClassMethod("sharedInstance", sharedInstance(withoutQueryInstance));
    withQuery->addBoolMethod("isInHardwareKeyboardMode", [](ObjCObject&) -> signed char {
      const DeviceSettings& s = HeadlessDevice::shared().settings();
      if (s.hardwareKeyboardLookup == HardwareKeyboardLookup::Raises) {
        throw NSException(NSInternalInconsistencyException,
                          "keyboard implementation is not available");
      }
      return s.hardwareKeyboardAttached ? 1 : 0;
    });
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
    case HardwareKeyboardLookup::WrongInstanceClass:
    case HardwareKeyboardLookup::Raises:
      objc_registerClass(c.withQuery);
      break;
  }
}

// "17.0", "12", "16.4.1": missing or unreadable components count as 0.
std::pair<int, int> majorMinor(const std::string& version) {
  int parts[2] = {0, 0};
  const char* p = version.data();
  const char* end = p + version.size();
  for (int i = 0; i < 2 && p < end; ++i) {
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc()) {
      parts[i] = 0;
      break;
    }
    p = next;
    if (p < end && *p == '.')
      ++p;
    else
      break;
  }
  return {parts[0], parts[1]};
}

}  // namespace

// --- UIScreen, UIDevice --------------------------------------------------------------------

UIScreen& UIScreen::mainScreen() {
  static UIScreen screen;
  return screen;
}

double UIScreen::scale() const { return HeadlessDevice::shared().settings().scale; }
double UIScreen::nativeScale() const { return HeadlessDevice::shared().settings().nativeScale; }

UIDevice& UIDevice::currentDevice() {
  static UIDevice device;
  return device;
}

bool UIDevice::respondsToSelector(const std::string& selector) const {
  return selector == "userInterfaceIdiom" && HeadlessDevice::shared().settings().answersIdiom;
}

int64_t UIDevice::userInterfaceIdiom() const { return HeadlessDevice::shared().settings().idiom; }

std::string UIDevice::systemVersion() const {
  return HeadlessDevice::shared().settings().systemVersion;
}

bool UIDevice::isOperatingSystemAtLeastVersion(int major, int minor) const {
  return majorMinor(systemVersion()) >= std::pair<int, int>(major, minor);
}

// --- UIApplication -------------------------------------------------------------------------

UIApplication& UIApplication::sharedApplication() {
  static UIApplication application;
  return application;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
  const HeadlessDevice& device = HeadlessDevice::shared();
  std::lock_guard<std::mutex> lock(device.lock_);
  return device.settings_.keyWindow ? device.window_ : nullptr;
}

// --- HeadlessDevice ------------------------------------------------------------------------

HeadlessDevice::HeadlessDevice() : window_(std::make_shared<UIWindow>(windowFrame(settings_))) {
  registerKeyboardImpl(settings_.hardwareKeyboardLookup);
}

HeadlessDevice& HeadlessDevice::shared() {
  static HeadlessDevice device;
  return device;
}

DeviceSettings HeadlessDevice::settings() const {
  std::lock_guard<std::mutex> lock(lock_);
  return settings_;
}

void HeadlessDevice::apply(const DeviceSettings& settings) {
  DeviceSettings old;
  std::shared_ptr<UIWindow> window;
  {
    std::lock_guard<std::mutex> lock(lock_);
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
    std::lock_guard<std::mutex> lock(lock_);
    settings_ = defaults;
    window_.swap(window);
  }
  registerKeyboardImpl(defaults.hardwareKeyboardLookup);
}

namespace {
// The run-time knows the platform's classes from the start, before anything asks for them.
[[maybe_unused]] const bool kPlatformClassesRegistered = (HeadlessDevice::shared(), true);
}  // namespace

}  // namespace zel
