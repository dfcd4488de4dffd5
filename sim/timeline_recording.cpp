#include "sim/timeline_recording.h"

#include <new>
#include <vector>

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

// Whether a trace line reports a text: the recorder writes the key this way, and a string
// value cannot hold its unescaped quotes.
bool reportsText(const std::string& line) {
  return line.find("\"callback\":\"onTextEditUpdate\"") != std::string::npos;
}

}  // namespace

TimelineRecording::TimelineRecording(Timeline& timeline, RecordingEngine& recorder)
    : timeline_(timeline), recorder_(recorder) {
  // Trace lines may come from an engine line's thread, which the player joins before it goes
  // on: the timeline is never touched by two threads at once. Texts are reported on the main
  // thread, where the inputs may be asked.
  recorder_.setObserver([this](const std::string& line) {
    timeline_.traceLine(line, reportsText(line) && secretNow());
  });
  SystemKeyboard::shared().setAnimationObserver([this](SystemKeyboard::Animation animation) {
    timeline_.keyboardAnimation(World::shared().elapsed(), animation);
  });
}

TimelineRecording::~TimelineRecording() {
  SystemKeyboard::shared().setAnimationObserver({});
  recorder_.setObserver({});
  timeline_.sessionEnded(World::shared().elapsed());
}

bool TimelineRecording::secretNow() const { return secureEntry() || secureShow_; }

void TimelineRecording::scenarioLine(const std::string& text, const Json& line,
                                     const std::string& action) {
  if (action == "wait") return;  // only moves time, which the axis shows
  try {
    if (action == "showKeyboard") {
      secureShow_ = secureConfiguration(configurationField(line, "configuration"));
    }
    // A show's text goes into its own input; any other, where the keyboard types now.
    std::vector<const char*> secret;
    if (line.contains("text") && (action == "showKeyboard" ? secureShow_ : secretNow())) {
      secret.push_back("text");
    }
    if (action == "credentialStore" && line.contains("fail")) secret.push_back("fail");
    std::string shown = trimmed(text);
    if (!secret.empty()) {
      auto ordered = nlohmann::ordered_json::parse(shown, nullptr, false);
      for (const char* key : secret) {
        if (line[key].is_string()) ordered[key] = masked(stringField(line, key));
      }
      shown = ordered.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    timeline_.scenarioLine(World::shared().elapsed(), action, shown);
  } catch (const std::bad_alloc&) {
    timeline_.abandon();
  }
}

}  // namespace zel::sim
