// The engine's roads through the bridge on the virtual clock: requests go in through the engine
// operations, the headless keyboard and the simulated user do the rest, and what comes out is
// the engine's callbacks with the virtual time of each.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/utf.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EndToEndTest : public BridgeTest {
 protected:
  // "name(arguments)@seconds", to compare whole sequences at once.
  static std::vector<std::string> timeline() {
    std::vector<std::string> lines;
    for (const auto& c : calls()) {
      std::string line = c.name;
      if (c.name == "textEditUpdate") {
        line += "(" + c.text + "," + std::to_string(c.start) + "," + std::to_string(c.end) + ")";
      } else if (c.name == "keyboardHeightChanged") {
        line += "(" + std::to_string(c.pixels) + ")";
      } else if (c.name == "specialKeyPressed") {
        line += "(" + std::to_string(c.keyCode) + ")";
      }
      char at[32];
      std::snprintf(at, sizeof at, "@%.2f", c.time);
      lines.push_back(line + at);
    }
    return lines;
  }
  // A running loop whose first step has run.
  static void startLoop() {
    bridge().enableUpdates();
    seconds(0);
  }
};

TEST_F(EndToEndTest, ShowRequestFromTheEngineThreadIsReportedAfterTheKeyboardIsUp) {
  startLoop();
  std::thread engineThread([] {
    ZELNativeKeyboard::getInstance()->showKeyboard(u"hi", 2, 2, u16(R"({"lineType":0})"));
  });
  engineThread.join();

  // Drained at 0.1 s; the keyboard's did-show follows its 0.25 s animation, at 0.35 s.
  seconds(0.35);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_TRUE(SystemKeyboard::shared().isVisible());
  EXPECT_EQ(SystemKeyboard::shared().focusedInput(), &singleLineView());

  seconds(0.65);
  EXPECT_THAT(timeline(), ElementsAre("keyboardShow@0.40", "keyboardHeightChanged(1008)@0.40"));
  EXPECT_EQ(singleLineView().text(), u"hi");
}

TEST_F(EndToEndTest, HideRequestIsReportedAfterTheKeyboardHasGone) {
  startLoop();
  showAndWait(u"", 0, 0, "{}", 1.0);  // shown at 0.4 s, now 1.0 s

  bridge().hideKeyboard();
  seconds(1);
  // Drained at 1.1 s, did-hide at 1.35 s, judged gone by the step at 1.4 s.
  EXPECT_THAT(timeline(), ElementsAre("keyboardHide@1.40", "keyboardHeightChanged(0)@1.40"));
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
}

TEST_F(EndToEndTest, UserDismissingTheKeyboardIsACancel) {
  startLoop();
  showAndWait(u"", 0, 0, "{}", 1.0);

  userDismisses();
  seconds(1);
  EXPECT_THAT(timeline(), ElementsAre("keyboardCancel@1.00", "keyboardHeightChanged(0)@1.30"));
}

TEST_F(EndToEndTest, SwitchingViewsReportsTheShowOfTheNewViewOnce) {
  startLoop();
  showAndWait(u"", 0, 0, R"({"lineType":0})", 1.0);

  bridge().showKeyboard(u"", 0, 0, u16(R"({"lineType":2})"));
  seconds(1);
  // 1.1 s drained and the single-line keyboard starts down; gone at 1.35 s; the step at 1.4 s
  // focuses the multi-line view and ends there; its keyboard is up at 1.65 s and reported at
  // 1.7 s. The height was never reported as 0 in between, so it is not reported again.
  EXPECT_THAT(timeline(), ElementsAre("keyboardShow@1.70"));
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(SystemKeyboard::shared().focusedInput(), &multilineView());
}

TEST_F(EndToEndTest, TypedCharactersReachTheEngineAtOnce) {
  startLoop();
  showAndWait(u"", 0, 0, R"({"characterValidation":1})", 1.0);  // integers only

  keyboard().type(u"1a2");
  seconds(0.5);
  keyboard().type(u"\n");
  seconds(0.5);
  keyboard().deleteBackward();

  EXPECT_THAT(timeline(), ElementsAre("textEditUpdate(1,1,1)@1.00", "textEditUpdate(1,1,1)@1.00",
                                      "textEditUpdate(12,2,2)@1.00", "keyboardDone@1.50",
                                      "textEditUpdate(1,1,1)@2.00", "specialKeyPressed(1)@2.00"));
  EXPECT_EQ(singleLineView().text(), u"1");
}

TEST_F(EndToEndTest, EngineTextUpdateIsAppliedByTheNextStepAndNotEchoed) {
  startLoop();
  showAndWait(u"", 0, 0, "{}", 1.0);

  bridge().updateTextEdit(u"hello", 5, 5);
  seconds(0.05);
  EXPECT_EQ(singleLineView().text(), u"");
  seconds(0.05);  // the step at 1.1 s
  EXPECT_EQ(singleLineView().text(), u"hello");

  // Of two updates in one drain only the newer counts.
  bridge().updateTextEdit(u"stale", 1, 1);
  bridge().updateTextEdit(u"hello", 2, 4);
  seconds(0.1);
  EXPECT_EQ(singleLineView().text(), u"hello");
  const auto selection = keyboard().input().selectedTextRange();
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ(selection->start.offset, 2);
  EXPECT_EQ(selection->end.offset, 4);

  keyboard().type(u"!");
  EXPECT_THAT(timeline(), ElementsAre("textEditUpdate(he!o,3,3)@1.20"));
}

TEST_F(EndToEndTest, DisabledLoopFinishesThePendingShowThenStops) {
  startLoop();
  bridge().showKeyboard(u"", 0, 0, u16("{}"));
  bridge().disableUpdates();

  seconds(1);
  EXPECT_THAT(timeline(), ElementsAre("keyboardShow@0.40", "keyboardHeightChanged(1008)@0.40"));
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);  // no step is armed any more

  // A request now waits in the queue until the loop runs again.
  clearCalls();
  bridge().hideKeyboard();
  seconds(1);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(bridge().unityEventQueue()->getCount(), 1u);

  bridge().enableUpdates();  // at 2.0 s: the first step drains at once
  seconds(1);
  EXPECT_THAT(timeline(), ElementsAre("keyboardHide@2.30", "keyboardHeightChanged(0)@2.30"));
}

}  // namespace
}  // namespace zel::testing
