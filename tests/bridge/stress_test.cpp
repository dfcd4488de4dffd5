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
#include "platform/foundation/thread.h"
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

// What became of a counted event: how often the update step dispatched it (the drain asks every
// event it takes from the queue for its type exactly once) and, once it is released, whether that
// was on the main thread, where the update step lets events go, or on an engine thread, where the
// queue lets a waiting one go as another is posted.
struct Fate {
  std::atomic<int> dispatched{0};
  std::atomic<bool> released{false};
  std::atomic<bool> releasedOnTheMainThread{false};
};

template <class Event>
class Counted : public Event {
 public:
  template <class... Arguments>
  explicit Counted(std::shared_ptr<Fate> fate, Arguments&&... arguments)
      : Event(std::forward<Arguments>(arguments)...), fate_(std::move(fate)) {}
  ~Counted() override {
    fate_->releasedOnTheMainThread = NSThread::isMainThread();
    fate_->released = true;
  }
  int32_t getType() const override {
    fate_->dispatched.fetch_add(1, std::memory_order_relaxed);
    return Event::getType();
  }

 private:
  std::shared_ptr<Fate> fate_;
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

TEST_F(BridgeStressTest, NoPostedEventIsLostOrDrainedTwiceAndTheLastTextWins) {
  constexpr int kThreads = 4;
  constexpr int kPostsPerThread = 400;
  // Four threads' shows and hides and one text update stay below the queue's bound of 64, so the
  // queue lets an event go only for a newer one that supersedes it, never for room.
  constexpr int kShowsAndHidesPerThread = 15;

  struct Tracked {
    EventType type;
    std::shared_ptr<Fate> fate;
  };
  Mutex trackedLock;
  std::vector<Tracked> tracked;  // every counted event's fate, for the end
  auto track = [&](EventType type) {
    auto fate = std::make_shared<Fate>();
    MutexLock lock(trackedLock);
    tracked.push_back({type, fate});
    return fate;
  };

  bridge_->enableUpdates();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &track] {
      std::mt19937 random(uint32_t(1000 + t));
      int showsAndHides = 0;
      for (int i = 0; i < kPostsPerThread; ++i) {
        std::string label = "t";
        label.append(std::to_string(t)).append(" #").append(std::to_string(i));
        const std::u16string text = u16(label);
        const auto length = int32_t(text.size());
        const int32_t start = int32_t(random() % uint32_t(length + 1));
        const int32_t end = start + int32_t(random() % uint32_t(length - start + 1));
        const char* configuration = kConfigurations[random() % std::size(kConfigurations)];
        uint32_t kind = random() % 8;
        if (kind < 4 && ++showsAndHides > kShowsAndHidesPerThread) kind += 4;
        switch (kind) {
          case 0:
            bridge_->showKeyboard(text, start, end, u16(configuration));
            break;
          case 1: {
            // Built as showKeyboard builds it, but counted.
            std::shared_ptr<const ZELNativeKeyboardConfiguration> parsed;
            if (auto json = readJSONText(u16(configuration)))
              parsed = std::make_shared<ZELNativeKeyboardConfiguration>(*json);
            bridge_->unityEventQueue()->enqueue(std::make_shared<Counted<ZELKeyboardShowEvent>>(
                track(EventType::KeyboardShow), text, start, end, parsed));
            break;
          }
          case 2:
            bridge_->hideKeyboard();
            break;
          case 3:
            bridge_->unityEventQueue()->enqueue(
                std::make_shared<Counted<ZELKeyboardHideEvent>>(track(EventType::KeyboardHide)));
            break;
          case 4:
            bridge_->updateTextEdit(text, start, end);
            break;
          case 5:
            // Posted as updateTextEdit posts it, but counted.
            bridge_->unityEventQueue()->enqueue(std::make_shared<Counted<ZELTextEditUpdateEvent>>(
                track(EventType::TextEditUpdate), text, start, end));
            break;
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

  // Every counted event was posted before the last text update, which the step has applied: each
  // was dispatched once, or let go by the queue for a later post (a text update for a newer one,
  // a hide for the hide right after it), never by the update step. A show supersedes nothing and
  // is superseded by nothing.
  ASSERT_FALSE(tracked.empty());
  int shows = 0;
  for (const Tracked& t : tracked) {
    const int dispatched = t.fate->dispatched.load();
    EXPECT_LE(dispatched, 1);
    if (t.type == EventType::KeyboardShow) {
      ++shows;
      EXPECT_EQ(dispatched, 1) << "a show is never let go";
    } else if (dispatched == 0) {
      EXPECT_TRUE(t.fate->released) << "it waits nowhere";
      EXPECT_FALSE(t.fate->releasedOnTheMainThread) << "let go for a later post, not lost";
    }
  }
  EXPECT_GT(shows, 0);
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
