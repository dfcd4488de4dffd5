// Text and selection kept in step between the engine and the hidden views: typed edits through
// the headless keyboard, engine updates through the update step, on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/recording_view.h"

namespace zel::testing {
namespace {

class TextSyncTest : public BridgeTest {
 protected:
  // The input the user types into: the key window's first responder.
  static UITextInput& view() { return keyboard().input(); }

  static std::vector<EngineCall> textUpdates() { return callsNamed("textEditUpdate"); }

  static std::pair<int64_t, int64_t> viewSelection() {
    auto range = view().selectedTextRange().value();
    return {range.start.offset, range.end.offset};
  }

  // Puts a recorder in front of the current view, after the show has chosen it.
  static std::shared_ptr<RecordingView> recordCurrentView() {
    auto recorder = std::make_shared<RecordingView>(internals().currentView());
    internals().setCurrentView(recorder);
    return recorder;
  }
};

// --- Return key -------------------------------------------------------------------------------

struct ReturnCase {
  const char* name;
  const char* configuration;
  bool inserted;
};
void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class ReturnKeyTest : public TextSyncTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnKeyTest, IsDoneUnlessTheLineTypeInsertsIt) {
  const ReturnCase& c = GetParam();
  showAndWait(u"ab", 2, 2, c.configuration);
  keyboard().type(u"\n");
  if (c.inserted) {
    EXPECT_EQ(textOf(view()), u"ab\n");
    ASSERT_EQ(callNames(), std::vector<std::string>{"textEditUpdate"});
    EXPECT_EQ(calls()[0].text, "ab\n");
    EXPECT_EQ(calls()[0].start, 3);
  } else {
    EXPECT_EQ(textOf(view()), u"ab");
    EXPECT_EQ(callNames(), std::vector<std::string>{"keyboardDone"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    LineTypes, ReturnKeyTest,
    ::testing::Values(ReturnCase{"SingleLine", R"({"lineType":0})", false},
                      ReturnCase{"SingleLineWithNext", R"({"lineType":0,"hasNext":true})", false},
                      ReturnCase{"MultiLineSubmit", R"({"lineType":1})", false},
                      ReturnCase{"MultiLineSubmitWithNext", R"({"lineType":1,"hasNext":true})",
                                 false},
                      ReturnCase{"MultiLineNewLine", R"({"lineType":2})", true}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Character limit, deletion and emoji ------------------------------------------------------

struct EditCase {
  const char* name;
  const char* configuration;
  std::u16string text;
  int32_t selectStart, selectEnd;
  enum Kind { Type, Paste, Delete } kind;
  std::u16string input;
  std::u16string expected;  // the view's text afterwards; equal to text when refused
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditCheckTest : public TextSyncTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCheckTest, LetsThroughOrRefuses) {
  const EditCase& c = GetParam();
  showAndWait(c.text, c.selectStart, c.selectEnd, c.configuration);
  switch (c.kind) {
    case EditCase::Type:
      keyboard().type(c.input);
      break;
    case EditCase::Paste:
      keyboard().paste(c.input);
      break;
    case EditCase::Delete:
      keyboard().deleteBackward();
      break;
  }
  EXPECT_EQ(textOf(view()), c.expected);
  std::vector<EngineCall> updates = textUpdates();
  if (c.expected == c.text) {
    EXPECT_TRUE(updates.empty());
  } else {
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].text, utf16ToUtf8Lossy(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditCheckTest,
    ::testing::Values(EditCase{"FullTextRefusesOneMore", R"({"characterLimit":5})", u"abcde", 5, 5,
                               EditCase::Type, u"f", u"abcde"},
                      EditCase{"SelectionReplacedByOneFits", R"({"characterLimit":5})", u"abcde", 1,
                               3, EditCase::Type, u"x", u"axde"},
                      EditCase{"FullTextReplacingOneUnitStaysAtTheLimit", R"({"characterLimit":5})",
                               u"abcde", 4, 5, EditCase::Type, u"x", u"abcdx"},
                      EditCase{"ShortTextTakesWhatFitsOfALongPaste", R"({"characterLimit":5})",
                               u"123", 3, 3, EditCase::Paste, u"4567", u"12345"},
                      EditCase{"PasteOverASelectionIsCutToFit", R"({"characterLimit":5})", u"abcde",
                               0, 1, EditCase::Paste, u"xy", u"xbcde"},
                      EditCase{"FullTextRefusesAPaste", R"({"characterLimit":5})", u"abcde", 5, 5,
                               EditCase::Paste, u"xy", u"abcde"},
                      // Cut on a character boundary: the skin-toned thumb is four units.
                      EditCase{"PasteCutBeforeAnEmojiThatDoesNotFitWhole",
                               R"({"characterLimit":4,"emojisAllowed":true})", u"ab", 2, 2,
                               EditCase::Paste, u"c\U0001F44D\U0001F3FDd", u"abc"},
                      EditCase{"PasteOfOneCharacterTooLongIsRefused", R"({"characterLimit":3})",
                               u"ab", 2, 2, EditCase::Paste, u"e\u0301", u"ab"},
                      EditCase{"EmojiFilterJudgesTheWholePasteBeforeTheCut",
                               R"({"characterLimit":4,"emojisAllowed":false})", u"ab", 2, 2,
                               EditCase::Paste, u"c\U0001F44D\U0001F3FDd", u"ab"},
                      EditCase{"NoLimit", R"({"characterLimit":0})", u"abcde", 5, 5, EditCase::Type,
                               u"f", u"abcdef"},
                      EditCase{"NegativeLimitLimitsNothing", R"({"characterLimit":-1})", u"abcde",
                               5, 5, EditCase::Type, u"f", u"abcdef"},
                      EditCase{"DeletionWithFullTextAndNoEmoji",
                               R"({"characterLimit":2,"emojisAllowed":false})", u"a\U0001F600", 3,
                               3, EditCase::Delete, u"", u"a"},
                      EditCase{"EmojiRefused", R"({"emojisAllowed":false})", u"a", 1, 1,
                               EditCase::Type, u"\U0001F600", u"a"},
                      EditCase{"EmojiAllowed", R"({"emojisAllowed":true})", u"a", 1, 1,
                               EditCase::Type, u"\U0001F600", u"a\U0001F600"},
                      // The dash replaces the hyphen before it, so the text stays at the limit.
                      EditCase{"SmartDashAtTheLimitReplacesTheHyphen", R"({"characterLimit":5})",
                               u"abcd-", 5, 5, EditCase::Type, u"-", u"abcd\u2014"}),
    [](const auto& test) { return std::string(test.param.name); });

// --- The limit's cut and selections on character boundaries -----------------------------------

TEST_F(TextSyncTest, ACutEditIsOneUndoStepWithTheCaretAfterWhatWentInReportedOnce) {
  showAndWait(u"123", 3, 3, R"({"characterLimit":5})");
  keyboard().paste(u"4567");
  EXPECT_EQ(textOf(view()), u"12345");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{5, 5}));
  std::vector<EngineCall> updates = textUpdates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].text, "12345");
  EXPECT_EQ(updates[0].start, 5);

  ASSERT_TRUE(undoManagerOf(view()).undo());
  EXPECT_EQ(textOf(view()), u"123");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{3, 3}));
  EXPECT_FALSE(undoManagerOf(view()).canUndo()) << "the cut took the paste's place";
  EXPECT_EQ(textUpdates().back().text, "123");
}

TEST_F(TextSyncTest, SelectionsTheBridgeSetsKeepOffSurrogatePairs) {
  // A show's caret inside the emoji goes before it; the engine hears where with the next report.
  showAndWait(u"hi\U0001F600", 3, 3);
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{2, 2}));
  keyboard().type(u"x");
  EXPECT_EQ(textOf(view()), u"hix\U0001F600");
  ASSERT_EQ(textUpdates().size(), 1u);
  EXPECT_EQ(textUpdates()[0].start, 3);
  EXPECT_EQ(textUpdates()[0].end, 3);

  // The engine's updates: a range covers the pairs its ends fall in, a caret goes before one.
  const struct {
    int32_t start, end;
    std::pair<int64_t, int64_t> selected;
  } updates[] = {{2, 5, {1, 6}}, {5, 5, {4, 4}}, {5, 2, {4, 4}}, {3, 4, {3, 4}}};
  for (const auto& u : updates) {
    bridge().updateTextEdit(u"a\U0001F600b\U0001F600", u.start, u.end);
    seconds(0.1);
    EXPECT_EQ(viewSelection(), u.selected) << u.start << " " << u.end;
  }

  // A write-back's caret: the validator drops two units after the caret, which the caret rule
  // takes to lie before it, so the caret it gives falls inside the pair.
  showAndWait(u"a\U00020000--", 3, 3, R"({"characterValidation":3,"unicodeLetters":true})");
  keyboard().type(u"b");
  EXPECT_EQ(textOf(view()), u"a\U00020000b");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{1, 1}));
  EXPECT_EQ(textUpdates().back().start, 1);
}

