// Keyboard height reports, the will-hide rule and the hardware keyboard poll, driven through the
// headless keyboard and its notifications on the virtual clock.

#include <gtest/gtest.h>

#include <any>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "platform/coregraphics/geometry.h"
#include "platform/foundation/notification_center.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "platform/uikit/keyboard.h"

namespace zel::testing {
namespace {

class KeyboardMetricsTest : public BridgeTest {
 protected:
  template <class Change>
  static void applyDevice(Change change) {
    DeviceSettings settings = HeadlessDevice::shared().settings();
    change(settings);
    HeadlessDevice::shared().apply(settings);
  }

  // The engine asks for the keyboard with the update loop running; the first step drains the
  // request at once.
  static void requestShow(const std::string& configuration = "{}") {
    bridge().enableUpdates();
    bridge().showKeyboard(u"", 0, 0, u16(configuration));
  }

  static std::vector<EngineCall> callsNamed(const std::string& name) {
    std::vector<EngineCall> out;
    for (const auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }

  static void post(const NSNotificationName& name, std::unordered_map<std::string, std::any> info) {
    NSNotificationCenter::defaultCenter().postNotification({name, std::move(info)});
  }

  // The user dismisses the keyboard from the focused input.
  static void userDismisses() { keyboard().input().resignFirstResponder(); }
};

struct HeightCase {
  const char* name;
  double nativeScale, keyboardHeight, accessoryHeight;
  uint64_t points, pixels;
};
void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

class ShowHeightTest : public KeyboardMetricsTest,
                       public ::testing::WithParamInterface<HeightCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Heights, ShowHeightTest,
    ::testing::Values(HeightCase{"DefaultPhone", 3.0, 336, 0, 336, 1008},
                      HeightCase{"FractionalScaleTruncates", 2.88, 291, 0, 291, 838},
                      // 350 x 2.3 is just below 805 in double precision; the single-precision
                      // step rounds it up before the truncation.
                      HeightCase{"SinglePrecisionRoundsBeforeTruncating", 2.3, 350, 0, 350, 805},
                      HeightCase{"AccessoryViewAddsItsHeight", 3.0, 335.5, 44, 379, 1137}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardMetricsTest, ZeroHeightInShownIsHeldUntilTheStateAllowsIt) {
  requestShow();
  seconds(0.4);
  ASSERT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  // Dismissed 0.4 s after the show began: too soon for a cancel, the state stays Shown.
  userDismisses();
  seconds(1.0);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Shown);
  EXPECT_EQ(internals().currentKeyboardHeight(), 0u);
  EXPECT_EQ(callNames(), (std::vector<std::string>{"keyboardShow", "keyboardHeightChanged"}));

  // The engine's hide moves to PendingHide, where the zero goes through, once.
  clearCalls();
  bridge().hideKeyboard();
  seconds(0.5);
  std::vector<EngineCall> after = calls();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, "keyboardHeightChanged");
  EXPECT_EQ(after[0].pixels, 0u);
  EXPECT_EQ(after[1].name, "keyboardHide");
}

TEST_F(KeyboardMetricsTest, KeyboardFocusedWhileHiddenIsNotReported) {
  bridge().enableUpdates();
  bridge().requestTextEditUpdate();
  seconds(1.0);
  EXPECT_TRUE(SystemKeyboard::shared().isVisible());
  EXPECT_EQ(internals().currentKeyboardHeight(), 336u);
  EXPECT_EQ(bridge().keyboardState(), KeyboardState::Hidden);
  EXPECT_TRUE(callsNamed("keyboardHeightChanged").empty());
}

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
    internals().setCurrentKeyboardHeight(336);
    post(c.notification, c.userInfo);
    EXPECT_EQ(internals().currentKeyboardHeight(), c.height);
  }
}

struct WillHideCase {
  const char* name;
  const char* configuration;
  double dismissAt;  // seconds after the show began
  size_t cancels;
  KeyboardState stateAfter;
};
void PrintTo(const WillHideCase& c, std::ostream* os) { *os << c.name; }

