/*
 * Merges requests behind one waiting step, keeping under a lock only the latest deadline.
 */
#include "bridge/request_step.h"

#include <utility>

namespace zel {

bool ZELRequestStep::request(dispatch_time_t deadline) {
  MutexLock lock(lock_);
  if (!waiting_) {
    waiting_ = true;
    return true;
  }
  newest_ = deadline;
  return false;
}

std::optional<dispatch_time_t> ZELRequestStep::ran() {
  MutexLock lock(lock_);
  std::optional<dispatch_time_t> newest = std::exchange(newest_, std::nullopt);
  // Stays set when a deadline is returned, as the follow-up step now waits.
  waiting_ = newest.has_value();
  return newest;
}

void ZELRequestStep::dropped() {
  MutexLock lock(lock_);
  waiting_ = false;
  newest_.reset();
}

}  // namespace zel