TEST_F(TextSyncTest, TheEmojiFilterJudgesOnlyTheFocusedInputsEdits) {
  // What the platform fills into an input that lacks the focus (an autofilled password beside
  // the focused name) is not the user's typing.
  showAndWait(u"", 0, 0, R"({"emojisAllowed":false})");
  UITextInput& input = view();
  userDismisses();
  ASSERT_FALSE(HeadlessTextInput::responder(input).isFirstResponder());
  clearCalls();
  HeadlessTextInput::replaceRange(input, {0, 0}, u"\U0001F600");
  EXPECT_EQ(textOf(input), u"\U0001F600");
  ASSERT_EQ(textUpdates().size(), 1u);
}

// --- Smart punctuation -----------------------------------------------------------------------

TEST_F(TextSyncTest, TypedPunctuationReachesValidatedFieldsAsTypedAndProseAsTheKeyboardMakesIt) {
  struct Case {
    const char* configuration;
    std::u16string typed;
    std::string received;  // the engine's last text
  };
  const Case cases[] = {
      {R"({"characterValidation":4})", u"O'Neil", "O'Neil"},
      {"{}", u"it's", "it\u2019s"},
      {R"({"characterValidation":5})", u"o'neil--x@example.com", "o'neil--x@example.com"},
      {R"({"characterValidation":8,"characterValidatorJSON":"{}"})", u"\"a\"--b", "\"a\"--b"},
      {"{}", u"say \"hi\" -- ok", "say \u201Chi\u201D \u2014 ok"},
      // The key overrides the choice both ways.
      {R"({"smartPunctuation":false})", u"it's--", "it's--"},
      {R"({"smartPunctuation":true,"keyboardType":6})", u"it's--", "it\u2019s\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    showAndWait(u"", 0, 0, c.configuration);
    keyboard().type(c.typed);
    std::vector<EngineCall> updates = textUpdates();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().text, c.received);
  }
}

