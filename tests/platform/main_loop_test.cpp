/*
 * Drives the process-wide MainLoop on its virtual and its real clock. A task goes in with a
 * deadline, through post or dispatch_after, and runs later on whichever thread calls a run method.
 * On the virtual clock a run moves time straight to the next deadline, so long spans cost no
 * waiting and times can be compared exactly. A reset does not rewind the clock, so the tests
 * measure from the time they find at their start.
 */
#include "platform/headless/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/process_info.h"

namespace zel {
namespace {

// Loop times are in nanoseconds; this is one millisecond.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kTenth = 100'000'000;

class MainLoopTest : public testing::Test {
 protected:
  void SetUp() override { loop.reset(); }
  // Tasks capture locals of the test by reference, so whatever is still queued must be dropped
  // before a later test runs the loop.
  void TearDown() override { loop.reset(); }
  MainLoop& loop = MainLoop::main();
};

TEST_F(MainLoopTest, RunsInDeadlineOrderAndFirstInFirstOutAmongEqualDeadlines) {
  std::vector<int> order;
  int64_t t0 = loop.now();
  // The posting order differs from the deadline order on purpose: 2 and 3 share t0 + 20 and 4 and
  // 5 share t0 + 30, so only the order of posting can tell those apart.
  loop.post(t0 + 30, [&] { order.push_back(4); });
  loop.post(t0 + 10, [&] { order.push_back(1); });
  loop.post(t0 + 20, [&] { order.push_back(2); });
  loop.post(t0 + 20, [&] { order.push_back(3); });
  loop.post(t0 + 30, [&] { order.push_back(5); });
  EXPECT_TRUE(order.empty()) << "nothing runs inside post";
  EXPECT_EQ(loop.pendingCount(), 5u);

  EXPECT_EQ(loop.runUntilIdle(), 5u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  // The virtual clock stops at the last deadline it ran.
  EXPECT_EQ(loop.now(), t0 + 30);
}

TEST_F(MainLoopTest, TasksPostedWhileRunningJoinTheRunWhenDue) {
  std::vector<std::string> log;
  int64_t t0 = loop.now();
  loop.post(t0 + 10 * kMs, [&] {
    log.push_back("first");
    // Equal deadline: after every task already waiting for that time.
    dispatch_after(dispatch_time(0), [&] { log.push_back("posted at 10"); });
    // dispatch_time counts from the clock as the task sees it, here t0 + 10 ms, so a delay of 5 ms
    // falls due at 15 and one of 50 ms at 60. The run to 20 ms takes the former and leaves the
    // latter pending.
    dispatch_after(dispatch_time(5 * kMs), [&] { log.push_back("posted for 15"); });
    dispatch_after(dispatch_time(50 * kMs), [&] { log.push_back("posted for 60"); });
  });
  loop.post(t0 + 10 * kMs, [&] { log.push_back("second"); });

  loop.runFor(20 * kMs);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "posted at 10", "posted for 15"}));
  EXPECT_EQ(loop.now(), t0 + 20 * kMs) << "the clock rests at the target";
  EXPECT_EQ(loop.pendingCount(), 1u);

  loop.runUntil(t0 + 60 * kMs);
  EXPECT_EQ(log.back(), "posted for 60");
  EXPECT_EQ(loop.now(), t0 + 60 * kMs);
}