class WillHideInShownTest : public KeyboardMetricsTest,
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
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardMetricsTest, WillHideInOtherStates) {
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

TEST_F(KeyboardMetricsTest, PollReportsEachHardwareKeyboardChangeOnce) {
  bridge().enableHardwareKeyboardUpdates();
  seconds(1.0);
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = true; });
  seconds(3.5);
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = false; });
  seconds(4.0);

  std::vector<EngineCall> changes = callsNamed("hardwareKeyboardChanged");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].connected);
  EXPECT_DOUBLE_EQ(changes[0].time, 3.0);
  EXPECT_FALSE(changes[1].connected);
  EXPECT_DOUBLE_EQ(changes[1].time, 6.0);
}

TEST_F(KeyboardMetricsTest, PollEnableAndDisable) {
  // Without the poll the engine hears nothing of a later attach.
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = true; });
  seconds(10);
  EXPECT_TRUE(callsNamed("hardwareKeyboardChanged").empty());

  // Disable and enable again before the next step: still one chain of steps.
  bridge().enableHardwareKeyboardUpdates();
  seconds(0);
  ASSERT_EQ(callsNamed("hardwareKeyboardChanged").size(), 1u);
  bridge().disableHardwareKeyboardUpdates();
  bridge().enableHardwareKeyboardUpdates();
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);

  // Disabled: the next step still checks once, then the poll stops.
  bridge().disableHardwareKeyboardUpdates();
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = false; });
  seconds(3.0);
  EXPECT_EQ(callsNamed("hardwareKeyboardChanged").size(), 2u);
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
  EXPECT_FALSE(internals().cancelHardwareKeyboardUpdateWhenDone());
}

TEST_F(KeyboardMetricsTest, PollFlagsChangeOnTheMainThread) {
  std::thread engineThread([] { bridge().enableHardwareKeyboardUpdates(); });
  engineThread.join();
  EXPECT_FALSE(internals().hardwareKeyboardUpdatesEnabled());
  seconds(0);
  EXPECT_TRUE(internals().hardwareKeyboardUpdatesEnabled());

  std::thread disabling([] { bridge().disableHardwareKeyboardUpdates(); });
  disabling.join();
  EXPECT_TRUE(internals().hardwareKeyboardUpdatesEnabled());
  seconds(3.0);
  EXPECT_FALSE(internals().hardwareKeyboardUpdatesEnabled());
  EXPECT_EQ(MainLoop::main().pendingCount(), 0u);
}

struct LookupCase {
  const char* name;
  HardwareKeyboardLookup lookup;
  bool connected;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class HardwareLookupTest : public KeyboardMetricsTest,
                           public ::testing::WithParamInterface<LookupCase> {};

TEST_P(HardwareLookupTest, AnswersTheDeviceOnlyWhenTheLookupWorks) {
  const LookupCase& c = GetParam();
  applyDevice([&c](DeviceSettings& s) {
    s.hardwareKeyboardAttached = true;
    s.hardwareKeyboardLookup = c.lookup;
  });
  EXPECT_EQ(internals().isHardwareKeyboardConnected(), c.connected);
  EXPECT_EQ(internals().isHardwareKeyboardConnected(), c.connected);  // names joined afresh
  // The check at initialisation tells the engine only of a keyboard it could see.
  clearCalls();
  initializeRecordingBridge();
  EXPECT_EQ(callsNamed("hardwareKeyboardChanged").size(), c.connected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, HardwareLookupTest,
    ::testing::Values(LookupCase{"Works", HardwareKeyboardLookup::Ok, true},
                      LookupCase{"ClassMissing", HardwareKeyboardLookup::ClassMissing, false},
                      LookupCase{"InstanceOfAnotherClass",
                                 HardwareKeyboardLookup::WrongInstanceClass, false},
                      LookupCase{"QueryMissing", HardwareKeyboardLookup::QueryMissing, false},
                      LookupCase{"Raises", HardwareKeyboardLookup::Raises, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::testing
