#include "platform/foundation/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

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

struct LogCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  // The sink holds the state too, so a line still being delivered after destruction is safe.
  std::shared_ptr<State> state = state_;
  previous_ = setLogSink([state](const std::string& line) {
    std::lock_guard lock(state->mutex);
    state->lines.push_back(line);
  });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

}  // namespace zel
