/*
 * Runs a step as a chain of delayed main-thread calls, where disable() only sets flags and the
 * step's own rearm() call ends the chain.
 */
#include "bridge/repeating_step.h"

#include <cassert>

#include "platform/foundation/thread.h"
#include "validation/util.h"

namespace zel {

void ZELRepeatingStep::enable() {
  assert(NSThread::isMainThread());
  if (enabled_) return;
  enabled_ = true;
  if (cancelWhenDone_) {
    cancelWhenDone_ = false;
    return;
  }
  ZELUtil::runOnMainThread(step_, 0);
}

void ZELRepeatingStep::disable() {
  assert(NSThread::isMainThread());
  if (!enabled_) return;
  enabled_ = false;
  cancelWhenDone_ = true;
}

void ZELRepeatingStep::rearm(bool finished) {
  assert(NSThread::isMainThread());
  // If enable() follows disable() before the pending run, cancelWhenDone_ is already clear here,
  // so even a finished run re-arms.
  if (cancelWhenDone_ && finished) {
    cancelWhenDone_ = false;
    return;
  }
  ZELUtil::runOnMainThread(step_, interval_);
}

}  // namespace zel
