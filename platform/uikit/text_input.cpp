/*
 * Keeps the text, selection, marked text and undo records of a text input in step. A typed edit
 * first commits marked text, then asks the delegate, records what it replaces, changes the text
 * and caret, and sends the change event last. Edits reach the text through replaceRecorded, so the
 * records' ranges fit it, while setText drops the records instead. Delegates and event handlers
 * may run any code, even set another text or release the view, so edits keep the owner alive and
 * clamp their range after asking.
 */
#include "platform/uikit/text_input.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>

#include "platform/headless/device.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/text_input_impl.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_view.h"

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

// Subtracting the location from the length avoids the overflow that adding location and length
// could cause. For a length of 10, {8, 5} becomes {8, 2} and {12, 3} becomes {10, 0}.
NSRange clampRange(NSRange range, uint64_t length) {
  uint64_t location = std::min(range.location, length);
  return {location, std::min(range.length, length - location)};
}

// The start of the user-perceived character that ends at `caret` (caret > 0).
uint64_t previousCharacterBoundary(const std::u16string& text, uint64_t caret) {
  // ICU counts units in int32_t; a longer text takes the code point path below.
  if (text.size() <= static_cast<uint64_t>(INT32_MAX)) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && it) {
      // A read-only alias that copies nothing, so the text must stay unchanged while the iterator
      // is in use. The false says that the buffer is not declared NUL-terminated.
      const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
      it->setText(alias);
      // For an "a" followed by "e" and a combining accent, caret 3 gives 1, so the letter goes
      // together with its accent.
      int32_t boundary = it->preceding(static_cast<int32_t>(caret));
      return boundary == icu::BreakIterator::DONE ? 0 : static_cast<uint64_t>(boundary);
    }
  }
  // Without a break iterator, one code point.
  uint64_t start = caret - 1;
  // Steps over a whole surrogate pair: with a pair in units 0 and 1 and the caret at 2, start
  // moves from 1 to 0.
  if (start > 0 && U16_IS_TRAIL(text[start]) && U16_IS_LEAD(text[start - 1])) --start;
  return start;
}

}  // namespace

// --- UITextInputAssistantItem --------------------------------------------------------------

UITextInputAssistantItem::UITextInputAssistantItem()
    : impl_(new Impl{{std::make_shared<UIBarButtonItemGroup>("Undo Redo")},
                     {std::make_shared<UIBarButtonItemGroup>("Paste")}}) {}

UITextInputAssistantItem::~UITextInputAssistantItem() = default;

UIBarButtonItemGroups UITextInputAssistantItem::leadingBarButtonGroups() const {
  return impl_->leading;
}

UIBarButtonItemGroups UITextInputAssistantItem::trailingBarButtonGroups() const {
  return impl_->trailing;
}

void UITextInputAssistantItem::setLeadingBarButtonGroups(UIBarButtonItemGroups groups) {
  impl_->leading = std::move(groups);
}

void UITextInputAssistantItem::setTrailingBarButtonGroups(UIBarButtonItemGroups groups) {
  impl_->trailing = std::move(groups);
}

// --- NSUndoManager -------------------------------------------------------------------------

