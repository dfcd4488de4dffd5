#pragma once
// libdispatch's main queue: dispatch_after onto dispatch_get_main_queue(), and dispatch_time.
//
// Tasks run once, on the main thread, in deadline order and first-in first-out among equal
// deadlines; never inside the call that posts them. Posting is safe from any thread. A task
// posted with a deadline in the past is due at once.

#include <cstdint>
#include <functional>

namespace zel {

using dispatch_time_t = int64_t;  // nanoseconds on the main queue's clock
inline constexpr int64_t NSEC_PER_SEC = 1'000'000'000;

// dispatch_time(DISPATCH_TIME_NOW, delta)
dispatch_time_t dispatch_time(int64_t delta);
// dispatch_after(when, dispatch_get_main_queue(), task)
void dispatch_after(dispatch_time_t when, std::function<void()> task);

}  // namespace zel
