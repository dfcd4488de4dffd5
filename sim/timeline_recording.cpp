#include "sim/timeline_recording.h"

#include <new>
#include <vector>

#include "platform/headless/system_keyboard.h"
#include "sim/recording_engine.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Masks every text reported as secret wherever it occurs in the line's strings but its "do";
// true when one was.
bool maskReported(nlohmann::ordered_json& j, RecordingEngine& recorder) {
  bool changed = false;
  if (j.is_string()) {
    changed = recorder.maskSecrets(j.get_ref<std::string&>());
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() != "do") changed = maskReported(it.value(), recorder) || changed;
    }
  } else if (j.is_array()) {
    for (auto& v : j) changed = maskReported(v, recorder) || changed;
  }
  return changed;
}

}  // namespace

TimelineRecording::TimelineRecording(Timeline& timeline, RecordingEngine& recorder)
    : timeline_(timeline), recorder_(recorder) {
  // Trace lines may come from an engine line's thread, which the player joins before it goes
  // on: the timeline is never touched by two threads at once. They come masked as printed.
  recorder_.setObserver([this](const std::string& line) { timeline_.traceLine(line); });
  SystemKeyboard::shared().setAnimationObserver([this](SystemKeyboard::Animation animation) {
    timeline_.keyboardAnimation(World::shared().elapsed(), animation);
  });
}

TimelineRecording::~TimelineRecording() {
  SystemKeyboard::shared().setAnimationObserver({});
  recorder_.setObserver({});
  timeline_.sessionEnded(World::shared().elapsed());
}

void TimelineRecording::scenarioLine(const std::string& text, const Json& line,
                                     const std::string& action) {
  if (action == "wait") return;  // only moves time, which the axis shows
  try {
    // The recorder, told of the line first, judges whether its text is secret; a text it kept
    // as secret may come back in any string of a line (the user name the engine shows again).
    std::vector<const char*> secret;
    if (line.contains("text") && recorder_.sendsSecret(action)) secret.push_back("text");
    if (action == "credentialStore" && line.contains("fail")) secret.push_back("fail");
    std::string shown = trimmed(text);
    if (!secret.empty() || recorder_.holdsSecrets()) {
      auto ordered = nlohmann::ordered_json::parse(shown, nullptr, false);
      // The player reads a lone surrogate's escape as U+FFFD, which the parser refuses: the line
      // as read then, its keys in the parser's order.
      if (ordered.is_discarded()) ordered = nlohmann::ordered_json(line);
      bool changed = maskReported(ordered, recorder_);
      for (const char* key : secret) {
        if (line[key].is_string()) {
          ordered[key] = masked(stringField(line, key));
          changed = true;
        }
      }
      if (changed) shown = ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    timeline_.scenarioLine(World::shared().elapsed(), action, shown);
  } catch (const std::bad_alloc&) {
    timeline_.abandon();
  }
}

}  // namespace zel::sim
