#include "sim/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <nlohmann/json.hpp>

#include "platform/foundation/utf.h"
#include "sim/timeline_text.h"

namespace zel::sim {

namespace {

using Json = nlohmann::ordered_json;

// Callback lanes in the order the engine meets them in a session; others follow as they come.
constexpr std::array kCallbackOrder = {"onKeyboardShow",          "onKeyboardHide",
                                       "onTextEditUpdate",        "onCompositionChanged",
                                       "onKeyboardDone",          "onKeyboardNext",
                                       "onKeyboardCancel",        "onSpecialKeyPressed",
                                       "onKeyboardHeightChanged", "onHardwareKeyboardChanged"};

int laneRank(const std::string& name) {
  if (name == "traits") return -1;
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

// The page may take four times its trace plus this, its own frame included.
constexpr size_t kBaseAllowance = 256 * 1024;
// The markup the page writes around what the layout holds (timeline_html.cpp), without the
// numbers in it: a mark's tag with its title's, and the attributes of a burst's count, a label,
// the text lane's texts and the composition lane's pointers to them; a state span's tag with its
// title's, an animation's with its whole title. A time not known yet may take kTimeDigits.
constexpr size_t kMarkTag = 46;
constexpr size_t kCountAttribute = 14;
constexpr size_t kLabelAttribute = 14;
constexpr size_t kTextsAttributes = 26;
constexpr size_t kTextOfAttribute = 18;
constexpr size_t kStateSpanTag = 70;
constexpr size_t kAnimationSpanTag = 136;
constexpr size_t kTimeDigits = 17;

size_t digits(uint64_t n) {
  size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}
size_t digits(int64_t n) { return digits(static_cast<uint64_t>(n < 0 ? 0 : n)); }

bool beginsMark(const TimelineLane& lane, int64_t at) {
  return lane.marks.empty() || lane.marks.back().at != at || lane.marks.back().hidden > 0;
}

// A mark or span of what is not shown, with its title; room for one in every lane is kept back,
// so that what no longer fits is always counted where it belongs.
constexpr size_t kLeftOutBytes = 320;
constexpr size_t kReserve = 24 * kLeftOutBytes;
// Lines left out start to be shown again only once this much more room has come with the
// trace, so that marks of lines not shown cannot alternate with single lines.
constexpr size_t kResumeRoom = 4096;
// A label's UTF-16 units at most.
constexpr size_t kLabelUnits = 64;

// The distinct names of a burst, as many as fit a short label, and how many more there are.
std::string burstLabel(const std::vector<std::string>& names) {
  constexpr size_t kLabelChars = 32;
  std::string text;
  size_t shown = 0;
  for (; shown < names.size(); ++shown) {
    const size_t grown = text.size() + (shown ? 2 : 0) + names[shown].size();
    if (shown > 0 && grown > kLabelChars) break;
    text += (shown ? ", " : "") + names[shown];
  }
  if (shown < names.size()) text += " +" + std::to_string(names.size() - shown);
  return truncated(text, kLabelUnits);
}

std::string valueName(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// The traits a reader looks for first: those away from the usual text keyboard.
std::string traitsLabel(const Json& traits) {
  if (!traits.is_object()) return {};
  std::vector<std::string> parts;
  auto named = [&](const char* key, const char* usual, const std::string& prefix) {
    if (auto it = traits.find(key); it != traits.end() && !it->is_null() && valueName(*it) != usual)
      parts.push_back(prefix + valueName(*it));
  };
  auto flag = [&](const char* key, const char* name) {
    if (auto it = traits.find(key); it != traits.end() && it->is_boolean() && it->get<bool>())
      parts.emplace_back(name);
  };
  named("type", "Default", "");
  flag("secure", "secure");
  named("contentType", "", "");
  named("returnKey", "Default", "return ");
  named("autocapitalization", "Sentences", "caps ");
  flag("autocorrection", "autocorrect");
  if (traits.value("smartQuotes", Json()) == traits.value("smartDashes", Json())) {
    named("smartQuotes", "Default", "smart punctuation ");
  } else {
    named("smartQuotes", "Default", "smart quotes ");
    named("smartDashes", "Default", "smart dashes ");
  }
  flag("shortcutBar", "shortcut bar");
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return truncated(text.empty() ? "default traits" : text, kLabelUnits);
}

// Shortens every string longer than kShownUnits but `keep`; true when one was.
bool shortenStrings(Json& j, const Json* keep = nullptr) {
  bool changed = false;
  if (j.is_string() && &j != keep) {
    auto& s = j.get_ref<std::string&>();
    if (s.size() > kShownUnits) {
      std::string cut = shortened(s, kShownUnits);
      changed = cut != s;
      s = std::move(cut);
    }
  } else if (j.is_structured()) {
    for (auto& v : j) changed = shortenStrings(v, keep) || changed;
  }
  return changed;
}

std::string dumped(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

int32_t int32Of(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return -1;
  const auto v = it->get<int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

}  // namespace

template <typename F>
void Timeline::guarded(F&& f) {
  if (outOfMemory_) return;
  try {
    f();
  } catch (const std::bad_alloc&) {
    abandon();
  }
}

void Timeline::abandon() {
  // Everything goes: the page cannot be whole, and the session goes on without it.
  outOfMemory_ = true;
  // Moved from empty ones, which free what these hold (assigning {} would keep their room).
  layout_ = TimelineLayout();
  unpairedCompositions_ = decltype(unpairedCompositions_)();
}

size_t Timeline::allowance() const {
  const size_t total = 4 * traceBytes_ + kBaseAllowance;
  return total > kPageFrameBytes ? total - kPageFrameBytes : 0;
}

bool Timeline::charge(size_t bytes, bool resuming) {
  const size_t needed = charged_ + bytes + kReserve + (resuming ? kResumeRoom : 0);
  if (needed > allowance()) return false;
  charged_ += bytes;
  return true;
}

bool Timeline::chargeLeftOut() {
  // Every lane can begin leaving lines out once between two lines shown, each of which left
  // the reserve whole: it holds room for that many.
  if (charged_ + kLeftOutBytes > allowance()) {
    ++layout_.leftOut;
    return false;
  }
  charged_ += kLeftOutBytes;
  return true;
}

void Timeline::traceLine(const std::string& line) {
  guarded([&] { recordTraceLine(line); });
}

void Timeline::scenarioLine(int64_t ns, const std::string& action, const std::string& line) {
  guarded([&] { recordScenarioLine(ns, action, line); });
}

void Timeline::keyboardAnimation(int64_t ns, SystemKeyboard::Animation event) {
  guarded([&] { recordAnimation(ns, event); });
}

void Timeline::sessionEnded(int64_t ns) { sessionEnd_ = std::max(sessionEnd_, milliseconds(ns)); }

void Timeline::recordTraceLine(const std::string& line) {
  Json j = Json::parse(line, nullptr, false);
  if (!j.is_object()) return;
  auto at = j.find("at");
  if (at == j.end() || !at->is_number()) return;
  const double seconds = at->get<double>();
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 9e12) return;
  const auto ms = static_cast<int64_t>(std::llround(seconds * 1000));
  last_ = std::max(last_, ms);

  // State and keyboard lines print only on request: the page's bound is on the plain trace.
  const auto state = j.find("state");
  const auto traits = j.find("keyboard");
  if (state == j.end() && traits == j.end()) traceBytes_ += line.size() + 1;

  // What the page holds of the line: the part of a long text around its selection; other long
  // strings shortened.
  auto callback = j.find("callback");
  const std::string name = callback != j.end() && callback->is_string() ? *callback : "";
  auto text = name == "onTextEditUpdate" ? j.find("text") : j.end();
  if (text != j.end() && !text->is_string()) text = j.end();
  bool rewritten = false;
  std::string entry;
  // Outside a composition, a text of no more bytes than the window has units (a unit takes a
  // byte at least) is drawn whole from the line itself, as most are: nothing to convert.
  if (text != j.end() &&
      (markedStart_ >= 0 || text->get_ref<const std::string&>().size() > kShownUnits)) {
    const std::u16string units = utf8ToUtf16Lossy(text->get_ref<const std::string&>());
    const int32_t start = int32Of(j, "selectionStart"), end = int32Of(j, "selectionEnd");
    const TextWindow w = windowAround(units, start, end, kShownUnits);
    const std::string shown =
        utf16ToUtf8Lossy(std::u16string_view(units).substr(w.offset, w.count));
    // Where the line says it all, the page draws the text from the line itself.
    if (w.count < units.size() || markedStart_ >= 0) {
      entry = dumped(
          Json::array({shown, w.offset, units.size(), start, end, markedStart_, markedEnd_}));
    }
    if (w.count < units.size()) {
      const size_t after = units.size() - w.offset - w.count;
      *text =
          (w.offset ? leftOutMarker(w.offset) : "") + shown + (after ? leftOutMarker(after) : "");
      rewritten = true;
    }
  }
  if (line.size() > kShownUnits && shortenStrings(j, text != j.end() ? &*text : nullptr)) {
    rewritten = true;
  }
  const std::string kept = rewritten ? dumped(j) : line;

  if (state != j.end()) {
    std::string stateName = valueName(*state);
    if (!layout_.states.empty()) layout_.states.back().end = ms;
    const size_t bytes = kStateSpanTag + digits(ms) + kTimeDigits + pageTextBytes(stateName, true) +
                         pageTextBytes(kept);
    if (TimelineSpan* s = beginSpan(layout_.states, ms, bytes)) {
      s->name = std::move(stateName);
      s->line = kept;
    }
  } else if (traits != j.end()) {
    const std::string named = traitsLabel(*traits);
    if (TimelineMark* m = mark(lane("traits"), ms, "keyboard", kept, pageTextBytes(named, true),
                               kLabelAttribute)) {
      m->label = named;
    }
  } else if (!name.empty()) {
    if (name == "onKeyboardHeightChanged") {
      if (auto pixels = j.find("pixels"); pixels != j.end() && pixels->is_number_unsigned()) {
        // One that does not fit is counted with its line in the lane below.
        const uint64_t px = pixels->get<uint64_t>();
        if (charge(2 + digits(ms) + digits(px))) layout_.heights.push_back({ms, px});
      }
    }
    TimelineLane& callbacks = lane(name);
    if (name == "onTextEditUpdate") {
      const size_t number = textUpdates_++;
      // Its entry, or null where the line says it all, and a comma.
      const size_t entryBytes = std::max<size_t>(pageTextBytes(entry, true), 4) + 1;
      TimelineMark* m =
          mark(callbacks, ms, name, kept, entryBytes, kTextsAttributes + digits(uint64_t{number}));
      if (m != nullptr) {
        if (m->texts.empty()) m->firstText = number;
        m->texts.push_back(entry);
      }
      // The compositions before it lie in this text; none when it is not shown.
      if (!unpairedCompositions_.empty()) {
        TimelineLane& compositions = lane("onCompositionChanged");
        for (const auto& [markIndex, lineIndex] : unpairedCompositions_) {
          if (m != nullptr) compositions.marks[markIndex].textOf[lineIndex] = number;
        }
        unpairedCompositions_.clear();
      }
    } else if (name == "onCompositionChanged") {
      markedStart_ = int32Of(j, "start");
      markedEnd_ = markedStart_ < 0 ? -1 : int32Of(j, "end");
      if (TimelineMark* m = mark(callbacks, ms, name, kept, kTimeDigits + 1, kTextOfAttribute)) {
        m->textOf.emplace_back();
        unpairedCompositions_.emplace_back(callbacks.marks.size() - 1, m->textOf.size() - 1);
      }
    } else {
      mark(callbacks, ms, name, kept);
    }
  } else if (auto log = j.find("log"); log != j.end()) {
    const std::string message = truncated(valueName(*log), kLabelUnits);
    if (TimelineMark* m =
            mark(lane("log"), ms, "log", kept, 0, kLabelAttribute + pageTextBytes(message, true))) {
      if (m->label.empty()) m->label = message;
    }
  } else if (auto stored = j.find("credentialStored"); stored != j.end()) {
    std::string account;
    if (stored->is_object()) {
      account = truncated(valueName(stored->value("account", Json(""))) + " @ " +
                              valueName(stored->value("domain", Json(""))),
                          kLabelUnits);
    }
    if (TimelineMark* m = mark(lane("credentials"), ms, "credentialStored", kept, 0,
                               kLabelAttribute + pageTextBytes(account, true))) {
      if (m->label.empty()) m->label = account;
    }
  }
}

void Timeline::recordScenarioLine(int64_t ns, const std::string& action, const std::string& line) {
  const int64_t at = milliseconds(ns);
  last_ = std::max(last_, at);
  std::string kept = line;
  if (line.size() > kShownUnits) {
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded()) {
      kept = shortened(line, kShownUnits);
    } else if (shortenStrings(j)) {
      kept = dumped(j);
    }
  }
  TimelineLane& scenario = lane("scenario");
  // A new name may lengthen the burst's label by itself and its comma.
  const bool named =
      beginsMark(scenario, at) ||
      std::find(scenario.marks.back().names.begin(), scenario.marks.back().names.end(), action) ==
          scenario.marks.back().names.end();
  if (TimelineMark* m =
          mark(scenario, at, action, kept, named ? action.size() + 3 : 0, kLabelAttribute)) {
    m->label = burstLabel(m->names);
  }
}

void Timeline::recordAnimation(int64_t ns, SystemKeyboard::Animation event) {
  const int64_t at = milliseconds(ns);
  last_ = std::max(last_, at);
  if (event == SystemKeyboard::Animation::Ended) {
    closeAnimation(at, true);
    return;
  }
  closeAnimation(at, false);
  if (TimelineSpan* s =
          beginSpan(layout_.animations, at, kAnimationSpanTag + digits(at) + kTimeDigits)) {
    s->name = event == SystemKeyboard::Animation::ShowBegan ? "show" : "hide";
    s->finished = false;
  }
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

TimelineMark* Timeline::mark(TimelineLane& lane, int64_t at, const std::string& name,
                             const std::string& line, size_t lineBytes, size_t markBytes) {
  // Lines come in time order: a burst is everything in this lane at the last mark's instant.
  TimelineMark* last = lane.marks.empty() ? nullptr : &lane.marks.back();
  const bool leftOut = last != nullptr && last->hidden > 0;
  const bool joins = !beginsMark(lane, at);
  // A burst's count takes its attribute at its second line, and a digit more at each tenfold.
  const size_t count = joins ? last->lines.size() + 1 : 1;
  const size_t countBytes = count == 2                                       ? kCountAttribute + 1
                            : count > 2 && digits(count) > digits(count - 1) ? 1
                                                                             : 0;
  const size_t bytes = pageTextBytes(line) + 1 + lineBytes +
                       (joins ? countBytes : kMarkTag + digits(at) + markBytes);
  if (charge(bytes, leftOut)) {
    if (!joins) {
      lane.marks.emplace_back();
      lane.marks.back().at = at;
    }
    TimelineMark& m = lane.marks.back();
    m.lines.push_back(line);
    if (std::find(m.names.begin(), m.names.end(), name) == m.names.end()) m.names.push_back(name);
    return &m;
  }
  if (leftOut) {
    ++last->hidden;
    last->until = at;
  } else if (chargeLeftOut()) {
    TimelineMark left;
    left.at = left.until = at;
    left.hidden = 1;
    lane.marks.push_back(std::move(left));
  }
  return nullptr;
}

TimelineSpan* Timeline::beginSpan(std::vector<TimelineSpan>& spans, int64_t at, size_t bytes) {
  const bool leftOut = !spans.empty() && spans.back().hidden > 0;
  if (charge(bytes, leftOut)) {
    spans.push_back({at, at, {}, {}, true, 0});
    return &spans.back();
  }
  if (leftOut) {
    ++spans.back().hidden;
  } else if (chargeLeftOut()) {
    spans.push_back({at, at, {}, {}, true, 1});
  }
  return nullptr;
}

const TimelineLayout& Timeline::layout() {
  guarded([&] {
    layout_.active = last_;
    layout_.end = std::max(last_, sessionEnd_);
    if (!layout_.states.empty()) layout_.states.back().end = layout_.end;
    if (animating_) layout_.animations.back().end = layout_.end;
  });
  return layout_;
}

}  // namespace zel::sim
