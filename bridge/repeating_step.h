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
//
// Other threads ask for them with request(), and the main thread applies what was asked with
// applyRequests(): any run of requests comes down to enable, disable, or enable then disable
// (stopped, enable, disable still lets one run see through what is queued), so a flood of them
// costs one application, not one each.

#include "platform/foundation/main_thread.h"
#include "platform/foundation/mutex.h"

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

  // From any thread: asks for enable() (or disable()). True when no application is pending yet,
  // so that the caller is to schedule applyRequests on the main thread.
  bool request(bool enable);
  // Takes back a request whose application could not be scheduled.
  void cancelRequests();
  // Applies, on the main thread, what was asked since the last application.
  void applyRequests() ZEL_REQUIRES(mainThread);

 private:
  // What a run of requests comes down to.
  struct Requested {
    bool pending = false;       // an application is scheduled
    bool enabledFirst = false;  // an enable came before the last disable
    bool enable = false;        // the last request
  };

  void (*step_)();
  float interval_;
  Mutex requestLock_;
  Requested requested_ ZEL_GUARDED_BY(requestLock_);
  bool enabled_ ZEL_GUARDED_BY(mainThread) = false;
  bool cancelWhenDone_ ZEL_GUARDED_BY(mainThread) = false;
};

}  // namespace zel
