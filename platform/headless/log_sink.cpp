#include "platform/headless/log_sink.h"

#include <utility>

#include "platform/foundation/mutex.h"

namespace zel {

struct LogCapture::State {
  mutable Mutex mutex;
  std::vector<std::string> lines ZEL_GUARDED_BY(mutex);
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  // The sink holds the state too, so a line still being delivered after destruction is safe.
  std::shared_ptr<State> state = state_;
  previous_ = setLogSink([state](const std::string& line) {
    MutexLock lock(state->mutex);
    state->lines.push_back(line);
  });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  MutexLock lock(state_->mutex);
  return state_->lines;
}

}  // namespace zel
