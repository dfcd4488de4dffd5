// Input method compositions (marked text) from the hidden view to the engine: the provisional
// text goes through unfiltered and unwritten, the commit is judged as one paste over the text
// from before the composition, and the engine hears the marked range.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

void compositionChanged(int32_t start, int32_t end) {
  EngineCall c = callbacks::named("compositionChanged");
  c.start = start;
  c.end = end;
  engine().record(std::move(c));
}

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
  int32_t caret;
};

TEST_F(CompositionTest, MarkedTextPassesTheLimitAndTheCommitIsJudgedAsAPaste) {
  // Limit 5. Below it, any commit goes in (as a paste may end above the limit); at or above it,
  // the commit must not make the text longer than the limit.
  const LimitCase cases[] = {
      {"below, ending under", u"abc", 3, 3, true, u"\u4F60\u597D", u"abc\u4F60\u597D", 5},
      {"below, ending above", u"abc", 3, 3, true, u"\u4F60\u597D\u5417", u"abc\u4F60\u597D\u5417",
       6},
      {"at, caret", u"abcde", 5, 5, false, u"", u"abcde", 5},
      {"at, over a selection, fitting", u"abcde", 2, 4, true, u"\u4F60", u"ab\u4F60e", 3},
      {"at, over a selection, too long", u"abcde", 2, 4, true, u"\u4F60\u597D\u5417", u"abcde", -1},
      {"above, over a selection, fitting", u"abcdefg", 3, 7, true, u"\u4F60\u597D",
       u"abc\u4F60\u597D", 5},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    showAndWait(c.text, c.start, c.end, R"({"characterLimit":5})");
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
  EXPECT_EQ(textOf(currentInput()), u"abcde") << "too long for the limit";
  EXPECT_EQ(heard(), (Heard{"composition -1 -1", "text abcde 2 4", "cancel"}));
}

TEST_F(CompositionTest, AHideRequestEndsTheCompositionUnjudged) {
  showAndWait(u"abcde", 2, 4, R"({"characterLimit":5,"characterValidation":1})");
  compose(u"n");
  compose(u"nihao");
  clearCalls();
  bridge().hideKeyboard();
  seconds(0.5);
  EXPECT_EQ(textOf(currentInput()), u"abnihaoe") << "neither judged nor validated";
  EXPECT_FALSE(currentInput().markedTextRange().has_value());
  EXPECT_EQ(heard(), Heard{"composition -1 -1"});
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
  EXPECT_EQ(internals().lastAskedEdit().replaced, u"");
}

// --- The delete key ----------------------------------------------------------------------------

TEST_F(CompositionTest, DeleteActsInsideTheMarkedTextUntilItIsGone) {
  showAndWait(u"ab", 2, 2, R"({"characterLimit":2})");
  HeadlessTextInput::setText(view(), u"a");  // below the limit, so a composition may start
  bridge().updateTextEdit(u"a", 1, 1);
  seconds(0.2);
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
