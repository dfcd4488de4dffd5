// Several engine threads post requests and flip the update flags while the main loop runs on the
// real clock. Run under ThreadSanitizer in CI, so a data race between the engine's threads and the
// main thread is a failure too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/native_keyboard.h"
#include "bridge/zelkeyboard.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "tests/bridge/bridge_fixture.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"

namespace zel::testing {
namespace {

using namespace std::chrono_literals;

// An event that counts how often the update step dispatched it: the drain asks every event it
// takes from the queue for its type exactly once.
template <class Event>
class Counted : public Event {
 public:
  using Event::Event;
  int32_t getType() const override {
    dispatched.fetch_add(1, std::memory_order_relaxed);
    return Event::getType();
  }
  mutable std::atomic<int> dispatched{0};
};

// Runs f on the main loop's thread and waits for its result.
template <class F>
auto onMain(F f) -> decltype(f()) {
  std::packaged_task<decltype(f())()> task(std::move(f));
  auto result = task.get_future();
  dispatch_after(dispatch_time(0), [&task] { task(); });
  return result.get();
}

const char* const kConfigurations[] = {
    "{}",
    R"({"lineType":2,"emojisAllowed":true})",
    R"({"autofillType":1})",
    R"({"characterValidation":1,"characterLimit":8,"keyboardType":4})",
    "not json",
};

class BridgeStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessDevice::shared().reset();
    CredentialStore::shared().reset();
    {
      MutexLock lock(engine().mutex);
      engine().calls.clear();
    }
    MainLoop::main().reset(MainLoop::Clock::Real);
    loop_ = std::thread([] { MainLoop::main().run(); });
    onMain([] {
      {
        MutexLock lock(engine().mutex);
        engine().origin = MainLoop::main().now();
      }
      initializeRecordingBridge();
      return 0;
    });
    bridge_ = ZELNativeKeyboard::getInstance();
  }
  void TearDown() override {
    MainLoop::main().stop();
    loop_.join();
    MainLoop::main().reset(MainLoop::Clock::Virtual);
  }

  // Polls the main thread until done() holds there. How long the real clock takes to get there
  // depends on the machine: a wait that never ends is the test's timeout, not a verdict of ours.
  template <class F>
  void waitOnMain(F done) {
    while (!onMain(done)) std::this_thread::sleep_for(10ms);
  }

  ZELNativeKeyboardTestSeam internals() const { return ZELNativeKeyboardTestSeam(*bridge_); }

  std::thread loop_;
  std::shared_ptr<ZELNativeKeyboard> bridge_;
};

