/*
 * Declares the multi-line input as a thin layer over UITextInputView, which holds the text and
 * selection and calls the protected overrides here during edits and focus changes.
 */
#pragma once
// UITextView with its delegate.

#include <memory>

#include "platform/uikit/text_input.h"

namespace zel {

class UITextView;

// The defaults allow every edit and ignore every notice, so a delegate overrides just what it
// needs.
class UITextViewDelegate {
 public:
  virtual ~UITextViewDelegate() = default;
  virtual bool textViewShouldChangeTextInRange(UITextView& textView, NSRange range,
                                               const std::u16string& replacementText) {
    (void)textView, (void)range, (void)replacementText;
    return true;
  }
  virtual void textViewDidChange(UITextView& textView) { (void)textView; }
  virtual void textViewDidBeginEditing(UITextView& textView) { (void)textView; }
  virtual void textViewDidEndEditing(UITextView& textView) { (void)textView; }
};

class UITextView : public UITextInputView {
 public:
  explicit UITextView(CGRect frame);

  // Null when none was set or the delegate has since been destroyed.
  std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextViewDelegate>& d) { delegate_ = d; }

  NSRange selectedRange() const;
  // Raises NSRangeException (NSException) for a range that does not lie within the text.
  void setSelectedRange(NSRange range);

 protected:
  bool shouldChangeText(NSRange range, const std::u16string& replacement) override;
  void textDidChange() override;  // textViewDidChange:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  // Weak, so the view does not keep its delegate alive; whoever sets one must hold it elsewhere.
  std::weak_ptr<UITextViewDelegate> delegate_;
};

}  // namespace zel
