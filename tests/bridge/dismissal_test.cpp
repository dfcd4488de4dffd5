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
  // The step at 0 carries the show out; the keyboard is up at 0.25, judged by the step at 0.3.
  requestShow();
  seconds(0);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  ASSERT_EQ(internals().currentKeyboardHeight(), 0u);
  post(UIKeyboardWillHideNotification, {});
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  EXPECT_TRUE(calls().empty());

  seconds(0.27);  // the keyboard has come up; no step judges it yet
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::PendingShow);
  ASSERT_EQ(internals().currentKeyboardHeight(), 336u);
  userDismisses();
  EXPECT_EQ(callNames(), std::vector<std::string>{"keyboardCancel"});
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);

  // Long after a show began, with the keyboard up, the keyboard's will-hide in each other state.
  seconds(2);
  showAndWait(u"", 0, 0, "{}", 1.0);
  bridge().showKeyboard(u"", 0, 0, u"{\"lineType\":1}");  // the old view lets go as it switches
  seconds(0.1);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::SwitchingView);
  seconds(2);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  bridge().hideKeyboard();  // the view lets go inside the hide
  seconds(0.1);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::PendingHide);
  seconds(2);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  ASSERT_TRUE(multilineView().becomeFirstResponder());  // focused behind the state machine's back
  seconds(1);
  ASSERT_EQ(internals().currentKeyboardHeight(), 336u);
  multilineView().resignFirstResponder();
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  EXPECT_EQ(callsNamed("keyboardCancel").size(), 0u);
}

}  // namespace
}  // namespace zel::testing
