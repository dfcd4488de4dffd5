#include "bridge/repeating_step.h"

#include "validation/util.h"

namespace zel {

void ZELRepeatingStep::enable() {
  if (enabled_) return;
  enabled_ = true;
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

}  // namespace zel