// --- Validation write-back --------------------------------------------------------------------

TEST_F(TextSyncTest, NoValidationReportsThePlatformsTextAndKeepsTheUndoHistory) {
  showAndWait(u"", 0, 0, R"({"characterValidation":0})");
  keyboard().type(u"a1.");
  EXPECT_EQ(textOf(view()), u"a1.");
  std::vector<EngineCall> updates = textUpdates();
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(updates[2].text, "a1.");
  EXPECT_EQ(updates[2].start, 3);
  EXPECT_EQ(HeadlessUndoManager::actionCount(undoManagerOf(view())), 3u);
  EXPECT_EQ(internals().lastText(), u"a1.");
}

TEST_F(TextSyncTest, AValidationThatChangesNothingKeepsTheUndoHistory) {
  showAndWait(u"", 0, 0, R"({"characterValidation":1})");
  keyboard().type(u"12");
  EXPECT_EQ(HeadlessUndoManager::actionCount(undoManagerOf(view())), 2u);
  ASSERT_TRUE(undoManagerOf(view()).undo());
  EXPECT_EQ(textUpdates().back().text, "1");
}

TEST_F(TextSyncTest, TheViewsUndoHistoryKeepsItsNewestThousandEdits) {
  showAndWait(u"", 0, 0);
  keyboard().type(std::u16string(1005, u'x'));
  int undone = 0;
  while (undoManagerOf(view()).undo()) ++undone;
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(textOf(view()), u"xxxxx");
}

class WriteBackTest : public TextSyncTest, public ::testing::WithParamInterface<int> {};

// Integer validation drops the letter typed before the caret: 12a3 becomes 123 with the caret
// moved back one unit, between the 2 and the 3, in both kinds of view.
TEST_P(WriteBackTest, MovesTheCaretBackByWhatTheValidatorRemoved) {
  showAndWait(u"123", 2, 2,
              R"({"characterValidation":1,"lineType":)" + std::to_string(GetParam()) + "}");
  keyboard().type(u"a");
  EXPECT_EQ(textOf(view()), u"123");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{2, 2}));
  EXPECT_FALSE(undoManagerOf(view()).canUndo());
  std::vector<EngineCall> updates = textUpdates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].text, "123");
  EXPECT_EQ(updates[0].start, 2);
  EXPECT_EQ(updates[0].end, 2);
  EXPECT_EQ(internals().lastText(), u"123");
  EXPECT_EQ(internals().lastSelectionStartPosition(), 2);
  EXPECT_EQ(internals().lastSelectionEndPosition(), 2);
}

