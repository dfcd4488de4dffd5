/*
 * Gives the shared text input a selection as a location and length, and passes its edit and focus
 * hooks on to the delegate. With no delegate, edits are allowed and notices are dropped.
 */
#include "platform/uikit/text_view.h"

#include <string>

#include "platform/foundation/exception.h"

namespace zel {

UITextView::UITextView(CGRect frame) : UITextInputView(frame) {}

NSRange UITextView::selectedRange() const {
  return {selectionStartUnits(), selectionEndUnits() - selectionStartUnits()};
}

void UITextView::setSelectedRange(NSRange range) {
  const uint64_t length = text().size();
  // The length is compared by subtraction because location + length could wrap around. With 5
  // units of text, {3, 2} passes, {3, 3} throws, and {5, 0} is a valid caret at the end.
  if (range.location > length || range.length > length - range.location) {
    throw NSException(NSRangeException,
                      "-[UITextView setSelectedRange:]: range {" + std::to_string(range.location) +
                          ", " + std::to_string(range.length) + "} out of bounds; text length " +
                          std::to_string(length));
  }
  setSelectionUnits(range.location, range.location + range.length);
}

bool UITextView::shouldChangeText(NSRange range, const std::u16string& replacement) {
  auto d = delegate();
  return !d || d->textViewShouldChangeTextInRange(*this, range, replacement);
}

void UITextView::textDidChange() {
  if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::didBecomeFirstResponder() {
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void UITextView::didResignFirstResponder() {
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

}  // namespace zel
