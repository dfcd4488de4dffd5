#include "views/multiline_view.h"

namespace zel {

ZELMultilineView::ZELMultilineView(CGRect frame) : UITextView(frame) {}

// The view is never seen: there is nothing to draw.
void ZELMultilineView::drawRect(CGRect rect) { (void)rect; }

// Reported on every press, also when there was nothing to delete or the deletion was refused.
void ZELMultilineView::deleteBackward() {
  UITextView::deleteBackward();
  if (auto delegate = myDelegate()) delegate->textFieldDidDelete();
}

// Touches are consumed here and not passed on: the view takes no action of its own on them.
void ZELMultilineView::touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}
void ZELMultilineView::touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}
void ZELMultilineView::touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}

void ZELMultilineView::changeKeyboardType(int64_t keyboardType) { setKeyboardType(keyboardType); }
void ZELMultilineView::changeAutocorrectionType(int64_t autocorrectionType) {
  setAutocorrectionType(autocorrectionType);
}
void ZELMultilineView::changeSecureTextEntry(bool secure) { setSecureTextEntry(secure); }
void ZELMultilineView::changeAutocapitalizationType(int64_t autocapitalizationType) {
  setAutocapitalizationType(autocapitalizationType);
}
void ZELMultilineView::changeReturnKeyType(int64_t returnKeyType) {
  setReturnKeyType(returnKeyType);
}

// Programmatic: no delegate question and no change event.
void ZELMultilineView::changeText(const std::u16string& text) { setText(text); }

// Offsets from the beginning of the text, in UTF-16 units; the platform decides what an offset
// outside the text means.
void ZELMultilineView::changeSelection(int32_t start, int32_t end) {
  auto from = positionFromPosition(beginningOfDocument(), static_cast<int64_t>(start));
  auto to = positionFromPosition(beginningOfDocument(), static_cast<int64_t>(end));
  setSelectedTextRange(textRangeFromPosition(from, to));
}

void ZELMultilineView::requestFocus() { becomeFirstResponder(); }
void ZELMultilineView::loseFocus() { resignFirstResponder(); }
void ZELMultilineView::refreshInputViews() { reloadInputViews(); }
UITextInputAssistantItem& ZELMultilineView::getShortcut() { return inputAssistantItem(); }
std::shared_ptr<UIView> ZELMultilineView::getAccesoryView() { return inputAccessoryView(); }
std::u16string ZELMultilineView::getText() { return text(); }
// Never an autofill view.
int64_t ZELMultilineView::getAutofillType() { return 0; }

}  // namespace zel
