#pragma once
// The main loop that runs the main queue (platform/dispatch/main_queue.h), with its clock.
//
// The main thread is whichever thread last ran the loop (or reset it). Two clocks:
// - virtual (tests, the scenario player): time stands still while tasks run and jumps from
//   deadline to deadline as the run functions advance it;
// - real: run() blocks on a condition variable until the next deadline or stop().
// Time is integer nanoseconds, so repeated 0.1 s delays on the virtual clock land exactly on
// k x 0.1 s. It never moves backwards, not across a reset() or a switch of clocks either: the
// virtual clock starts at kVirtualEpoch and later readings only grow. systemUptime
// (platform/foundation/process_info.h) reads this clock.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/dispatch/main_queue.h"

namespace zel {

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

}  // namespace zel
