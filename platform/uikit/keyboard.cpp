#include "platform/uikit/keyboard.h"

#include <cmath>

#include "platform/coregraphics/geometry.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numeric.h"
#include "platform/uikit/device.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

const NSNotificationName UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const NSNotificationName UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const NSNotificationName UIKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";
const NSNotificationName UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const std::string UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

namespace {

CGRect shownFrame(const DeviceSettings& s) {
  return CGRectMake(0, s.windowHeight - s.keyboardHeight, s.windowWidth, s.keyboardHeight);
}

CGRect hiddenFrame(const DeviceSettings& s) {
  return CGRectMake(0, s.windowHeight, s.windowWidth, s.keyboardHeight);
}

dispatch_time_t animationEnd(const DeviceSettings& s) {
  const double seconds =
      std::isfinite(s.animationSeconds) && s.animationSeconds > 0 ? s.animationSeconds : 0.0;
  // An animation longer than the clock can count never ends, rather than wrapping into the past.
  return dispatch_time(saturatingTruncate<int64_t>(std::round(seconds * NSEC_PER_SEC)));
}

void post(const NSNotificationName& name, CGRect endFrame) {
  NSNotification notification{name, {{UIKeyboardFrameEndUserInfoKey, std::any(endFrame)}}};
  NSNotificationCenter::defaultCenter().postNotification(notification);
}

}  // namespace

SystemKeyboard& SystemKeyboard::shared() {
  static SystemKeyboard keyboard;
  return keyboard;
}

bool SystemKeyboard::isVisible() const { return visible_; }

UITextInputView* SystemKeyboard::focusedInput() const {
  std::shared_ptr<UIWindow> window = UIApplication::sharedApplication().keyWindow();
  return window ? dynamic_cast<UITextInputView*>(window->firstResponder()) : nullptr;
}

void SystemKeyboard::inputDidBecomeFirstResponder(UITextInputView& input, bool fromAnotherInput) {
  (void)fromAnotherInput;  // straight from another input the keyboard is up: it shows again
  UIWindow* window = input.window();
  if (window == nullptr || !window->isKeyWindow()) return;
  owner_ = &input;
  if (HeadlessDevice::shared().settings().hardwareKeyboardAttached) return;
  beginShow();
}

void SystemKeyboard::inputDidResignFirstResponder(UITextInputView& input, bool toAnotherInput) {
  if (owner_ != &input) return;
  owner_ = nullptr;
  if (toAnotherInput) return;  // the next input takes the keyboard over
  if (up_) beginHide();
}

void SystemKeyboard::hardwareKeyboardChanged(bool attached) {
  if (attached) {
    if (up_) beginHide();  // the input keeps the focus
    return;
  }
  UITextInputView* input = focusedInput();
  if (input == nullptr || up_) return;
  owner_ = input;
  beginShow();
}

void SystemKeyboard::reset() {
  ++animation_;
  up_ = false;
  visible_ = false;
  owner_ = nullptr;
}

void SystemKeyboard::beginShow() {
  const DeviceSettings& s = HeadlessDevice::shared().settings();
  const uint64_t animation = ++animation_;
  const CGRect frame = shownFrame(s);
  up_ = true;
  dispatch_after(animationEnd(s), [this, animation, frame] {
    if (animation != animation_) return;
    post(UIKeyboardDidChangeFrameNotification, frame);
    if (animation != animation_) return;  // an observer began another animation
    visible_ = true;
    post(UIKeyboardDidShowNotification, frame);
  });
}

void SystemKeyboard::beginHide() {
  const DeviceSettings& s = HeadlessDevice::shared().settings();
  const uint64_t animation = ++animation_;
  const CGRect frame = hiddenFrame(s);
  up_ = false;
  visible_ = false;
  // Scheduled before will-hide is posted, so that an observer starting a new animation from
  // inside will-hide supersedes this one.
  dispatch_after(animationEnd(s), [this, animation, frame] {
    if (animation != animation_) return;
    post(UIKeyboardDidHideNotification, frame);
    if (animation != animation_) return;
    post(UIKeyboardDidChangeFrameNotification, frame);
  });
  post(UIKeyboardWillHideNotification, frame);
}

}  // namespace zel
