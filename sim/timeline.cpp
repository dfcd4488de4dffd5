#include "sim/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zel::sim {

namespace {

// Callback lanes in the order the engine meets them in a session; others follow as they come.
constexpr std::array kCallbackOrder = {"onKeyboardShow",          "onKeyboardHide",
                                       "onTextEditUpdate",        "onCompositionChanged",
                                       "onKeyboardDone",          "onKeyboardNext",
                                       "onKeyboardCancel",        "onSpecialKeyPressed",
                                       "onKeyboardHeightChanged", "onHardwareKeyboardChanged"};

int laneRank(const std::string& name) {
  if (name == "scenario") return 0;
  for (size_t i = 0; i < kCallbackOrder.size(); ++i) {
    if (name == kCallbackOrder[i]) return 1 + static_cast<int>(i);
  }
  if (name == "log") return 1000;
  if (name == "credentials") return 1001;
  return 999;  // an unknown callback, after the known ones
}

// Nanoseconds to the trace's milliseconds, rounded as formatSeconds rounds them.
int64_t milliseconds(int64_t ns) { return ns < 0 ? 0 : (ns + 500'000) / 1'000'000; }

// The page may take four times its trace plus 256 KiB. Everything drawn from the trace stays
// under three times it, with the page's own style and script; the scenario lane may take the
// trace's size again plus this much, so that a scenario whose lines print little or nothing
// still shows its first few thousand lines.
constexpr size_t kScenarioAllowance = 192 * 1024;
// A mark's markup around its lines, with its label.
constexpr size_t kMarkBytes = 64;
// Lines left out start to be shown again only once this much more room has come with the
// trace, so that marks of lines not shown cannot alternate with single lines.
constexpr size_t kResumeRoom = 4096;

// A line's size in the page: as written, with the three characters that are escaped there.
size_t pageBytes(const std::string& line) {
  size_t n = line.size() + 1;
  for (char c : line) n += c == '&' ? 4 : c == '<' || c == '>' ? 3 : 0;
  return n;
}

// The distinct names of a burst, as many as fit a short label, and how many more there are.
std::string burstLabel(const std::vector<std::string>& names) {
  constexpr size_t kLabelChars = 32;
  std::string label;
  size_t shown = 0;
  for (; shown < names.size(); ++shown) {
    const size_t grown = label.size() + (shown ? 2 : 0) + names[shown].size();
    if (shown > 0 && grown > kLabelChars) break;
    label += (shown ? ", " : "") + names[shown];
  }
  if (shown < names.size()) label += " +" + std::to_string(names.size() - shown);
  return label;
}

}  // namespace

void Timeline::traceLine(const std::string& line) {
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (!j.is_object()) return;
  auto at = j.find("at");
  if (at == j.end() || !at->is_number()) return;
  const double seconds = at->get<double>();
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 9e12) return;
  const auto ms = static_cast<int64_t>(std::llround(seconds * 1000));
  last_ = std::max(last_, ms);

  const auto state = j.find("state");
  // State and keyboard lines print only on request: the page's bound is on the plain trace.
  if (state == j.end() && !j.contains("keyboard")) traceBytes_ += line.size() + 1;
  if (state != j.end()) {
    if (!layout_.states.empty()) layout_.states.back().end = ms;
    std::string name = state->is_string() ? state->get<std::string>() : state->dump();
    layout_.states.push_back({ms, ms, std::move(name), line, true});
  } else if (auto callback = j.find("callback"); callback != j.end() && callback->is_string()) {
    const std::string name = callback->get<std::string>();
    if (name == "onKeyboardHeightChanged") {
      if (auto pixels = j.find("pixels"); pixels != j.end() && pixels->is_number_unsigned()) {
        layout_.heights.push_back({ms, pixels->get<uint64_t>()});
      }
    }
    TimelineLane& callbacks = lane(name);
    TimelineMark& m = mark(callbacks, ms, name, line);
    if (name == "onCompositionChanged") {
      // The text it lies in is reported next, by the text update that follows.
      m.texts.resize(m.lines.size());
      unpairedCompositions_.emplace_back(callbacks.marks.size() - 1, m.lines.size() - 1);
    } else if (auto text = j.find("text"); name == "onTextEditUpdate" && text != j.end() &&
                                           text->is_string() && !unpairedCompositions_.empty()) {
      TimelineLane& compositions = lane("onCompositionChanged");
      for (const auto& [markIndex, lineIndex] : unpairedCompositions_) {
        compositions.marks[markIndex].texts[lineIndex] = text->get<std::string>();
      }
      unpairedCompositions_.clear();
    }
  } else if (j.contains("log")) {
    mark(lane("log"), ms, "log", line);
  } else if (j.contains("credentialStored")) {
    mark(lane("credentials"), ms, "credentialStored", line);
  }
}

void Timeline::scenarioLine(int64_t ns, const std::string& action, const std::string& line) {
  const int64_t at = milliseconds(ns);
  last_ = std::max(last_, at);
  TimelineLane& scenario = lane("scenario");
  TimelineMark* last = scenario.marks.empty() ? nullptr : &scenario.marks.back();
  const bool leavingOut = last != nullptr && last->hidden > 0;
  const bool joins = last != nullptr && !leavingOut && last->at == at;
  const size_t needed =
      scenarioBytes_ + pageBytes(line) + (joins ? 0 : kMarkBytes) + (leavingOut ? kResumeRoom : 0);
  if (needed <= traceBytes_ + kScenarioAllowance) {
    scenarioBytes_ += pageBytes(line) + (joins ? 0 : kMarkBytes);
    mark(scenario, at, action, line);
  } else if (leavingOut) {
    ++last->hidden;
    last->until = at;
  } else {
    TimelineMark left;
    left.at = left.until = at;
    left.hidden = 1;
    scenario.marks.push_back(std::move(left));
    scenarioBytes_ += kMarkBytes;
  }
}

void Timeline::sessionEnded(int64_t ns) { last_ = std::max(last_, milliseconds(ns)); }

void Timeline::keyboardAnimation(int64_t ns, SystemKeyboard::Animation event) {
  const int64_t at = milliseconds(ns);
  last_ = std::max(last_, at);
  if (event == SystemKeyboard::Animation::Ended) {
    closeAnimation(at, true);
    return;
  }
  closeAnimation(at, false);
  layout_.animations.push_back(
      {at, at, event == SystemKeyboard::Animation::ShowBegan ? "show" : "hide", {}, false});
  animating_ = true;
}

void Timeline::closeAnimation(int64_t at, bool finished) {
  if (!animating_) return;
  animating_ = false;
  layout_.animations.back().end = at;
  layout_.animations.back().finished = finished;
}

TimelineLane& Timeline::lane(const std::string& name) {
  auto it = std::find_if(layout_.lanes.begin(), layout_.lanes.end(),
                         [&](const TimelineLane& l) { return l.name == name; });
  if (it == layout_.lanes.end()) {
    // Keep the lanes in their drawing order as they appear.
    it = std::find_if(layout_.lanes.begin(), layout_.lanes.end(),
                      [&](const TimelineLane& l) { return laneRank(l.name) > laneRank(name); });
    it = layout_.lanes.insert(it, TimelineLane{name, {}});
  }
  return *it;
}

TimelineMark& Timeline::mark(TimelineLane& lane, int64_t at, const std::string& name,
                             const std::string& line) {
  // Lines come in time order: a burst is everything in this lane at the last mark's instant.
  if (lane.marks.empty() || lane.marks.back().at != at || lane.marks.back().hidden > 0) {
    lane.marks.emplace_back();
    lane.marks.back().at = at;
  }
  TimelineMark& m = lane.marks.back();
  m.lines.push_back(line);
  if (std::find(m.names.begin(), m.names.end(), name) == m.names.end()) m.names.push_back(name);
  return m;
}

TimelineLayout Timeline::layout() const {
  TimelineLayout out = layout_;
  out.end = last_;
  if (!out.states.empty()) out.states.back().end = out.end;
  if (animating_) out.animations.back().end = out.end;
  for (TimelineLane& lane : out.lanes) {
    for (TimelineMark& m : lane.marks) {
      m.label = m.hidden > 0 ? std::to_string(m.hidden) + " lines not shown" : burstLabel(m.names);
    }
  }
  return out;
}

}  // namespace zel::sim
