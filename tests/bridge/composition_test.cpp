// Input method compositions (marked text) from the hidden view to the engine: the provisional
// text goes through unfiltered and unwritten, the commit is judged as one paste over the text
// from before the composition, and the engine hears the marked range.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using callbacks::compositionChanged;

class CompositionTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    bridge().setCompositionCallback(compositionChanged);
  }

  // The input the user types into: the key window's first responder.
  static UITextInput& view() { return keyboard().input(); }
  static void compose(const std::u16string& text) { view().setMarkedText(text); }
  static void commit(const std::u16string& text) { view().insertText(text); }

  // What the engine heard, one line per call, without the keyboard's comings and goings.
  static std::vector<std::string> heard() {
    std::vector<std::string> out;
    for (const EngineCall& c : calls()) {
      if (c.name == "compositionChanged") {
        out.push_back("composition " + std::to_string(c.start) + " " + std::to_string(c.end));
      } else if (c.name == "textEditUpdate") {
        out.push_back("text " + c.text + " " + std::to_string(c.start) + " " +
                      std::to_string(c.end));
      } else if (c.name == "specialKeyPressed") {
        out.push_back("delete");
      } else if (c.name == "keyboardCancel") {
        out.push_back("cancel");
      } else if (c.name == "keyboardDone") {
        out.push_back("done");
      }
    }
    return out;
  }
  using Heard = std::vector<std::string>;
};

// --- The character limit -----------------------------------------------------------------------

struct LimitCase {
  const char* name;
  std::u16string text;  // the engine's, before the composition
  int32_t start, end;   // the selection the composition replaces
  bool composes;        // whether the first marked text is let through
  std::u16string commit;
  std::u16string after;  // the view's text afterwards
  int32_t caret;         // -1: the selection from before the composition
};

TEST_F(CompositionTest, MarkedTextPassesTheLimitAndTheCommitIsCutAsAPasteWouldBe) {
  // Limit 5. A commit that fits goes in; one that does not is cut to what does, and refused when
  // nothing does.
  const LimitCase cases[] = {
      {"below, ending under", u"abc", 3, 3, true, u"\u4F60\u597D", u"abc\u4F60\u597D", 5},
      {"below, ending above", u"abc", 3, 3, true, u"\u4F60\u597D\u5417", u"abc\u4F60\u597D", 5},
      {"at, caret", u"abcde", 5, 5, false, u"", u"abcde", 5},
      {"at, over a selection, fitting", u"abcde", 2, 4, true, u"\u4F60", u"ab\u4F60e", 3},
      {"at, over a selection, too long", u"abcde", 2, 4, true, u"\u4F60\u597D\u5417",
       u"ab\u4F60\u597De", 4},
      {"at, over a selection, a pair where one unit is free", u"abcde", 3, 4, true, u"\U0001F600",
       u"abcde", -1},
      {"above, over a selection, fitting", u"abcdefg", 3, 7, true, u"\u4F60\u597D",
       u"abc\u4F60\u597D", 5},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    showAndWait(c.text, c.start, c.end, R"({"characterLimit":5,"emojisAllowed":true})");
    compose(u"n");
    if (!c.composes) {
      EXPECT_FALSE(view().markedTextRange().has_value());
      EXPECT_EQ(heard(), Heard{}) << "a refused first marked text reports nothing";
      compose(u"n");  // judged as a first one again
      EXPECT_FALSE(view().markedTextRange().has_value());
      continue;
    }
    for (const char16_t* step : {u"ni", u"nih", u"niha", u"nihao"}) compose(step);
    ASSERT_TRUE(view().markedTextRange().has_value()) << "marked text never counts";
    const std::u16string composing = textOf(view());
    EXPECT_EQ(composing,
              c.text.substr(0, size_t(c.start)) + u"nihao" + c.text.substr(size_t(c.end)));
    clearCalls();

    commit(c.commit);
    EXPECT_EQ(textOf(view()), c.after);
    const int32_t start = c.caret < 0 ? c.start : c.caret;
    const int32_t end = c.caret < 0 ? c.end : c.caret;
    EXPECT_EQ(heard(),
              (Heard{"composition -1 -1", "text " + utf16ToUtf8Lossy(c.after) + " " +
                                              std::to_string(start) + " " + std::to_string(end)}))
        << "a refused commit goes back to the text and selection from before";
  }
}