TEST_F(MainLoopTest, TimeNeverMovesBackwards) {
  int64_t t0 = loop.now();
  EXPECT_GE(t0, MainLoop::kVirtualEpoch);

  int64_t ranAt = 0;
  loop.post(t0 - 5 * kMs, [&] { ranAt = loop.now(); });  // already overdue
  loop.runUntil(t0 - 10 * kMs);                          // a target in the past means now
  // An overdue task runs at the current time, not at the deadline it missed.
  EXPECT_EQ(ranAt, t0);
  EXPECT_EQ(loop.now(), t0);

  loop.runFor(-kMs);
  EXPECT_EQ(loop.now(), t0);

  // Virtual time gets five seconds ahead while almost no real time passes, so the switch to the
  // real clock has a gap to cover without stepping back.
  loop.runFor(5 * NSEC_PER_SEC);
  int64_t before = loop.now();
  loop.reset(MainLoop::Clock::Real);
  int64_t real = loop.now();
  EXPECT_GE(real, before);
  loop.reset(MainLoop::Clock::Virtual);
  EXPECT_GE(loop.now(), real);
  loop.reset();
  EXPECT_GE(loop.now(), real) << "a reset does not rewind the clock";
}

TEST_F(MainLoopTest, SelfRearmingTenthOfASecondLandsOnExactMultiples) {
  int64_t t0 = loop.now();
  double uptime0 = NSProcessInfo::processInfo().systemUptime();
  std::vector<int64_t> offsets;
  std::vector<double> uptimes;
  std::function<void()> step = [&] {
    offsets.push_back(loop.now() - t0);
    uptimes.push_back(NSProcessInfo::processInfo().systemUptime());
    // The new deadline is based on the time this step ran. On the virtual clock that is exactly
    // the old deadline, so no lateness adds up over the chain.
    dispatch_after(dispatch_time(kTenth), step);
  };
  dispatch_after(dispatch_time(kTenth), step);

  loop.runFor(10 * NSEC_PER_SEC);
  // Steps fall at 0.1 s, 0.2 s and so on up to 10.0 s; the hundredth is due exactly at the target,
  // which a run includes.
  ASSERT_EQ(offsets.size(), 100u);
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    EXPECT_EQ(offsets[k], static_cast<int64_t>(k + 1) * kTenth) << "step " << k;
  }
  // Uptime differences of whole multiples of 2^-32 s come out exact.
  EXPECT_EQ(uptimes[14] - uptime0, 1.5);
  // Entry k was taken at (k + 1) tenths of a second, so entry 34 is at 3.5 s and entry 4 at 0.5 s.
  EXPECT_EQ(uptimes[34] - uptimes[4], 3.0);
  EXPECT_EQ(uptimes[39] - uptime0, 4.0);
  EXPECT_EQ(loop.pendingCount(), 1u) << "the next step stays armed";
}

TEST_F(MainLoopTest, RunUntilIdleStopsAtTheTaskLimit) {
  int runs = 0;
  std::function<void()> forever = [&] {
    ++runs;
    dispatch_after(dispatch_time(kTenth), forever);
  };
  dispatch_after(dispatch_time(0), forever);
  // The chain re-arms itself and never goes idle, so without the limit this call would not return.
  // A limit of zero runs nothing.
  EXPECT_EQ(loop.runUntilIdle(7), 7u);
  EXPECT_EQ(runs, 7);
  EXPECT_EQ(loop.runUntilIdle(0), 0u);
  EXPECT_EQ(runs, 7);
}

TEST_F(MainLoopTest, ResetDropsPendingTasksAndReleasesTheirCaptures) {
  bool ran = false;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  // The capture's destructor posts: dropping must not hold the loop's lock.
  struct PostsWhenDestroyed {
    std::shared_ptr<int> held;
    ~PostsWhenDestroyed() {
      // Without a held token the destructor stays quiet, so an empty instance adds nothing to the
      // pending count.
      if (held) MainLoop::main().post(0, [] {});
    }
  };
  auto guard = std::make_shared<PostsWhenDestroyed>();
  guard->held = std::move(token);
  loop.post(dispatch_time(kMs), [&ran, guard] { ran = true; });
  // Leaves the queued task as the sole owner of the guard, so dropping the task runs the
  // destructor inside reset.
  guard.reset();

  loop.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(loop.pendingCount(), 1u) << "only what the destructor posted";
  loop.reset();
  // Runs well past the 1 ms deadline of the dropped task, which would set ran if it were still
  // queued.
  loop.runFor(NSEC_PER_SEC);
  EXPECT_FALSE(ran);
}

