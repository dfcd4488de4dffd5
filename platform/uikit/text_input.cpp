/*
 * Models an editable text with its selection, an optional marked range for an input method's
 * composition, and an undo stack. User edits come in through insertText, deleteBackward or the
 * headless helpers and meet in applyTypedEdit, which asks the subclass's hook, records the edit,
 * changes the text, moves the caret and then announces the change. Composition has its own path
 * through setMarkedText and commitMarkedText but records in the same way. Offsets are UTF-16
 * units. Because hooks run app code that can replace the text, ranges are clamped again after a
 * hook has run.
 */
#include "platform/uikit/text_input.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>

#include "platform/headless/device.h"
#include "platform/headless/uikit.h"

namespace zel {

const UITextContentType UITextContentTypeUsername = u"username";
const UITextContentType UITextContentTypePassword = u"password";
const UITextContentType UITextContentTypeNewPassword = u"new-password";
const UITextContentType UITextContentTypeOneTimeCode = u"one-time-code";
const UITextContentType UITextContentTypeName = u"name";
const UITextContentType UITextContentTypeGivenName = u"given-name";
const UITextContentType UITextContentTypeMiddleName = u"additional-name";
const UITextContentType UITextContentTypeFamilyName = u"family-name";
const UITextContentType UITextContentTypeLocation = u"location";
const UITextContentType UITextContentTypeFullStreetAddress = u"full-street-address";
const UITextContentType UITextContentTypeStreetAddressLine1 = u"address-line1";
const UITextContentType UITextContentTypeStreetAddressLine2 = u"address-line2";
const UITextContentType UITextContentTypeAddressCity = u"address-level2";
const UITextContentType UITextContentTypeAddressState = u"address-level1";
const UITextContentType UITextContentTypeAddressCityAndState = u"address-level1+2";
const UITextContentType UITextContentTypeCountryName = u"country-name";
const UITextContentType UITextContentTypePostalCode = u"postal-code";
const UITextContentType UITextContentTypeTelephoneNumber = u"tel";

namespace {

// With length 5, {3, 10} becomes {3, 2} and {9, 4} becomes {5, 0}. Comparing with length -
// location avoids adding location and length, which could overflow.
NSRange clampRange(NSRange range, uint64_t length) {
  uint64_t location = std::min(range.location, length);
  return {location, std::min(range.length, length - location)};
}

// The start of the user-perceived character that ends at `caret` (caret > 0).
uint64_t previousCharacterBoundary(const std::u16string& text, uint64_t caret) {
  // ICU indexes text with int32_t, so a longer text takes the code point fallback below.
  if (text.size() <= static_cast<uint64_t>(INT32_MAX)) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && it) {
      // This constructor aliases the buffer without copying it, so the text must stay unchanged
      // while the iterator is in use; false means that no terminating zero is promised.
      const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
      it->setText(alias);
      // A base letter followed by a combining accent is one character here, so the boundary found
      // lies before the letter and both go together.
      int32_t boundary = it->preceding(static_cast<int32_t>(caret));
      return boundary == icu::BreakIterator::DONE ? 0 : static_cast<uint64_t>(boundary);
    }
  }
  // Without a break iterator, one code point.
  uint64_t start = caret - 1;
  // A low surrogate preceded by a high one is half of a pair; stepping back once more avoids
  // leaving a lone surrogate in the text.
  if (start > 0 && U16_IS_TRAIL(text[start]) && U16_IS_LEAD(text[start - 1])) --start;
  return start;
}

}  // namespace

UITextInputAssistantItem::UITextInputAssistantItem()
    : leading_{std::make_shared<UIBarButtonItemGroup>(UIBarButtonItemGroup{"Undo Redo"})},
      trailing_{std::make_shared<UIBarButtonItemGroup>(UIBarButtonItemGroup{"Paste"})} {}

void NSUndoManager::removeAllActions() {
  records_.clear();
  replacedUnits_.clear();
}