TEST_F(CompositionTest, AFirstMarkedTextThatDoesNotFitWholeStillGoesInWhole) {
  // Provisional text does not count: the commit is what the limit cuts.
  showAndWait(u"ab", 2, 2, R"({"characterLimit":4})");
  compose(u"nihao");
  EXPECT_EQ(textOf(view()), u"abnihao");
  ASSERT_TRUE(view().markedTextRange().has_value());
  clearCalls();
  commit(u"\u4F60\u597D\u5417");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text ab\u4F60\u597D 4 4"}));
  // The same text typed in one go, as a keyboard's suggestion is, is cut at once.
  showAndWait(u"ab", 2, 2, R"({"characterLimit":4})");
  keyboard().type(u"nihao");
  EXPECT_EQ(textOf(view()), u"abni");
}

TEST_F(CompositionTest, ACommitCutToFitKeepsTheUndoHistoryTheCutOneStepWithTheCommit) {
  // Undoes every step there is: how many there were.
  const auto undoAll = [] {
    NSUndoManager& undo = undoManagerOf(view());
    int steps = 0;
    for (; undo.canUndo(); ++steps) undo.undo();
    return steps;
  };
  const struct {
    const char* name;
    void (*commit)();
    bool anEdit;  // the commit is an edit of the input's, with its own undo step
  } commits[] = {
      {"by the input method", [] { commit(u"xyz"); }, true},
      {"as it stands", [] { view().unmarkText(); }, false},
  };
  for (const auto& c : commits) {
    SCOPED_TRACE(c.name);
    showAndWait(u"ab", 2, 2, "{}");
    compose(u"x");
    compose(u"xyz");
    c.commit();
    ASSERT_EQ(textOf(view()), u"abxyz");
    const int uncut = undoAll();

    showAndWait(u"ab", 2, 2, R"({"characterLimit":3})");
    compose(u"x");
    compose(u"xyz");
    clearCalls();
    c.commit();
    ASSERT_EQ(textOf(view()), u"abx");
    EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text abx 3 3"})) << "told once, cut";
    const int cut = undoAll();
    EXPECT_EQ(textOf(view()), u"ab") << "the steps from before the commit are all there";
    if (c.anEdit) {
      EXPECT_EQ(cut, uncut) << "the cut is part of the commit's step";
    }
  }
}

TEST_F(CompositionTest, ACommittedLineBreakIsReturnAsAPastedOneIs) {
  showAndWait(u"ab", 2, 2, "{}");
  compose(u"x");
  clearCalls();
  commit(u"\n");
  EXPECT_EQ(textOf(view()), u"ab");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text ab 2 2", "done"}))
      << "the text from before the composition, then done";

  showAndWait(u"ab", 2, 2, R"({"lineType":2})", 1.5);  // another view: the keyboard goes first
  compose(u"x");
  clearCalls();
  commit(u"\n");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text ab\n 3 3"}));
}

// --- Validation --------------------------------------------------------------------------------

TEST_F(CompositionTest, ProvisionalTextIsNotValidatedAndTheCommitIsValidatedAsAPaste) {
  const std::u16string committed = u"a1.b \u4F60";
  for (int validation = 1; validation <= 9; ++validation) {
    SCOPED_TRACE(validation);
    const std::string configuration =
        R"({"characterValidation":)" + std::to_string(validation) + "}";
    showAndWait(u"", 0, 0, configuration);
    keyboard().paste(committed);
    const std::u16string pasted = textOf(view());

    showAndWait(u"", 0, 0, configuration);
    compose(u"n");
    compose(u"ni");
    EXPECT_EQ(textOf(view()), u"ni") << "no write-back while marked text exists";
    EXPECT_TRUE(view().markedTextRange().has_value());
    EXPECT_EQ(heard(), (Heard{"composition 0 1", "text n 1 1", "composition 0 2", "text ni 2 2"}));

    commit(committed);
    EXPECT_EQ(textOf(view()), pasted) << "the commit is validated as the same paste would be";
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().back().text, utf16ToUtf8Lossy(pasted));
  }
}

