// Show, hide and restore requests as the update step carries them out on the hidden views.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/process_info.h"
#include "platform/foundation/utf.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/keyboard.h"
#include "tests/bridge/bridge_fixture.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"

namespace zel::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives show, hide and restore requests through the bridge and checks what they leave on the
// hidden views. Shows and hides wait in the bridge's event queue until an update step takes them,
// so a test posts one, advances the clock with step() or drain(), then reads the controller's
// state, the current view, its text and traits, and the focus of the headless system keyboard.
// Restores take another way and act 0.1 s after the call. SetUp starts the update loop and notes
// the shortcut bar's groups before any request can empty them; the exact timing checks rely on the
// steps falling on the tenths.
class ShowHideTest : public BridgeTest {
 protected:
  // The update loop runs from the start, its steps 0.1 s apart on the tenths.
  void SetUp() override {
    BridgeTest::SetUp();
    // Read before any request is posted: a show without autocorrection empties this bar, and the
    // groups read after that would be useless as the expected value.
    const UITextInputAssistantItem& item = singleLineView().inputAssistantItem();
    ownLeadingGroups = item.leadingBarButtonGroups();
    ownTrailingGroups = item.trailingBarButtonGroups();
    bridge().enableUpdates();
    // Advances no time, only lets run what is already due, so that the first step() of a test
    // starts from a settled loop.
    seconds(0);
  }
  // Only posts the request; the views are untouched until an update step takes it. The defaults
  // describe an empty text with the caret at 0, so a show that names no text also clears what the
  // view held.
  static void show(std::string_view configuration, const std::u16string& text = u"",
                   int32_t start = 0, int32_t end = 0) {
    bridge().showKeyboard(text, start, end, u16(configuration));
  }
  // The next update step.
  static void step() { seconds(0.1); }
  // Long enough for what the state machine was waiting for to be over and the requests posted
  // meanwhile to be carried out: for tests of what a request sets, one request after another.
  static void drain() { seconds(1); }
  // One show request, carried out and settled.
  static void apply(std::string_view configuration, const std::u16string& text = u"",
                    int32_t start = 0, int32_t end = 0) {
    show(configuration, text, start, end);
    drain();
  }

  // The shortcut bar's own groups before any request, which initialisation keeps to put back.
  UIBarButtonItemGroups ownLeadingGroups, ownTrailingGroups;
  // The tests compare this for equality with the controller's start times, which holds only when
  // the stamp was taken at the very instant the clock stands at now. A stamp left by an earlier
  // step fails the comparison.
  static double uptime() { return NSProcessInfo::processInfo().systemUptime(); }
  static KeyboardState state() { return bridge().keyboardState(); }
  static UITextInput* focused() { return SystemKeyboard::shared().focusedInput(); }
  static UITextInput& current() { return currentInput(); }
  static ZELSingleLineView& singleLine() { return singleLineView(); }
  static ZELMultilineView& multiline() { return multilineView(); }
  // Compares addresses, not contents: the controller must hold this very view, not one that is set
  // up alike.
  static bool isCurrent(const ZELInputView& view) {
    return internals().currentView().get() == &view;
  }
  // Dereferences the range unchecked, so the input must have a selection when this is called; a
  // bare caret gives the same offset for start and end.
  static int64_t selectionStart(UITextInput& v) { return v.selectedTextRange()->start.offset; }
  static int64_t selectionEnd(UITextInput& v) { return v.selectedTextRange()->end.offset; }
};