// The replaced texts of all records lie end to end in one string and each record keeps only its
// length, so the two containers must grow and shrink together, last in, first out.
void NSUndoManager::record(uint64_t location, uint64_t insertedLength, std::u16string_view replaced,
                           uint64_t selectionStart, uint64_t selectionEnd) {
  records_.push_back({location, insertedLength, replaced.size(), selectionStart, selectionEnd});
  replacedUnits_ += replaced;
}

std::optional<NSUndoManager::Action> NSUndoManager::popAction() {
  if (records_.empty()) return std::nullopt;
  const Record record = records_.back();
  records_.pop_back();
  // The newest record's text is the tail of the string. If it holds "abcde" and the record's
  // length is 2, from is 3: "de" is returned and "abc" stays for the older records.
  const std::size_t from = replacedUnits_.size() - record.replacedLength;
  Action action{record.location, record.insertedLength, replacedUnits_.substr(from),
                record.selectionStart, record.selectionEnd};
  replacedUnits_.resize(from);
  return action;
}

bool NSUndoManager::undo() {
  if (owner_ == nullptr || records_.empty()) return false;
  // The record is taken off before it is applied, so a change handler that calls undo again gets
  // the next older one.
  std::optional<Action> action = popAction();
  owner_->applyUndo(*action);
  return true;
}

// The manager needs this back pointer to apply an undo; without an owner, undo returns false.
UITextInputView::UITextInputView(CGRect frame) : UIView(frame) { undoManager_.owner_ = this; }

void UITextInputView::reloadInputViews() { ++reloadCount_; }

// Programmatic text bypasses the delegate and sends no change event. The undo records must go,
// since their ranges describe the old text, and so must the marked range. The caret lands at the
// end.
void UITextInputView::setText(const std::u16string& text) {
  text_ = text;
  marked_.reset();
  undoManager_.removeAllActions();
  selStart_ = selEnd_ = text_.size();
}

UITextPosition UITextInputView::endOfDocument() const {
  return {static_cast<int64_t>(text_.size())};
}

// In a text of length 5, position 3 accepts offsets from -3 to 2; anything beyond gives no
// position instead of a clamped one. Comparing before adding keeps an extreme offset from
// overflowing.
std::optional<UITextPosition> UITextInputView::positionFromPosition(
    std::optional<UITextPosition> position, int64_t offset) const {
  if (!position) return std::nullopt;
  const int64_t length = static_cast<int64_t>(text_.size());
  const int64_t from = position->offset;
  if (from < 0 || from > length) return std::nullopt;
  // from is within [0, length], so the sum stays in range whenever offset can reach the text.
  if (offset < -from || offset > length - from) return std::nullopt;
  return UITextPosition{from + offset};
}

int64_t UITextInputView::offsetFromPosition(UITextPosition from, UITextPosition to) const {
  return to.offset - from.offset;
}

std::optional<UITextRange> UITextInputView::textRangeFromPosition(
    std::optional<UITextPosition> start, std::optional<UITextPosition> end) const {
  if (!start || !end) return std::nullopt;
  const int64_t length = static_cast<int64_t>(text_.size());
  auto inside = [length](UITextPosition p) { return p.offset >= 0 && p.offset <= length; };
  if (!inside(*start) || !inside(*end) || start->offset > end->offset) return std::nullopt;
  return UITextRange{*start, *end};
}

std::optional<UITextRange> UITextInputView::selectedTextRange() const {
  return UITextRange{{static_cast<int64_t>(selStart_)}, {static_cast<int64_t>(selEnd_)}};
}

void UITextInputView::setSelectedTextRange(std::optional<UITextRange> range) {
  if (!range) return;
  // Negative offsets become 0 before the cast, which would otherwise turn them into huge unsigned
  // values and put the selection at the end.
  auto units = [](int64_t offset) { return static_cast<uint64_t>(std::max<int64_t>(offset, 0)); };
  setSelectionUnits(units(range->start.offset), units(range->end.offset));
}

