#pragma once
// The main queue and the main loop that runs it.
//
// Tasks run once, on the main thread, in deadline order and first-in first-out among equal
// deadlines; never inside the call that posts them. Posting is safe from any thread. Time is
// integer nanoseconds, so repeated 0.1 s delays land exactly on k x 0.1 s.
//
// The main thread is whichever thread last ran the loop (or reset it). Two clocks:
// - virtual (tests, the scenario player): time stands still while tasks run and jumps from
//   deadline to deadline as the run functions advance it;
// - real: run() blocks on a condition variable until the next deadline or stop().
// Time never moves backwards, not across a reset() or a switch of clocks either: the virtual
// clock starts at kVirtualEpoch and later readings only grow. A task posted with a deadline in
// the past is due at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zel {

using dispatch_time_t = int64_t;  // nanoseconds on the main loop's clock
inline constexpr int64_t NSEC_PER_SEC = 1'000'000'000;

class MainLoop {
 public:
  enum class Clock { Virtual, Real };

  // The virtual clock starts at 2^20 s: far from 0, and inside one binade of double, so that
  // differences of systemUptime readings that are whole multiples of 2^-32 s (1.5 s, 0.5 s,
  // 3.5 s) come out exact.
  static constexpr int64_t kVirtualEpoch = (int64_t{1} << 20) * NSEC_PER_SEC;

  static MainLoop& main();

  // Drops every pending task, selects the clock, clears a pending stop() and makes the calling
  // thread the main thread. The time runs on from where it stands.
  void reset(Clock clock = Clock::Virtual);
  Clock clock() const;

  int64_t now() const;  // nanoseconds
  // An empty callable is ignored. A task that throws ends the run function that ran it with that
  // exception; the other tasks stay pending.
  void post(dispatch_time_t deadline, std::function<void()> task);
  std::size_t pendingCount() const;
  bool isMainThread() const;

  // Virtual clock. Each runs, on the calling thread, every task due at or before the target
  // (tasks that the main thread posts meanwhile included), then leaves the clock at the target.
  // Tasks that other threads post while one of them runs wait for the next run, so threads that
  // keep posting cannot keep a run going. On the real clock they wait for the target
  // (runUntilIdle: for the last pending deadline) in real time, taking other threads' tasks as
  // they come. A target before now() means now(). afterEach, when given, is called after every
  // task.
  void runFor(int64_t nanoseconds);
  void runUntil(dispatch_time_t time, const std::function<void()>& afterEach = {});
  // Runs until none of the tasks pending when it began, nor any the main thread posted
  // meanwhile, is left, or maxTasks tasks ran; returns the number of tasks run. Tasks other
  // threads post meanwhile wait for the next run, as above.
  std::size_t runUntilIdle(std::size_t maxTasks = 1'000'000);

  // Real clock: runs tasks as they fall due until stop() (from any thread, or a task). A stop()
  // made while the loop is not running ends the next run() at once. On the virtual clock, run()
  // jumps from deadline to deadline and waits only while nothing is pending.
  void run();
  void stop();

 private:
  MainLoop();
  struct Impl;
  Impl* impl_;
};

// dispatch_time(DISPATCH_TIME_NOW, delta)
dispatch_time_t dispatch_time(int64_t delta);
// dispatch_after(when, dispatch_get_main_queue(), task)
void dispatch_after(dispatch_time_t when, std::function<void()> task);

// dispatch_once
using dispatch_once_t = std::once_flag;
template <class F>
void dispatch_once(dispatch_once_t& predicate, F&& f) {
  std::call_once(predicate, std::forward<F>(f));
}

}  // namespace zel
