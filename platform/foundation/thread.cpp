#include "platform/foundation/thread.h"

#include "platform/dispatch/main_queue.h"

namespace zel {

bool NSThread::isMainThread() { return MainLoop::main().isMainThread(); }

}  // namespace zel