TEST_F(BridgeStressTest, NoPostedEventIsDrainedTwiceAndTheLastTextWins) {
  constexpr int kThreads = 4;
  constexpr int kPostsPerThread = 400;

  Mutex countedLock;
  std::vector<std::shared_ptr<ZELIUnityEvent>> keep;  // keeps every counted event for the end
  auto track = [&](const auto& event) {
    MutexLock lock(countedLock);
    keep.push_back(event);
  };

  bridge_->enableUpdates();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &track] {
      std::mt19937 random(uint32_t(1000 + t));
      for (int i = 0; i < kPostsPerThread; ++i) {
        std::string label = "t";
        label.append(std::to_string(t)).append(" #").append(std::to_string(i));
        const std::u16string text = u16(label);
        const auto length = int32_t(text.size());
        const int32_t start = int32_t(random() % uint32_t(length + 1));
        const int32_t end = start + int32_t(random() % uint32_t(length - start + 1));
        const char* configuration = kConfigurations[random() % std::size(kConfigurations)];
        switch (random() % 8) {
          case 0:
            bridge_->showKeyboard(text, start, end, u16(configuration));
            break;
          case 1: {
            // Built as showKeyboard builds it, but counted.
            std::shared_ptr<const ZELNativeKeyboardConfiguration> parsed;
            if (auto json = readJSONText(u16(configuration)))
              parsed = std::make_shared<ZELNativeKeyboardConfiguration>(*json);
            auto event = std::make_shared<Counted<ZELKeyboardShowEvent>>(text, start, end, parsed);
            track(event);
            bridge_->unityEventQueue()->enqueue(event);
            break;
          }
          case 2:
            bridge_->hideKeyboard();
            break;
          case 3: {
            auto event = std::make_shared<Counted<ZELKeyboardHideEvent>>();
            track(event);
            bridge_->unityEventQueue()->enqueue(event);
            break;
          }
          case 4:
            bridge_->updateTextEdit(text, start, end);
            break;
          case 5: {
            // Posted as updateTextEdit posts it, but counted.
            auto event = std::make_shared<Counted<ZELTextEditUpdateEvent>>(text, start, end);
            track(event);
            bridge_->unityEventQueue()->enqueue(event);
            break;
          }
          case 6:
            bridge_->disableUpdates();
            break;
          default:
            bridge_->enableUpdates();
            break;
        }
        // Spread the posts over several update steps so that posting and draining interleave.
        if (i % 2 == 0) std::this_thread::sleep_for(4ms);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const std::u16string last = u"the last text, posted after every thread is done";
  bridge_->enableUpdates();
  bridge_->updateTextEdit(last, 3, 8);

  waitOnMain([this, &last] {
    return bridge_->unityEventQueue()->getCount() == 0 && internals().lastText() == last;
  });

  onMain([&] {
    EXPECT_TRUE(bridge_->unityEventQueue()->checkInvariants());
    EXPECT_EQ(internals().currentView()->getText(), last);
    EXPECT_EQ(internals().lastSelectionStartPosition(), 3);
    EXPECT_EQ(internals().lastSelectionEndPosition(), 8);
    const auto state = int32_t(bridge_->keyboardState());
    EXPECT_GE(state, int32_t(KeyboardState::Hidden));
    EXPECT_LE(state, int32_t(KeyboardState::SwitchingView));
    return 0;
  });

  ASSERT_FALSE(keep.empty());
  for (const auto& event : keep) {
    int dispatched = -1;
    if (auto show = std::dynamic_pointer_cast<Counted<ZELKeyboardShowEvent>>(event))
      dispatched = show->dispatched.load();
    else if (auto hide = std::dynamic_pointer_cast<Counted<ZELKeyboardHideEvent>>(event))
      dispatched = hide->dispatched.load();
    else if (auto update = std::dynamic_pointer_cast<Counted<ZELTextEditUpdateEvent>>(event))
      dispatched = update->dispatched.load();
    // None when the queue let it go: superseded, or the oldest of a full queue.
    EXPECT_LE(dispatched, 1);
    EXPECT_GE(dispatched, 0);
  }
}

TEST_F(BridgeStressTest, PixelsAndPointsConvertOnEngineThreadsWhileTheDeviceChanges) {
  // Both engine threads convert from before the first change until after the last.
  constexpr int kEngines = 2;
  std::atomic<bool> changing{true};
  std::latch converting(kEngines);
  std::vector<std::thread> engines;
  for (int t = 0; t < kEngines; ++t) {
    engines.emplace_back([&] {
      bool first = true;
      do {
        const double points = ZELUtil_pixelToPoints(1000);
        const double pixels = ZELUtil_pointsToPixels(points);
        EXPECT_GT(points, 0);
        EXPECT_GT(pixels, 0);
        if (std::exchange(first, false)) converting.count_down();
      } while (changing);
    });
  }
  converting.wait();
  for (int i = 0; i < 200; ++i) {
    onMain([i] {
      DeviceSettings settings = HeadlessDevice::shared().settings();
      settings.scale = i % 2 ? 2.0 : 3.0;
      settings.idiom = i % 3 == 0 ? 1 : 0;
      HeadlessDevice::shared().apply(settings);
      return 0;
    });
  }
  changing = false;
  for (std::thread& engine : engines) engine.join();
}

}  // namespace
}  // namespace zel::testing
