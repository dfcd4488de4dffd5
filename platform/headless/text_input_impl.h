#pragma once
// The headless model of a text input, behind both UITextField and UITextView: its text, selection
// and marked text, its traits, its shortcut bar and undo records, and the typed-edit path the
// system keyboard and the simulated user take. The two classes differ only in how they ask their
// delegate and tell of a change, which their own models supply. Only the headless implementation
// and its controls read it.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/headless/uikit.h"
#include "platform/headless/view_impl.h"
#include "platform/uikit/text_input.h"

namespace zel {

class UIBarButtonItemGroup {
 public:
  explicit UIBarButtonItemGroup(std::string groupTitle) : title(std::move(groupTitle)) {}
  std::string title;
};

struct UITextInputAssistantItem::Impl {
  UIBarButtonItemGroups leading, trailing;
};

class TextInputImpl;

// Each edit is kept as UIKit keeps it, as the range its new text took and the text it replaced,
// never as a copy of the whole text; the replaced units of all records share one buffer. As
// UIKit's undo manager groups by event, the edits made during one edit of the input (a delegate's
// own edit while it is asked or told) form one group, which one undo takes back.
struct NSUndoManager::Impl {
  explicit Impl(TextInputImpl& input) : owner(input) {}
  // Records an edit into the group of the edit in progress, or a group of its own.
  void record(uint64_t location, uint64_t insertedLength, std::u16string_view replaced,
              uint64_t selectionStart, uint64_t selectionEnd);
  std::optional<HeadlessUndoManager::Action> popAction();
  // An edit of the input begins or ends; the records made in between share one group.
  void beginEdit();
  void endEdit() { --editDepth; }

  struct Record {
    uint64_t location, insertedLength, replacedLength, selectionStart, selectionEnd;
    uint64_t group;
  };
  // Drops the oldest groups beyond levels.
  void keepLevels();

  TextInputImpl& owner;
  std::deque<Record> records;  // grows in blocks, never copied whole
  uint64_t groups = 0;         // how many groups the records form
  uint64_t group = 0;          // the group of the edit in progress, or of the last one
  int editDepth = 0;
  // Every record's replaced text, oldest first, from replacedStart on: dropping the oldest
  // record moves replacedStart, and the units before it are let go once they are the most.
  std::u16string replacedUnits;
  std::size_t replacedStart = 0;
  uint64_t levels = 0;  // 0: no bound
};

class TextInputImpl : public UIView::Impl {
 public:
  explicit TextInputImpl(CGRect viewFrame);

  // What the owner's delegate is asked before a typed edit and told after one, and of the focus.
  virtual bool shouldChangeText(NSRange range, const std::u16string& replacement) = 0;
  virtual void textDidChange() = 0;
  virtual void didBeginEditing() = 0;
  virtual void didEndEditing() = 0;
  void didBecomeFirstResponder(bool fromAnotherInput) override;
  void didResignFirstResponder(bool toAnotherInput) override;

  const std::u16string& text() const { return text_; }
  void setText(const std::u16string& text);

  UITextPosition endOfDocument() const;
  std::optional<UITextPosition> positionFromPosition(std::optional<UITextPosition> position,
                                                     int64_t offset) const;
  std::optional<UITextRange> textRangeFromPosition(std::optional<UITextPosition> start,
                                                   std::optional<UITextPosition> end) const;
  std::optional<UITextRange> selectedTextRange() const;
  void setSelectedTextRange(std::optional<UITextRange> range);
  uint64_t selectionStart() const { return selStart_; }
  uint64_t selectionEnd() const { return selEnd_; }
  void setSelection(uint64_t start, uint64_t end);  // clamped to the text, ordered

  void insertText(const std::u16string& text);
  void deleteBackward();
  // The typed-edit path over `range`, clamped to the text.
  void replaceRange(NSRange range, const std::u16string& text);

  std::optional<UITextRange> markedTextRange() const;
  void setMarkedText(const std::u16string& markedText, std::optional<NSRange> selectedRange);
  void unmarkText();
  // Before the owner resigns: a composition is kept as it stands before editing ends.
  void willResignFirstResponder();

  std::shared_ptr<UIView> inputAccessoryView() const;
  void reloadInputViews() { ++reloadCount; }

  // The traits, stored as given.
  int64_t keyboardType = 0, autocorrectionType = 0, autocapitalizationType = 0, returnKeyType = 0,
          smartQuotesType = 0, smartDashesType = 0;
  bool secureTextEntry = false;
  std::optional<UITextContentType> textContentType;
  UITextInputAssistantItem assistantItem;
  NSUndoManager undoManager;
  int reloadCount = 0;  // how often reloadInputViews was called

  // Undo's change: each record of the newest group taken back, newest first, then the
  // selection from before the group and one change event.
  void applyUndo(NSUndoManager::Impl& records);

 private:
  void applyTypedEdit(NSRange range, const std::u16string& replacement);
  // Replaces range (inside the text) and records the edit for undo; the selection is the caller's.
  void replaceRecorded(NSRange range, const std::u16string& replacement);
  void commitMarkedText(const std::u16string& text);
  void deleteBackwardInMarkedText();
  // Keeps the owner alive while its delegate and change event run, which may release the last
  // outside reference to it.
  std::shared_ptr<UIResponder> keepOwnerAlive() const;

  std::u16string text_;
  uint64_t selStart_ = 0, selEnd_ = 0;
  std::optional<NSRange> marked_;  // never empty; the selection lies inside it
  mutable std::shared_ptr<UIView> accessoryView_;
};

// The model behind any text input of the headless UIKit.
TextInputImpl& textInputImpl(const UITextInput& input);
// The model behind a view known to be a text input.
inline TextInputImpl& textInputImplOf(const UIView& view) {
  return static_cast<TextInputImpl&>(view.impl());
}

}  // namespace zel

