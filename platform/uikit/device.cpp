/*
 * Answers questions about the screen and the device from the shared HeadlessDevice's settings,
 * asked for anew at each call; the two singletons keep no state.
 */
#include "platform/uikit/device.h"

#include "platform/headless/device.h"

namespace zel {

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
  // Other selectors get false. The idiom getter itself doesn't check answersIdiom.
  return selector == "userInterfaceIdiom" && HeadlessDevice::shared().settings().answersIdiom;
}

int64_t UIDevice::userInterfaceIdiom() const { return HeadlessDevice::shared().settings().idiom; }

std::string UIDevice::systemVersion() const {
  return HeadlessDevice::shared().settings().systemVersion;
}

}  // namespace zel
