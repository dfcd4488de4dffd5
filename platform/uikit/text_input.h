#pragma once
// UIKit's text input: text positions and ranges, the keyboard traits, the content types, the
// shortcut bar (UITextInputAssistantItem), the undo manager, and the protocols through which the
// system keyboard and its input methods edit the first responder (UITextInputTraits, UIKeyInput,
// UITextInput). UITextField (text_field.h) and UITextView (text_view.h) adopt them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct NSRange {
  uint64_t location = 0;
  uint64_t length = 0;
  friend bool operator==(const NSRange&, const NSRange&) = default;
};

// A text position: an offset in UTF-16 units from beginningOfDocument. Operations answer none
// (std::nullopt) for a position outside the text, as UIKit answers nil.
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
// The keyboard's smart punctuation: Default applies it to a plain text input (not secure, the
// default keyboard), Yes to any input, No to none.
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

// A group of the shortcut bar's buttons; held, compared and handed back, never looked into.
class UIBarButtonItemGroup;
using UIBarButtonItemGroups = std::vector<std::shared_ptr<UIBarButtonItemGroup>>;

// The shortcut bar above the keyboard of a text input (on iPad): its leading and trailing groups
// of bar buttons, at first the system's own (undo, redo and paste among them); with both set to
// empty lists, the bar shows no buttons.
class UITextInputAssistantItem {
 public:
  UITextInputAssistantItem();
  ~UITextInputAssistantItem();
  UITextInputAssistantItem(const UITextInputAssistantItem&) = delete;
  UITextInputAssistantItem& operator=(const UITextInputAssistantItem&) = delete;

  UIBarButtonItemGroups leadingBarButtonGroups() const;
  UIBarButtonItemGroups trailingBarButtonGroups() const;
  void setLeadingBarButtonGroups(UIBarButtonItemGroups groups);
  void setTrailingBarButtonGroups(UIBarButtonItemGroups groups);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A text input's undo manager: it records the user's typed edits, and undo() takes back the
// newest one as the user's Undo does (no delegate question, then the change event).
class NSUndoManager {
 public:
  struct Impl;
  // Made by the input whose edits it records.
  explicit NSUndoManager(std::unique_ptr<Impl> impl);
  ~NSUndoManager();
  NSUndoManager(const NSUndoManager&) = delete;
  NSUndoManager& operator=(const NSUndoManager&) = delete;

  // False when there is nothing to undo.
  bool undo();
  bool canUndo() const;
  void removeAllActions();
  // levelsOfUndo: the most edits kept, the oldest dropped first as new ones come (also when the
  // bound is lowered); 0, the default, keeps every one.
  uint64_t levelsOfUndo() const;
  void setLevelsOfUndo(uint64_t levels);

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// UITextInputTraits: how the keyboard presents itself for an input. The numbers are UIKit's own
// (UIKeyboardType, UITextAutocorrectionType, ...); an input stores whatever it is given.
class UITextInputTraits {
 public:
  virtual ~UITextInputTraits() = default;
  virtual int64_t keyboardType() const = 0;
  virtual void setKeyboardType(int64_t keyboardType) = 0;
  virtual int64_t autocorrectionType() const = 0;
  virtual void setAutocorrectionType(int64_t autocorrectionType) = 0;
  virtual int64_t autocapitalizationType() const = 0;
  virtual void setAutocapitalizationType(int64_t autocapitalizationType) = 0;
  virtual int64_t returnKeyType() const = 0;
  virtual void setReturnKeyType(int64_t returnKeyType) = 0;
  virtual int64_t smartQuotesType() const = 0;
  virtual void setSmartQuotesType(int64_t smartQuotesType) = 0;
  virtual int64_t smartDashesType() const = 0;
  virtual void setSmartDashesType(int64_t smartDashesType) = 0;
  virtual bool isSecureTextEntry() const = 0;
  virtual void setSecureTextEntry(bool secureTextEntry) = 0;
  // What the input is for, which autofill offers content by; none for nothing in particular.
  virtual std::optional<UITextContentType> textContentType() const = 0;
  virtual void setTextContentType(std::optional<UITextContentType> textContentType) = 0;
};

// UIKeyInput: what the keyboard sends the first responder for each key.
class UIKeyInput : public UITextInputTraits {
 public:
  // The typed-edit path: the input asks its delegate, replaces the selection, puts the caret
  // after the inserted text, records the edit for undo, then sends its change event; a refused
  // edit changes nothing. While marked text exists, insertText is the input method's commit: the
  // text replaces the marked text without a delegate question, the caret follows it, then the
  // change event.
  virtual void insertText(const std::u16string& text) = 0;
  // Deletes the selection, else the user-perceived character before the caret, as a typed edit.
  // While marked text exists it is the input method's backspace inside the marked text.
  virtual void deleteBackward() = 0;
  virtual bool hasText() const = 0;
};

// UITextInput: positions, the selection and marked text, for the keyboard and its input methods.
// Offsets count UTF-16 units from beginningOfDocument.
class UITextInput : public UIKeyInput {
 public:
  virtual UITextPosition beginningOfDocument() const = 0;
  virtual UITextPosition endOfDocument() const = 0;
  virtual std::optional<UITextPosition> positionFromPosition(std::optional<UITextPosition> position,
                                                             int64_t offset) const = 0;
  virtual int64_t offsetFromPosition(UITextPosition from, UITextPosition to) const = 0;
  // None when a position is none or lies outside the text, or start lies after end.
  virtual std::optional<UITextRange> textRangeFromPosition(
      std::optional<UITextPosition> start, std::optional<UITextPosition> end) const = 0;
  virtual std::optional<UITextRange> selectedTextRange() const = 0;
  // None leaves the selection as it is; a range reaching outside the text is clamped to it. A
  // selection outside the marked text ends the composition, keeping its text, without a change
  // event.
  virtual void setSelectedTextRange(std::optional<UITextRange> range) = 0;

  // Marked text: an input method's provisional text, which the user then commits. While it
  // exists the selection lies inside it; a programmatic text ends it without a change event, and
  // resigning first responder commits it first.
  virtual std::optional<UITextRange> markedTextRange() const = 0;
  // Replaces the marked text, or the selection when there is none, after the delegate's
  // question; selectedRange is relative to the new marked text (none: a caret at its end). Empty
  // marked text ends the composition. Sends the change event. A secure input takes none.
  virtual void setMarkedText(const std::u16string& markedText,
                             std::optional<NSRange> selectedRange = std::nullopt) = 0;
  // Keeps the marked text as plain text, with the change event; nothing without marked text.
  virtual void unmarkText() = 0;

  // replaceRange:withText:: the range replaced as a typed edit, as if the user had made it: the
  // delegate is asked, the edit recorded for undo, the caret put after the text, then the change
  // event. Marked text is committed first. None leaves the text as it is.
  virtual void replaceRange(std::optional<UITextRange> range, const std::u16string& text) = 0;
};

}  // namespace zel