INSTANTIATE_TEST_SUITE_P(Views, WriteBackTest, ::testing::Values(0, 1), [](const auto& test) {
  return std::string(test.param == 0 ? "SingleLine" : "MultiLine");
});

TEST_F(TextSyncTest, FailedCaretPlacementIsLoggedAndTheViewsSelectionReported) {
  // Typing at the start of an engine text the validator rejects whole: the caret would land
  // before the text, which the text view refuses.
  showAndWait(u"ab", 0, 0, R"({"characterValidation":1,"lineType":1})");
  keyboard().type(u"1");
  EXPECT_EQ(textOf(view()), u"1");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"iOS: Failed to change caret: -1"});
  std::vector<EngineCall> updates = textUpdates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].text, "1");
  auto [start, end] = viewSelection();
  EXPECT_EQ(updates[0].start, start);
  EXPECT_EQ(updates[0].end, end);
}

// --- Changes while the engine's event is current -----------------------------------------------

TEST_F(TextSyncTest, ChangeDuringAPendingShowIsNotReported) {
  bridge().enableUpdates();
  bridge().showKeyboard(u"ab", 2, 2, u"{}");
  seconds(0.05);  // the first step has processed the show; the keyboard is still coming
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  ASSERT_NE(internals().currentEvent(), nullptr);
  keyboard().type(u"c");
  EXPECT_TRUE(textUpdates().empty());
  EXPECT_EQ(internals().lastText(), u"ab");

  seconds(0.5);
  keyboard().type(u"d");
  ASSERT_EQ(textUpdates().size(), 1u);
  EXPECT_EQ(textUpdates()[0].text, "abcd");
}

// --- Engine updates ---------------------------------------------------------------------------

TEST_F(TextSyncTest, OnlyTheNewestOfSeveralPostedUpdatesIsApplied) {
  showAndWait(u"ab", 2, 2, "{}");
  auto recorder = recordCurrentView();
  bridge().updateTextEdit(u"first", 1, 1);
  bridge().updateTextEdit(u"second", 2, 2);
  bridge().updateTextEdit(u"third", 3, 4);
  seconds(0.1);
  EXPECT_EQ(recorder->sent, (std::vector<std::string>{"text:third", "selection:3,4"}));
  EXPECT_EQ(textOf(view()), u"third");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{3, 4}));
  EXPECT_EQ(internals().lastText(), u"third");
  EXPECT_TRUE(textUpdates().empty());  // the engine's own text is not echoed
}

TEST_F(TextSyncTest, UpdatesSendOnlyWhatDiffersFromTheLastExchange) {
  showAndWait(u"ab", 2, 2, "{}");
  const std::shared_ptr<ZELInputView> real = internals().currentView();
  auto recorder = recordCurrentView();

  bridge().updateTextEdit(u"ab", 0, 1);  // same text, new selection
  seconds(0.1);
  EXPECT_EQ(recorder->sent, std::vector<std::string>{"selection:0,1"});

  recorder->sent.clear();
  bridge().updateTextEdit(u"ab", 0, 1);  // nothing new
  seconds(0.1);
  EXPECT_TRUE(recorder->sent.empty());

  // What the user just typed, echoed back by the engine, changes nothing either.
  keyboard().type(u"c");
  std::vector<EngineCall> typed = textUpdates();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].text, "cb");
  bridge().updateTextEdit(u16(typed[0].text), typed[0].start, typed[0].end);
  seconds(0.1);
  EXPECT_TRUE(recorder->sent.empty());

  // Either end of the selection alone counts as new.
  bridge().updateTextEdit(u"cb", 1, 2);
  seconds(0.1);
  bridge().updateTextEdit(u"cb", 0, 2);
  seconds(0.1);
  EXPECT_EQ(recorder->sent, (std::vector<std::string>{"selection:1,2", "selection:0,2"}));

  // A show request's text is put in whole, text and selection, though both equal the last
  // exchanged: the view, changed behind the bridge's back, gets both back.
  internals().setCurrentView(real);
  bridge().updateTextEdit(u"cb", 1, 1);
  seconds(0.1);
  HeadlessTextInput::setText(view(), u"other");
  bridge().showKeyboard(u"cb", 1, 1, u"{}");
  seconds(0.1);
  EXPECT_EQ(textOf(view()), u"cb");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{1, 1}));
}

