/*
 * Answers the app's questions about screen, device and key window from the simulated device's
 * settings. The singletons hold no copies of these values, so a changed setting shows at the next
 * call. Version checks parse the version string anew each time and compare only its first two
 * components.
 */
#include "platform/uikit/device.h"

#include <charconv>
#include <utility>

#include "platform/foundation/mutex.h"
#include "platform/headless/device.h"
#include "platform/uikit/view.h"

namespace zel {

namespace {

// "17.0", "12", "16.4.1": missing or unreadable components count as 0.
std::pair<int, int> majorMinor(const std::string& version) {
  // "16.4.1" gives {16, 4} because the loop ends after two components; "12" stops at the end of
  // the string and leaves the minor at 0.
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
  // Pairs compare the major first, so 17.0 passes a check for 16.4 although its minor is smaller.
  return majorMinor(systemVersion()) >= std::pair<int, int>(major, minor);
}

// --- UIApplication -------------------------------------------------------------------------

UIApplication& UIApplication::sharedApplication() {
  static UIApplication application;
  return application;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
  const HeadlessDevice& device = HeadlessDevice::shared();
  // The setting and the window are read under one lock, and the returned shared pointer is made
  // before the lock is released.
  MutexLock lock(device.lock_);
  return device.settings_.keyWindow ? device.window_ : nullptr;
}

}  // namespace zel