// A show writes the text even when it equals what was last exchanged with the engine. The test
// makes the two disagree: the edit exchanges "hello", then the view is emptied directly, so a show
// that skipped unchanged text would leave it empty.
TEST_F(ShowHideTest, SingleLineShowOnTheCurrentViewPutsTextInEvenWhenUnchangedAndFocuses) {
  ASSERT_TRUE(isCurrent(singleLine()));
  // The engine's text already counts as exchanged; the view itself is empty.
  bridge().updateTextEdit(u"hello", 1, 3);
  step();
  singleLine().setText(u"");
  // Counted before the show so that the check below sees just the reload that goes with its focus
  // request.
  const int reloadsBefore = HeadlessTextInput::reloadCount(singleLine());
  seconds(0.7);

  show(R"({"lineType":0,"keyboardType":4,"returnKeyType":0})", u"hello", 1, 3);
  step();

  EXPECT_EQ(state(), KeyboardState::PendingShow);
  EXPECT_TRUE(isCurrent(singleLine()));
  EXPECT_EQ(singleLine().text(), u"hello");
  EXPECT_EQ(selectionStart(singleLine()), 1);
  EXPECT_EQ(selectionEnd(singleLine()), 3);
  EXPECT_EQ(singleLine().keyboardType(), int64_t(UIKeyboardType::NumberPad));
  EXPECT_EQ(singleLine().returnKeyType(), int64_t(UIReturnKeyType::Done));
  EXPECT_EQ(focused(), &singleLine());
  EXPECT_EQ(HeadlessTextInput::reloadCount(singleLine()), reloadsBefore + 1);
  // Both times are stamped by the step that carried out the show, not when the request was posted
  // a tenth earlier.
  EXPECT_EQ(internals().pendingStartTime(), uptime());
  EXPECT_EQ(internals().visibleStartTime(), uptime());
  // Showing tells the engine nothing until the keyboard is judged up.
  EXPECT_THAT(callNames(), IsEmpty());
}

// Changing views takes two stages: the step that takes the show sets up the new view and drops the
// old one's focus, and a later step focuses the new view once the old keyboard is gone. The state
// stays SwitchingView in between.
TEST_F(ShowHideTest, MultiLineNewLineFromTheSingleLineViewWaitsInSwitchingView) {
  show(R"({"lineType":0})");
  step();
  seconds(0.6);  // the keyboard is up, and long enough for a will-hide to count as a cancel
  ASSERT_TRUE(SystemKeyboard::shared().isVisible());
  const int multilineReloads = HeadlessTextInput::reloadCount(multiline());

  show(R"({"lineType":2,"returnKeyType":0,"autocapitalizationType":3})", u"a\nb", 2, 3);
  step();

  EXPECT_EQ(state(), KeyboardState::SwitchingView);
  EXPECT_TRUE(isCurrent(multiline()));
  EXPECT_FALSE(singleLine().isFirstResponder());
  EXPECT_FALSE(multiline().isFirstResponder());
  // The text and traits below are already set at this point, but without a focus request there is
  // no reload yet.
  EXPECT_EQ(HeadlessTextInput::reloadCount(multiline()), multilineReloads);
  EXPECT_EQ(multiline().text(), u"a\nb");
  EXPECT_EQ(selectionStart(multiline()), 2);
  EXPECT_EQ(selectionEnd(multiline()), 3);
  EXPECT_EQ(multiline().returnKeyType(), int64_t(UIReturnKeyType::Default));
  EXPECT_EQ(multiline().autocapitalizationType(), int64_t(UITextAutocapitalizationType::Sentences));
  // The old view's keyboard going is the switch, not the user cancelling.
  EXPECT_THAT(callNames(), Not(Contains("keyboardCancel")));

  // Still no focus while the old keyboard is on its way down...
  step();
  EXPECT_EQ(state(), KeyboardState::SwitchingView);
  EXPECT_EQ(focused(), nullptr);
  // ...and the new view is focused by the first step after it has gone.
  seconds(0.3);
  step();
  EXPECT_EQ(state(), KeyboardState::PendingShow);
  EXPECT_EQ(focused(), &multiline());
}