// The members UITextField and UITextView share, defined once over the model for either class.
#define ZEL_HEADLESS_TEXT_INPUT_MEMBERS(Class)                                                    \
  const std::u16string& Class::text() const { return textInputImplOf(*this).text(); }             \
  void Class::setText(const std::u16string& text) { textInputImplOf(*this).setText(text); }       \
  UITextInputAssistantItem& Class::inputAssistantItem() {                                         \
    return textInputImplOf(*this).assistantItem;                                                  \
  }                                                                                               \
  std::shared_ptr<UIView> Class::inputAccessoryView() const {                                     \
    return textInputImplOf(*this).inputAccessoryView();                                           \
  }                                                                                               \
  NSUndoManager* Class::undoManager() { return &textInputImplOf(*this).undoManager; }             \
  bool Class::resignFirstResponder() {                                                            \
    std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();                             \
    textInputImplOf(*this).willResignFirstResponder();                                            \
    return UIResponder::resignFirstResponder();                                                   \
  }                                                                                               \
  void Class::reloadInputViews() { textInputImplOf(*this).reloadInputViews(); }                   \
  int64_t Class::keyboardType() const { return textInputImplOf(*this).keyboardType; }             \
  void Class::setKeyboardType(int64_t v) { textInputImplOf(*this).keyboardType = v; }             \
  int64_t Class::autocorrectionType() const { return textInputImplOf(*this).autocorrectionType; } \
  void Class::setAutocorrectionType(int64_t v) { textInputImplOf(*this).autocorrectionType = v; } \
  int64_t Class::autocapitalizationType() const {                                                 \
    return textInputImplOf(*this).autocapitalizationType;                                         \
  }                                                                                               \
  void Class::setAutocapitalizationType(int64_t v) {                                              \
    textInputImplOf(*this).autocapitalizationType = v;                                            \
  }                                                                                               \
  int64_t Class::returnKeyType() const { return textInputImplOf(*this).returnKeyType; }           \
  void Class::setReturnKeyType(int64_t v) { textInputImplOf(*this).returnKeyType = v; }           \
  int64_t Class::smartQuotesType() const { return textInputImplOf(*this).smartQuotesType; }       \
  void Class::setSmartQuotesType(int64_t v) { textInputImplOf(*this).smartQuotesType = v; }       \
  int64_t Class::smartDashesType() const { return textInputImplOf(*this).smartDashesType; }       \
  void Class::setSmartDashesType(int64_t v) { textInputImplOf(*this).smartDashesType = v; }       \
  bool Class::isSecureTextEntry() const { return textInputImplOf(*this).secureTextEntry; }        \
  void Class::setSecureTextEntry(bool v) { textInputImplOf(*this).secureTextEntry = v; }          \
  std::optional<UITextContentType> Class::textContentType() const {                               \
    return textInputImplOf(*this).textContentType;                                                \
  }                                                                                               \
  void Class::setTextContentType(std::optional<UITextContentType> v) {                            \
    textInputImplOf(*this).textContentType = std::move(v);                                        \
  }                                                                                               \
  void Class::insertText(const std::u16string& text) { textInputImplOf(*this).insertText(text); } \
  void Class::deleteBackward() { textInputImplOf(*this).deleteBackward(); }                       \
  bool Class::hasText() const { return !textInputImplOf(*this).text().empty(); }                  \
  UITextPosition Class::beginningOfDocument() const { return {0}; }                               \
  UITextPosition Class::endOfDocument() const { return textInputImplOf(*this).endOfDocument(); }  \
  std::optional<UITextPosition> Class::positionFromPosition(                                      \
      std::optional<UITextPosition> position, int64_t offset) const {                             \
    return textInputImplOf(*this).positionFromPosition(position, offset);                         \
  }                                                                                               \
  int64_t Class::offsetFromPosition(UITextPosition from, UITextPosition to) const {               \
    return to.offset - from.offset;                                                               \
  }                                                                                               \
  std::optional<UITextRange> Class::textRangeFromPosition(                                        \
      std::optional<UITextPosition> start, std::optional<UITextPosition> end) const {             \
    return textInputImplOf(*this).textRangeFromPosition(start, end);                              \
  }                                                                                               \
  std::optional<UITextRange> Class::selectedTextRange() const {                                   \
    return textInputImplOf(*this).selectedTextRange();                                            \
  }                                                                                               \
  void Class::setSelectedTextRange(std::optional<UITextRange> range) {                            \
    textInputImplOf(*this).setSelectedTextRange(range);                                           \
  }                                                                                               \
  std::optional<UITextRange> Class::markedTextRange() const {                                     \
    return textInputImplOf(*this).markedTextRange();                                              \
  }                                                                                               \
  void Class::setMarkedText(const std::u16string& markedText,                                     \
                            std::optional<NSRange> selectedRange) {                               \
    textInputImplOf(*this).setMarkedText(markedText, selectedRange);                              \
  }                                                                                               \
  void Class::unmarkText() { textInputImplOf(*this).unmarkText(); }                               \
  void Class::replaceRange(std::optional<UITextRange> range, const std::u16string& text) {        \
    if (!range) return;                                                                           \
    const auto location = static_cast<uint64_t>(range->start.offset);                             \
    textInputImplOf(*this).replaceRange(                                                          \
        {location, static_cast<uint64_t>(range->end.offset) - location}, text);                   \
  }
