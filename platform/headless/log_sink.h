#pragma once
// Where NSLog's lines go (platform/foundation/log.h): standard error unless a sink is set. The
// sink is called outside the log's lock (it may log itself) and may therefore see lines of
// several threads at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel {

using LogSink = std::function<void(const std::string& line)>;
// Replaces the sink (an empty one restores standard error); returns the previous sink.
LogSink setLogSink(LogSink sink);

// Collects log lines while it lives, for tests and the player. Captures nest: the previous sink
// is put back on destruction.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  LogSink previous_;
};

}  // namespace zel
