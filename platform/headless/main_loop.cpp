#include "platform/headless/main_loop.h"

#include <chrono>
#include <limits>
#include <map>
#include <thread>
#include <utility>

#include "platform/foundation/mutex.h"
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

  mutable Mutex mutex;
  ConditionVariable wake;
  Clock clock ZEL_GUARDED_BY(mutex) = Clock::Virtual;
  int64_t virtualNow ZEL_GUARDED_BY(mutex) = kVirtualEpoch;
  // Real clock: now = steady clock + realOffset, chosen at the switch so time runs on.
  int64_t realOffset ZEL_GUARDED_BY(mutex) = 0;
  uint64_t nextSequence ZEL_GUARDED_BY(mutex) = 0;
  Queue tasks ZEL_GUARDED_BY(mutex);
  // Posted by threads other than the main thread; joins `tasks` when a run function starts (on
  // the real clock, whenever the loop looks for work).
  Queue incoming ZEL_GUARDED_BY(mutex);
  std::thread::id mainThread ZEL_GUARDED_BY(mutex) = std::this_thread::get_id();
  bool stopRequested ZEL_GUARDED_BY(mutex) = false;

  int64_t nowLocked() const ZEL_REQUIRES(mutex) {
    if (clock == Clock::Virtual) return virtualNow;
    return saturatingAdd(steadyNanoseconds(), realOffset);
  }

  void switchClockLocked(Clock to) ZEL_REQUIRES(mutex) {
    if (to == clock) return;
    int64_t current = nowLocked();
    if (to == Clock::Real) {
      realOffset = current - steadyNanoseconds();
    } else {
      virtualNow = current;
    }
    clock = to;
  }

  void takeIncomingLocked() ZEL_REQUIRES(mutex) {
    if (!incoming.empty()) tasks.merge(incoming);
  }

  // Takes the earliest task if it is due by `limit`; on the virtual clock the clock moves to its
  // deadline (never backwards).
  bool popDueLocked(dispatch_time_t limit, std::function<void()>& task) ZEL_REQUIRES(mutex) {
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
  // before the lock is taken again, so destructors may post too. A task that throws leaves with
  // the lock taken again, for the run function's own lock to release.
  void runUnlocked(std::function<void()>& task, const std::function<void()>& afterEach = {})
      ZEL_REQUIRES(mutex) {
    mutex.unlock();
    try {
      {
        std::function<void()> running = std::move(task);
        task = nullptr;
        running();
      }
      if (afterEach) afterEach();
    } catch (...) {
      mutex.lock();
      throw;
    }
    mutex.lock();
  }

  // Waits on the real clock until `deadline`, a post or a stop; returns with the lock held.
  void waitUntilLocked(dispatch_time_t deadline) ZEL_REQUIRES(mutex) {
    // Saturating: a far deadline minus a negative offset (an uptime beyond the virtual epoch)
    // would overflow.
    int64_t steadyDeadline = 0;
    if (__builtin_sub_overflow(deadline, realOffset, &steadyDeadline)) {
      steadyDeadline = realOffset < 0 ? std::numeric_limits<int64_t>::max()
                                      : std::numeric_limits<int64_t>::min();
    }
    auto when = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(steadyDeadline));
    wake.waitUntil(mutex, when);
  }

  // Runs the earliest task if it is due (on the virtual clock every pending task is), otherwise
  // waits for its deadline, a post or a stop; with nothing pending, for a post or a stop. Returns
  // whether a task ran.
  bool runNextLocked() ZEL_REQUIRES(mutex) {
    std::function<void()> task;
    if (clock == Clock::Real || tasks.empty()) takeIncomingLocked();
    dispatch_time_t limit =
        clock == Clock::Virtual ? std::numeric_limits<dispatch_time_t>::max() : nowLocked();
    if (popDueLocked(limit, task)) {
      runUnlocked(task);
      return true;
    }
    if (tasks.empty()) {
      wake.wait(mutex);
    } else {
      waitUntilLocked(tasks.begin()->first.first);
    }
    return false;
  }

  void runUntilLocked(dispatch_time_t target, const std::function<void()>& afterEach)
      ZEL_REQUIRES(mutex) {
    mainThread = std::this_thread::get_id();
    takeIncomingLocked();
    if (clock == Clock::Virtual) {
      if (target < virtualNow) target = virtualNow;
      std::function<void()> task;
      while (popDueLocked(target, task)) runUnlocked(task, afterEach);
      if (clock == Clock::Virtual && virtualNow < target) virtualNow = target;
      return;
    }
    for (;;) {
      std::function<void()> task;
      takeIncomingLocked();
      int64_t now = nowLocked();
      if (popDueLocked(now < target ? now : target, task)) {
        runUnlocked(task, afterEach);
        continue;
      }
      if (now >= target || clock != Clock::Real) return;
      dispatch_time_t next = tasks.empty() ? target : tasks.begin()->first.first;
      waitUntilLocked(next < target ? next : target);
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
    MutexLock lock(impl_->mutex);
    dropped.swap(impl_->tasks);
    droppedIncoming.swap(impl_->incoming);
    impl_->switchClockLocked(clock);
    impl_->mainThread = std::this_thread::get_id();
    impl_->stopRequested = false;
  }
  // The dropped tasks go out of scope unlocked: the callables' captures may post when destroyed.
}

MainLoop::Clock MainLoop::clock() const {
  MutexLock lock(impl_->mutex);
  return impl_->clock;
}

int64_t MainLoop::now() const {
  MutexLock lock(impl_->mutex);
  return impl_->nowLocked();
}

void MainLoop::post(dispatch_time_t deadline, std::function<void()> task) {
  if (!task) return;
  {
    MutexLock lock(impl_->mutex);
    Impl::Queue& queue =
        std::this_thread::get_id() == impl_->mainThread ? impl_->tasks : impl_->incoming;
    queue.emplace(Impl::Key{deadline, impl_->nextSequence++}, std::move(task));
  }
  impl_->wake.notifyAll();
}

std::size_t MainLoop::pendingCount() const {
  MutexLock lock(impl_->mutex);
  return impl_->tasks.size() + impl_->incoming.size();
}

bool MainLoop::isMainThread() const {
  MutexLock lock(impl_->mutex);
  return impl_->mainThread == std::this_thread::get_id();
}

void MainLoop::runFor(int64_t nanoseconds) {
  MutexLock lock(impl_->mutex);
  int64_t start = impl_->nowLocked();
  impl_->runUntilLocked(saturatingAdd(start, nanoseconds > 0 ? nanoseconds : 0), {});
}

void MainLoop::runUntil(dispatch_time_t time, const std::function<void()>& afterEach) {
  MutexLock lock(impl_->mutex);
  impl_->runUntilLocked(time, afterEach);
}

std::size_t MainLoop::runUntilIdle(std::size_t maxTasks) {
  MutexLock lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
  impl_->takeIncomingLocked();
  std::size_t ran = 0;
  while (ran < maxTasks && !impl_->tasks.empty()) {
    if (impl_->runNextLocked()) ++ran;
  }
  return ran;
}

void MainLoop::run() {
  MutexLock lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
  // A run without end has no next run to leave other threads' tasks for: each turn takes them
  // in, or a main-thread task that keeps re-arming itself would shut them out for good.
  while (!impl_->stopRequested) {
    impl_->takeIncomingLocked();
    impl_->runNextLocked();
  }
  impl_->stopRequested = false;
}

void MainLoop::stop() {
  {
    MutexLock lock(impl_->mutex);
    impl_->stopRequested = true;
  }
  impl_->wake.notifyAll();
}

}  // namespace zel
