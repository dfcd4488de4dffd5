#include "views/single_line_view.h"

namespace zel {

ZELSingleLineView::ZELSingleLineView(CGRect frame) : UITextField(frame) { autofillType_ = 0; }

// The view is never seen: there is nothing to draw.
void ZELSingleLineView::drawRect(CGRect rect) { (void)rect; }

// Reported on every press, also when there was nothing to delete or the deletion was refused.
void ZELSingleLineView::deleteBackward() {
  UITextField::deleteBackward();
  if (auto delegate = myDelegate()) delegate->textFieldDidDelete();
}

// Touches are consumed here and not passed on: the view takes no action of its own on them.
void ZELSingleLineView::touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}
void ZELSingleLineView::touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}
void ZELSingleLineView::touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) {
  (void)touches, (void)event;
}

void ZELSingleLineView::changeKeyboardType(int64_t keyboardType) { setKeyboardType(keyboardType); }
void ZELSingleLineView::changeAutocorrectionType(int64_t autocorrectionType) {
  setAutocorrectionType(autocorrectionType);
}
void ZELSingleLineView::changeSecureTextEntry(bool secure) { setSecureTextEntry(secure); }
void ZELSingleLineView::changeAutocapitalizationType(int64_t autocapitalizationType) {
  setAutocapitalizationType(autocapitalizationType);
}
void ZELSingleLineView::changeReturnKeyType(int64_t returnKeyType) {
  setReturnKeyType(returnKeyType);
}

// Programmatic: no delegate question and no change event.
void ZELSingleLineView::changeText(const std::u16string& text) { setText(text); }

// Offsets from the beginning of the text, in UTF-16 units; the platform decides what an offset
// outside the text means.
void ZELSingleLineView::changeSelection(int32_t start, int32_t end) {
  auto from = positionFromPosition(beginningOfDocument(), static_cast<int64_t>(start));
  auto to = positionFromPosition(beginningOfDocument(), static_cast<int64_t>(end));
  setSelectedTextRange(textRangeFromPosition(from, to));
}

void ZELSingleLineView::requestFocus() { becomeFirstResponder(); }
void ZELSingleLineView::loseFocus() { resignFirstResponder(); }
void ZELSingleLineView::refreshInputViews() { reloadInputViews(); }
UITextInputAssistantItem& ZELSingleLineView::getShortcut() { return inputAssistantItem(); }
std::shared_ptr<UIView> ZELSingleLineView::getAccesoryView() { return inputAccessoryView(); }
std::u16string ZELSingleLineView::getText() { return text(); }
int64_t ZELSingleLineView::getAutofillType() { return autofillType_; }

}  // namespace zel
