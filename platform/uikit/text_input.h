#pragma once
// What UITextField and UITextView share: text, selection as text positions, keyboard traits,
// the input assistant item, an optional accessory view, an undo manager, and the typed-edit
// path that the system keyboard uses.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/view.h"

namespace zel {

struct NSRange {
  uint64_t location = 0;
  uint64_t length = 0;
  friend bool operator==(const NSRange&, const NSRange&) = default;
};

// A text position: an offset in UTF-16 units from beginningOfDocument. Operations answer none
// (std::nullopt) for a position outside the text, as the platform answers nil.
struct UITextPosition {
  int64_t offset = 0;
  friend bool operator==(const UITextPosition&, const UITextPosition&) = default;
};
struct UITextRange {
  UITextPosition start, end;
  bool isEmpty() const { return start == end; }
  friend bool operator==(const UITextRange&, const UITextRange&) = default;
};

enum class UIKeyboardType : int64_t {
  Default = 0,
  ASCIICapable = 1,
  NumbersAndPunctuation = 2,
  URL = 3,
  NumberPad = 4,
  PhonePad = 5,
  NamePhonePad = 6,
  EmailAddress = 7,
  DecimalPad = 8,
  Twitter = 9,
  WebSearch = 10,
  ASCIICapableNumberPad = 11
};
enum class UITextAutocorrectionType : int64_t { Default = 0, No = 1, Yes = 2 };
enum class UITextAutocapitalizationType : int64_t {
  None = 0,
  Words = 1,
  Sentences = 2,
  AllCharacters = 3
};
// The system keyboard's smart punctuation (keyboard.h): Default applies it to a non-secure input
// with the default keyboard, Yes to any input, No to none.
enum class UITextSmartQuotesType : int64_t { Default = 0, No = 1, Yes = 2 };
enum class UITextSmartDashesType : int64_t { Default = 0, No = 1, Yes = 2 };
enum class UIReturnKeyType : int64_t {
  Default = 0,
  Go = 1,
  Google = 2,
  Join = 3,
  Next = 4,
  Route = 5,
  Search = 6,
  Send = 7,
  Yahoo = 8,
  Done = 9,
  EmergencyCall = 10,
  Continue = 11
};

using UITextContentType = std::u16string;
extern const UITextContentType UITextContentTypeUsername;
extern const UITextContentType UITextContentTypePassword;
extern const UITextContentType UITextContentTypeNewPassword;
extern const UITextContentType UITextContentTypeOneTimeCode;
extern const UITextContentType UITextContentTypeName;
extern const UITextContentType UITextContentTypeGivenName;
extern const UITextContentType UITextContentTypeMiddleName;
extern const UITextContentType UITextContentTypeFamilyName;
extern const UITextContentType UITextContentTypeLocation;
extern const UITextContentType UITextContentTypeFullStreetAddress;
extern const UITextContentType UITextContentTypeStreetAddressLine1;
extern const UITextContentType UITextContentTypeStreetAddressLine2;
extern const UITextContentType UITextContentTypeAddressCity;
extern const UITextContentType UITextContentTypeAddressState;
extern const UITextContentType UITextContentTypeAddressCityAndState;
extern const UITextContentType UITextContentTypeCountryName;
extern const UITextContentType UITextContentTypePostalCode;
extern const UITextContentType UITextContentTypeTelephoneNumber;

struct UIBarButtonItemGroup {
  std::string title;
};
using UIBarButtonItemGroups = std::vector<std::shared_ptr<UIBarButtonItemGroup>>;

// The shortcut bar. Its default groups are not empty, so restoring them and emptying them are
// told apart.
class UITextInputAssistantItem {
 public:
  UITextInputAssistantItem();
  const UIBarButtonItemGroups& leadingBarButtonGroups() const { return leading_; }
  const UIBarButtonItemGroups& trailingBarButtonGroups() const { return trailing_; }
  void setLeadingBarButtonGroups(UIBarButtonItemGroups groups) { leading_ = std::move(groups); }
  void setTrailingBarButtonGroups(UIBarButtonItemGroups groups) { trailing_ = std::move(groups); }

 private:
  UIBarButtonItemGroups leading_, trailing_;
};

class UITextInputView;

// Records typed edits; undo() restores the text and selection before the newest one. Each edit
// is kept as the platform keeps it, as the range its new text took and the text it replaced,
// never as a copy of the whole text; the replaced units of all records share one buffer.
class NSUndoManager {
 public:
  // Undoes the newest typed edit of the owning input (as the user's Undo does: no delegate
  // question, then the change event). False when there is nothing to undo.
  bool undo();
  bool canUndo() const { return !records_.empty(); }
  void removeAllActions();

 private:
  friend class UITextInputView;
  friend class HeadlessUndoManager;  // reads and writes the records
  struct Action {
    // After the edit, units [location, location + insertedLength) hold what replaced `replaced`.
    uint64_t location = 0, insertedLength = 0;
    std::u16string replaced;
    uint64_t selectionStart = 0, selectionEnd = 0;  // before the edit
  };
  std::optional<Action> popAction();
  struct Record {
    uint64_t location, insertedLength, replacedLength, selectionStart, selectionEnd;
  };
  void record(uint64_t location, uint64_t insertedLength, std::u16string_view replaced,
              uint64_t selectionStart, uint64_t selectionEnd);
  std::deque<Record> records_;    // grows in blocks, never copied whole
  std::u16string replacedUnits_;  // every record's replaced text, oldest first
  UITextInputView* owner_ = nullptr;
};

// UIKeyInput: what the system keyboard sends to the first responder.
class UIKeyInput {
 public:
  virtual ~UIKeyInput() = default;
  virtual void insertText(const std::u16string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual bool hasText() const = 0;
};

// The headless model behind UITextField and UITextView.
class UITextInputView : public UIView, public UIKeyInput {
 public:
  explicit UITextInputView(CGRect frame);
  UITextInputView(const UITextInputView&) = delete;
  UITextInputView& operator=(const UITextInputView&) = delete;

