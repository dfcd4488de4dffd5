#include "platform/headless/main_loop.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/foundation/numeric.h"

namespace zel {
namespace {

int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct MainLoop::Impl {
  // Ordered by deadline, then by posting order.
  using Key = std::pair<dispatch_time_t, uint64_t>;
  using Queue = std::map<Key, std::function<void()>>;

  mutable std::mutex mutex;
  std::condition_variable wake;
  Clock clock = Clock::Virtual;
  int64_t virtualNow = kVirtualEpoch;
  // Real clock: now = steady clock + realOffset, chosen at the switch so time runs on.
  int64_t realOffset = 0;
  uint64_t nextSequence = 0;
  Queue tasks;
  // Posted by threads other than the main thread; joins `tasks` when a run function starts (on
  // the real clock, whenever the loop looks for work).
  Queue incoming;
  std::thread::id mainThread = std::this_thread::get_id();
  bool stopRequested = false;

  int64_t nowLocked() const {
    if (clock == Clock::Virtual) return virtualNow;
    return saturatingAdd(steadyNanoseconds(), realOffset);
  }

  void switchClockLocked(Clock to) {
    if (to == clock) return;
    int64_t current = nowLocked();
    if (to == Clock::Real) {
      realOffset = current - steadyNanoseconds();
    } else {
      virtualNow = current;
    }
    clock = to;
  }

  void takeIncomingLocked() {
    if (!incoming.empty()) tasks.merge(incoming);
  }

  // Takes the earliest task if it is due by `limit`; on the virtual clock the clock moves to its
  // deadline (never backwards).
  bool popDueLocked(dispatch_time_t limit, std::function<void()>& task) {
    if (tasks.empty()) return false;
    auto first = tasks.begin();
    dispatch_time_t deadline = first->first.first;
    if (deadline > limit) return false;
    if (clock == Clock::Virtual && deadline > virtualNow) virtualNow = deadline;
    task = std::move(first->second);
    tasks.erase(first);
    return true;
  }

  // Runs the task with the lock released; the callable (and what it captured) is destroyed
  // before the lock is taken again, so destructors may post too.
  static void runUnlocked(std::unique_lock<std::mutex>& lock, std::function<void()>& task,
                          const std::function<void()>& afterEach = {}) {
    lock.unlock();
    {
      std::function<void()> running = std::move(task);
      task = nullptr;
      running();
    }
    if (afterEach) afterEach();
    lock.lock();
  }

  // Waits on the real clock until `deadline`, a post or a stop; returns with the lock held.
  void waitUntilLocked(std::unique_lock<std::mutex>& lock, dispatch_time_t deadline) {
    // Saturating: a far deadline minus a negative offset (an uptime beyond the virtual epoch)
    // would overflow.
    int64_t steadyDeadline = 0;
    if (__builtin_sub_overflow(deadline, realOffset, &steadyDeadline)) {
      steadyDeadline = realOffset < 0 ? std::numeric_limits<int64_t>::max()
                                      : std::numeric_limits<int64_t>::min();
    }
    auto when = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(steadyDeadline));
    wake.wait_until(lock, when);
  }

  // Runs the earliest task if it is due (on the virtual clock every pending task is), otherwise
  // waits for its deadline, a post or a stop; with nothing pending, for a post or a stop. Returns
  // whether a task ran.
  bool runNextLocked(std::unique_lock<std::mutex>& lock) {
    std::function<void()> task;
    if (clock == Clock::Real || tasks.empty()) takeIncomingLocked();
    dispatch_time_t limit =
        clock == Clock::Virtual ? std::numeric_limits<dispatch_time_t>::max() : nowLocked();
    if (popDueLocked(limit, task)) {
      runUnlocked(lock, task);
      return true;
    }
    if (tasks.empty()) {
      wake.wait(lock);
    } else {
      waitUntilLocked(lock, tasks.begin()->first.first);
    }
    return false;
  }

  void runUntilLocked(std::unique_lock<std::mutex>& lock, dispatch_time_t target,
                      const std::function<void()>& afterEach) {
    mainThread = std::this_thread::get_id();
    takeIncomingLocked();
    if (clock == Clock::Virtual) {
      if (target < virtualNow) target = virtualNow;
      std::function<void()> task;
      while (popDueLocked(target, task)) runUnlocked(lock, task, afterEach);
      if (clock == Clock::Virtual && virtualNow < target) virtualNow = target;
      return;
    }
    for (;;) {
      std::function<void()> task;
      takeIncomingLocked();
      int64_t now = nowLocked();
      if (popDueLocked(now < target ? now : target, task)) {
        runUnlocked(lock, task, afterEach);
        continue;
      }
      if (now >= target || clock != Clock::Real) return;
      dispatch_time_t next = tasks.empty() ? target : tasks.begin()->first.first;
      waitUntilLocked(lock, next < target ? next : target);
    }
  }
};

MainLoop::MainLoop() : impl_(new Impl) {}

MainLoop& MainLoop::main() {
  static MainLoop loop;
  return loop;
}

void MainLoop::reset(Clock clock) {
  Impl::Queue dropped, droppedIncoming;
  {
    std::lock_guard lock(impl_->mutex);
    dropped.swap(impl_->tasks);
    droppedIncoming.swap(impl_->incoming);
    impl_->switchClockLocked(clock);
    impl_->mainThread = std::this_thread::get_id();
    impl_->stopRequested = false;
  }
  // The dropped tasks go out of scope unlocked: the callables' captures may post when destroyed.
}

MainLoop::Clock MainLoop::clock() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clock;
}

int64_t MainLoop::now() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->nowLocked();
}

void MainLoop::post(dispatch_time_t deadline, std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(impl_->mutex);
    Impl::Queue& queue =
        std::this_thread::get_id() == impl_->mainThread ? impl_->tasks : impl_->incoming;
    queue.emplace(Impl::Key{deadline, impl_->nextSequence++}, std::move(task));
  }
  impl_->wake.notify_all();
}

std::size_t MainLoop::pendingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tasks.size() + impl_->incoming.size();
}

bool MainLoop::isMainThread() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->mainThread == std::this_thread::get_id();
}

void MainLoop::runFor(int64_t nanoseconds) {
  std::unique_lock lock(impl_->mutex);
  int64_t start = impl_->nowLocked();
  impl_->runUntilLocked(lock, saturatingAdd(start, nanoseconds > 0 ? nanoseconds : 0), {});
}

void MainLoop::runUntil(dispatch_time_t time, const std::function<void()>& afterEach) {
  std::unique_lock lock(impl_->mutex);
  impl_->runUntilLocked(lock, time, afterEach);
}

std::size_t MainLoop::runUntilIdle(std::size_t maxTasks) {
  std::unique_lock lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
  impl_->takeIncomingLocked();
  std::size_t ran = 0;
  while (ran < maxTasks && !impl_->tasks.empty()) {
    if (impl_->runNextLocked(lock)) ++ran;
  }
  return ran;
}

void MainLoop::run() {
  std::unique_lock lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
  // A run without end has no next run to leave other threads' tasks for: each turn takes them
  // in, or a main-thread task that keeps re-arming itself would shut them out for good.
  while (!impl_->stopRequested) {
    impl_->takeIncomingLocked();
    impl_->runNextLocked(lock);
  }
  impl_->stopRequested = false;
}

void MainLoop::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
  }
  impl_->wake.notify_all();
}

}  // namespace zel
