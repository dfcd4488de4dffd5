#pragma once
// The recording engine: the nine callbacks and the composition callback, which write one trace
// line each, plus the log lines, the credential writes and (when asked) the controller's state
// changes, interleaved in the order they happen. A password is never written: credential writes
// give its length, and a text reported from secure entry prints as one bullet (U+2022) per UTF-16
// unit.
//
// Trace lines are JSON Lines, each starting with "at": seconds since the world's time 0 with
// exactly three decimals.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "bridge/unity_callback.h"
#include "bridge/zelkeyboard.h"
#include "platform/foundation/mutex.h"

namespace zel::sim {

// "at" as the trace prints it: nanoseconds rounded to milliseconds, three decimals.
std::string formatSeconds(int64_t nanoseconds);

// Whether text from the app's input now may hold a password: the bridge's current view takes one
// (focused or not: a window without key status still holds it), or the input that holds the
// focus takes secure entry. Text from there is never shown.
bool secureEntry();

// Secure text as the trace shows it: one bullet (U+2022) per UTF-16 unit of the UTF-8 text.
std::string masked(const std::string& text);

// Writes the trace while it lives; one at a time per process.
class RecordingEngine {
 public:
  RecordingEngine(std::ostream& out, bool traceState);
  ~RecordingEngine();
  RecordingEngine(const RecordingEngine&) = delete;
  RecordingEngine& operator=(const RecordingEngine&) = delete;

  // The recording callbacks, with those named in `nulls` left null. Names are the trace's
  // callback names ("onSpecialKeyPressed" may also be given as "onKeyboardDelete"). Throws
  // std::invalid_argument naming an unknown name.
  static ZELEngineCallbacks callbacks(const std::set<std::string>& nulls = {});
  // Every name callbacks() takes.
  static std::span<const std::string_view> callbackNames();

  // How many engine callbacks have been written so far.
  std::size_t callbacksWritten() const ZEL_EXCLUDES(mutex_);

  // Writes a state line when the controller's state differs from the last one written, and,
  // with keyboard tracing on, a keyboard line when the system keyboard has come up or the traits
  // of the input it serves have changed while it is up.
  void noteState() ZEL_EXCLUDES(mutex_);
  void setTraceKeyboard(bool on) ZEL_EXCLUDES(mutex_);

  // Hears every trace line as written (without its line end), and also the state lines that
  // traceState and the keyboard lines that keyboard tracing would write when they are off.
  // Called under the writer's lock, so it never writes itself.
  void setObserver(std::function<void(const std::string& line)> observer) ZEL_EXCLUDES(mutex_);

  // One trace line: {"at":…,<body>}; body is the rest of the object, already JSON.
  void write(const std::string& body) ZEL_EXCLUDES(mutex_);
  // The line of an engine callback, written as write() writes and counted.
  void writeCallback(const std::string& body) ZEL_EXCLUDES(mutex_);

 private:
  void emitLocked(const std::string& body, bool print) ZEL_REQUIRES(mutex_);
  void noteKeyboardLocked() ZEL_REQUIRES(mutex_);

  mutable Mutex mutex_;
  std::ostream& out_;  // written under mutex_
  const bool traceState_;
  std::function<void(const std::string&)> observer_ ZEL_GUARDED_BY(mutex_);
  std::optional<int32_t> lastState_ ZEL_GUARDED_BY(mutex_);
  bool traceKeyboard_ ZEL_GUARDED_BY(mutex_) = false;
  // The traits last written while the keyboard is up.
  std::optional<std::string> lastKeyboard_ ZEL_GUARDED_BY(mutex_);
  std::size_t callbacks_ ZEL_GUARDED_BY(mutex_) = 0;
};

}  // namespace zel::sim
