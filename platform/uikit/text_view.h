#pragma once
// UITextView: a multi-line text input, with its delegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"

namespace zel {

class UITextView;

// The defaults allow every edit and ignore every notice, so a delegate overrides just what it
// needs.
class UITextViewDelegate {
 public:
  virtual ~UITextViewDelegate() = default;
  // Asked before each typed edit; false refuses it.
  virtual bool textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                               const std::u16string& replacementText) {
    (void)textView, (void)range, (void)replacementText;
    return true;
  }
  // Told after every edit of the text that the user (not the program) makes.
  virtual void textViewDidChange(UITextView& textView) { (void)textView; }
  virtual void textViewDidBeginEditing(UITextView& textView) { (void)textView; }
  virtual void textViewDidEndEditing(UITextView& textView) { (void)textView; }
};

class UITextView : public UIView, public UITextInput {
 public:
  explicit UITextView(CGRect frame);  // initWithFrame:

  // Held weakly.
  std::shared_ptr<UITextViewDelegate> delegate() const;
  void setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate);

  // The text, valid until it changes. setText: is programmatic, as UITextField's.
  const std::u16string& text() const;
  void setText(const std::u16string& text);

  NSRange selectedRange() const;
  // Raises NSRangeException (NSException) for a range that does not lie within the text.
  void setSelectedRange(NSRange range);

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
};

}  // namespace zel
