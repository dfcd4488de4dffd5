#include "sim/timeline_recording.h"

#include "bridge/native_keyboard.h"
#include "platform/foundation/utf.h"
#include "platform/headless/system_keyboard.h"
#include "sim/recording_engine.h"
#include "sim/world.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"

namespace zel::sim {

namespace {

// Whether a show request's configuration, read as the bridge reads it (a C string: up to its
// first U+0000), makes its text secret.
bool secureConfiguration(const std::string& configurationJSON) {
  const auto json =
      readJSONText(utf8ToUtf16Lossy(configurationJSON.substr(0, configurationJSON.find('\0'))));
  if (!json) return false;
  const ZELNativeKeyboardConfiguration configuration(*json);
  return configuration.secure() || autofillTypeTakesPassword(configuration.autofillType());
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

TimelineRecording::TimelineRecording(Timeline& timeline, RecordingEngine& recorder)
    : timeline_(timeline), recorder_(recorder) {
  // Trace lines may come from an engine line's thread, which the player joins before it goes
  // on: the timeline is never touched by two threads at once.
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
  bool secret = false;
  if (action == "showKeyboard") {
    secureShow_ = secureConfiguration(configurationField(line, "configuration"));
    secret = secureShow_;
  } else if (line.contains("text")) {
    // Typed, pasted, composed or sent by the engine, the text goes where the keyboard types
    // now, or into the secure input of a show the bridge has not taken yet.
    secret = secureEntry() || secureShow_;
  }
  std::string shown = trimmed(text);
  if (secret && line.contains("text")) {
    auto ordered = nlohmann::ordered_json::parse(shown, nullptr, false);
    if (ordered.is_object()) {
      ordered["text"] = masked(stringField(line, "text"));
      shown = ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      shown = "{\"do\":\"" + action + "\",\"text\":\"" + masked(stringField(line, "text")) + "\"}";
    }
  }
  timeline_.scenarioLine(World::shared().elapsed(), action, shown);
}

}  // namespace zel::sim
