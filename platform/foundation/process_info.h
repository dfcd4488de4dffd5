#pragma once
// NSProcessInfo: the uptime clock and the operating system's version.

#include <cstdint>

namespace zel {

struct NSOperatingSystemVersion {
  int64_t majorVersion = 0, minorVersion = 0, patchVersion = 0;
};

class NSProcessInfo {
 public:
  static NSProcessInfo& processInfo();
  // Seconds since boot; never goes backwards.
  double systemUptime() const;
  // Whether the system runs at least this version, as @available(iOS major.minor, *) asks.
  bool isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const;
};

}  // namespace zel
