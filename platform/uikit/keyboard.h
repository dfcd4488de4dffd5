#pragma once
// The system keyboard's notifications, posted on the main thread to the default notification
// center as the keyboard comes up, changes its frame and goes. Each carries the frame the keyboard
// ends its animation at under UIKeyboardFrameEndUserInfoKey, in screen coordinates and points: on
// the screen while it shows, wholly below it once it has gone.
//
// The keyboard comes up when a text input in the key window becomes first responder, unless a
// hardware keyboard is attached, and goes when that input resigns (will-hide is posted at once,
// inside the resign; did-hide after the animation). Focus moving straight from one input to
// another keeps it up. Attaching a hardware keyboard takes it down, though the input keeps the
// focus; detaching one while an input has the focus brings it up.

#include <string>

#include "platform/foundation/notification_center.h"

namespace zel {

extern const NSNotificationName UIKeyboardDidShowNotification;
extern const NSNotificationName UIKeyboardDidHideNotification;
extern const NSNotificationName UIKeyboardDidChangeFrameNotification;
extern const NSNotificationName UIKeyboardWillHideNotification;
// userInfo key; the value is a CGRect (std::any).
extern const std::string UIKeyboardFrameEndUserInfoKey;

}  // namespace zel
