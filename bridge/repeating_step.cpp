/*
 * Two main-thread flags steer one self-scheduling chain of steps, while a locked record merges
 * other threads' requests until applyRequests takes it.
 */
#include "bridge/repeating_step.h"

#include <utility>

#include "bridge/util_platform.h"

namespace zel {

void ZELRepeatingStep::enable() {
  if (enabled_) return;
  enabled_ = true;
  // The stopping chain still has a step queued, so posting another would double it.
  if (cancelWhenDone_) {
    cancelWhenDone_ = false;
    return;
  }
  ZELUtil::runOnMainThread(step_, 0);
}

void ZELRepeatingStep::disable() {
  if (!enabled_) return;
  enabled_ = false;
  cancelWhenDone_ = true;
}

void ZELRepeatingStep::rearm(bool finished) {
  if (cancelWhenDone_ && finished) {
    cancelWhenDone_ = false;
    return;
  }
  ZELUtil::runOnMainThread(step_, interval_);
}

bool ZELRepeatingStep::request(bool enable) {
  MutexLock lock(requestLock_);
  const bool first = !requested_.pending;
  if (first) {
    requested_ = {.pending = true, .enabledFirst = false, .enable = enable};
  } else {
    // An enable followed by a disable: both count; a disable followed by an enable is an enable.
    if (requested_.enable && !enable) requested_.enabledFirst = true;
    if (enable) requested_.enabledFirst = false;
    requested_.enable = enable;
  }
  return first;
}

void ZELRepeatingStep::cancelRequests() {
  MutexLock lock(requestLock_);
  requested_ = {};
}

void ZELRepeatingStep::applyRequests() {
  Requested r;
  {
    MutexLock lock(requestLock_);
    // Emptied under the lock, so a request arriving during the calls below returns true for
    // another application.
    r = std::exchange(requested_, {});
  }
  if (!r.pending) return;
  if (r.enable) {
    enable();
    return;
  }
  // Without this, disable() would return at once on a stopped step and no run would follow.
  if (r.enabledFirst) enable();
  disable();
}

}  // namespace zel
