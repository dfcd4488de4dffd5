#pragma once
// A mutex, its scoped lock and a condition variable that clang's thread-safety analysis
// (-Wthread-safety) can follow, with the marks that say which lock guards what:
//
//   Mutex mutex_;
//   std::deque<Event> events_ ZEL_GUARDED_BY(mutex_);
//   void dropLocked() ZEL_REQUIRES(mutex_);
//
// Under clang, touching events_ or calling dropLocked() without holding mutex_ fails the build;
// elsewhere the marks expand to nothing and the types are plain std::mutex underneath.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define ZEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZEL_THREAD_ANNOTATION(x)
#endif

// On a class: its objects are locks of the given kind ("mutex").
#define ZEL_CAPABILITY(kind) ZEL_THREAD_ANNOTATION(capability(kind))
// On a class: an object that holds a lock from its construction to its destruction.
#define ZEL_SCOPED_CAPABILITY ZEL_THREAD_ANNOTATION(scoped_lockable)
// On a field: read and written only with the lock held.
#define ZEL_GUARDED_BY(lock) ZEL_THREAD_ANNOTATION(guarded_by(lock))
// On a pointer field: what it points to is read and written only with the lock held.
#define ZEL_PT_GUARDED_BY(lock) ZEL_THREAD_ANNOTATION(pt_guarded_by(lock))
// On a function: called only with (without) the locks held.
#define ZEL_REQUIRES(...) ZEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZEL_EXCLUDES(...) ZEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// On a function: takes (releases) the locks; on a member of a lock with no arguments, the
// lock itself.
#define ZEL_ACQUIRE(...) ZEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZEL_RELEASE(...) ZEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// On a function: it returns only when the caller holds the capability (it checks, it does not
// take it); on a member of a capability with no arguments, the capability itself.
#define ZEL_ASSERT_CAPABILITY(...) ZEL_THREAD_ANNOTATION(assert_capability(__VA_ARGS__))
// On a function: not analysed. Only for code whose interleaving is forced some other way.
#define ZEL_NO_THREAD_SAFETY_ANALYSIS ZEL_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace zel {

class ConditionVariable;

// A std::mutex that the analysis knows as a lock.
class ZEL_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ZEL_ACQUIRE() { native_.lock(); }
  void unlock() ZEL_RELEASE() { native_.unlock(); }

 private:
  friend class ConditionVariable;
  std::mutex native_;
};

// Holds the mutex for its scope.
class ZEL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ZEL_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() ZEL_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A std::condition_variable over a Mutex. The waits are called with the mutex held, release it
// while they block and return with it held again, so to the analysis it stays held throughout.
class ConditionVariable {
 public:
  void notifyAll() { native_.notify_all(); }

  void wait(Mutex& mutex) ZEL_REQUIRES(mutex) {
    Adopted adopted(mutex);
    native_.wait(adopted.lock);
  }

  // Returns at `deadline` at the latest, or earlier when notified (or spuriously).
  template <class Clock, class Duration>
  void waitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline)
      ZEL_REQUIRES(mutex) {
    Adopted adopted(mutex);
    native_.wait_until(adopted.lock, deadline);
  }

 private:
  // The caller's hold on the mutex, lent to the wait for its duration and handed back on every
  // way out: the caller's own lock still releases it.
  struct Adopted {
    explicit Adopted(Mutex& mutex) : lock(mutex.native_, std::adopt_lock) {}
    ~Adopted() { lock.release(); }
    Adopted(const Adopted&) = delete;
    Adopted& operator=(const Adopted&) = delete;
    std::unique_lock<std::mutex> lock;
  };

  std::condition_variable native_;
};

}  // namespace zel
