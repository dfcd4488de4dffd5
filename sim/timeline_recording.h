#pragma once
// Records the session being played into a Timeline while it lives: every trace line through the
// recording engine (state and keyboard lines too, without printing them), the system keyboard's
// animations, and the scenario lines.
//
// The page never holds a password, whatever the order of the lines. A text is secret where it
// goes into or comes out of an input that takes a password: the input the keyboard types into
// now, or the secure input of a show asked for and not taken yet. One judgement serves the
// scenario's texts and the texts the bridge reports, so the two lanes agree at every instant;
// the page masks them as the trace masks secure text, one bullet per UTF-16 unit. The credential
// store's failure message is masked always: the store quotes it with whatever password it is
// given, which may be typed before or after the line that sets it.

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
  // Whether a text typed, pasted, composed or sent by the engine now is secret.
  bool secretNow() const;

  // The last showKeyboard asked for secure or password entry: its text and every text after it
  // are masked, also before the bridge has taken the show.
  bool secureShow_ = false;
};

}  // namespace zel::sim
