#include "platform/headless/log_sink.h"

#include <mutex>
#include <utility>

namespace zel {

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