TEST_F(TextSyncTest, FailingApplyIsDroppedSilentlyKeepingWhatWasStored) {
  showAndWait(u"ab", 2, 2, "{}");
  auto recorder = recordCurrentView();
  recorder->selectionRaises = true;
  bridge().updateTextEdit(u"xyz", 1, 1);
  seconds(0.1);
  EXPECT_EQ(textOf(view()), u"xyz");
  EXPECT_EQ(internals().lastText(), u"xyz");
  EXPECT_EQ(internals().lastSelectionStartPosition(), 2);
  EXPECT_EQ(internals().lastSelectionEndPosition(), 2);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);  // the step carried on
}

TEST_F(TextSyncTest, UpdatesPostedFromAnotherThreadWhileStepsDrainEndWithTheNewest) {
  showAndWait(u"", 0, 0, "{}");
  std::atomic<bool> posted{false};
  std::thread engineThread([&posted] {
    for (int i = 1; i <= 100; ++i) bridge().updateTextEdit(u16(std::to_string(i)), 0, 0);
    posted = true;
  });
  while (!posted) seconds(0.1);  // steps drain while the engine posts
  engineThread.join();
  seconds(0.1);
  EXPECT_EQ(textOf(view()), u"100");
}

TEST_F(TextSyncTest, OfTwoEngineThreadsUpdatingAtOnceTheOneTheQueueTookLastIsApplied) {
  // Thread 1 has made its update, A, as updateTextEdit makes it, when thread 2 posts its own, B;
  // then thread 1 posts A. The queue lets B go for A, and the step applies A: one of the two
  // always is.
  showAndWait(u"", 0, 0, "{}");
  const auto a = std::make_shared<ZELTextEditUpdateEvent>(u"A", 1, 1);
  std::thread([] { ZELNativeKeyboard_updateTextEdit("B", 1, 1); }).join();
  bridge().unityEventQueue()->enqueue(a);
  seconds(0.1);
  EXPECT_EQ(textOf(view()), u"A");
  EXPECT_EQ(viewSelection(), (std::pair<int64_t, int64_t>{1, 1}));
}

// --- Keys and the end of editing ---------------------------------------------------------------

TEST_F(TextSyncTest, DeleteKeyOnAnEmptyViewIsReportedOnce) {
  showAndWait(u"", 0, 0, "{}");
  keyboard().deleteBackward();
  ASSERT_EQ(callNames(), std::vector<std::string>{"specialKeyPressed"});
  EXPECT_EQ(calls()[0].keyCode, 1);
}

TEST_F(TextSyncTest, AutofillViewEndingEditingCancelsOnlyWithoutACurrentEvent) {
  showAndWait(u"", 0, 0, R"({"autofillType":1})");
  ASSERT_NE(internals().currentView()->getAutofillType(), 0);
  userDismisses();
  EXPECT_EQ(callNames(), std::vector<std::string>{"keyboardCancel"});

  showAndWait(u"", 0, 0, R"({"autofillType":1})");
  bridge().hideKeyboard();  // the engine's hide is current while the view loses the focus
  seconds(0.5);
  std::vector<std::string> names = callNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "keyboardCancel"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "keyboardHide"), 1);
}

TEST_F(TextSyncTest, RequestTextEditUpdateFocusesForAWhileWithoutTouchingTheState) {
  bridge().enableUpdates();
  UIResponder& input = HeadlessTextInput::responder(currentInput());
  bridge().requestTextEditUpdate();
  seconds(0.099);
  EXPECT_FALSE(input.isFirstResponder());
  seconds(0.001);
  EXPECT_TRUE(input.isFirstResponder());

  // While focused, what the user types reaches the engine.
  seconds(1.0);
  keyboard().type(u"a");
  ASSERT_EQ(textUpdates().size(), 1u);
  EXPECT_EQ(textUpdates()[0].text, "a");

  seconds(3.599 - now());
  EXPECT_TRUE(input.isFirstResponder());
  seconds(0.001);
  EXPECT_FALSE(input.isFirstResponder());
  seconds(1.0);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  for (const auto& c : callNames()) {
    EXPECT_NE(c, "keyboardShow");
    EXPECT_NE(c, "keyboardHide");
  }
}

}  // namespace
}  // namespace zel::testing
