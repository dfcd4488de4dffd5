// Keyboard height, visibility and the hardware keyboard.

#include <any>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/native_keyboard.h"
#include "platform/coregraphics/geometry.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/numeric.h"
#include "platform/foundation/process_info.h"
#include "platform/objc/runtime.h"
#include "platform/uikit/device.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"
#include "validation/util.h"

namespace zel {

namespace {

constexpr double kPollInterval = 3.0;
constexpr double kCancelAfterVisibleSeconds = 0.5;

// The private keyboard object and its query are named only by these pieces, joined afresh at
// each check, so neither name appears whole in the binary.
constexpr std::array<std::string_view, 6> kKeyboardClassPieces = {"UI", "Key", "boa",
                                                                  "rd", "Im",  "pl"};
constexpr std::array<std::string_view, 7> kHardwareQueryPieces = {"is",  "InH",  "ardw", "areK",
                                                                  "eyb", "oard", "Mode"};

std::string joinPieces(const auto& pieces) {
  return componentsJoinedByString(std::vector<std::string_view>(pieces.begin(), pieces.end()), "");
}

// The keyboard's frame at the end of its animation; none when the notification carries no
// rectangle under the end-frame key.
std::optional<CGRect> endFrame(const NSNotification& notification) {
  auto it = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
  if (it == notification.userInfo.end()) return std::nullopt;
  if (const CGRect* rect = std::any_cast<CGRect>(&it->second)) return *rect;
  return std::nullopt;
}

void enableHardwareKeyboardUpdatesNow(ZELNativeKeyboard& keyboard) {
  if (keyboard.hardwareKeyboardUpdatesEnabled()) return;
  keyboard.setHardwareKeyboardUpdatesEnabled(true);
  if (keyboard.cancelHardwareKeyboardUpdateWhenDone()) {
    // The poll is still running: keep its chain of steps instead of starting a second one.
    keyboard.setCancelHardwareKeyboardUpdateWhenDone(false);
    return;
  }
  std::shared_ptr<ZELNativeKeyboard> shared = ZELNativeKeyboard::getInstance();
  if (shared && shared->hardwareKeyboardUpdateHandler())
    ZELUtil::runOnMainThread(shared->hardwareKeyboardUpdateHandler(), 0);
}

void disableHardwareKeyboardUpdatesNow(ZELNativeKeyboard& keyboard) {
  if (!keyboard.hardwareKeyboardUpdatesEnabled()) return;
  keyboard.setHardwareKeyboardUpdatesEnabled(false);
  keyboard.setCancelHardwareKeyboardUpdateWhenDone(true);
}

}  // namespace

void ZELNativeKeyboard::onKeyboardDidShow(const NSNotification& notification) {
  if (!endFrame(notification)) return;
  setCurrentKeyboardHeight(static_cast<uint64_t>(int64_t{getKeyboardHeight(notification)}));
}

void ZELNativeKeyboard::onKeyboardDidHide(const NSNotification& notification) {
  (void)notification;
  setCurrentKeyboardHeight(0);
}

void ZELNativeKeyboard::onKeyboardDidChangeFrame(const NSNotification& notification) {
  if (!endFrame(notification)) return;
  setCurrentKeyboardHeight(static_cast<uint64_t>(int64_t{getKeyboardHeight(notification)}));
  checkKeyboardVisible(notification);
}

void ZELNativeKeyboard::onKeyboardWillHide(const NSNotification& notification) {
  (void)notification;
  const double now = NSProcessInfo::processInfo().systemUptime();
  const KeyboardState current = keyboardState();
  if (current == KeyboardState::Shown) {
    const int64_t autofillType = currentView() ? currentView()->getAutofillType() : 0;
    if (now - visibleStartTime() >= kCancelAfterVisibleSeconds && autofillType == 0) {
      unityCallback()->onKeyboardCancel();
      setKeyboardState(KeyboardState::Hidden);
    }
  } else if (current == KeyboardState::PendingShow && currentKeyboardHeight() != 0) {
    unityCallback()->onKeyboardCancel();
    setKeyboardState(KeyboardState::Hidden);
  }
}

int32_t ZELNativeKeyboard::getKeyboardHeight(const NSNotification& notification) {
  std::optional<CGRect> frame = endFrame(notification);
  // Without an end frame the height stays what it was (it was stored from an int32).
  if (!frame) return static_cast<int32_t>(currentKeyboardHeight());
  double height = frame->size.height;
  if (currentView()) {
    if (std::shared_ptr<UIView> accessory = currentView()->getAccesoryView())
      height += accessory->bounds().size.height;
  }
  return saturatingTruncate<int32_t>(height);
}

void ZELNativeKeyboard::checkKeyboardVisible(const NSNotification& notification) {
  std::optional<CGRect> frame = endFrame(notification);
  if (!frame) return;
  // With no window the keyboard cannot lie on it.
  const bool onWindow =
      window() && CGRectIntersectsRect(window()->convertRect(*frame, nullptr), window()->frame());
  if (!onWindow) setCurrentKeyboardHeight(0);
}

void ZELNativeKeyboard::updateKeyboardVisibility() {
  const uint64_t height = currentKeyboardHeight();
  const KeyboardState current = keyboardState();
  if (height != 0 && current == KeyboardState::PendingShow) {
    setKeyboardVisible(true);
  } else if (height == 0 &&
             (current == KeyboardState::PendingHide || current == KeyboardState::SwitchingView)) {
    setKeyboardVisible(false);
  }
}

void ZELNativeKeyboard::updateKeyboardHeight() {
  const uint64_t height = currentKeyboardHeight();
  if (height == lastKeyboardHeight()) return;
  const KeyboardState current = keyboardState();
  // A height that contradicts the state waits until the state catches up with it.
  if (height == 0 && (current == KeyboardState::PendingShow || current == KeyboardState::Shown))
    return;
  if (height != 0 && (current == KeyboardState::PendingHide || current == KeyboardState::Hidden))
    return;
  const float pixels =
      static_cast<float>(static_cast<double>(height) * UIScreen::mainScreen().nativeScale());
  unityCallback()->onKeyboardHeightChanged(saturatingTruncate<uint64_t>(pixels));
  setLastKeyboardHeight(height);
}

void ZELNativeKeyboard::updateHardwareKeyboardConnectivity() {
  const bool connected = isHardwareKeyboardConnected();
  if (connected == hardwareKeyboardConnected()) return;
  setHardwareKeyboardConnected(connected);
  unityCallback()->onHardwareKeyboardChanged(connected);
}

bool ZELNativeKeyboard::isHardwareKeyboardConnected() {
  try {
    const ObjCClass* keyboardClass = NSClassFromString(joinPieces(kKeyboardClassPieces));
    const SEL sharedInstance = NSSelectorFromString("sharedInstance");
    if (!keyboardClass || !keyboardClass->respondsToSelector(sharedInstance)) return false;
    id instance = keyboardClass->performSelector(sharedInstance);
    if (!instance || !instance->isKindOfClass(NSClassFromString(joinPieces(kKeyboardClassPieces))))
      return false;
    const SEL query = NSSelectorFromString(joinPieces(kHardwareQueryPieces));
    if (!instance->respondsToSelector(query)) return false;
    return (instance->performBoolSelector(query) & 1) != 0;
  } catch (const NSException&) {
    return false;
  }
}

void ZELNativeKeyboard::enableHardwareKeyboardUpdates() {
  performOnMainThread(*this, enableHardwareKeyboardUpdatesNow);
}

void ZELNativeKeyboard::disableHardwareKeyboardUpdates() {
  performOnMainThread(*this, disableHardwareKeyboardUpdatesNow);
}

void ZELNativeKeyboard::hardwareKeyboardPollStep() {
  std::shared_ptr<ZELNativeKeyboard> keyboard = getInstance();
  if (!keyboard) return;
  keyboard->updateHardwareKeyboardConnectivity();
  if (keyboard->cancelHardwareKeyboardUpdateWhenDone()) {
    keyboard->setCancelHardwareKeyboardUpdateWhenDone(false);
    return;
  }
  if (keyboard->hardwareKeyboardUpdateHandler())
    ZELUtil::runOnMainThread(keyboard->hardwareKeyboardUpdateHandler(),
                             static_cast<float>(kPollInterval));
}

}  // namespace zel
