#pragma once
// The layout of a played session on one time axis, for `zelkb play --timeline`: the controller's
// state and the system keyboard's animations as spans, the height reported to the engine as
// steps, and the scenario's lines, the engine callbacks, the log lines and the credential writes
// as marks, one lane per kind. Plain data, drawn by timeline_html.h.
//
// It is fed the trace lines as printed, state lines included (as --trace-state would print
// them), the scenario lines as performed and the keyboard's animations, in the order they
// happen, with the world's nanoseconds since time 0. The layout's times are milliseconds, the
// trace's own resolution, rounded as the trace rounds them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/system_keyboard.h"

namespace zel::sim {

struct TimelineSpan {
  int64_t begin = 0, end = 0;
  std::string name;      // the state's name; "show" or "hide" for an animation
  std::string line;      // the trace line that began a state span
  bool finished = true;  // false for an animation that a newer one cut short or never ended
};

// Everything in one lane at one instant: a burst of one or more lines. In the scenario lane a
// mark may instead stand for lines left out to keep the page within its size bound.
struct TimelineMark {
  int64_t at = 0;
  std::string label;               // the distinct "do" or callback names, "N lines not shown"
  std::vector<std::string> lines;  // every line of the burst, in order
  std::vector<std::string> names;  // the distinct "do" or callback names, in order
  // Per line of an onCompositionChanged burst: the text of the onTextEditUpdate that came
  // next in the trace, the text the composition range lies in; none when nothing followed.
  std::vector<std::optional<std::string>> texts;
  size_t hidden = 0;  // lines left out, from `at` to `until`; then `lines` is empty
  int64_t until = 0;
};

struct TimelineLane {
  std::string name;  // "scenario", a callback name, "log", "credentials"
  std::vector<TimelineMark> marks;
};

struct TimelineHeightStep {
  int64_t at = 0;
  uint64_t pixels = 0;
};

struct TimelineLayout {
  int64_t end = 0;  // the axis runs from 0 to here
  std::vector<TimelineSpan> states;
  std::vector<TimelineSpan> animations;
  std::vector<TimelineHeightStep> heights;  // every onKeyboardHeightChanged, in order
  std::vector<TimelineLane> lanes;          // scenario, the callbacks present, log, credentials
};

class Timeline {
 public:
  // A line of the trace. Lines that are not JSON objects with a numeric "at" are ignored.
  void traceLine(const std::string& line);
  // A performed scenario line (already masked where it carries secret text) and its "do".
  // Lines are kept while the scenario lane stays within its share of the page, which grows with
  // the trace; beyond it they are counted in a mark of lines not shown.
  void scenarioLine(int64_t at, const std::string& action, const std::string& line);
  // The system keyboard began an animation, or the current one ended. A new one ends any
  // still running, as cut short.
  void keyboardAnimation(int64_t at, SystemKeyboard::Animation event);
  // The session ran until here; the axis reaches at least this far.
  void sessionEnded(int64_t at);

  // The layout of everything so far.
  TimelineLayout layout() const;

 private:
  TimelineLane& lane(const std::string& name);
  TimelineMark& mark(TimelineLane& lane, int64_t at, const std::string& name,
                     const std::string& line);
  void closeAnimation(int64_t at, bool finished);

  TimelineLayout layout_;
  size_t traceBytes_ = 0;     // of the trace lines other than state lines, as printed
  size_t scenarioBytes_ = 0;  // what the scenario lane's marks take in the page, about
  // Composition lines still waiting for the text update that follows them: mark and line.
  std::vector<std::pair<size_t, size_t>> unpairedCompositions_;
  bool animating_ = false;
  int64_t last_ = 0;
};

}  // namespace zel::sim