// Line types 1 and 2 both use the multiline view. The first show therefore makes the switch, and
// the second finds its view already current; it must still not focus it, because the old view's
// switch is not over. The second show's text and return key are the ones that remain.
TEST_F(ShowHideTest, TwoShowsInOneDrainStaySwitchingAndTheSecondRequestsNoFocus) {
  show(R"({"lineType":1})", u"first");
  show(R"({"lineType":2})", u"second", 6, 6);
  step();

  EXPECT_EQ(state(), KeyboardState::SwitchingView);
  EXPECT_TRUE(isCurrent(multiline()));
  EXPECT_EQ(focused(), nullptr);
  // Zero, not a difference: the multiline view has had no focus request since SetUp.
  EXPECT_EQ(HeadlessTextInput::reloadCount(multiline()), 0);
  EXPECT_EQ(multiline().text(), u"second");
  EXPECT_EQ(multiline().returnKeyType(), int64_t(UIReturnKeyType::Default));
  EXPECT_EQ(internals().pendingStartTime(), uptime());
}

// The autofill type chooses the view, but the line type still counts for the return key: line type
// 2 gives Default where a single-line request without a next field would give Done.
TEST_F(ShowHideTest, AutofillTypeWinsOverMultiLineNewLine) {
  show(R"({"autofillType":2,"lineType":2})");
  step();

  const auto autofill = autofillView(2);
  ASSERT_NE(autofill, nullptr);
  EXPECT_TRUE(isCurrent(*autofill));
  EXPECT_EQ(autofill->returnKeyType(), int64_t(UIReturnKeyType::Default));
  EXPECT_EQ(autofill->textContentType(), UITextContentTypePassword);
}

// One request and what it must leave on the view. The shortcut bar gets its groups back just where
// autocorrection ends up on, that is when it is asked for and the entry is not secure.
struct TraitCase {
  const char* configuration;
  int64_t autocorrection;
  bool secure;
  bool shortcutsRestored;
};

TEST_F(ShowHideTest, AutocorrectionAndTheShortcutBarFollowSecureEntry) {
  const TraitCase cases[] = {
      {R"({"autocorrection":true})", int64_t(UITextAutocorrectionType::Yes), false, true},
      {R"({"autocorrection":true,"secure":true})", int64_t(UITextAutocorrectionType::No), true,
       false},
      {R"({"secure":true})", int64_t(UITextAutocorrectionType::No), true, false},
      {R"({})", int64_t(UITextAutocorrectionType::No), false, false},
  };
  // With empty groups a restored bar and an emptied one would look the same, and the rows below
  // would prove nothing.
  ASSERT_FALSE(ownLeadingGroups.empty());
  ASSERT_FALSE(ownTrailingGroups.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    // Start from the opposite shortcut bar, so both directions are seen to be applied.
    auto& shortcut = internals().currentView()->getShortcut();
    shortcut.setLeadingBarButtonGroups(c.shortcutsRestored ? UIBarButtonItemGroups{}
                                                           : ownLeadingGroups);
    shortcut.setTrailingBarButtonGroups(c.shortcutsRestored ? UIBarButtonItemGroups{}
                                                            : ownTrailingGroups);

    // The shortcut reference taken above stays that of the current view, as no row sets a line
    // type or an autofill type that would change views.
    apply(c.configuration);

    EXPECT_EQ(current().autocorrectionType(), c.autocorrection);
    EXPECT_EQ(current().isSecureTextEntry(), c.secure);
    if (c.shortcutsRestored) {
      EXPECT_EQ(shortcut.leadingBarButtonGroups(), ownLeadingGroups);
      EXPECT_EQ(shortcut.trailingBarButtonGroups(), ownTrailingGroups);
    } else {
      EXPECT_THAT(shortcut.leadingBarButtonGroups(), IsEmpty());
      EXPECT_THAT(shortcut.trailingBarButtonGroups(), IsEmpty());
    }
  }
}

// The expected groups were read from the single-line view in SetUp, so this shows that a view made
// for autofill gets those same groups.
TEST_F(ShowHideTest, ShortcutBarOfTheSingleLineViewIsRestoredOnAnAutofillView) {
  show(R"({"autofillType":1,"autocorrection":true})");
  step();
  ASSERT_NE(autofillView(1), nullptr);
  const auto& shortcut = autofillView(1)->inputAssistantItem();
  EXPECT_EQ(shortcut.leadingBarButtonGroups(), ownLeadingGroups);
  EXPECT_EQ(shortcut.trailingBarButtonGroups(), ownTrailingGroups);
}

