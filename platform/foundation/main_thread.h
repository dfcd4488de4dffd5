#pragma once
// The main thread as a capability that clang's thread-safety analysis checks as it checks a lock
// (platform/foundation/mutex.h). What only the main thread may touch carries its mark:
//
//   int32_t viewY_ ZEL_GUARDED_BY(mainThread) = 0;
//   void update() ZEL_REQUIRES(mainThread);
//
// and is reached only from code that holds it: a function marked ZEL_REQUIRES(mainThread), or
// one that asserts it where the analysis cannot follow the thread, at the places the platform
// calls in on the main thread (a delegate, a notification, a task of the main queue):
//
//   void onKeyboardDidHide(const NSNotification&) {
//     mainThread.assertHeld();
//     currentKeyboardHeight_ = 0;
//   }
//
// Under clang, touching marked state or calling a marked function from anywhere else fails the
// build. The assertion checks the thread at run time too, where asserts are compiled in.

#include <cassert>

#include "platform/foundation/mutex.h"
#include "platform/foundation/thread.h"

namespace zel {

class ZEL_CAPABILITY("main thread") ZELMainThread {
 public:
  // The caller runs on the main thread: checked, and from here on known to the analysis.
  void assertHeld() const ZEL_ASSERT_CAPABILITY(this) { assert(NSThread::isMainThread()); }
};

inline const ZELMainThread mainThread{};

}  // namespace zel
