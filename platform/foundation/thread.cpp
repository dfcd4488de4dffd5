/*
 * Passes the question on to the main loop, which decides it.
 */
#include "platform/foundation/thread.h"

#include "platform/headless/main_loop.h"

namespace zel {

bool NSThread::isMainThread() { return MainLoop::main().isMainThread(); }

}  // namespace zel
