#pragma once
// NSProcessInfo: the uptime clock, read from the main loop's clock.

namespace zel {

class NSProcessInfo {
 public:
  static NSProcessInfo& processInfo();
  // Seconds since boot; never goes backwards, and starts well above 0.
  double systemUptime() const;
};

}  // namespace zel