std::shared_ptr<UIView> UITextInputView::inputAccessoryView() const {
  const DeviceSettings& settings = HeadlessDevice::shared().settings();
  // Written as a negated comparison so that a NaN height also yields no view.
  if (!(settings.accessoryHeight > 0)) return nullptr;
  if (!accessoryView_) accessoryView_ = std::make_shared<UIView>();
  // The view is created once and reused, but its frame is set at each call so that it follows the
  // current settings.
  accessoryView_->setFrame(CGRectMake(0, 0, settings.windowWidth, settings.accessoryHeight));
  return accessoryView_;
}

void UITextInputView::insertText(const std::u16string& text) {
  // During a composition the new text replaces the whole marked range, not just the selection
  // inside it.
  if (marked_) {
    commitMarkedText(text);
    return;
  }
  // Empty text with a selection still counts as an edit, since it deletes the selection.
  if (text.empty() && selStart_ == selEnd_) return;
  applyTypedEdit({selStart_, selEnd_ - selStart_}, text);
}

void UITextInputView::deleteBackward() {
  if (marked_) {
    deleteBackwardInMarkedText();
    return;
  }
  if (selStart_ != selEnd_) {
    applyTypedEdit({selStart_, selEnd_ - selStart_}, u"");
    return;
  }
  if (selStart_ == 0) return;  // nothing before the caret
  const uint64_t start = previousCharacterBoundary(text_, selStart_);
  applyTypedEdit({start, selStart_ - start}, u"");
}

void HeadlessTextInput::replaceRange(UITextInputView& input, NSRange range,
                                     const std::u16string& text) {
  range = clampRange(range, input.text_.size());
  // Checked after clamping, so a range wholly outside the text combined with empty text asks no
  // delegate and records nothing.
  if (range.length == 0 && text.empty()) return;
  input.applyTypedEdit(range, text);
}

void HeadlessTextInput::userSelect(UITextInputView& input, uint64_t start, uint64_t end) {
  input.setSelectionUnits(start, end);
}

int HeadlessTextInput::reloadCount(const UITextInputView& input) { return input.reloadCount_; }

std::size_t HeadlessUndoManager::actionCount(const NSUndoManager& manager) {
  return manager.records_.size();
}

void HeadlessUndoManager::registerAction(NSUndoManager& manager, const Action& action) {
  manager.record(action.location, action.insertedLength, action.replaced, action.selectionStart,
                 action.selectionEnd);
}

std::optional<HeadlessUndoManager::Action> HeadlessUndoManager::popAction(NSUndoManager& manager) {
  return manager.popAction();
}

// Keeps the invariant that the rest of the class relies on: selStart_ <= selEnd_ <= text length.
// Reversed ends are swapped.
void UITextInputView::setSelectionUnits(uint64_t start, uint64_t end) {
  const uint64_t length = text_.size();
  start = std::min(start, length);
  end = std::min(end, length);
  if (start > end) std::swap(start, end);
  selStart_ = start;
  selEnd_ = end;
  // A selection leaving the marked range ends the composition but keeps its text. With marked text
  // at 4 to 7, a caret at 7 still belongs to it and one at 8 does not.
  if (marked_ && (start < marked_->location || end > marked_->location + marked_->length)) {
    marked_.reset();
  }
}

std::optional<UITextRange> UITextInputView::markedTextRange() const {
  if (!marked_) return std::nullopt;
  return UITextRange{{static_cast<int64_t>(marked_->location)},
                     {static_cast<int64_t>(marked_->location + marked_->length)}};
}

void UITextInputView::setMarkedText(const std::u16string& markedText,
                                    std::optional<NSRange> selectedRange) {
  if (secureTextEntry_) return;                // secure entry bypasses input methods
  if (!marked_ && markedText.empty()) return;  // nothing to mark, nothing to remove
  // lock() gives null, not an exception, when no shared_ptr owns this view; the call then relies
  // on the caller to keep it alive.
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  // A running composition is replaced as a whole at each update; a new one starts by replacing the
  // selection.
  NSRange range = marked_ ? *marked_ : NSRange{selStart_, selEnd_ - selStart_};
  if (!shouldChangeText(range, markedText)) return;
  range = clampRange(range, text_.size());  // the delegate may have set another text meanwhile

  // Recorded like a typed edit, so that the records' ranges stay true to the text.
  replaceRecorded(range, markedText);
  if (markedText.empty()) {
    marked_.reset();
    selStart_ = selEnd_ = range.location;
  } else {
    marked_ = NSRange{range.location, markedText.size()};
    // The selection is relative to the marked text and defaults to a caret at its end. With marked
    // text "abc" placed at 4, {1, 1} selects 5 to 6 of the document.
    const NSRange inside =
        clampRange(selectedRange.value_or(NSRange{markedText.size(), 0}), markedText.size());
    selStart_ = range.location + inside.location;
    selEnd_ = selStart_ + inside.length;
  }
  textDidChange();
}

