#pragma once
// Records the session being played into a Timeline while it lives: every trace line through the
// recording engine (state lines too, without printing them), the system keyboard's animations,
// and the scenario lines, whose text is masked as the trace masks it where it is secret.

#include <string>

#include "sim/scenario.h"
#include "sim/timeline.h"

namespace zel::sim {

class RecordingEngine;

class TimelineRecording {
 public:
  TimelineRecording(Timeline& timeline, RecordingEngine& recorder);
  ~TimelineRecording();  // disconnects, and ends the session at the world's time
  TimelineRecording(const TimelineRecording&) = delete;
  TimelineRecording& operator=(const TimelineRecording&) = delete;

  // A scenario line about to be performed at the world's time: `text` as read, `line` parsed.
  void scenarioLine(const std::string& text, const Json& line, const std::string& action);

 private:
  Timeline& timeline_;
  RecordingEngine& recorder_;
  // The last showKeyboard asked for secure or password entry: its text and every text after it
  // are masked, also before the bridge has taken the show.
  bool secureShow_ = false;
};

}  // namespace zel::sim
