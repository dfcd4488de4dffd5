#pragma once
// UITextField: a single-line text input, with its delegate and its target-action control events.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

class UITextField;

// Each method has a default, so a delegate overrides only what it needs; one that leaves the first
// alone accepts each edit.
class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;
  // Asked before each typed edit; false refuses it.
  virtual bool textFieldShouldChangeCharactersInRange(UITextField& textField, NSRange range,
                                                      const std::u16string& replacementString) {
    (void)textField, (void)range, (void)replacementString;
    return true;
  }
  virtual void textFieldDidBeginEditing(UITextField& textField) { (void)textField; }
  virtual void textFieldDidEndEditing(UITextField& textField) { (void)textField; }
};

using UIControlEvents = uint64_t;
// Sent after every edit of the text that the user (not the program) makes.
inline constexpr UIControlEvents UIControlEventEditingChanged = 0x20000;

class UITextField : public UIView, public UITextInput {
 public:
  explicit UITextField(CGRect frame);  // initWithFrame:

  // Held weakly.
  std::shared_ptr<UITextFieldDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<UITextFieldDelegate>& delegate);

  // addTarget:action:forControlEvents:; the target is held weakly.
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(UITextField&),
                 UIControlEvents events) {
    std::weak_ptr<T> weak = target;
    addTarget(std::weak_ptr<void>(target), action, events, [weak, action](UITextField& sender) {
      if (auto strong = weak.lock()) ((*strong).*action)(sender);
    });
  }
  // removeTarget:action:forControlEvents:: the pair no longer hears `events`, and is forgotten
  // once it hears none. No target (nil) stands for every target, no action (NULL) for every
  // action of the target.
  template <class T>
  void removeTarget(const std::shared_ptr<T>& target, void (T::*action)(UITextField&),
                    UIControlEvents events) {
    removeTarget(target.get(), events, [action](const std::any& added) {
      if (action == nullptr) return true;
      const auto* same = std::any_cast<void (T::*)(UITextField&)>(&added);
      return same != nullptr && *same == action;
    });
  }
  // Calls the live targets of any of `events`, in the order they were added; a target may add or
  // remove targets meanwhile.
  void sendActionsForControlEvents(UIControlEvents events);

  // The text, valid until it changes. setText: is programmatic: no delegate question, no change
  // event, no undo record; the recorded edits are dropped, marked text ends and the caret moves
  // to the end of the new text.
  const std::u16string& text() const;
  void setText(const std::u16string& text);

  UITextInputAssistantItem& inputAssistantItem();
  // The platform's own accessory view above the keyboard, if it shows one.
  std::shared_ptr<UIView> inputAccessoryView() const;
  NSUndoManager* undoManager();

  bool canBecomeFirstResponder() const override { return true; }
  bool resignFirstResponder() override;
  void reloadInputViews() override;

  int64_t keyboardType() const override;
  void setKeyboardType(int64_t keyboardType) override;
  int64_t autocorrectionType() const override;
  void setAutocorrectionType(int64_t autocorrectionType) override;
  int64_t autocapitalizationType() const override;
  void setAutocapitalizationType(int64_t autocapitalizationType) override;
  int64_t returnKeyType() const override;
  void setReturnKeyType(int64_t returnKeyType) override;
  int64_t smartQuotesType() const override;
  void setSmartQuotesType(int64_t smartQuotesType) override;
  int64_t smartDashesType() const override;
  void setSmartDashesType(int64_t smartDashesType) override;
  bool isSecureTextEntry() const override;
  void setSecureTextEntry(bool secureTextEntry) override;
  std::optional<UITextContentType> textContentType() const override;
  void setTextContentType(std::optional<UITextContentType> textContentType) override;

  void insertText(const std::u16string& text) override;
  void deleteBackward() override;
  bool hasText() const override;

  UITextPosition beginningOfDocument() const override;
  UITextPosition endOfDocument() const override;
  std::optional<UITextPosition> positionFromPosition(std::optional<UITextPosition> position,
                                                     int64_t offset) const override;
  int64_t offsetFromPosition(UITextPosition from, UITextPosition to) const override;
  std::optional<UITextRange> textRangeFromPosition(
      std::optional<UITextPosition> start, std::optional<UITextPosition> end) const override;
  std::optional<UITextRange> selectedTextRange() const override;
  void setSelectedTextRange(std::optional<UITextRange> range) override;
  std::optional<UITextRange> markedTextRange() const override;
  void setMarkedText(const std::u16string& markedText,
                     std::optional<NSRange> selectedRange = std::nullopt) override;
  void unmarkText() override;
  void replaceRange(std::optional<UITextRange> range, const std::u16string& text) override;

 private:
  // `action` is the selector, compared when a target is removed; `send` calls it.
  void addTarget(std::weak_ptr<void> target, std::any action, UIControlEvents events,
                 std::function<void(UITextField&)> send);
  void removeTarget(const void* target, UIControlEvents events,
                    const std::function<bool(const std::any&)>& isAction);
};

}  // namespace zel
