#pragma once
// What the simulated user and the tests do to the headless UIKit beyond what an app can: the
// user's edits and selections, and readings of what the model keeps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/uikit/text_field.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

class HeadlessTextInput {
 public:
  // Paste, autofill, and the keyboard's own replacements of text before the caret (a smart
  // dash): the typed-edit path of UIKeyInput's insertText. A range reaching outside the text is
  // clamped to it.
  static void replaceRange(UITextInput& input, NSRange range, const std::u16string& text);
  // The user moves the selection; no change event. Clamped to the text.
  static void userSelect(UITextInput& input, uint64_t start, uint64_t end);
  // How often reloadInputViews was called.
  static int reloadCount(const UITextInput& input);

  // What UITextField and UITextView both have and their protocols do not, for code that holds
  // either as a UITextInput: the text, its programmatic setText:, the responder it is, and its
  // shortcut bar.
  static const std::u16string& text(const UITextInput& input);
  static void setText(UITextInput& input, const std::u16string& text);
  static UIResponder& responder(UITextInput& input);
  static UITextInputAssistantItem& inputAssistantItem(UITextInput& input);
};

// The typed edits an undo manager keeps.
class HeadlessUndoManager {
 public:
  struct Action {
    // After the edit, units [location, location + insertedLength) hold what replaced `replaced`.
    uint64_t location = 0, insertedLength = 0;
    std::u16string replaced;
    uint64_t selectionStart = 0, selectionEnd = 0;  // before the edit
  };
  static std::size_t actionCount(const NSUndoManager& manager);
  static void registerAction(NSUndoManager& manager, const Action& action);
  static std::optional<Action> popAction(NSUndoManager& manager);
};

class HeadlessTextField {
 public:
  // The targets still alive that listen to any of `events`.
  static std::size_t targetCount(const UITextField& field, UIControlEvents events);
};

class HeadlessView {
 public:
  // The touches that reached UIView's own handlers (tests see whether a subclass swallowed
  // them).
  static int baseTouchCount(const UIView& view);
  // The window's first responder, if any.
  static UIResponder* firstResponder(const UIWindow& window);
};

}  // namespace zel