// hasNext matters only for returnKeyType 0 outside line type 2, where it turns Done into Next.
// With line type 2, type 0 gives Default either way, while an explicit type such as 1 still gives
// Go. Numbers outside the table, here 5 and -1, give Default.
struct ReturnKeyCase {
  int32_t returnKeyType;
  bool hasNext;
  int32_t lineType;
  UIReturnKeyType expected;
};

TEST_F(ShowHideTest, ReturnKeyTable) {
  const ReturnKeyCase cases[] = {
      {0, false, 0, UIReturnKeyType::Done},    {0, true, 0, UIReturnKeyType::Next},
      {0, true, 1, UIReturnKeyType::Next},     {0, false, 1, UIReturnKeyType::Done},
      {0, true, 2, UIReturnKeyType::Default},  {0, false, 2, UIReturnKeyType::Default},
      {1, true, 2, UIReturnKeyType::Go},       {2, false, 0, UIReturnKeyType::Send},
      {3, false, 0, UIReturnKeyType::Search},  {5, false, 0, UIReturnKeyType::Default},
      {-1, true, 0, UIReturnKeyType::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "returnKeyType " << c.returnKeyType << " hasNext "
                                      << c.hasNext << " lineType " << c.lineType);
    const std::string json = "{\"returnKeyType\":" + std::to_string(c.returnKeyType) +
                             ",\"hasNext\":" + (c.hasNext ? "true" : "false") +
                             ",\"lineType\":" + std::to_string(c.lineType) + "}";
    apply(json);
    // The current view is looked up again after each request, since line types 1 and 2 move to the
    // multiline view and 0 moves back. The second that apply() waits lets such a switch finish
    // before the next row.
    EXPECT_EQ(current().returnKeyType(), int64_t(c.expected));
  }
}

TEST_F(ShowHideTest, KeyboardAndCapitalisationTables) {
  // The index is the number the engine sends and the entry is the keyboard expected for it, so the
  // order of this list is the mapping under test: 2 must give DecimalPad and 7
  // NumbersAndPunctuation.
  const UIKeyboardType keyboards[] = {
      UIKeyboardType::Default,      UIKeyboardType::ASCIICapable,
      UIKeyboardType::DecimalPad,   UIKeyboardType::URL,
      UIKeyboardType::NumberPad,    UIKeyboardType::PhonePad,
      UIKeyboardType::EmailAddress, UIKeyboardType::NumbersAndPunctuation,
  };
  const UITextAutocapitalizationType capitals[] = {
      UITextAutocapitalizationType::None, UITextAutocapitalizationType::AllCharacters,
      UITextAutocapitalizationType::Words, UITextAutocapitalizationType::Sentences};
  // The eight keyboards run through the four capitalisations twice. For example, 6 asks for
  // EmailAddress together with 6 % 4 = 2, which is Words.
  for (int value = 0; value < 8; ++value) {
    SCOPED_TRACE(value);
    const std::string json = "{\"keyboardType\":" + std::to_string(value) +
                             ",\"autocapitalizationType\":" + std::to_string(value % 4) + "}";
    apply(json);
    EXPECT_EQ(current().keyboardType(), int64_t(keyboards[value]));
    EXPECT_EQ(current().autocapitalizationType(), int64_t(capitals[value % 4]));
  }
}

// The first request sets NumberPad and Words, neither of them a default, so falling back to the
// defaults would show. The tables end at 7 and 3; 9 and 4 lie above them and -1 below, and each
// must leave the view's trait as it was.
TEST_F(ShowHideTest, ValuesOutsideTheTablesKeepTheViewsKeyboardAndCapitalisation) {
  apply(R"({"keyboardType":4,"autocapitalizationType":2})");
  for (const char* configuration : {R"({"keyboardType":9,"autocapitalizationType":4})",
                                    R"({"keyboardType":-1,"autocapitalizationType":-1})"}) {
    SCOPED_TRACE(configuration);
    apply(configuration);
    EXPECT_EQ(current().keyboardType(), int64_t(UIKeyboardType::NumberPad));
    EXPECT_EQ(current().autocapitalizationType(), int64_t(UITextAutocapitalizationType::Words));
  }
}

