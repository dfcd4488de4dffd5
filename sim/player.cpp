#include "sim/player.h"

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "bridge/zelkeyboard.h"
#include "platform/foundation/utf.h"
#include "sim/recording_engine.h"
#include "sim/scenario.h"
#include "sim/timeline_recording.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

// The selection of an engine line; absent means the caret at the end of the text.
Selection selectionOf(const Json& line, const std::string& text) {
  return selectionFields(line, static_cast<int32_t>(utf8ToUtf16Lossy(text).size()));
}

// The engine call of a line, as a callable, after checking its fields.
std::function<void()> engineCall(const Json& line, const std::string& name) {
  if (name == "initialize") {
    allowOnly(line, {"nullCallbacks"});
    std::set<std::string> nulls;
    if (auto it = line.find("nullCallbacks"); it != line.end()) {
      if (!it->is_array()) throw ScenarioError("\"nullCallbacks\" must be a list of names");
      for (const Json& n : *it) {
        if (!n.is_string()) throw ScenarioError("\"nullCallbacks\" must be a list of names");
        const std::string& name = n.get_ref<const std::string&>();
        try {
          RecordingEngine::callbacks({name});
        } catch (const std::invalid_argument&) {
          throw ScenarioError(namingError("\"nullCallbacks\" names an unknown callback", name));
        }
        nulls.insert(name);
      }
    }
    const EngineCallbacks c = RecordingEngine::callbacks(nulls);
    return [c] {
      ZELNativeKeyboard_initialize(c.onTextEditUpdate, c.onKeyboardShow, c.onKeyboardHide,
                                   c.onKeyboardDone, c.onKeyboardNext, c.onKeyboardCancel,
                                   c.onKeyboardDelete, c.onKeyboardHeightChanged,
                                   c.onHardwareKeyboardChanged);
      ZELNativeKeyboard_setCompositionCallback(c.onCompositionChanged);
    };
  }
  if (name == "showKeyboard") {
    allowOnly(line, {"thread", "text", "selectionStart", "selectionEnd", "configuration"});
    std::string text = stringField(line, "text");
    Selection s = selectionOf(line, text);
    std::string configuration = configurationField(line, "configuration");
    return [text, s, configuration] {
      ZELNativeKeyboard_showKeyboard(text.c_str(), s.start, s.end, configuration.c_str());
    };
  }
  if (name == "updateTextEdit") {
    allowOnly(line, {"thread", "text", "selectionStart", "selectionEnd"});
    std::string text = stringField(line, "text");
    Selection s = selectionOf(line, text);
    return [text, s] { ZELNativeKeyboard_updateTextEdit(text.c_str(), s.start, s.end); };
  }
  if (name == "saveCredentials") {
    allowOnly(line, {"thread", "domain"});
    std::string domain = stringField(line, "domain");
    return [domain] { ZELNativeKeyboard_saveCredentials(domain.c_str()); };
  }
  allowOnly(line, {"thread"});
  if (name == "enableUpdates") return ZELNativeKeyboard_enableUpdates;
  if (name == "disableUpdates") return ZELNativeKeyboard_disableUpdates;
  if (name == "hideKeyboard") return ZELNativeKeyboard_hideKeyboard;
  if (name == "restoreKeyboard") return ZELNativeKeyboard_restoreKeyboard;
  if (name == "requestTextEditUpdate") return ZELNativeKeyboard_requestTextEditUpdate;
  if (name == "enableHardwareKeyboardUpdates") {
    return ZELNativeKeyboard_enableHardwareKeyboardUpdates;
  }
  if (name == "disableHardwareKeyboardUpdates") {
    return ZELNativeKeyboard_disableHardwareKeyboardUpdates;
  }
  throw ScenarioError("unknown \"do\"");
}

// Whether an engine line asks for a thread of its own.
bool onEngineThread(const Json& line, const std::string& name) {
  std::string thread = stringField(line, "thread", "main");
  if (thread != "main" && thread != "engine") {
    throw ScenarioError("\"thread\" must be \"main\" or \"engine\"");
  }
  if (thread == "engine" && name == "initialize") {
    throw ScenarioError("\"initialize\" runs on the main thread");
  }
  return thread == "engine";
}

// Checks one scenario line, runs the clock up to its time, calls `performing` with the line and
// its action, and performs it. Throws ScenarioError.
void performLine(const std::string& text, int64_t& time, World& world,
                 const std::function<void()>& afterTask,
                 const std::function<void(const Json&, const std::string&)>& performing) {
  Json line = parseJSONLine(text);
  Action action = actionOf(line);
  if (auto at = atOf(line)) {
    if (*at < time) throw ScenarioError("\"at\" goes back in time");
    time = *at;
  }
  if (action.kind == LineKind::Engine) {
    bool threaded = onEngineThread(line, action.name);
    std::function<void()> call = engineCall(line, action.name);
    world.runUntil(time, afterTask);
    performing(line, action.name);
    if (threaded) {
      std::thread(call).join();
    } else {
      call();
    }
    return;
  }
  if (line.contains("thread")) throw ScenarioError("unknown field: \"thread\"");
  // Fields are checked before time moves, so a bad line adds nothing to the trace.
  std::function<void()> perform = worldAction(line);
  world.runUntil(time, afterTask);
  performing(line, action.name);
  perform();
}

int traceFailed(std::ostream& err) {
  err << ioFailure("cannot write the trace", errno) << '\n';
  return 1;
}

}  // namespace

int play(std::istream& scenario, std::ostream& trace, std::ostream& err,
         const PlayOptions& options) {
  const std::optional<int64_t> tail = boundedNanoseconds(options.tailSeconds);
  if (!tail) {
    err << options.source << ": the tail must be from 0 to " << kMaxSeconds << " seconds\n";
    return 2;
  }
  World& world = World::shared();
  world.reset();
  RecordingEngine recorder(trace, options.traceState);
  recorder.setTraceKeyboard(options.traceKeyboard);
  std::optional<TimelineRecording> timeline;
  if (options.timeline != nullptr) timeline.emplace(*options.timeline, recorder);
  auto afterTask = [&recorder] { recorder.noteState(); };

  int64_t time = 0;
  LineReader lines(scenario);
  std::string text;
  try {
    while (lines.next(text)) {
      if (isBlankOrComment(text)) continue;
      performLine(text, time, world, afterTask, [&](const Json& line, const std::string& action) {
        if (options.performing) options.performing(lines.number());
        if (timeline) timeline->scenarioLine(text, line, action);
      });
      recorder.noteState();
      if (trace.fail()) return traceFailed(err);
    }
  } catch (const ScenarioError& e) {
    trace.flush();
    err << options.source << ':' << lines.number() << ": " << e.what() << '\n';
    return 2;
  } catch (const ReadError& e) {
    trace.flush();
    err << options.source << ": " << e.what() << '\n';
    return 1;
  }
  world.runUntil(time + *tail, afterTask);
  recorder.noteState();
  trace.flush();
  return trace.fail() ? traceFailed(err) : 0;
}

}  // namespace zel::sim