void UITextInputView::unmarkText() {
  if (!marked_) return;
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  // The text itself stays; only its marking goes. The guard above means a second call sends no
  // further change event.
  marked_.reset();
  textDidChange();
}

bool UITextInputView::resignFirstResponder() {
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  // The composition is kept as it stands before editing ends and the keyboard goes.
  if (isFirstResponder()) unmarkText();
  return UIResponder::resignFirstResponder();
}

// Precondition: marked_ is set. Unlike setMarkedText, this doesn't ask shouldChangeText before
// replacing the text.
void UITextInputView::commitMarkedText(const std::u16string& text) {
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  const NSRange range = clampRange(*marked_, text_.size());
  replaceRecorded(range, text);
  marked_.reset();
  selStart_ = selEnd_ = range.location + text.size();
  textDidChange();
}

void UITextInputView::deleteBackwardInMarkedText() {
  const NSRange range = *marked_;
  std::u16string marked = text_.substr(range.location, range.length);
  // The work is done on a copy in offsets relative to the marked text. With marked text at 4 to 7
  // and the caret at 6, from and to are both 2; for one-unit characters from becomes 1, one unit
  // is erased, and the caret ends at 5 in the document.
  uint64_t from = selStart_ - range.location;
  const uint64_t to = selEnd_ - range.location;
  if (from == to) {
    if (from == 0) return;  // the caret stands at the start of the marked text
    from = previousCharacterBoundary(marked, to);
  }
  marked.erase(from, to - from);
  // Going through setMarkedText lets the delegate refuse the deletion, and erasing the last
  // character passes empty text, which ends the composition.
  setMarkedText(marked, NSRange{from, 0});
}

void UITextInputView::replaceRecorded(NSRange range, const std::u16string& replacement) {
  // Must run before the replacement, because the view points into text_ and the selection is still
  // the old one. Replacing "bc" by "x" in "abcd" records location 1, inserted length 1 and "bc";
  // undo then turns "axd" back into "abcd".
  undoManager_.record(range.location, replacement.size(),
                      std::u16string_view(text_).substr(range.location, range.length), selStart_,
                      selEnd_);
  text_.replace(range.location, range.length, replacement);
}

void UITextInputView::applyTypedEdit(NSRange range, const std::u16string& replacement) {
  // The delegate and the change event may release the last outside reference to this input.
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  unmarkText();  // an edit from outside the input method commits its composition first
  // Committing a composition sends a change event, and its handler may have shortened the text
  // since the range was computed.
  range = clampRange(range, text_.size());
  if (!shouldChangeText(range, replacement)) return;
  range = clampRange(range, text_.size());  // the delegate may have set another text meanwhile

  replaceRecorded(range, replacement);
  // Set before the change event, so its handlers already see the final text and caret.
  selStart_ = selEnd_ = range.location + replacement.size();
  textDidChange();
}

// Swaps the inserted text back for the replaced one without asking the delegate or recording
// anything, so an undo can't itself be undone. The marking is cleared before the old selection is
// restored, and listeners get the same change event as for typing.
void UITextInputView::applyUndo(const NSUndoManager::Action& action) {
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  const NSRange inserted = clampRange({action.location, action.insertedLength}, text_.size());
  text_.replace(inserted.location, inserted.length, action.replaced);
  marked_.reset();
  setSelectionUnits(action.selectionStart, action.selectionEnd);
  textDidChange();
}

}  // namespace zel