TEST_F(ShowHideTest,
       SmartPunctuationIsOffForSecureEntryAndUnderValidationUnlessTheKeySaysOtherwise) {
  struct Case {
    const char* configuration;
    UITextSmartQuotesType expected;
  };
  // Without the key the answer is Default, or No when the entry is secure or characterValidation
  // is not 0, even negative or 8 without its validator. An explicit true gives Yes despite
  // validation 5, but not for secure entry. A null counts as no key, so with validation 1 it gives
  // No, and the number 1 counts as true.
  const Case cases[] = {
      {"{}", UITextSmartQuotesType::Default},
      {R"({"characterValidation":4})", UITextSmartQuotesType::No},
      {R"({"characterValidation":8,"characterValidatorJSON":"{}"})", UITextSmartQuotesType::No},
      {R"({"characterValidation":8})", UITextSmartQuotesType::No},
      {R"({"characterValidation":-3})", UITextSmartQuotesType::No},
      {R"({"secure":true})", UITextSmartQuotesType::No},
      {R"({"keyboardType":6})", UITextSmartQuotesType::Default},
      {R"({"smartPunctuation":true,"characterValidation":5})", UITextSmartQuotesType::Yes},
      {R"({"smartPunctuation":true,"secure":true})", UITextSmartQuotesType::No},  // a password
      {R"({"smartPunctuation":false})", UITextSmartQuotesType::No},
      {R"({"smartPunctuation":1})", UITextSmartQuotesType::Yes},
      {R"({"smartPunctuation":null,"characterValidation":1})", UITextSmartQuotesType::No},
      {R"({"lineType":2})", UITextSmartQuotesType::Default},
      {R"({"lineType":2,"characterValidation":7})", UITextSmartQuotesType::No},
      {R"({"autofillType":1,"smartPunctuation":true})", UITextSmartQuotesType::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    apply(R"({"smartPunctuation":true,"lineType":2})");  // every view away from the answer
    apply(R"({"smartPunctuation":false})");
    apply(c.configuration);
    EXPECT_EQ(current().smartQuotesType(), int64_t(c.expected));
    // One expected value serves both traits, which relies on the quotes and dashes enumerations
    // giving Default, No and Yes the same numbers.
    EXPECT_EQ(current().smartDashesType(), int64_t(c.expected));
  }
}

// The limit as the controller holds it, in 64 unsigned bits, and what is left after typing six
// characters under it.
struct LimitCase {
  const char* configuration;
  uint64_t stored;
  const char16_t* kept;
};

TEST_F(ShowHideTest, CharacterLimitWidensWithItsSign) {
  // The 32-bit limit is extended with its sign and then read as unsigned: -1 becomes 2^64 - 1 and
  // -2147483648 becomes 2^64 - 2^31, both too large to cut anything. 0 means no limit, and 3 keeps
  // "abc".
  const LimitCase cases[] = {
      {R"({"characterLimit":-1})", std::numeric_limits<uint64_t>::max(), u"abcdef"},
      {R"({"characterLimit":-2147483648})", uint64_t(0) - (uint64_t(1) << 31), u"abcdef"},
      {R"({"characterLimit":0})", 0, u"abcdef"},
      {R"({"characterLimit":3})", 3, u"abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Its empty text also clears what the previous row typed, so each limit is counted from
    // nothing.
    apply(c.configuration);
    EXPECT_EQ(internals().characterLimit(), c.stored);
    keyboard().type(u"abcdef");
    EXPECT_EQ(textOf(current()), c.kept);
  }
}

// The samples are an empty string, text that is not JSON, JSON cut short, and valid JSON that is
// not an object. Each must still queue a show with its text; only the configuration is null.
TEST_F(ShowHideTest, UnreadableConfigurationGivesAShowEventWithoutConfiguration) {
  for (const char* configuration : {"", "not json", R"({"lineType":)", "42"}) {
    SCOPED_TRACE(configuration);
    show(configuration, u"t", 0, 1);
    // The test takes the event itself. No time passes between the post and this call, so no update
    // step can have emptied the queue first.
    const auto event =
        std::dynamic_pointer_cast<ZELKeyboardShowEvent>(bridge().unityEventQueue()->dequeue());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->configuration(), nullptr);
    EXPECT_EQ(event->text(), u"t");
  }
}

TEST_F(ShowHideTest, UnreadableConfigurationIsShownWithTheDefaults) {
  for (const char* configuration : {"", "not json"}) {
    SCOPED_TRACE(configuration);
    // A request that sets everything away from its default first.
    show(R"({"keyboardType":4,"characterValidation":1,"lineType":1,"autocapitalizationType":2,
              "returnKeyType":1,"autocorrection":true,"secure":true,"emojisAllowed":true,
              "characterLimit":5,"characterValidatorJSON":"{}"})");
    drain();
    // Confirms that line type 1 moved to the other view, without which the return to the
    // single-line view below would show nothing.
    ASSERT_TRUE(isCurrent(multiline()));

    show(configuration, u"plain", 5, 5);
    step();

    EXPECT_TRUE(isCurrent(singleLine()));
    EXPECT_EQ(state(), KeyboardState::SwitchingView);  // the view changed back
    EXPECT_EQ(textOf(current()), u"plain");
    EXPECT_EQ(current().keyboardType(), int64_t(UIKeyboardType::Default));
    EXPECT_EQ(current().autocorrectionType(), int64_t(UITextAutocorrectionType::No));
    EXPECT_THAT(HeadlessTextInput::inputAssistantItem(current()).leadingBarButtonGroups(),
                IsEmpty());
    EXPECT_FALSE(current().isSecureTextEntry());
    EXPECT_EQ(current().autocapitalizationType(), int64_t(UITextAutocapitalizationType::None));
    EXPECT_EQ(current().returnKeyType(), int64_t(UIReturnKeyType::Done));
    // The limit of 5 from the request before must be gone, not carried over.
    EXPECT_EQ(internals().characterLimit(), 0u);
    EXPECT_EQ(internals().lineType(), 0);
    EXPECT_THAT(autofillTypes(), IsEmpty());

    // Typed text is neither validated nor limited, an emoji is refused and Return is done.
    drain();
    clearCalls();
    // "plain" already has five characters, so a leftover limit of 5 would refuse everything typed
    // here. The space, letter, digit and full stop go in, the emoji is dropped, and the line break
    // becomes Done instead of text.
    keyboard().type(u" a1.\U0001F600\n");
    EXPECT_EQ(textOf(current()), u"plain a1.");
    EXPECT_THAT(callNames(), Contains("keyboardDone"));
  }
}

