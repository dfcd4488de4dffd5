#include "platform/dispatch/main_queue.h"

#include <utility>

#include "platform/foundation/numeric.h"
#include "platform/headless/main_loop.h"

namespace zel {

dispatch_time_t dispatch_time(int64_t delta) {
  return saturatingAdd(MainLoop::main().now(), delta);
}

void dispatch_after(dispatch_time_t when, std::function<void()> task) {
  MainLoop::main().post(when, std::move(task));
}

}  // namespace zel
