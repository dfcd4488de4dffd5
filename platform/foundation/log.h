#pragma once
// NSLog: the one log of the system. Lines go to standard error unless a sink is set.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

void NSLog(std::string_view line);

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink (an empty one restores standard error); returns the previous sink.
LogSink setLogSink(LogSink sink);

// Collects log lines while it lives, for tests and the player.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;

 private:
  struct State;
  State* state_;
  LogSink previous_;
};

}  // namespace zel