TEST_F(ShowHideTest, HideInHiddenStillGoesPendingAndTakesTheFocus) {
  // Something else gave the view the focus while the keyboard state knew nothing of it.
  ASSERT_TRUE(singleLine().becomeFirstResponder());
  // Kept for comparison: a hide stamps the pending time but must leave the visible time alone. The
  // wait that follows moves the clock on, so a new stamp would differ from this one.
  const double visibleStart = internals().visibleStartTime();
  seconds(0.3);

  bridge().hideKeyboard();
  step();

  EXPECT_EQ(state(), KeyboardState::PendingHide);
  EXPECT_FALSE(singleLine().isFirstResponder());
  EXPECT_EQ(internals().pendingStartTime(), uptime());
  EXPECT_EQ(internals().visibleStartTime(), visibleStart);
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardHide));
}

// The show becomes pending and the hide behind it is carried out in the same drain, without
// waiting for the keyboard to come up. The show's text and secure entry stay on the view; only its
// focus is undone.
TEST_F(ShowHideTest, ShowThenHideInOneDrainEndsPendingHide) {
  show(R"({"secure":true})", u"pw", 2, 2);
  bridge().hideKeyboard();
  step();

  EXPECT_EQ(state(), KeyboardState::PendingHide);
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(singleLine().text(), u"pw");
  EXPECT_TRUE(singleLine().isSecureTextEntry());
  ASSERT_NE(internals().currentEvent(), nullptr);
  EXPECT_EQ(internals().currentEvent()->getType(), int32_t(EventType::KeyboardHide));
  // Nothing is held back for a later step, so the pending hide is the final word.
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 0u);
}