  bool canBecomeFirstResponder() const override { return true; }
  void reloadInputViews() override;

  // Text. setText: is programmatic: no delegate question, no change event, no undo record,
  // and the recorded edits are dropped (their ranges belong to the text it replaced); the caret
  // moves to the end of the new text.
  const std::u16string& text() const { return text_; }
  void setText(const std::u16string& text);

  // Selection, in UTF-16 units. The selection always lies within the text.
  UITextPosition beginningOfDocument() const { return {0}; }
  UITextPosition endOfDocument() const;
  std::optional<UITextPosition> positionFromPosition(std::optional<UITextPosition> position,
                                                     int64_t offset) const;
  int64_t offsetFromPosition(UITextPosition from, UITextPosition to) const;
  // None when a position is none or lies outside the text, or start lies after end.
  std::optional<UITextRange> textRangeFromPosition(std::optional<UITextPosition> start,
                                                   std::optional<UITextPosition> end) const;
  std::optional<UITextRange> selectedTextRange() const;
  // None leaves the selection as it is; a range reaching outside the text is clamped to it.
  void setSelectedTextRange(std::optional<UITextRange> range);

  // Traits.
  int64_t keyboardType() const { return keyboardType_; }
  void setKeyboardType(int64_t v) { keyboardType_ = v; }
  int64_t autocorrectionType() const { return autocorrectionType_; }
  void setAutocorrectionType(int64_t v) { autocorrectionType_ = v; }
  int64_t autocapitalizationType() const { return autocapitalizationType_; }
  void setAutocapitalizationType(int64_t v) { autocapitalizationType_ = v; }
  int64_t returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(int64_t v) { returnKeyType_ = v; }
  int64_t smartQuotesType() const { return smartQuotesType_; }
  void setSmartQuotesType(int64_t v) { smartQuotesType_ = v; }
  int64_t smartDashesType() const { return smartDashesType_; }
  void setSmartDashesType(int64_t v) { smartDashesType_ = v; }
  bool isSecureTextEntry() const { return secureTextEntry_; }
  void setSecureTextEntry(bool v) { secureTextEntry_ = v; }
  const std::optional<UITextContentType>& textContentType() const { return textContentType_; }
  void setTextContentType(std::optional<UITextContentType> v) { textContentType_ = std::move(v); }

  UITextInputAssistantItem& inputAssistantItem() { return assistantItem_; }
  // The platform's accessory view: present when the device's accessoryHeight is above 0.
  std::shared_ptr<UIView> inputAccessoryView() const;
  NSUndoManager* undoManager() { return &undoManager_; }

  // The typed-edit path: asks the delegate, applies the edit, puts the caret after the inserted
  // text, records undo, then sends the change event. A refused edit changes nothing.
  // While marked text exists, insertText is the input method's commit instead: the text
  // replaces the marked text without a delegate question, the caret follows it, then the change
  // event; and deleteBackward is its backspace inside the marked text (see setMarkedText).
  void insertText(const std::u16string& text) override;
  void deleteBackward() override;  // the selection, else the user-perceived character before
  bool hasText() const override { return !text_.empty(); }

  // Marked text: an input method's provisional text, which the user then commits. While it
  // exists the selection lies inside it. setText:, and a selection set outside it, end it
  // without a change event; resigning first responder unmarks it first.
  std::optional<UITextRange> markedTextRange() const;
  // Replaces the marked text, or the selection when there is none, after the delegate's
  // question; selectedRange is relative to the new marked text (none: a caret at its end).
  // Empty marked text ends the composition. Sends the change event. A secure input takes none.
  void setMarkedText(const std::u16string& markedText,
                     std::optional<NSRange> selectedRange = std::nullopt);
  // Keeps the marked text as plain text, with the change event; nothing without marked text.
  void unmarkText();
  bool resignFirstResponder() override;

 protected:
  virtual bool shouldChangeText(NSRange range, const std::u16string& replacement) = 0;
  virtual void textDidChange() = 0;
  void setSelectionUnits(uint64_t start, uint64_t end);  // clamped
  uint64_t selectionStartUnits() const { return selStart_; }
  uint64_t selectionEndUnits() const { return selEnd_; }

 private:
  friend class NSUndoManager;
  friend class HeadlessTextInput;  // the simulated user's edits and selections
  void applyTypedEdit(NSRange range, const std::u16string& replacement);
  // Replaces range (inside the text) and records the edit for undo; the selection is the caller's.
  void replaceRecorded(NSRange range, const std::u16string& replacement);
  void applyUndo(const NSUndoManager::Action& action);
  void commitMarkedText(const std::u16string& text);
  void deleteBackwardInMarkedText();

  std::u16string text_;
  uint64_t selStart_ = 0, selEnd_ = 0;
  std::optional<NSRange> marked_;  // never empty; the selection lies inside it
  int64_t keyboardType_ = 0, autocorrectionType_ = 0, autocapitalizationType_ = 0,
          returnKeyType_ = 0, smartQuotesType_ = 0, smartDashesType_ = 0;
  bool secureTextEntry_ = false;
  std::optional<UITextContentType> textContentType_;
  UITextInputAssistantItem assistantItem_;
  mutable std::shared_ptr<UIView> accessoryView_;
  NSUndoManager undoManager_;
  int reloadCount_ = 0;
};

}  // namespace zel
