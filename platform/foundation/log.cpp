#include "platform/foundation/log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/headless/log_sink.h"

namespace zel {
namespace {

struct LogState {
  std::mutex mutex;
  // Shared so that a line being written keeps its sink alive while another thread replaces it.
  std::shared_ptr<const LogSink> sink;
  std::mutex stderrMutex;
};

LogState& logState() {
  static LogState* state = new LogState;  // outlives every static that may log at exit
  return *state;
}

void writeToStandardError(const std::string& line) {
  std::lock_guard lock(logState().stderrMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void NSLog(std::string_view line) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(logState().mutex);
    sink = logState().sink;
  }
  std::string text(line);
  if (sink) {
    (*sink)(text);
  } else {
    writeToStandardError(text);
  }
}

LogSink setLogSink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  if (sink) next = std::make_shared<const LogSink>(std::move(sink));
  std::shared_ptr<const LogSink> previous;
  {
    std::lock_guard lock(logState().mutex);
    previous = std::exchange(logState().sink, std::move(next));
  }
  return previous ? *previous : LogSink{};
}

}  // namespace zel