// A hide changes neither the view nor the limit, line type and emoji setting of the last show,
// since a restore brings the keyboard back without sending them again.
TEST_F(ShowHideTest, HideKeepsTheRequestsSettingsAndView) {
  apply(R"({"lineType":2,"characterLimit":7,"emojisAllowed":true})");
  bridge().hideKeyboard();
  drain();
  EXPECT_TRUE(isCurrent(multiline()));
  EXPECT_EQ(internals().characterLimit(), 7u);
  EXPECT_EQ(internals().lineType(), 2);
  // Brought back, the view takes emoji and line breaks up to the limit.
  bridge().restoreKeyboard();
  drain();
  keyboard().type(u"a\n\U0001F600bcdef");
  // The limit counts UTF-16 units: "a" and the line break take 1 each, the emoji 2 and "bcd" 3,
  // which makes 7. Counted in characters, the "e" would have fitted too.
  EXPECT_EQ(multiline().text(), u"a\n\U0001F600bcd");
}

// Each restore acts on its own 0.1 s after its call. Asked at 0 and 0.05 s, they act at 0.1 and
// 0.15 s, and the second does the whole work again instead of being merged into the first.
TEST_F(ShowHideTest, RestoreTwiceWithinATenthRunsTwoSteps) {
  apply(R"({"keyboardType":4})", u"kept", 4, 4);
  bridge().hideKeyboard();
  drain();
  ASSERT_EQ(state(), KeyboardState::Hidden);
  const int reloads = HeadlessTextInput::reloadCount(singleLine());

  bridge().restoreKeyboard();
  seconds(0.05);
  bridge().restoreKeyboard();
  // Brings the clock to 0.099 s after the first call, just short of when it is due; the 0.001 s
  // below then reaches it.
  seconds(0.049);
  EXPECT_EQ(state(), KeyboardState::Hidden);  // nothing until 0.1 s after the call

  seconds(0.001);
  EXPECT_EQ(state(), KeyboardState::PendingShow);
  EXPECT_EQ(internals().pendingStartTime(), uptime());
  EXPECT_EQ(focused(), &singleLine());
  EXPECT_EQ(HeadlessTextInput::reloadCount(singleLine()), reloads + 1);

  // The second step sets everything again on its own.
  singleLine().resignFirstResponder();
  // Reaches 0.15 s, when the second restore is due. As the view has just given the focus up,
  // finding it focused again can only be that restore's work.
  seconds(0.05);
  EXPECT_EQ(state(), KeyboardState::PendingShow);
  EXPECT_EQ(internals().pendingStartTime(), uptime());
  EXPECT_EQ(internals().visibleStartTime(), uptime());
  EXPECT_EQ(focused(), &singleLine());
  EXPECT_EQ(HeadlessTextInput::reloadCount(singleLine()), reloads + 2);

  // Neither went through the queue nor touched the view's text or traits.
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 0u);
  // A restore carries no text or configuration, so the text and number pad set by the first show
  // must still be there.
  EXPECT_EQ(singleLine().text(), u"kept");
  EXPECT_EQ(singleLine().keyboardType(), int64_t(UIKeyboardType::NumberPad));
}

}  // namespace
}  // namespace zel::testing
