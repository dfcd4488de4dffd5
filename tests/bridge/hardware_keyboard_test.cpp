// The hardware keyboard check and its poll, on the virtual clock.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using HardwareKeyboardTest = BridgeTest;

TEST_F(HardwareKeyboardTest, PollReportsEachHardwareKeyboardChangeOnce) {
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

TEST_F(HardwareKeyboardTest, PollEnableAndDisable) {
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
  // Stopped, not stopping: the next enable starts a chain of its own at once.
  bridge().enableHardwareKeyboardUpdates();
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);
}

TEST_F(HardwareKeyboardTest, ASecondInitialisationDuringAPollGetsASecondChain) {
  bridge().enableHardwareKeyboardUpdates();
  seconds(1.0);  // checked at 0; the next step is due at 3

  initializeRecordingBridge();
  EXPECT_FALSE(internals().hardwareKeyboardUpdatesEnabled());
  clearCalls();

  // The step already scheduled goes on every 3 s, reporting to the new controller's engine.
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = true; });
  seconds(2.5);
  std::vector<EngineCall> changes = callsNamed("hardwareKeyboardChanged");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_DOUBLE_EQ(changes[0].time, 3.0);
  EXPECT_EQ(MainLoop::main().pendingCount(), 1u);

  // Its own enable starts a second chain beside the first.
  bridge().enableHardwareKeyboardUpdates();
  seconds(0);
  EXPECT_EQ(MainLoop::main().pendingCount(), 2u);
}

TEST_F(HardwareKeyboardTest, PollFlagsChangeOnTheMainThread) {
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

class HardwareLookupTest : public HardwareKeyboardTest,
                           public ::testing::WithParamInterface<LookupCase> {};

TEST_P(HardwareLookupTest, AnswersTheDeviceOnlyWhenTheLookupWorks) {
  const LookupCase& c = GetParam();
  applyDevice([&c](DeviceSettings& s) {
    s.hardwareKeyboardAttached = true;
    s.hardwareKeyboardLookup = c.lookup;
  });
  // The check at initialisation tells the engine only of a keyboard it could see.
  clearCalls();
  initializeRecordingBridge();
  EXPECT_EQ(callsNamed("hardwareKeyboardChanged").size(), c.connected ? 1u : 0u);
  // And so does each check of the poll, the names joined afresh each time.
  bridge().enableHardwareKeyboardUpdates();
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = false; });
  seconds(0);
  applyDevice([](DeviceSettings& s) { s.hardwareKeyboardAttached = true; });
  seconds(3);
  EXPECT_EQ(callsNamed("hardwareKeyboardChanged").size(), c.connected ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, HardwareLookupTest,
    ::testing::Values(LookupCase{"Works", HardwareKeyboardLookup::Ok, true},
                      LookupCase{"ClassMissing", HardwareKeyboardLookup::ClassMissing, false},
                      LookupCase{"InstanceOfAnotherClass",
                                 HardwareKeyboardLookup::WrongInstanceClass, false},
                      LookupCase{"QueryMissing", HardwareKeyboardLookup::QueryMissing, false},
                      LookupCase{"Raises", HardwareKeyboardLookup::Raises, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zel::testing
