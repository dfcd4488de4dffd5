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

  if (auto state = j.find("state"); state != j.end()) {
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
    mark(name, ms, name, line);
  } else if (j.contains("log")) {
    mark("log", ms, "log", line);
  } else if (j.contains("credentialStored")) {
    mark("credentials", ms, "credentialStored", line);
  }
}

void Timeline::scenarioLine(int64_t ns, const std::string& action, const std::string& line) {
  const int64_t at = milliseconds(ns);
  last_ = std::max(last_, at);
  mark("scenario", at, action, line);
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

void Timeline::mark(const std::string& lane, int64_t at, const std::string& label,
                    const std::string& line) {
  auto it = std::find_if(layout_.lanes.begin(), layout_.lanes.end(),
                         [&](const TimelineLane& l) { return l.name == lane; });
  if (it == layout_.lanes.end()) {
    // Keep the lanes in their drawing order as they appear.
    it = std::find_if(layout_.lanes.begin(), layout_.lanes.end(),
                      [&](const TimelineLane& l) { return laneRank(l.name) > laneRank(lane); });
    it = layout_.lanes.insert(it, TimelineLane{lane, {}});
  }
  // Lines come in time order: a burst is everything in this lane at the last mark's instant.
  if (!it->marks.empty() && it->marks.back().at == at) {
    it->marks.back().lines.push_back(line);
  } else {
    it->marks.push_back({at, label, {line}});
  }
}

TimelineLayout Timeline::layout() const {
  TimelineLayout out = layout_;
  out.end = last_;
  if (!out.states.empty()) out.states.back().end = out.end;
  if (animating_) out.animations.back().end = out.end;
  return out;
}

}  // namespace zel::sim
