// The will-hide rule: a hiding of the keyboard that the engine did not ask for is a cancel.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/uikit/keyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using DismissalTest = BridgeTest;

struct WillHideCase {
  const char* name;
  const char* configuration;
  double dismissAt;  // seconds after the show began
  size_t cancels;
  KeyboardState stateAfter;
};
void PrintTo(const WillHideCase& c, std::ostream* os) { *os << c.name; }

class WillHideInShownTest : public DismissalTest,
                            public ::testing::WithParamInterface<WillHideCase> {};

TEST_P(WillHideInShownTest, CancelsOnlyAnUnaskedHide) {
  const WillHideCase& c = GetParam();
  requestShow(c.configuration);
  seconds(c.dismissAt);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  userDismisses();
  EXPECT_EQ(callsNamed("keyboardCancel").size(), c.cancels);
  EXPECT_EQ(bridge().keyboardState(), c.stateAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, WillHideInShownTest,
    ::testing::Values(WillHideCase{"TooSoon", "{}", 0.4, 0, KeyboardState::Shown},
                      WillHideCase{"AtHalfASecond", "{}", 0.5, 1, KeyboardState::Hidden},
                      WillHideCase{"Later", "{}", 2.0, 1, KeyboardState::Hidden},
                      // The one cancel is the autofill view's end of editing, not the will-hide.
                      WillHideCase{"AutofillViewCurrent", R"({"autofillType":1})", 0.5, 1,
                                   KeyboardState::Shown}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DismissalTest, WillHideInOtherStates) {
  // Steps are run by hand so that the pending states hold still.
  bridge().showKeyboard(u"", 0, 0, u"{}");
  internals().update();
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  ASSERT_EQ(internals().currentKeyboardHeight(), 0u);
  post(UIKeyboardWillHideNotification, {});
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  EXPECT_TRUE(calls().empty());

  seconds(0.5);  // the keyboard comes up; no step judges it yet
  ASSERT_EQ(internals().currentKeyboardHeight(), 336u);
  userDismisses();
  EXPECT_EQ(callNames(), std::vector<std::string>{"keyboardCancel"});
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);

  clearCalls();
  for (KeyboardState s :
       {KeyboardState::PendingHide, KeyboardState::Hidden, KeyboardState::SwitchingView}) {
    internals().setKeyboardState(s);
    internals().setCurrentKeyboardHeight(336);
    internals().setVisibleStartTime(0);
    post(UIKeyboardWillHideNotification, {});
    EXPECT_EQ(bridge().keyboardState(), s);
  }
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace zel::testing
