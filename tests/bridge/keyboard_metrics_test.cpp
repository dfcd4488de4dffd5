// Keyboard height reports and the visibility behind them, driven through the headless keyboard
// and its notifications on the virtual clock.

#include <gtest/gtest.h>

#include <any>
#include <ostream>
#include <string>
#include <vector>

#include "platform/coregraphics/geometry.h"
#include "platform/headless/device.h"
#include "platform/headless/system_keyboard.h"
#include "platform/uikit/keyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using KeyboardMetricsTest = BridgeTest;

// One device and the height it should yield. `points` is the whole number the controller keeps,
// `pixels` the one the engine is told. The fraction goes before the scaling, not after it: 335.5 +
// 44 is 379.5, kept as 379, and 379 x 3 gives 1137, where scaling first would give 1138.
struct HeightCase {
  const char* name;
  double nativeScale, keyboardHeight, accessoryHeight;
  uint64_t points, pixels;
};
void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

class ShowHeightTest : public KeyboardMetricsTest,
                       public ::testing::WithParamInterface<HeightCase> {};

// The device is set up before the request, so the keyboard comes up with the case's height. One
// second is enough for it to rise and for a step to judge it. Exactly two calls are expected, the
// show first, and their equal times prove that one step made both.
TEST_P(ShowHeightTest, ReportsPixelsOnTheStepThatReportsTheShow) {
  const HeightCase& c = GetParam();
  applyDevice([&c](DeviceSettings& s) {
    s.nativeScale = c.nativeScale;
    s.keyboardHeight = c.keyboardHeight;
    s.accessoryHeight = c.accessoryHeight;
  });
  requestShow();
  seconds(1.0);

  EXPECT_EQ(internals().currentKeyboardHeight(), c.points);
  std::vector<EngineCall> all = calls();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "keyboardShow");
  EXPECT_EQ(all[1].name, "keyboardHeightChanged");
  EXPECT_EQ(all[1].pixels, c.pixels);
  EXPECT_DOUBLE_EQ(all[1].time, all[0].time);
}

// The plain case is 336 x 3 = 1008. With a fractional scale 291 x 2.88 is 838.08, reported as 838.
INSTANTIATE_TEST_SUITE_P(
    Heights, ShowHeightTest,
    ::testing::Values(HeightCase{"DefaultPhone", 3.0, 336, 0, 336, 1008},
                      HeightCase{"FractionalScaleTruncates", 2.88, 291, 0, 291, 838},
                      // 350 x 2.3 is just below 805 in double precision; the single-precision
                      // step rounds it up before the truncation.
                      HeightCase{"SinglePrecisionRoundsBeforeTruncating", 2.3, 350, 0, 350, 805},
                      HeightCase{"AccessoryViewAddsItsHeight", 3.0, 335.5, 44, 379, 1137}),
    [](const auto& test) { return std::string(test.param.name); });

// A keyboard that goes while the state stays Shown leaves two heights that differ: the controller
// already holds 0, but the engine still has the old one until a hide is under way.
TEST_F(KeyboardMetricsTest, ZeroHeightInShownIsHeldUntilTheStateAllowsIt) {
  requestShow();
  seconds(0.4);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  // Dismissed 0.4 s after the show began: too soon for a cancel, the state stays Shown.
  userDismisses();
  seconds(1.0);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(internals().currentKeyboardHeight(), 0u);
  // The single height call here is the one that came with the show, so the drop to 0 has not been
  // passed on.
  EXPECT_EQ(callNames(), (std::vector<std::string>{"keyboardShow", "keyboardHeightChanged"}));

  // The engine's hide moves to PendingHide, where the zero goes through, once.
  clearCalls();
  bridge().hideKeyboard();
  seconds(0.5);
  std::vector<EngineCall> after = calls();
  ASSERT_EQ(after.size(), 2u);
  // The zero precedes the hide because the height is already 0 when PendingHide begins, so it need
  // not wait for the hide to be judged complete.
  EXPECT_EQ(after[0].name, "keyboardHeightChanged");
  EXPECT_EQ(after[0].pixels, 0u);
  EXPECT_EQ(after[1].name, "keyboardHide");
}

// The text request brings the keyboard up without a show request, so the state remains Hidden. The
// height is recorded as 336 all the same, but the engine is not told of it.
TEST_F(KeyboardMetricsTest, KeyboardFocusedWhileHiddenIsNotReported) {
  bridge().enableUpdates();
  bridge().requestTextEditUpdate();
  seconds(1.0);
  EXPECT_TRUE(SystemKeyboard::shared().isVisible());
  EXPECT_EQ(internals().currentKeyboardHeight(), 336u);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  EXPECT_TRUE(callsNamed("keyboardHeightChanged").empty());
}

// A frame with its top at 844, the window's bottom edge, counts as height 0. One starting at 800
// counts with its full 300, not just the 44 points inside the window. Without a usable rect the
// earlier height stands.
TEST_F(KeyboardMetricsTest, EndFrameDecidesTheHeightOrLeavesIt) {
  struct Case {
    const char* name;
    NSNotificationName notification;
    std::unordered_map<std::string, std::any> userInfo;
    uint64_t height;
  };
  const Case cases[] = {
      {"frame wholly below the window",
       UIKeyboardDidChangeFrameNotification,
       {{UIKeyboardFrameEndUserInfoKey, CGRectMake(0, 844, 390, 336)}},
       0},
      {"frame overlapping the window bottom",
       UIKeyboardDidChangeFrameNotification,
       {{UIKeyboardFrameEndUserInfoKey, CGRectMake(0, 800, 390, 300)}},
       300},
      {"did-show without an end frame", UIKeyboardDidShowNotification, {}, 336},
      {"did-change-frame with a value that is no rect",
       UIKeyboardDidChangeFrameNotification,
       {{UIKeyboardFrameEndUserInfoKey, std::string("336")}},
       336},
  };
  requestShow();
  seconds(0.5);
  ASSERT_EQ(internals().currentKeyboardHeight(), 336u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the height back to 336 before each case. The case before the did-show without a frame
    // leaves 300, so without this reset the two cases that expect an unchanged 336 would fail.
    post(UIKeyboardDidShowNotification,
         {{UIKeyboardFrameEndUserInfoKey, CGRectMake(0, 844 - 336, 390, 336)}});
    ASSERT_EQ(internals().currentKeyboardHeight(), 336u);
    post(c.notification, c.userInfo);
    EXPECT_EQ(internals().currentKeyboardHeight(), c.height);
  }
}

}  // namespace
}  // namespace zel::testing
