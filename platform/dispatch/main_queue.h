#pragma once
// The main queue: dispatch_after onto dispatch_get_main_queue(), dispatch_time and
// dispatch_once.
//
// Tasks run once, on the main thread, in deadline order and first-in first-out among equal
// deadlines; never inside the call that posts them. Posting is safe from any thread. Time is
// integer nanoseconds, so repeated 0.1 s delays land exactly on k x 0.1 s; it never moves
// backwards, and a task posted with a deadline in the past is due at once.

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace zel {

using dispatch_time_t = int64_t;  // nanoseconds on the main queue's clock
inline constexpr int64_t NSEC_PER_SEC = 1'000'000'000;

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
