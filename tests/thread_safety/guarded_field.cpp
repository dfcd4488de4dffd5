// Compiled, not run: with ZEL_HOLD_LOCK it reads a guarded field under its lock and must build;
// without, it reads it bare and clang's thread-safety analysis must refuse it.
#include "platform/foundation/mutex.h"

namespace {

class Counter {
 public:
  int read() {
#ifdef ZEL_HOLD_LOCK
    zel::MutexLock lock(mutex_);
#endif
    return value_;
  }

 private:
  zel::Mutex mutex_;
  int value_ ZEL_GUARDED_BY(mutex_) = 0;
};

}  // namespace

int main() { return Counter().read(); }
