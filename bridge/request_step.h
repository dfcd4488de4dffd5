#pragma once
// What waits of one kind of engine request whose step runs on the main thread at its own time,
// a delay after the call (a restore, a lent focus): however many such requests engine threads
// post, at most one step of the kind waits on the main queue.
//
// The first request has its step scheduled. Requests made while a step waits are not; the newest
// of them is remembered, and once the waiting step has run, one more is scheduled for that
// newest request's own time. So a run of requests made within one delay of each other carries
// out the first and the newest, each when it would have run, and gives up those between, each
// of which would only have done before the newest what the newest does.

#include <optional>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/mutex.h"

namespace zel {

class ZELRequestStep {
 public:
  // From any thread, for a request whose step is due at `deadline`: true when no step of the
  // kind waits, so that the caller schedules one for it.
  bool request(dispatch_time_t deadline);
  // On the main thread, once the waiting step has run: the time of the newest request made while
  // it waited, for which the caller schedules one more step; none, and then no step waits any
  // more, when no request came meanwhile.
  std::optional<dispatch_time_t> ran();
  // The waiting step never runs (its task was let go, or could not be posted): no step waits,
  // and the requests it stood for are given up with it.
  void dropped();

 private:
  Mutex lock_;
  bool waiting_ ZEL_GUARDED_BY(lock_) = false;
  std::optional<dispatch_time_t> newest_ ZEL_GUARDED_BY(lock_);
};

}  // namespace zel
