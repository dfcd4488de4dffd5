// Keyboard height and visibility: the height kept from the keyboard notifications, the visibility
// the update step judges from it, and the height reported to the engine.

#include <any>
#include <cstdint>
#include <optional>

#include "bridge/native_keyboard.h"
#include "platform/coregraphics/geometry.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/numeric.h"
#include "platform/uikit/device.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/view.h"

namespace zel {

namespace {

// The keyboard's frame at the end of its animation; none when the notification carries no
// rectangle under the end-frame key.
std::optional<CGRect> endFrame(const NSNotification& notification) {
  auto it = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
  if (it == notification.userInfo.end()) return std::nullopt;
  if (const CGRect* rect = std::any_cast<CGRect>(&it->second)) return *rect;
  return std::nullopt;
}

}  // namespace

// The keyboard's notifications arrive on the main thread.
void ZELNativeKeyboard::onKeyboardDidShow(const NSNotification& notification) {
  mainThread.assertHeld();
  if (!endFrame(notification)) return;
  currentKeyboardHeight_ = static_cast<uint64_t>(int64_t{getKeyboardHeight(notification)});
}

void ZELNativeKeyboard::onKeyboardDidHide(const NSNotification& notification) {
  mainThread.assertHeld();
  (void)notification;
  currentKeyboardHeight_ = 0;
}

void ZELNativeKeyboard::onKeyboardDidChangeFrame(const NSNotification& notification) {
  mainThread.assertHeld();
  if (!endFrame(notification)) return;
  currentKeyboardHeight_ = static_cast<uint64_t>(int64_t{getKeyboardHeight(notification)});
  checkKeyboardVisible(notification);
}

int32_t ZELNativeKeyboard::getKeyboardHeight(const NSNotification& notification) {
  std::optional<CGRect> frame = endFrame(notification);
  // Without an end frame the height stays what it was (it was stored from an int32).
  if (!frame) return static_cast<int32_t>(currentKeyboardHeight_);
  double height = frame->size.height;
  if (std::shared_ptr<UIView> accessory = currentView_->getAccesoryView())
    height += accessory->bounds().size.height;
  return saturatingTruncate<int32_t>(height);
}

void ZELNativeKeyboard::checkKeyboardVisible(const NSNotification& notification) {
  std::optional<CGRect> frame = endFrame(notification);
  if (!frame) return;
  // With no window the keyboard cannot lie on it.
  const bool onWindow =
      window_ && CGRectIntersectsRect(window_->convertRect(*frame, nullptr), window_->frame());
  if (!onWindow) currentKeyboardHeight_ = 0;
}

void ZELNativeKeyboard::updateKeyboardVisibility() {
  const uint64_t height = currentKeyboardHeight_;
  if (height != 0 && state_ == KeyboardState::PendingShow) {
    keyboardVisible_ = true;
  } else if (height == 0 &&
             (state_ == KeyboardState::PendingHide || state_ == KeyboardState::SwitchingView)) {
    keyboardVisible_ = false;
  }
}

void ZELNativeKeyboard::updateKeyboardHeight() {
  const uint64_t height = currentKeyboardHeight_;
  if (height == lastKeyboardHeight_) return;
  // A height that contradicts the state waits until the state catches up with it.
  if (height == 0 && (state_ == KeyboardState::PendingShow || state_ == KeyboardState::Shown))
    return;
  if (height != 0 && (state_ == KeyboardState::PendingHide || state_ == KeyboardState::Hidden))
    return;
  const float pixels =
      static_cast<float>(static_cast<double>(height) * UIScreen::mainScreen().nativeScale());
  unityCallback_->onKeyboardHeightChanged(saturatingTruncate<uint64_t>(pixels));
  lastKeyboardHeight_ = height;
}

}  // namespace zel