// --- The emoji filter --------------------------------------------------------------------------

TEST_F(CompositionTest, ACommitHoldingAnEmojiIsRefusedUnderTheEmojiFilter) {
  showAndWait(u"ok", 2, 2, R"({"emojisAllowed":false})");
  compose(u"\U0001F600");
  EXPECT_FALSE(view().markedTextRange().has_value()) << "a first marked text is a typed edit";

  compose(u"kao");
  compose(u"\U0001F600");  // the input method's candidate, still provisional
  EXPECT_EQ(textOf(view()), u"ok\U0001F600") << "provisional text is not filtered";
  ASSERT_TRUE(view().markedTextRange().has_value());
  clearCalls();
  commit(u"\U0001F600");
  EXPECT_EQ(textOf(view()), u"ok");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text ok 2 2"}));

  showAndWait(u"ok", 2, 2, R"({"emojisAllowed":true})");
  compose(u"kao");
  commit(u"\U0001F600");
  EXPECT_EQ(textOf(view()), u"ok\U0001F600");
}

// --- Engine updates ----------------------------------------------------------------------------

TEST_F(CompositionTest, TheEnginesEchoLeavesTheCompositionAlone) {
  showAndWait(u"ab", 2, 2, "{}");
  compose(u"ni");
  clearCalls();
  bridge().updateTextEdit(u"abni", 0, 0);  // the text last reported, another selection
  seconds(0.2);
  EXPECT_EQ(textOf(view()), u"abni");
  EXPECT_TRUE(view().markedTextRange().has_value());
  EXPECT_EQ(view().selectedTextRange()->start.offset, 4) << "its selection is not applied";
  EXPECT_EQ(heard(), Heard{});

  compose(u"nih");
  EXPECT_EQ(heard(), (Heard{"composition 2 5", "text abnih 5 5"}));
}

TEST_F(CompositionTest, AnEchoOfWhatTheEngineHeardLeavesTheCompositionAlone) {
  // The validator drops high surrogates, so typing an emoji leaves its low half alone in the
  // text, which the engine hears as U+FFFD; its echo of that is an echo all the same.
  showAndWait(u"", 0, 0,
              R"({"emojisAllowed":true,"characterValidation":8,)"
              R"("characterValidatorJSON":"{\"rules\":[{\"conditions\":)"
              R"([{\"conditionOperator\":5,\"conditionIntValue1\":55296,)"
              R"(\"conditionIntValue2\":56319}],\"action\":1}]}"})");
  keyboard().type(u"\U0001F600");
  compose(u"n");
  compose(u"ni");
  ASSERT_EQ(calls().back().text, "\uFFFDni");
  bridge().updateTextEdit(u"\uFFFDni", 3, 3);
  seconds(0.2);
  ASSERT_TRUE(view().markedTextRange().has_value());
  clearCalls();
  commit(u"\u4F60");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text \uFFFD\u4F60 2 2"}));
}

TEST_F(CompositionTest, TheEnginesOwnTextOrAShowEndsTheComposition) {
  showAndWait(u"ab", 2, 2, R"({"characterLimit":3})");
  compose(u"nihao");
  clearCalls();
  bridge().updateTextEdit(u"xyz", 1, 1);
  seconds(0.2);
  EXPECT_EQ(textOf(view()), u"xyz");
  EXPECT_FALSE(view().markedTextRange().has_value());
  EXPECT_EQ(heard(), Heard{"composition -1 -1"}) << "told alone, without a text update";

  compose(u"ni");  // over the limit: a first marked text again
  EXPECT_FALSE(view().markedTextRange().has_value());

  // What the user then types is judged against the engine's text alone: the composition it
  // ended is nothing to judge any more.
  showAndWait(u"ab", 2, 2, R"({"emojisAllowed":false})");
  compose(u"ni");
  bridge().updateTextEdit(u"ab\U0001F600", 4, 4);
  seconds(0.2);
  clearCalls();
  keyboard().type(u"d");
  EXPECT_EQ(heard(), Heard{"text ab\U0001F600d 5 5"});

  bridge().updateTextEdit(u"a", 1, 1);
  seconds(0.2);
  compose(u"ni");
  clearCalls();
  bridge().showKeyboard(u"new", 3, 3, u"{}");
  seconds(0.2);
  EXPECT_EQ(textOf(view()), u"new");
  EXPECT_EQ(heard(), Heard{"composition -1 -1"});
}

