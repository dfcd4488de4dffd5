/*
 * Turns the main loop's nanosecond count into seconds, dividing as doubles to keep the fraction:
 * 1500000000 gives 1.5.
 */
#include "platform/foundation/process_info.h"

#include "platform/headless/main_loop.h"

namespace zel {

NSProcessInfo& NSProcessInfo::processInfo() {
  static NSProcessInfo info;
  return info;
}

double NSProcessInfo::systemUptime() const {
  return static_cast<double>(MainLoop::main().now()) / static_cast<double>(NSEC_PER_SEC);
}

}  // namespace zel