TEST_F(MainLoopTest, TheMainThreadIsTheOneThatLastRanTheLoop) {
  EXPECT_TRUE(loop.isMainThread());
  bool otherIsMain = true;
  std::thread([&] { otherIsMain = loop.isMainThread(); }).join();
  EXPECT_FALSE(otherIsMain);

  bool taskOnMain = false;
  // This thread becomes the main one by running the loop; the test's thread takes the role back
  // with its own run, even one of zero length that has no task to run.
  std::thread([&] {
    loop.post(dispatch_time(0), [&] { taskOnMain = loop.isMainThread(); });
    loop.runUntilIdle();
  }).join();
  EXPECT_TRUE(taskOnMain);
  EXPECT_FALSE(loop.isMainThread());
  loop.runFor(0);
  EXPECT_TRUE(loop.isMainThread());
}

TEST_F(MainLoopTest, PostingFromManyThreadsKeepsEachThreadsOrder) {
  constexpr int kThreads = 6, kPosts = 500;
  // One deadline for all posts leaves the order of arrival as the only thing that sorts them.
  int64_t deadline = loop.now() + kMs;
  std::vector<std::vector<int>> seen(kThreads);  // touched only by tasks, on the main thread
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) loop.post(deadline, [&seen, t, i] { seen[t].push_back(i); });
    });
  }
  // Run while the others post: tasks that arrive late run in a later call.
  std::size_t ran = 0;
  while (ran < std::size_t{kThreads * kPosts}) ran += loop.runUntilIdle();
  // The count already shows that all tasks ran, but the threads must still be joined, as
  // destroying a joinable thread ends the program.
  for (auto& th : threads) th.join();

  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kPosts});
    for (int i = 0; i < kPosts; ++i)
      ASSERT_EQ(seen[t][static_cast<std::size_t>(i)], i) << "thread " << t;
  }
}

TEST_F(MainLoopTest, TasksThatOtherThreadsPostDuringARunWaitForTheNextRun) {
  // Each hop has another thread post the next one, as an engine thread hands flag changes to
  // the main thread, and posts one of its own; the bound lets a run that took every hop end.
  constexpr int kBound = 1000;
  int hops = 0, ownPosts = 0;
  std::function<void()> hop = [&] {
    // Joining at once means the other thread's post is already queued while this run is still
    // going, so leaving it for later is the loop's choice and not a matter of timing.
    if (++hops < kBound) std::thread([&] { dispatch_after(dispatch_time(0), hop); }).join();
    dispatch_after(dispatch_time(0), [&] { ++ownPosts; });
  };
  loop.post(loop.now(), hop);
  int afterEach = 0;
  loop.runUntil(loop.now(), [&] { ++afterEach; });
  EXPECT_EQ(hops, 1);
  EXPECT_EQ(ownPosts, 1) << "the main thread's own posts join the run";
  // One call for the hop and one for its own post; the second hop stays queued.
  EXPECT_EQ(afterEach, 2);
  EXPECT_EQ(loop.pendingCount(), 1u);
  loop.runFor(0);
  EXPECT_EQ(hops, 2);
  // The third hop and its own post make two tasks. The fourth hop, posted by another thread during
  // this run, waits again.
  EXPECT_EQ(loop.runUntilIdle(), 2u);
  EXPECT_EQ(hops, 3);
  EXPECT_EQ(ownPosts, 3);
}

