#pragma once
// The keyboard traits of a text input as the trace shows them: each named as the platform names
// its value, without the prefix ("NumberPad" for UIKeyboardTypeNumberPad), booleans for the
// on-or-off traits and the autofill content type's name or null.

#include <string>

namespace zel {
class UITextInput;
}

namespace zel::sim {

// The JSON object of the traits: "type", "returnKey", "autocapitalization", "autocorrection",
// "spellChecking", "smartQuotes", "smartDashes", "secure", "contentType", "shortcutBar".
// The hidden inputs leave spell checking at its default, under which it follows autocorrection;
// the shortcut bar is on while it holds button groups.
std::string keyboardTraits(UITextInput& input);

}  // namespace zel::sim