NSUndoManager::NSUndoManager(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NSUndoManager::~NSUndoManager() = default;

bool NSUndoManager::undo() {
  if (impl_->records.empty()) return false;
  // The records hold only ranges and old units; the text and selection they apply to live in the
  // owning input.
  impl_->owner.applyUndo(*impl_);
  return true;
}

bool NSUndoManager::canUndo() const { return !impl_->records.empty(); }

void NSUndoManager::removeAllActions() {
  impl_->records.clear();
  impl_->replacedUnits.clear();
  impl_->replacedStart = 0;
  // The current group number is not reset, so records made later in an edit still open share one
  // group.
  impl_->groups = 0;
}

uint64_t NSUndoManager::levelsOfUndo() const { return impl_->levels; }

void NSUndoManager::setLevelsOfUndo(uint64_t levels) {
  impl_->levels = levels;
  // Lowering the limit drops the oldest groups at once; 0 means no limit.
  impl_->keepLevels();
}

void NSUndoManager::Impl::record(uint64_t location, uint64_t insertedLength,
                                 std::u16string_view replaced, uint64_t selectionStart,
                                 uint64_t selectionEnd) {
  if (editDepth == 0) ++group;  // outside an edit: a group of its own
  // Group numbers only rise and records are appended, so comparing with the newest record is
  // enough to count distinct groups.
  if (records.empty() || records.back().group != group) ++groups;
  records.push_back(
      {location, insertedLength, replaced.size(), selectionStart, selectionEnd, group});
  // The replaced units of all records lie end to end in one string, and a record keeps only its
  // length: replacing "ab" and then "c" leaves "abc" with lengths 2 and 1.
  replacedUnits += replaced;
  keepLevels();
}

void NSUndoManager::Impl::beginEdit() {
  // Only the outermost edit opens a group, so an edit made by a change handler is undone together
  // with the edit that caused it.
  if (editDepth++ == 0) ++group;
}

void NSUndoManager::Impl::keepLevels() {
  if (levels == 0) return;
  // Whole groups go, never part of one, since undoing half an edit would leave a text that never
  // existed. With 2 levels and groups 5, 5, 6, 7, both records of group 5 are dropped.
  while (groups > levels) {
    const uint64_t oldest = records.front().group;
    while (!records.empty() && records.front().group == oldest) {
      replacedStart += records.front().replacedLength;
      records.pop_front();
    }
    --groups;
  }
  // Units of dropped records stay at the front until they exceed half the string, so the linear
  // erase runs seldom. Of 10 units, 5 dead ones stay and 6 are erased.
  if (replacedStart > replacedUnits.size() / 2) {
    replacedUnits.erase(0, replacedStart);
    replacedStart = 0;
  }
}

std::optional<HeadlessUndoManager::Action> NSUndoManager::Impl::popAction() {
  if (records.empty()) return std::nullopt;
  const Record last = records.back();
  records.pop_back();
  // The group stops counting only when its last record is gone.
  if (records.empty() || records.back().group != last.group) --groups;
  // The newest record's units are the tail of the string: with "abc" and a last length of 1, from
  // is 2 and "c" is taken.
  const std::size_t from = replacedUnits.size() - last.replacedLength;
  HeadlessUndoManager::Action action{last.location, last.insertedLength, replacedUnits.substr(from),
                                     last.selectionStart, last.selectionEnd};
  replacedUnits.resize(from);
  return action;
}

// --- The text input model ------------------------------------------------------------------

namespace {

// One edit of an input, its delegate's question and change event included: what is recorded
// meanwhile forms one undo group.
class EditScope {
 public:
  explicit EditScope(NSUndoManager::Impl& undo) : undo_(undo) { undo_.beginEdit(); }
  // Runs on early returns too, so a refused edit doesn't leave the group open.
  ~EditScope() { undo_.endEdit(); }
  EditScope(const EditScope&) = delete;
  EditScope& operator=(const EditScope&) = delete;

 private:
  NSUndoManager::Impl& undo_;
};

}  // namespace

TextInputImpl::TextInputImpl(CGRect viewFrame)
    : UIView::Impl(viewFrame), undoManager(std::make_unique<NSUndoManager::Impl>(*this)) {}

TextInputImpl& textInputImpl(const UITextInput& input) {
  // UITextInput and UIView are sibling bases of the control, so getting from one to the other
  // takes a dynamic_cast; it throws std::bad_cast for an input that is not a view.
  return static_cast<TextInputImpl&>(dynamic_cast<const UIView&>(input).impl());
}

std::shared_ptr<UIResponder> TextInputImpl::keepOwnerAlive() const {
  // Null when no shared_ptr owns the view; the edit then runs without this protection.
  return owner->weak_from_this().lock();
}

void TextInputImpl::didBecomeFirstResponder(bool fromAnotherInput) {
  didBeginEditing();
  // The delegate was told first and may have moved the focus on; the keyboard hears only of a
  // focus that still stands.
  if (owner->isFirstResponder()) {
    SystemKeyboard::shared().inputDidBecomeFirstResponder(*owner, fromAnotherInput);
  }
}

void TextInputImpl::didResignFirstResponder(bool toAnotherInput) {
  didEndEditing();
  // If the delegate's handler gave the focus back to this input, the keyboard is not told of a
  // resignation.
  if (!owner->isFirstResponder()) {
    SystemKeyboard::shared().inputDidResignFirstResponder(*owner, toAnotherInput);
  }
}

void TextInputImpl::setText(const std::u16string& text) {
  text_ = text;
  // The marked range and the undo records describe the old text. No callback runs here, so a
  // delegate may call this while it is being asked about an edit.
  marked_.reset();
  undoManager.removeAllActions();
  selStart_ = selEnd_ = text_.size();
}

UITextPosition TextInputImpl::endOfDocument() const { return {static_cast<int64_t>(text_.size())}; }

std::optional<UITextPosition> TextInputImpl::positionFromPosition(
    std::optional<UITextPosition> position, int64_t offset) const {
  if (!position) return std::nullopt;
  const int64_t length = static_cast<int64_t>(text_.size());
  const int64_t from = position->offset;
  // A position is a plain offset and can outlive the text it came from. With a length of 5 and a
  // position at 3, offsets from -3 to 2 are accepted.
  if (from < 0 || from > length) return std::nullopt;
  // from is within [0, length], so the sum stays in range whenever offset can reach the text.
  if (offset < -from || offset > length - from) return std::nullopt;
  return UITextPosition{from + offset};
}

std::optional<UITextRange> TextInputImpl::textRangeFromPosition(
    std::optional<UITextPosition> start, std::optional<UITextPosition> end) const {
  if (!start || !end) return std::nullopt;
  const int64_t length = static_cast<int64_t>(text_.size());
  auto inside = [length](UITextPosition p) { return p.offset >= 0 && p.offset <= length; };
  // A reversed pair gives no range here, whereas setSelection swaps it.
  if (!inside(*start) || !inside(*end) || start->offset > end->offset) return std::nullopt;
  return UITextRange{*start, *end};
}

std::optional<UITextRange> TextInputImpl::selectedTextRange() const {
  return UITextRange{{static_cast<int64_t>(selStart_)}, {static_cast<int64_t>(selEnd_)}};
}

void TextInputImpl::setSelectedTextRange(std::optional<UITextRange> range) {
  if (!range) return;
  // Negative offsets become 0 before the cast; otherwise -1 would turn into a huge value and be
  // clamped to the end of the text.
  auto units = [](int64_t offset) { return static_cast<uint64_t>(std::max<int64_t>(offset, 0)); };
  setSelection(units(range->start.offset), units(range->end.offset));
}

void TextInputImpl::setSelection(uint64_t start, uint64_t end) {
  const uint64_t length = text_.size();
  start = std::min(start, length);
  end = std::min(end, length);
  // Clamped first, then ordered: in 10 units, 12 and 4 become the selection from 4 to 10.
  if (start > end) std::swap(start, end);
  selStart_ = start;
  selEnd_ = end;
  // A selection that leaves the marked text ends it, without a change event. For marked units 3 to
  // 5, a caret at 3 or 5 keeps the mark and one at 6 ends it.
  if (marked_ && (start < marked_->location || end > marked_->location + marked_->length)) {
    marked_.reset();
  }
}

std::shared_ptr<UIView> TextInputImpl::inputAccessoryView() const {
  // The device's accessory height stands for an accessory view the platform itself shows.
  const DeviceSettings settings = HeadlessDevice::shared().settings();
  if (!(settings.accessoryHeight > 0)) return nullptr;
  // Created once and reused, so callers get the same view each time, with its frame brought up to
  // date.
  if (!accessoryView_) accessoryView_ = std::make_shared<UIView>();
  accessoryView_->setFrame(CGRectMake(0, 0, settings.windowWidth, settings.accessoryHeight));
  return accessoryView_;
}

void TextInputImpl::insertText(const std::u16string& text) {
  // The new text takes the place of the whole marked text, not just of the selection inside it.
  if (marked_) {
    commitMarkedText(text);
    return;
  }
  // Empty text over a selection is a deletion and goes on; at a bare caret it does nothing.
  if (text.empty() && selStart_ == selEnd_) return;
  applyTypedEdit({selStart_, selEnd_ - selStart_}, text);
}

void TextInputImpl::deleteBackward() {
  if (marked_) {
    deleteBackwardInMarkedText();
    return;
  }
  if (selStart_ != selEnd_) {
    applyTypedEdit({selStart_, selEnd_ - selStart_}, u"");
    return;
  }
  if (selStart_ == 0) return;  // nothing before the caret
  // The whole user-perceived character goes: for a surrogate pair in units 2 and 3 and the caret
  // at 4, the range is {2, 2}.
  const uint64_t start = previousCharacterBoundary(text_, selStart_);
  applyTypedEdit({start, selStart_ - start}, u"");
}

void TextInputImpl::replaceRange(NSRange range, const std::u16string& text) {
  range = clampRange(range, text_.size());
  // Checked after clamping: {20, 3} with empty text in a 5-unit text becomes {5, 0}, and neither
  // delegate nor targets hear of it.
  if (range.length == 0 && text.empty()) return;
  applyTypedEdit(range, text);
}

std::optional<UITextRange> TextInputImpl::markedTextRange() const {
  if (!marked_) return std::nullopt;
  return UITextRange{{static_cast<int64_t>(marked_->location)},
                     {static_cast<int64_t>(marked_->location + marked_->length)}};
}

void TextInputImpl::setMarkedText(const std::u16string& markedText,
                                  std::optional<NSRange> selectedRange) {
  if (secureTextEntry) return;                 // secure entry bypasses input methods
  if (!marked_ && markedText.empty()) return;  // nothing to mark, nothing to remove
  std::shared_ptr<UIResponder> keepAlive = keepOwnerAlive();
  // Declared after keepAlive and so destroyed before it: the undo manager the scope refers to
  // still exists when the edit ends.
  const EditScope edit(undoManager.impl());
  // The first call replaces the selection, later ones the previous marked text.
  NSRange range = marked_ ? *marked_ : NSRange{selStart_, selEnd_ - selStart_};
  if (!shouldChangeText(range, markedText)) return;
  range = clampRange(range, text_.size());  // the delegate may have set another text meanwhile

  // Recorded like a typed edit, so that the records' ranges stay true to the text.
  replaceRecorded(range, markedText);
  // Empty text ends the composition and leaves the caret where it began.
  if (markedText.empty()) {
    marked_.reset();
    selStart_ = selEnd_ = range.location;
  } else {
    marked_ = NSRange{range.location, markedText.size()};
    // The selected range counts from the start of the marked text, and defaults to a caret at its
    // end. For 3 units marked at 4, {1, 1} selects units 5 to 6.
    const NSRange inside =
        clampRange(selectedRange.value_or(NSRange{markedText.size(), 0}), markedText.size());
    selStart_ = range.location + inside.location;
    selEnd_ = selStart_ + inside.length;
  }
  textDidChange();
}

void TextInputImpl::unmarkText() {
  if (!marked_) return;
  std::shared_ptr<UIResponder> keepAlive = keepOwnerAlive();
  // Reset before the event goes out, so a handler that calls unmarkText again returns at once. The
  // text itself stays as it is.
  marked_.reset();
  textDidChange();
}

void TextInputImpl::willResignFirstResponder() {
  if (owner->isFirstResponder()) unmarkText();
}

void TextInputImpl::commitMarkedText(const std::u16string& text) {
  std::shared_ptr<UIResponder> keepAlive = keepOwnerAlive();
  const EditScope edit(undoManager.impl());
  // Callers make sure that marked text exists. The range is copied out before the mark is reset.
  const NSRange range = clampRange(*marked_, text_.size());
  replaceRecorded(range, text);
  marked_.reset();
  selStart_ = selEnd_ = range.location + text.size();
  textDidChange();
}

void TextInputImpl::deleteBackwardInMarkedText() {
  const NSRange range = *marked_;
  std::u16string marked = text_.substr(range.location, range.length);
  // setSelection ends the mark once the selection leaves it, so neither subtraction can wrap below
  // zero.
  uint64_t from = selStart_ - range.location;
  const uint64_t to = selEnd_ - range.location;
  if (from == to) {
    if (from == 0) return;  // the caret stands at the start of the marked text
    // Searched in the marked text alone, so the deletion can't reach the text before it.
    from = previousCharacterBoundary(marked, to);
  }
  marked.erase(from, to - from);
  // Goes through setMarkedText to ask the delegate and record the change. With "abc" marked at 4
  // and the caret at 6, "b" goes, "ac" stays marked and the caret lands at 5.
  setMarkedText(marked, NSRange{from, 0});
}

void TextInputImpl::replaceRecorded(NSRange range, const std::u16string& replacement) {
  // Must come before the replacement: it copies the old units and the old selection. The range
  // must already be clamped, as substr throws for a location past the end. Typing "xy" over "abc"
  // at 2 records location 2, length 2 and "abc".
  undoManager.impl().record(range.location, replacement.size(),
                            std::u16string_view(text_).substr(range.location, range.length),
                            selStart_, selEnd_);
  text_.replace(range.location, range.length, replacement);
}

void TextInputImpl::applyTypedEdit(NSRange range, const std::u16string& replacement) {
  std::shared_ptr<UIResponder> keepAlive = keepOwnerAlive();
  const EditScope edit(undoManager.impl());
  unmarkText();  // an edit from outside the input method commits its composition first
  // Committing the marked text sent a change event, whose handler may have shortened the text.
  range = clampRange(range, text_.size());
  if (!shouldChangeText(range, replacement)) return;
  range = clampRange(range, text_.size());  // the delegate may have set another text meanwhile

  replaceRecorded(range, replacement);
  // Set before the event, so handlers see a caret that fits the new text.
  selStart_ = selEnd_ = range.location + replacement.size();
  textDidChange();
}

void TextInputImpl::applyUndo(NSUndoManager::Impl& undo) {
  std::shared_ptr<UIResponder> keepAlive = keepOwnerAlive();
  // Needs at least one record, which undo() checks.
  const uint64_t group = undo.records.back().group;
  uint64_t start = selStart_, end = selEnd_;
  // Newest first, because each range fits the text as it was right after its own edit. The
  // selection kept at the end is that of the group's oldest record, from before the whole edit.
  while (!undo.records.empty() && undo.records.back().group == group) {
    const HeadlessUndoManager::Action action = *undo.popAction();
    const NSRange inserted = clampRange({action.location, action.insertedLength}, text_.size());
    // Nothing is recorded here, so an undo can't itself be undone. A record {0, 3, "ab"} turns
    // "xyz" back into "ab".
    text_.replace(inserted.location, inserted.length, action.replaced);
    start = action.selectionStart;
    end = action.selectionEnd;
  }
  marked_.reset();
  setSelection(start, end);
  textDidChange();
}

// --- The controls of the headless model ----------------------------------------------------

void HeadlessTextInput::replaceRange(UITextInput& input, NSRange range,
                                     const std::u16string& text) {
  textInputImpl(input).replaceRange(range, text);
}

void HeadlessTextInput::userSelect(UITextInput& input, uint64_t start, uint64_t end) {
  textInputImpl(input).setSelection(start, end);
}

int HeadlessTextInput::reloadCount(const UITextInput& input) {
  return textInputImpl(input).reloadCount;
}

const std::u16string& HeadlessTextInput::text(const UITextInput& input) {
  return textInputImpl(input).text();
}

void HeadlessTextInput::setText(UITextInput& input, const std::u16string& text) {
  textInputImpl(input).setText(text);
}

UIResponder& HeadlessTextInput::responder(UITextInput& input) {
  return *textInputImpl(input).owner;
}

UITextInputAssistantItem& HeadlessTextInput::inputAssistantItem(UITextInput& input) {
  return textInputImpl(input).assistantItem;
}

std::size_t HeadlessUndoManager::actionCount(const NSUndoManager& manager) {
  // Counts records, not groups, so one undo may lower it by more than one.
  return manager.impl().records.size();
}

void HeadlessUndoManager::registerAction(NSUndoManager& manager, const Action& action) {
  // Forms a group of its own, or joins the current one while an edit is open.
  manager.impl().record(action.location, action.insertedLength, action.replaced,
                        action.selectionStart, action.selectionEnd);
}

std::optional<HeadlessUndoManager::Action> HeadlessUndoManager::popAction(NSUndoManager& manager) {
  // Takes a single record and leaves the text alone, unlike undo(), which applies a whole group.
  return manager.impl().popAction();
}

}  // namespace zel