TEST_F(MainLoopTest, AnEndlessRunTakesOtherThreadsTasksBesideARearmingChain) {
  // The update step re-arms itself every 0.1 s; another thread's task must still get its turn.
  int ticks = 0;
  bool otherRan = false;
  std::function<void()> tick = [&] {
    if (++ticks == 10'000) loop.stop();  // bound: a loop that never takes the task ends
    dispatch_after(dispatch_time(kTenth), tick);
  };
  loop.post(loop.now(), tick);
  // The join puts the task in the queue before run starts, so the tick count does not depend on
  // when a thread gets going.
  std::thread([&] {
    dispatch_after(dispatch_time(0), [&] {
      otherRan = true;
      loop.stop();
    });
  }).join();
  loop.run();
  EXPECT_TRUE(otherRan);
  EXPECT_LT(ticks, 10'000);
}

TEST_F(MainLoopTest, RealClockRunsDueTasksUntilStopped) {
  loop.reset(MainLoop::Clock::Real);
  ASSERT_EQ(loop.clock(), MainLoop::Clock::Real);
  constexpr int kThreads = 4, kPosts = 50;
  std::atomic<int> remaining{kThreads * kPosts};
  std::vector<dispatch_time_t> lateBy;  // main thread only
  dispatch_time_t delayed = dispatch_time(3 * kMs);
  dispatch_after(delayed, [&] {
    lateBy.push_back(loop.now() - delayed);
    // The delayed task and the last quick one may finish in either order. Each stops the loop only
    // if the other side is done, and as both run on the main thread, exactly one of them finds
    // that so.
    if (remaining.load() == 0) loop.stop();
  });

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPosts; ++i) {
        dispatch_after(dispatch_time(0), [&] {
          EXPECT_TRUE(loop.isMainThread());
          if (--remaining == 0 && !lateBy.empty()) loop.stop();
        });
      }
    });
  }
  loop.run();  // wakes for posts from the other threads and for the delayed deadline
  for (auto& p : posters) p.join();

  EXPECT_EQ(remaining.load(), 0);
  ASSERT_EQ(lateBy.size(), 1u);
  EXPECT_GE(lateBy[0], 0) << "never before its deadline";
}

TEST_F(MainLoopTest, StopFromAnotherThreadEndsABlockedRun) {
  loop.reset(MainLoop::Clock::Real);
  std::atomic<bool> started{false};
  // The flag is set by a task, so once it is seen the runner is known to have entered run.
  loop.post(dispatch_time(0), [&] { started = true; });
  std::thread runner([&] { loop.run(); });
  while (!started.load()) std::this_thread::yield();
  loop.stop();  // the runner is inside run(), waiting with nothing pending
  runner.join();

  // A stop made while nothing runs ends the next run at once.
  loop.stop();
  loop.run();
  bool ranTask = false;
  loop.post(dispatch_time(0), [&] {
    ranTask = true;
    loop.stop();
  });
  loop.run();  // the earlier stop was used up: this run waits for its task
  EXPECT_TRUE(ranTask);
}

TEST_F(MainLoopTest, AThrowingTaskLeavesTheLoopUsable) {
  bool later = false;
  loop.post(dispatch_time(kMs), [] { throw std::runtime_error("fault"); });
  loop.post(dispatch_time(2 * kMs), [&] { later = true; });
  loop.post(dispatch_time(0), std::function<void()>());  // empty: ignored
  EXPECT_EQ(loop.pendingCount(), 2u);
  EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
  // The task that threw has left the queue, so the next run goes on with the one at 2 ms instead
  // of raising again.
  EXPECT_EQ(loop.pendingCount(), 1u);
  EXPECT_EQ(loop.runUntilIdle(), 1u);
  EXPECT_TRUE(later);
}

TEST_F(MainLoopTest, DispatchTimeSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(dispatch_time(5), loop.now() + 5);
  // Adding a clock value above zero to INT64_MAX would overflow, so the result stays at the limit.
  // INT64_MIN plus the same value fits and needs no clamping.
  EXPECT_EQ(dispatch_time(INT64_MAX), INT64_MAX);
  EXPECT_EQ(dispatch_time(INT64_MIN), loop.now() + INT64_MIN);
}

}  // namespace
}  // namespace zel
