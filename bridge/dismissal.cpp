// The user's dismissal of the keyboard: a hiding the engine did not ask for reaches it as a
// cancel.

#include <cassert>
#include <cstdint>

#include "bridge/native_keyboard.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/process_info.h"

namespace zel {

namespace {

// A keyboard going sooner after a show began is taken for part of that show, not a dismissal.
constexpr double kCancelAfterVisibleSeconds = 0.5;

}  // namespace

// The will-hide rule. A hide the engine asks for moves the state to PendingHide, and a change of
// view to SwitchingView, before the keyboard goes; neither is a cancel.
void ZELNativeKeyboard::onKeyboardWillHide(const NSNotification& notification) {
  mainThread.assertHeld();  // a keyboard notification
  (void)notification;
  const double now = NSProcessInfo::processInfo().systemUptime();
  if (state_ == KeyboardState::Shown) {
    // An autofill view reports its own dismissal, as it ends editing.
    if (now - visibleStartTime_ >= kCancelAfterVisibleSeconds &&
        currentView_->getAutofillType() == 0) {
      unityCallback_->onKeyboardCancel();
      state_ = KeyboardState::Hidden;
    }
  } else if (state_ == KeyboardState::PendingShow && currentKeyboardHeight_ != 0) {
    unityCallback_->onKeyboardCancel();
    state_ = KeyboardState::Hidden;
  }
}

void ZELNativeKeyboard::textFieldDidEndEditing(UITextField& textField) {
  mainThread.assertHeld();  // a delegate call
  // The controller is the text field delegate of its own single-line views only.
  assert(dynamic_cast<ZELSingleLineView*>(&textField) != nullptr);
  auto& view = static_cast<ZELSingleLineView&>(textField);
  // An autofill view losing the focus on its own means the user dismissed the keyboard.
  if (view.getAutofillType() != 0 && !currentEvent_) unityCallback_->onKeyboardCancel();
}

}  // namespace zel
