#include "platform/headless/system_keyboard.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/coregraphics/geometry.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numeric.h"
#include "platform/headless/device.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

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

// A smart quotes or dashes trait of `input` (both number Default, No and Yes alike): Yes always
// converts; Default converts on a plain text input (not secure, default keyboard); No and any
// other value never do. The device's setting turns it off for every input.
template <class SmartType>
bool smartPunctuationApplies(const UITextInput& input, int64_t trait) {
  if (!HeadlessDevice::shared().settings().smartPunctuation) return false;
  if (trait == static_cast<int64_t>(SmartType::Yes)) return true;
  return trait == static_cast<int64_t>(SmartType::Default) && !input.isSecureTextEntry() &&
         input.keyboardType() == static_cast<int64_t>(UIKeyboardType::Default);
}

// Whether the user-perceived character ending at `caret` is a letter or a digit: combining
// marks are passed over to their base.
bool followsLetterOrDigit(const std::u16string& text, uint64_t caret) {
  const char16_t* units = text.data();
  auto i = static_cast<int64_t>(std::min<uint64_t>(caret, text.size()));
  while (i > 0) {
    UChar32 c;
    U16_PREV(units, 0, i, c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) return u_isalnum(c) != 0;
  }
  return false;
}

}  // namespace

SystemKeyboard& SystemKeyboard::shared() {
  static SystemKeyboard keyboard;
  return keyboard;
}

bool SystemKeyboard::isVisible() const { return visible_; }

UITextInput* SystemKeyboard::focusedInput() const {
  std::shared_ptr<UIWindow> window = UIApplication::sharedApplication().keyWindow();
  return window ? dynamic_cast<UITextInput*>(HeadlessView::firstResponder(*window)) : nullptr;
}

void SystemKeyboard::inputDidBecomeFirstResponder(UIView& input, bool fromAnotherInput) {
  (void)fromAnotherInput;  // straight from another input the keyboard is up: it shows again
  UIWindow* window = input.window();
  if (window == nullptr || !window->isKeyWindow()) return;
  owner_ = &input;
  if (HeadlessDevice::shared().settings().hardwareKeyboardAttached) return;
  beginShow();
}

void SystemKeyboard::inputDidResignFirstResponder(UIView& input, bool toAnotherInput) {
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
  UITextInput* input = focusedInput();
  if (input == nullptr || up_) return;
  owner_ = &dynamic_cast<UIView&>(*input);
  beginShow();
}

void SystemKeyboard::typeKey(UITextInput& input, const std::u16string& key) {
  // A key outside the input method commits its composition as it stands first; the text and
  // selection it then meets are those after the commit (which the delegate may have refused).
  input.unmarkText();
  const std::optional<UITextRange> selection = input.selectedTextRange();
  const uint64_t start = selection ? static_cast<uint64_t>(selection->start.offset) : 0;
  const uint64_t end = selection ? static_cast<uint64_t>(selection->end.offset) : start;
  const std::u16string& text = HeadlessTextInput::text(input);

  if ((key == u"'" || key == u"\"") &&
      smartPunctuationApplies<UITextSmartQuotesType>(input, input.smartQuotesType())) {
    const bool closing = followsLetterOrDigit(text, start);
    if (key == u"'") {
      input.insertText(closing ? u"\u2019" : u"\u2018");
    } else {
      input.insertText(closing ? u"\u201D" : u"\u201C");
    }
    return;
  }
  if (key == u"-" && start > 0 && start <= text.size() && text[start - 1] == u'-' &&
      smartPunctuationApplies<UITextSmartDashesType>(input, input.smartDashesType())) {
    // The keystroke takes the hyphen before it along: one edit of both into the dash.
    HeadlessTextInput::replaceRange(input, {start - 1, end - start + 1}, u"\u2014");
    return;
  }
  input.insertText(key);
}

void SystemKeyboard::reset() {
  ++animation_;
  up_ = false;
  visible_ = false;
  owner_ = nullptr;
}

void SystemKeyboard::setAnimationObserver(std::function<void(Animation)> observer) {
  observer_ = std::move(observer);
}

void SystemKeyboard::notify(Animation animation) const {
  if (observer_) observer_(animation);
}

void SystemKeyboard::beginShow() {
  const DeviceSettings& s = HeadlessDevice::shared().settings();
  const uint64_t animation = ++animation_;
  const CGRect frame = shownFrame(s);
  up_ = true;
  notify(Animation::ShowBegan);
  dispatch_after(animationEnd(s), [this, animation, frame] {
    if (animation != animation_) return;
    notify(Animation::Ended);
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
  notify(Animation::HideBegan);
  // Scheduled before will-hide is posted, so that an observer starting a new animation from
  // inside will-hide supersedes this one.
  dispatch_after(animationEnd(s), [this, animation, frame] {
    if (animation != animation_) return;
    notify(Animation::Ended);
    post(UIKeyboardDidHideNotification, frame);
    if (animation != animation_) return;
    post(UIKeyboardDidChangeFrameNotification, frame);
  });
  post(UIKeyboardWillHideNotification, frame);
}

}  // namespace zel