// --- Dismissal and hiding ----------------------------------------------------------------------

TEST_F(CompositionTest, AUserDismissalCommitsTheCompositionAsItStandsAndJudgesIt) {
  showAndWait(u"abcde", 2, 4, R"({"characterLimit":5})");
  compose(u"n");  // a first marked text that fits
  compose(u"nihao");
  clearCalls();
  userDismisses();
  EXPECT_EQ(textOf(currentInput()), u"abnie") << "cut to what fits";
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text abnie 4 4", "cancel"}));
}

TEST_F(CompositionTest, AHideRequestsEndOfACompositionIsJudgedAndReported) {
  // The engine has heard the marked text only as provisional: it hears what the commit became.
  showAndWait(u"abcde", 2, 4, R"({"characterLimit":5,"characterValidation":4})");
  compose(u"n");
  compose(u"nihao");
  clearCalls();
  bridge().hideKeyboard();
  seconds(0.5);
  EXPECT_EQ(textOf(currentInput()), u"Abnie") << "cut to the limit, then validated";
  EXPECT_FALSE(currentInput().markedTextRange().has_value());
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text Abnie 4 4"}));
}

TEST_F(CompositionTest, ALineBreakThatAnEnginesRequestCommitsIsNoReturn) {
  // The user never pressed Return: the text from before the composition comes back, and the
  // engine hears no Done.
  const struct {
    const char* name;
    std::function<void()> request;
    Heard heard;
  } cases[] = {
      {"a hide", [] { bridge().hideKeyboard(); }, {"composition -1 -1", "text ab 2 2"}},
      {"a show of another view",
       [] { bridge().showKeyboard(u"ab", 2, 2, u16(R"({"lineType":1})")); },
       {"composition -1 -1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    showAndWait(u"ab", 2, 2, "{}");
    UITextInput& input = view();
    compose(u"x");
    compose(u"\n");
    clearCalls();
    c.request();
    seconds(0.5);
    EXPECT_EQ(textOf(input), u"ab");
    EXPECT_EQ(heard(), c.heard);
  }
}

TEST_F(CompositionTest, NothingUnjudgedReachesTheEngineAfterAHideAndARestore) {
  const struct {
    const char* configuration;
    Heard atTheHide, afterADelete;
  } cases[] = {
      {R"({"characterLimit":3,"emojisAllowed":false})",
       {"composition -1 -1", "text ab 2 2"},
       {"text a 1 1", "delete"}},
      {R"({"characterLimit":3,"emojisAllowed":true})",
       {"composition -1 -1", "text abx 3 3"},
       {"text ab 2 2", "delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    showAndWait(u"ab", 2, 2, c.configuration);
    compose(u"x");
    compose(u"x\U0001F600\U0001F600");
    clearCalls();
    bridge().hideKeyboard();
    seconds(0.5);
    EXPECT_EQ(heard(), c.atTheHide);
    bridge().restoreKeyboard();
    seconds(0.5);
    clearCalls();
    keyboard().deleteBackward();
    EXPECT_EQ(heard(), c.afterADelete);
  }
}

TEST_F(CompositionTest, ADeletionFromBeforeTheMarkedTextIntoItIsKept) {
  // The selection ends the composition as it leaves the marked text; the deletion is no commit.
  showAndWait(u"ab", 2, 2, R"({"emojisAllowed":false})");
  compose(u"x");
  compose(u"xy\U0001F600");
  keyboard().select(1, 3);
  clearCalls();
  keyboard().deleteBackward();
  EXPECT_EQ(textOf(view()), u"ay\U0001F600");
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text ay\U0001F600 1 1", "delete"}));
}

TEST_F(CompositionTest, TheEngineHearsAMarkedRangeOnlyUpToTheTextsFirstNul) {
  showAndWait(std::u16string(u"a\0b", 3), 3, 3, "{}");
  compose(u"n");
  compose(u"ni");
  EXPECT_EQ(heard(), (Heard{"composition 1 1", "text a 1 1", "text a 1 1"}))
      << "both ends are cut where the engine's text ends";
}

TEST_F(CompositionTest, ACommitWhileAShowIsPendingIsStillJudged) {
  // The keyboard is up; a second show request is pending while the user commits.
  showAndWait(u"abc", 3, 3, R"({"characterLimit":4,"emojisAllowed":false})");
  bridge().showKeyboard(u"abcd", 4, 4, u16(R"({"characterLimit":4,"emojisAllowed":false})"));
  seconds(0.12);
  ASSERT_NE(internals().currentEvent(), nullptr);
  HeadlessTextInput::userSelect(view(), 3, 4);
  compose(u"n");
  commit(u"\U0001F600\U0001F600");
  EXPECT_EQ(textOf(view()), u"abcd") << "refused as the same paste would be";
  EXPECT_FALSE(view().markedTextRange().has_value());

  seconds(0.5);
  clearCalls();
  keyboard().deleteBackward();
  EXPECT_EQ(heard(), (Heard{"text abc 3 3", "delete"}));
}

TEST_F(CompositionTest, ASecureInputKeepsNoRecordOfWhatAnEditReplaced) {
  showAndWait(u"", 0, 0, R"({"secure":true})");
  keyboard().type(u"hunter2");
  HeadlessTextInput::userSelect(view(), 0, 7);
  keyboard().type(u"x");
  EXPECT_EQ(textOf(view()), u"x");
  EXPECT_EQ(internals().lastAskedEdit().view, nullptr);
  EXPECT_EQ(internals().lastAskedEdit().question.replaced, u"");
}

// --- The delete key ----------------------------------------------------------------------------

TEST_F(CompositionTest, DeleteActsInsideTheMarkedTextUntilItIsGone) {
  showAndWait(u"ab", 2, 2, R"({"characterLimit":2})");
  HeadlessTextInput::setText(view(), u"a");  // below the limit, so a composition may start
  bridge().updateTextEdit(u"a", 1, 1);
  seconds(0.2);
  compose(u"n");
  compose(u"ni");
  clearCalls();
  for (int i = 0; i < 3; ++i) keyboard().deleteBackward();
  EXPECT_EQ(textOf(view()), u"");
  EXPECT_EQ(heard(), (Heard{"composition 1 2", "text an 2 2", "composition -1 -1", "text a 1 1",
                            "text  0 0", "delete"}))
      << "the presses inside the marked text are the input method's own";
}

// --- The callback ------------------------------------------------------------------------------

TEST_F(CompositionTest, TheCallbackIsOptionalSetOnTheMainThreadAndDroppedByInitialize) {
  showAndWait(u"", 0, 0, "{}");
  std::thread([] { ZELNativeKeyboard_setCompositionCallback(nullptr); }).join();
  seconds(0.1);
  compose(u"ni");
  EXPECT_EQ(heard(), Heard{"text ni 2 2"}) << "handled the same, only not told";

  ZELNativeKeyboard_setCompositionCallback(compositionChanged);
  compose(u"nih");
  EXPECT_EQ(heard(), (Heard{"text ni 2 2", "composition 0 3", "text nih 3 3"}));

  initializeRecordingBridge();
  showAndWait(u"", 0, 0, "{}");
  compose(u"ni");
  EXPECT_EQ(heard(), Heard{"text ni 2 2"});
}

}  // namespace
}  // namespace zel::testing
