#pragma once
// The armed state of a step that schedules itself again on the main thread: the controller's
// update step and its hardware keyboard poll each have one.
//
//   stopped   not enabled, not cancelling, no step scheduled
//   running   enabled, a step scheduled, re-armed after every run
//   stopping  cancelling: the step scheduled still runs, and is re-armed until a run finds
//             itself finished; then the chain ends
//
// enable() takes stopped to running (the first run on the next turn of the main queue) and
// stopping back to running (the chain already scheduled goes on: never two chains from one
// enable); disable() takes running to stopping. Main thread only.

#include "platform/foundation/main_thread.h"

namespace zel {

class ZELRepeatingStep {
 public:
  // step captures nothing: it acts on whichever controller is shared when it runs, so a chain
  // that an earlier controller started goes on for a later one.
  ZELRepeatingStep(void (*step)(), float interval) : step_(step), interval_(interval) {}

  bool enabled() const ZEL_REQUIRES(mainThread) { return enabled_; }
  bool cancelWhenDone() const ZEL_REQUIRES(mainThread) { return cancelWhenDone_; }

  void enable() ZEL_REQUIRES(mainThread);
  void disable() ZEL_REQUIRES(mainThread);
  // Ends a run of the step: schedules the next run `interval` seconds later, unless the loop is
  // stopping and `finished` says the step has nothing left to see through, in which case the
  // loop stops here.
  void rearm(bool finished = true) ZEL_REQUIRES(mainThread);

 private:
  void (*step_)();
  float interval_;
  bool enabled_ ZEL_GUARDED_BY(mainThread) = false;
  bool cancelWhenDone_ ZEL_GUARDED_BY(mainThread) = false;
};

}  // namespace zel
