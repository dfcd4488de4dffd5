#pragma once
// The system keyboard's notifications.
//
// When a text input in the key window becomes first responder and no hardware keyboard is
// attached, the keyboard comes up: after the animation time it posts
// UIKeyboardDidChangeFrameNotification, then UIKeyboardDidShowNotification, each with the end
// frame (0, window height - keyboard height, window width, keyboard height). When that input
// resigns, UIKeyboardWillHideNotification is posted at once, inside the resign, and after the
// animation UIKeyboardDidHideNotification and UIKeyboardDidChangeFrameNotification with the frame
// moved wholly below the window (0, window height, window width, keyboard height). A newer
// animation cancels the notifications still pending from an older one. Focus moving straight
// from one input to another keeps the keyboard up and posts the did-change-frame and did-show
// pair again. Attaching a hardware keyboard takes an on-screen keyboard down as a resign would
// (the input keeps the focus); detaching it while an input has the focus brings it up.

#include <string>

#include "platform/foundation/notification_center.h"

namespace zel {

extern const NSNotificationName UIKeyboardDidShowNotification;
extern const NSNotificationName UIKeyboardDidHideNotification;
extern const NSNotificationName UIKeyboardDidChangeFrameNotification;
extern const NSNotificationName UIKeyboardWillHideNotification;
// userInfo key; the value is a CGRect (std::any) in screen coordinates.
extern const std::string UIKeyboardFrameEndUserInfoKey;

}  // namespace zel
