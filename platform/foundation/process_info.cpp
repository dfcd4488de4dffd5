/*
 * Answers from the simulated platform rather than the host: uptime comes from the main loop's
 * clock, and the version check parses the device's settings afresh on every call.
 */
#include "platform/foundation/process_info.h"

#include <array>
#include <charconv>
#include <string>
#include <tuple>

#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"

namespace zel {

namespace {

// "17.0", "12", "16.4.1": missing or unreadable components count as 0, and so do the ones
// after an unreadable one.
NSOperatingSystemVersion versionOf(const std::string& text) {
  std::array<int64_t, 3> parts = {0, 0, 0};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int64_t& part : parts) {
    auto [next, ec] = std::from_chars(p, end, part);
    if (ec != std::errc()) {
      part = 0;
      break;
    }
    p = next;
    // "17.0" reads 17, steps over the dot, reads 0 and stops at the end, giving {17, 0, 0}.
    if (p == end || *p != '.') break;
    ++p;
  }
  return {parts[0], parts[1], parts[2]};
}

}  // namespace

NSProcessInfo& NSProcessInfo::processInfo() {
  static NSProcessInfo info;
  return info;
}

double NSProcessInfo::systemUptime() const {
  return static_cast<double>(MainLoop::main().now()) / static_cast<double>(NSEC_PER_SEC);
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const {
  const NSOperatingSystemVersion running =
      versionOf(HeadlessDevice::shared().settings().systemVersion);
  // Tuples compare left to right: running 16.4.1 against 16.5.0 is decided by 4 < 5, so the patch
  // is not consulted and the answer is false.
  return std::tie(running.majorVersion, running.minorVersion, running.patchVersion) >=
         std::tie(version.majorVersion, version.minorVersion, version.patchVersion);
}

}  // namespace zel
