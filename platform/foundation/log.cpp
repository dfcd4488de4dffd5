#include "platform/foundation/log.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/mutex.h"
#include "platform/headless/log_sink.h"

namespace zel {
namespace {

struct LogState {
  Mutex mutex;
  // Shared so that a line being written keeps its sink alive while another thread replaces it.
  std::shared_ptr<const LogSink> sink ZEL_GUARDED_BY(mutex);
  Mutex stderrMutex;  // keeps each line whole on standard error
};

LogState& logState() {
  static LogState* state = new LogState;  // outlives every static that may log at exit
  return *state;
}

void writeToStandardError(const std::string& line) {
  MutexLock lock(logState().stderrMutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

void NSLog(std::string_view line) {
  LogState& state = logState();
  std::shared_ptr<const LogSink> sink;
  {
    MutexLock lock(state.mutex);
    sink = state.sink;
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
  LogState& state = logState();
  std::shared_ptr<const LogSink> previous;
  {
    MutexLock lock(state.mutex);
    previous = std::exchange(state.sink, std::move(next));
  }
  return previous ? *previous : LogSink{};
}

}  // namespace zel
