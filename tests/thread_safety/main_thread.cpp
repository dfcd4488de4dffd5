// Compiled, not run: the main thread's capability is checked as a lock is. With
// ZEL_ON_MAIN_THREAD the caller asserts the main thread, as the bridge does where the platform
// calls in, and must build; without, clang's thread-safety analysis must refuse the call of a
// main-thread operation of the bridge's own (ZELRepeatingStep's) with ZEL_CALL, and the read of
// a field marked as the main thread's with ZEL_READ.
#include "platform/foundation/main_thread.h"

#include "bridge/repeating_step.h"

namespace {

void step() {}

struct Controller {
  int state ZEL_GUARDED_BY(zel::mainThread) = 0;
};

}  // namespace

int main() {
#ifdef ZEL_ON_MAIN_THREAD
  zel::mainThread.assertHeld();
#endif
  int result = 0;
#ifdef ZEL_CALL
  zel::ZELRepeatingStep loop(&step, 0.1f);
  loop.enable();
  result += loop.enabled() ? 0 : 1;
#endif
#ifdef ZEL_READ
  Controller controller;
  result += controller.state;
#endif
  return result;
}
