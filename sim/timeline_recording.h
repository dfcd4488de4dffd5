#pragma once
// Records the session being played into a Timeline while it lives: every trace line through the
// recording engine (state and keyboard lines too, without printing them), the system keyboard's
// animations, and the scenario lines.
//
// The page never holds a password, whatever the order of the lines. The trace lines come masked
// as the recording engine prints them, which judges what is secret; the scenario lines are
// masked by the same judgement and the same texts kept as secret, so the two lanes agree at
// every instant. The credential store's failure message is
// masked always: the store quotes it with whatever password it is given, which may be typed
// before or after the line that sets it.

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

  // A scenario line about to be performed at the world's time, after the recorder has been told
  // of it: `text` as read, `line` parsed.
  void scenarioLine(const std::string& text, const Json& line, const std::string& action);

 private:
  Timeline& timeline_;
  RecordingEngine& recorder_;
};

}  // namespace zel::sim
