// Showing, configuring and hiding the keyboard.

#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "bridge/native_keyboard.h"
#include "bridge/out_of_memory.h"
#include "platform/foundation/main_thread.h"
#include "platform/foundation/process_info.h"
#include "platform/uikit/text_input.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"

namespace zel {

namespace {

double now() { return NSProcessInfo::processInfo().systemUptime(); }

// A request without a configuration reads every value as an empty configuration does.
const ZELNativeKeyboardConfiguration& configurationOf(const ZELKeyboardShowEvent& event) {
  static const ZELNativeKeyboardConfiguration empty;
  return event.configuration() ? *event.configuration() : empty;
}

// The engine's keyboard types in the system's own numbering, by configuration value 0 to 7.
std::optional<int64_t> platformKeyboardType(int32_t keyboardType) {
  static constexpr UIKeyboardType kTable[] = {
      UIKeyboardType::Default,      UIKeyboardType::ASCIICapable,
      UIKeyboardType::DecimalPad,   UIKeyboardType::URL,
      UIKeyboardType::NumberPad,    UIKeyboardType::PhonePad,
      UIKeyboardType::EmailAddress, UIKeyboardType::NumbersAndPunctuation,
  };
  // Unsigned, so negative values fall outside the table as well.
  const auto index = static_cast<uint32_t>(keyboardType);
  if (index >= std::size(kTable)) return std::nullopt;
  return static_cast<int64_t>(kTable[index]);
}

std::optional<int64_t> platformAutocapitalizationType(int32_t autocapitalizationType) {
  static constexpr UITextAutocapitalizationType kTable[] = {
      UITextAutocapitalizationType::None,
      UITextAutocapitalizationType::AllCharacters,
      UITextAutocapitalizationType::Words,
      UITextAutocapitalizationType::Sentences,
  };
  const auto index = static_cast<uint32_t>(autocapitalizationType);
  if (index >= std::size(kTable)) return std::nullopt;
  return static_cast<int64_t>(kTable[index]);
}

int64_t platformReturnKeyType(int32_t returnKeyType, bool hasNext, int32_t lineType) {
  UIReturnKeyType key = UIReturnKeyType::Default;
  switch (static_cast<ReturnKeyType>(returnKeyType)) {
    case ReturnKeyType::Default:
      // A multi-line text that takes line breaks keeps the plain Return key.
      if (lineType == static_cast<int32_t>(LineType::MultiLineNewLine)) {
        key = UIReturnKeyType::Default;
      } else if (hasNext) {
        key = UIReturnKeyType::Next;
      } else {
        key = UIReturnKeyType::Done;
      }
      break;
    case ReturnKeyType::Go:
      key = UIReturnKeyType::Go;
      break;
    case ReturnKeyType::Send:
      key = UIReturnKeyType::Send;
      break;
    case ReturnKeyType::Search:
      key = UIReturnKeyType::Search;
      break;
    default:
      key = UIReturnKeyType::Default;
      break;
  }
  return static_cast<int64_t>(key);
}

// The smart quotes or dashes trait, both set alike: off for secure entry whatever the
// configuration says (a password holds what the player typed, which a curly quote is not);
// else what the configuration asks for, else off under any character validation, else the
// platform's default.
template <class SmartType>
int64_t platformSmartType(const ZELNativeKeyboardConfiguration& c) {
  SmartType type = SmartType::Default;
  if (c.secure()) {
    type = SmartType::No;
  } else if (c.smartPunctuation()) {
    type = *c.smartPunctuation() ? SmartType::Yes : SmartType::No;
  } else if (c.characterValidation() != static_cast<int32_t>(CharacterValidation::None)) {
    type = SmartType::No;
  }
  return static_cast<int64_t>(type);
}

}  // namespace

void ZELNativeKeyboard::showKeyboard(const std::u16string& text, int32_t selectionStartPosition,
                                     int32_t selectionEndPosition,
                                     const std::u16string& configurationJSON) {
  // Parsed here, on the caller's thread, so the event is complete before it is posted. Only its
  // top-level scalars are read, so only those are kept.
  std::shared_ptr<const ZELNativeKeyboardConfiguration> configuration;
  try {
    if (const auto json = readJSONText(configurationJSON, ZELJSONReadingTopLevelScalarsOnly)) {
      configuration = std::make_shared<const ZELNativeKeyboardConfiguration>(*json);
    }
  } catch (const std::bad_alloc&) {
    // Anywhere in it, its character validator's rules included: taken as a text that does not
    // read, so the keyboard still comes up, with the defaults.
    logOutOfMemory(kConfigurationOutOfMemory);
  }
  unityEventQueue_->enqueue(std::make_shared<ZELKeyboardShowEvent>(
      text, selectionStartPosition, selectionEndPosition, std::move(configuration)));
}

void ZELNativeKeyboard::hideKeyboard() {
  unityEventQueue_->enqueue(std::make_shared<ZELKeyboardHideEvent>());
}

void ZELNativeKeyboard::restoreKeyboard() {
  requestStep(&ZELNativeKeyboard::restoreRequests_, 0.1f, [](ZELNativeKeyboard& keyboard) {
    mainThread.assertHeld();
    keyboard.state_ = KeyboardState::PendingShow;
    keyboard.pendingStartTime_ = now();
    keyboard.visibleStartTime_ = now();
    const auto view = keyboard.currentView_;
    view->requestFocus();
    view->refreshInputViews();
  });
}

void ZELNativeKeyboard::processKeyboardShowEvent(
    const std::shared_ptr<ZELKeyboardShowEvent>& event) {
  const ZELNativeKeyboardConfiguration& c = configurationOf(*event);

  characterValidation_ = c.characterValidation();
  emojisAllowed_ = c.emojisAllowed();
  // Widened with its sign: a negative limit becomes a huge one that limits nothing.
  characterLimit_ = static_cast<uint64_t>(static_cast<int64_t>(c.characterLimit()));
  textValidator_->setValidation(characterValidation_);
  textValidator_->setLineType(c.lineType());
  textValidator_->setUnicodeLetters(c.unicodeLetters());
  textValidator_->setValidator(c.characterValidator());  // none drops the previous validator
  lineType_ = c.lineType();

  determineCurrentView(c.autofillType());
  configureKeyboardType(*event);
  applyTextEditUpdate(event->text(), event->selectionStartPosition(), event->selectionEndPosition(),
                      true);
  // Ending a composition (the view's change, or the engine's text) tells the engine, which can
  // initialise anew from there.
  if (retired_) return;

  // While switching, the update step focuses the new view once the old keyboard has gone.
  const bool switching = state_ == KeyboardState::SwitchingView;
  if (!switching) state_ = KeyboardState::PendingShow;
  pendingStartTime_ = now();
  visibleStartTime_ = now();
  if (!switching) {
    currentView_->requestFocus();
    currentView_->refreshInputViews();
  }
}

void ZELNativeKeyboard::processKeyboardHideEvent(
    const std::shared_ptr<ZELKeyboardHideEvent>& event) {
  (void)event;  // a hide carries nothing
  state_ = KeyboardState::PendingHide;
  pendingStartTime_ = now();
  currentView_->loseFocus();
}

void ZELNativeKeyboard::determineCurrentView(int64_t autofillType) {
  multiline_ = lineType_ != static_cast<int32_t>(LineType::SingleLine);

  std::shared_ptr<ZELInputView> chosen;
  if (autofillType != static_cast<int64_t>(AutofillType::None)) {
    chosen = getViewForAutofill(autofillType);  // single-line whatever the line type
  } else if (multiline_) {
    chosen = multilineView_;
  } else {
    chosen = singleLineView_;
  }

  if (chosen != currentView_) {
    state_ = KeyboardState::SwitchingView;
    currentView_->loseFocus();
    currentView_ = std::move(chosen);
  }
}

void ZELNativeKeyboard::configureKeyboardType(const ZELKeyboardShowEvent& event) {
  const ZELNativeKeyboardConfiguration& c = configurationOf(event);
  const int32_t keyboardType = c.keyboardType();
  const int32_t autocapitalizationType = c.autocapitalizationType();
  const bool autocorrection = c.autocorrection();
  const bool secure = c.secure();
  const bool hasNext = c.hasNext();
  const int32_t lineType = c.lineType();
  const int32_t returnKeyType = c.returnKeyType();

  ZELInputView& view = *currentView_;

  // A value outside the table leaves the view's keyboard type as it was.
  if (const auto type = platformKeyboardType(keyboardType)) view.changeKeyboardType(*type);

  // Secure entry never autocorrects, and then the shortcut bar is emptied too.
  UITextInputAssistantItem& shortcut = view.getShortcut();
  if (autocorrection && !secure) {
    view.changeAutocorrectionType(static_cast<int64_t>(UITextAutocorrectionType::Yes));
    shortcut.setLeadingBarButtonGroups(originalLeadingBarButtonGroups_);
    shortcut.setTrailingBarButtonGroups(originalTrailingBarButtonGroups_);
  } else {
    view.changeAutocorrectionType(static_cast<int64_t>(UITextAutocorrectionType::No));
    shortcut.setLeadingBarButtonGroups({});
    shortcut.setTrailingBarButtonGroups({});
  }

  view.changeSecureTextEntry(secure);

  if (const auto type = platformAutocapitalizationType(autocapitalizationType)) {
    view.changeAutocapitalizationType(*type);
  }

  view.changeReturnKeyType(platformReturnKeyType(returnKeyType, hasNext, lineType));

  // Curly quotes and dashes would be dropped by a validation written for the plain characters,
  // and have no place in a password; prose keeps the platform's choice.
  view.changeSmartQuotesType(platformSmartType<UITextSmartQuotesType>(c));
  view.changeSmartDashesType(platformSmartType<UITextSmartDashesType>(c));
}

}  // namespace zel
