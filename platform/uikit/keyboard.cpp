/*
 * Defines the notification names and the frame key that the header declares extern, so posters and
 * observers in all translation units use the same string objects.
 */
#include "platform/uikit/keyboard.h"

namespace zel {

const NSNotificationName UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const NSNotificationName UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const NSNotificationName UIKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";
const NSNotificationName UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const std::string UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

}  // namespace zel
