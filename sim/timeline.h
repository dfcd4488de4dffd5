#pragma once
// The layout of a played session on one time axis, for `zelkb play --timeline`: the controller's
// state and the system keyboard's animations as spans, the height reported to the engine as
// steps, and the keyboard's traits, the scenario's lines, the engine callbacks (the reported
// texts with their selection and marked range among them), the log lines and the credential
// writes as marks, one lane per kind. Plain data, drawn by timeline_html.h.
//
// It is fed the trace lines as printed, state and keyboard lines included (as --trace-state and
// --trace-keyboard would print them), the scenario lines as performed and the keyboard's
// animations, in the order they happen, with the world's nanoseconds since time 0. The layout's
// times are milliseconds, the trace's own resolution, rounded as the trace rounds them.
//
// The page stays within four times the trace plus 256 KiB. What it will write is charged as it
// comes, in the bytes it takes there once escaped; what no longer fits is counted in a mark or
// span of lines not shown, and a string longer than kShownUnits is kept shortened. So the layout
// holds what the page shows, not the session: a long session costs the page's size at most.
//
// Running out of memory never throws: the timeline drops all it holds and says so.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/system_keyboard.h"

namespace zel::sim {

// The most UTF-16 units of one string the page shows; a longer one keeps its two ends, or a
// reported text the part around its selection, with the count of the units left out between.
inline constexpr size_t kShownUnits = 256;

// What the page's own markup, style and script take, besides what the layout charges.
inline constexpr size_t kPageFrameBytes = 64 * 1024;

struct TimelineSpan {
  int64_t begin = 0, end = 0;
  std::string name;      // the state's name; "show" or "hide" for an animation
  std::string line;      // the trace line that began a state span
  bool finished = true;  // false for an animation that a newer one cut short or never ended
  size_t hidden = 0;     // spans left out from begin to end: then name and line are empty
};

// Everything in one lane at one instant: a burst of one or more lines. A mark may instead stand
// for lines left out to keep the page within its size bound.
struct TimelineMark {
  int64_t at = 0;
  // What the page writes beside the mark: the distinct "do" names, the log message, the
  // account stored, the keyboard's notable traits; empty where the lane says it all.
  std::string label;
  std::vector<std::string> lines;  // every line of the burst, in order, long strings shortened
  std::vector<std::string> names;  // the distinct "do" or callback names, in order
  // onTextEditUpdate: per line, the text as drawn where the line does not say it all (a long
  // text, or one with a marked range), a JSON array [text, offset, length, selectionStart,
  // selectionEnd, markedStart, markedEnd]: `text` the units from `offset` of the `length`
  // reported, the rest in the reported text's units, the marked range the one in effect (-1 for
  // none); else empty. `firstText` numbers the first line among the session's text updates.
  std::vector<std::string> texts;
  size_t firstText = 0;
  // onCompositionChanged: per line, the number of the text update that came next in the trace
  // (the text its range lies in); none when nothing followed or that update is not shown.
  std::vector<std::optional<size_t>> textOf;
  size_t hidden = 0;  // lines left out, from `at` to `until`; then `lines` is empty
  int64_t until = 0;
};

struct TimelineLane {
  std::string name;  // "traits", "scenario", a callback name, "log", "credentials"
  std::vector<TimelineMark> marks;
};

struct TimelineHeightStep {
  int64_t at = 0;
  uint64_t pixels = 0;
};

struct TimelineLayout {
  int64_t end = 0;     // the axis runs from 0 to here, the session's end
  int64_t active = 0;  // the last line or animation: the tail after it is quiet
  std::vector<TimelineSpan> states;
  std::vector<TimelineSpan> animations;
  std::vector<TimelineHeightStep> heights;  // every onKeyboardHeightChanged shown, in order
  size_t leftOut = 0;  // lines not shown that no mark or span counts (none but in a flood of lanes)
  std::vector<TimelineLane> lanes;  // traits, scenario, the callbacks present, log, credentials
};

class Timeline {
 public:
  // A line of the trace, masked as printed. Lines that are not JSON objects with a numeric "at"
  // are ignored.
  void traceLine(const std::string& line);
  // A performed scenario line (already masked where it carries secret text) and its "do".
  void scenarioLine(int64_t at, const std::string& action, const std::string& line);
  // The system keyboard began an animation, or the current one ended. A new one ends any
  // still running, as cut short.
  void keyboardAnimation(int64_t at, SystemKeyboard::Animation event);
  // The session ran until here; the axis reaches at least this far.
  void sessionEnded(int64_t at);

  // The layout of everything so far, brought up to date; empty once memory ran out.
  const TimelineLayout& layout();
  // Memory ran out while recording: the timeline holds nothing and takes nothing more.
  bool outOfMemory() const { return outOfMemory_; }
  // For a recorder that ran out of memory itself on the timeline's behalf.
  void abandon();

  // The bytes the page may take for the layout and what the layout takes, as charged.
  size_t allowance() const;
  size_t charged() const { return charged_; }

 private:
  void recordTraceLine(const std::string& line);
  void recordScenarioLine(int64_t at, const std::string& action, const std::string& line);
  void recordAnimation(int64_t at, SystemKeyboard::Animation event);
  template <typename F>
  void guarded(F&& f);

  // Charges `bytes` when they fit; `resuming` asks for more room after lines left out.
  bool charge(size_t bytes, bool resuming = false);
  // Room for a mark or span of what is not shown, from the reserve; else counted in leftOut.
  bool chargeLeftOut();
  TimelineLane& lane(const std::string& name);
  // Adds the line to the lane's burst at `at`, or counts it as not shown; the mark when added.
  // Besides the line and the mark's tag, the page writes `lineBytes` for the line and
  // `markBytes` for a mark it begins.
  TimelineMark* mark(TimelineLane& lane, int64_t at, const std::string& name,
                     const std::string& line, size_t lineBytes = 0, size_t markBytes = 0);
  // Begins a span that the page writes in `bytes`, or counts it in the span of those not
  // shown; the span when begun.
  TimelineSpan* beginSpan(std::vector<TimelineSpan>& spans, int64_t at, size_t bytes);
  void closeAnimation(int64_t at, bool finished);

  TimelineLayout layout_;
  bool outOfMemory_ = false;
  size_t traceBytes_ = 0;  // of the trace lines other than state and keyboard lines, as printed
  size_t charged_ = 0;
  // Composition lines still waiting for the text update that follows them: mark and line.
  std::vector<std::pair<size_t, size_t>> unpairedCompositions_;
  int32_t markedStart_ = -1, markedEnd_ = -1;  // the composition's range now
  size_t textUpdates_ = 0;                     // text updates so far, shown or not
  bool animating_ = false;
  int64_t last_ = 0, sessionEnd_ = 0;
};

}  // namespace zel::sim
