// Registering the composition callback: stored at once from any thread, the newest read by the
// main thread, and a callback set anew told the composition's current range when its engine has
// not heard it.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/headless/system_keyboard.h"
#include "tests/bridge/bridge_fixture.h"

namespace zel::testing {
namespace {

using callbacks::compositionChanged;

void otherCompositionChanged(int32_t start, int32_t end) {
  compositionChanged(start, end);
  engine().record(callbacks::named("other"));
}

class CompositionCallbackTest : public BridgeTest {
 protected:
  static UITextInput& view() { return keyboard().input(); }
  // The composition calls heard, as "start end" (with "other" for the second callback).
  static std::vector<std::string> heard() {
    std::vector<std::string> out;
    for (const EngineCall& c : calls()) {
      if (c.name == "compositionChanged") {
        out.push_back(std::to_string(c.start) + " " + std::to_string(c.end));
      } else if (c.name == "other") {
        out.back() += " other";
      }
    }
    return out;
  }
  using Heard = std::vector<std::string>;
  // Registers from an engine thread.
  static void registerFromAThread(ZELCompositionChangedCallback callback) {
    std::thread([callback] { ZELNativeKeyboard_setCompositionCallback(callback); }).join();
  }
};

TEST_F(CompositionCallbackTest, AnEngineThatRegistersAgainHearsWhatBecameOfTheComposition) {
  showAndWait(u"", 0, 0);
  registerFromAThread(compositionChanged);
  seconds(0);
  EXPECT_EQ(heard(), Heard{}) << "nothing to tell: no composition";
  view().setMarkedText(u"ni");
  ASSERT_EQ(heard(), Heard{"0 2"});

  // Unregistered, the engine misses the commit; on registering again it hears that the
  // composition ended.
  registerFromAThread(nullptr);
  view().insertText(u"你");
  registerFromAThread(compositionChanged);
  seconds(0);
  EXPECT_EQ(heard(), (Heard{"0 2", "-1 -1"}));
  registerFromAThread(compositionChanged);
  seconds(0);
  EXPECT_EQ(heard().size(), 2u) << "nothing new to tell";

  // One that began meanwhile is told on registering, through the newest callback.
  registerFromAThread(nullptr);
  view().setMarkedText(u"ma");
  registerFromAThread(compositionChanged);
  registerFromAThread(otherCompositionChanged);
  seconds(0);
  EXPECT_EQ(heard(), (Heard{"0 2", "-1 -1", "1 3 other"}));
}

TEST_F(CompositionCallbackTest, AFloodOfRegistrationsQueuesOneTaskAndTheNewestIsCalled) {
  showAndWait(u"", 0, 0);
  const std::size_t pending = MainLoop::main().pendingCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 10'000; ++i) {
        ZELNativeKeyboard_setCompositionCallback(i % 2 ? nullptr : otherCompositionChanged);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(MainLoop::main().pendingCount(), pending + 1) << "one announcement, not a hop each";

  // Set before the next turn, the newest is the one the keys reach.
  ZELNativeKeyboard_setCompositionCallback(compositionChanged);
  view().setMarkedText(u"ni");
  seconds(0.2);
  EXPECT_EQ(heard(), Heard{"0 2"});
  EXPECT_EQ(MainLoop::main().pendingCount(), pending);
}

}  // namespace
}  // namespace zel::testing
