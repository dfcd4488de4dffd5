/*
 * Adapts the shared TextInputImpl model to a multi-line view: the subclass here turns the model's
 * editing hooks into delegate calls. The view's own selection members translate between NSRange
 * and the model's start and end offsets. The delegate is held weakly, so each hook locks it for
 * one call and goes on without it once it has expired.
 */
#include "platform/uikit/text_view.h"

#include <string>

#include "platform/foundation/exception.h"
#include "platform/headless/text_input_impl.h"

namespace zel {

namespace {

class TextViewImpl : public TextInputImpl {
 public:
  using TextInputImpl::TextInputImpl;

  UITextView& view() const { return static_cast<UITextView&>(*owner); }

  // With no living delegate the edit is allowed.
  bool shouldChangeText(NSRange range, const std::u16string& replacement) override {
    auto d = delegate.lock();
    return !d || d->textViewShouldChangeTextInRange(view(), range, replacement);
  }
  void textDidChange() override {
    if (auto d = delegate.lock()) d->textViewDidChange(view());
  }
  void didBeginEditing() override {
    if (auto d = delegate.lock()) d->textViewDidBeginEditing(view());
  }
  void didEndEditing() override {
    if (auto d = delegate.lock()) d->textViewDidEndEditing(view());
  }

  std::weak_ptr<UITextViewDelegate> delegate;
};

// The unchecked downcast holds because the constructor below installs a TextViewImpl.
TextViewImpl& viewImpl(const UITextView& view) { return static_cast<TextViewImpl&>(view.impl()); }

}  // namespace

UITextView::UITextView(CGRect frame) : UIView(std::make_unique<TextViewImpl>(frame)) {}

std::shared_ptr<UITextViewDelegate> UITextView::delegate() const {
  return viewImpl(*this).delegate.lock();
}

void UITextView::setDelegate(const std::shared_ptr<UITextViewDelegate>& delegate) {
  viewImpl(*this).delegate = delegate;
}

NSRange UITextView::selectedRange() const {
  const TextInputImpl& model = viewImpl(*this);
  return {model.selectionStart(), model.selectionEnd() - model.selectionStart()};
}

void UITextView::setSelectedRange(NSRange range) {
  const uint64_t length = text().size();
  // The length is compared with what remains after location, since adding the two could wrap
  // around. With 5 units of text, {5, 0} is a caret at the end, while {3, 3} throws because 3 > 2.
  if (range.location > length || range.length > length - range.location) {
    throw NSException(NSRangeException,
                      "-[UITextView setSelectedRange:]: range {" + std::to_string(range.location) +
                          ", " + std::to_string(range.length) + "} out of bounds; text length " +
                          std::to_string(length));
  }
  viewImpl(*this).setSelection(range.location, range.location + range.length);
}

ZEL_HEADLESS_TEXT_INPUT_MEMBERS(UITextView)

}  // namespace zel
