#include "sim/player.h"

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "bridge/native_keyboard.h"
#include "sim/recording_engine.h"
#include "sim/scenario.h"
#include "sim/scenario_actions.h"
#include "sim/timeline.h"
#include "sim/timeline_recording.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

// Checks one scenario line, runs the clock up to its time, calls `performing` with the line and
// its action, and performs it. Throws ScenarioError; returns what performing it warns of.
Warning performLine(const std::string& text, int64_t& time, World& world,
                    const std::function<void()>& afterTask,
                    const std::function<void(const Json&, const ScenarioAction&)>& performing) {
  Json json = parseJSONLine(text);
  // Fields are checked before time moves, so a bad line adds nothing to the trace.
  ScenarioLine line = readScenarioLine(json, time);
  time = line.time;
  world.runUntil(time, afterTask);
  performing(json, line.action);
  if (!line.threaded) return line.perform();
  Warning warning;
  std::thread([&] { warning = line.perform(); }).join();
  return warning;
}

// Follows whether updates were turned off since they were last on: once the loop has stopped,
// the engine requests in the controller's queue wait for an "enableUpdates".
class StoppedUpdates {
 public:
  void line(int number, ActionId action) {
    if (action == ActionId::DisableUpdates) {
      disabledAt_ = number;
    } else if (action == ActionId::EnableUpdates || action == ActionId::Initialize) {
      disabledAt_ = 0;
    }
  }
  // Says how many wait, when updates were turned off since they were last on, at the end of
  // the session or before an "initialize" replaces the controller: whatever waits then is
  // never taken. A loop still running or stopping has taken all it could by then, bar what
  // waits on the keyboard, and updates were on for that.
  Warning neverTaken(const std::string& until) const {
    if (disabledAt_ == 0) return std::nullopt;
    const auto controller = ZELNativeKeyboard::getInstance();
    const uint64_t waiting = controller ? controller->unityEventQueue()->getCount() : 0;
    if (waiting == 0) return std::nullopt;
    return std::to_string(waiting) + (waiting == 1 ? " engine request" : " engine requests") +
           " posted after the \"disableUpdates\" of line " + std::to_string(disabledAt_) +
           (waiting == 1 ? " is" : " are") + " never taken: updates are off " + until;
  }

 private:
  int disabledAt_ = 0;  // the line that turned updates off since they were last on, or 0
};

// Whether the trace has failed: its stream, or memory that ran out while a line was made, which
// costs the page too (the secrets it masks may have been left half kept).
bool traceFailed(const std::ostream& trace, const RecordingEngine& recorder, Timeline* timeline) {
  if (recorder.outOfMemory()) {
    if (timeline != nullptr) timeline->abandon();
    return true;
  }
  return trace.fail();
}

int traceFailure(std::ostream& err, const RecordingEngine& recorder) {
  err << ioFailure("cannot write the trace", recorder.outOfMemory() ? ENOMEM : errno) << '\n';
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
  auto note = [&](int line, const std::string& message) {
    if (options.note) {
      options.note(line, message);
      return;
    }
    err << options.source;
    if (line > 0) err << ':' << line;
    err << ": " << message << '\n';
  };
  World& world = World::shared();
  world.reset();
  RecordingEngine recorder(trace, options.traceState);
  recorder.setTraceKeyboard(options.traceKeyboard);
  std::optional<TimelineRecording> timeline;
  if (options.timeline != nullptr) timeline.emplace(*options.timeline, recorder);
  auto afterTask = [&recorder] { recorder.taskRun(); };

  int64_t time = 0;
  LineReader lines(scenario);
  std::string text;
  StoppedUpdates updates;
  try {
    while (lines.next(text)) {
      if (isBlankOrComment(text)) continue;
      Warning warning = performLine(
          text, time, world, afterTask, [&](const Json& line, const ScenarioAction& action) {
            if (action.id == ActionId::Initialize) {
              if (Warning stuck = updates.neverTaken("until this \"initialize\" replaces the "
                                                     "controller")) {
                if (options.strict) throw ScenarioError(*stuck);
                note(lines.number(), *stuck);
              }
            }
            updates.line(lines.number(), action.id);
            if (options.performing) options.performing(lines.number());
            recorder.scenarioLine(line, action.name);
            if (timeline) timeline->scenarioLine(text, line, action.name);
          });
      recorder.linePerformed();
      if (traceFailed(trace, recorder, options.timeline)) return traceFailure(err, recorder);
      if (warning) {
        if (options.strict) throw ScenarioError(*warning);
        note(lines.number(), *warning);
      }
    }
  } catch (const ScenarioError& e) {
    trace.flush();
    note(lines.number(), e.what());
    return 2;
  } catch (const ReadError& e) {
    trace.flush();
    err << options.source << ": " << e.what() << '\n';
    return 1;
  }
  world.runUntil(time + *tail, afterTask);
  recorder.noteState();
  trace.flush();
  if (traceFailed(trace, recorder, options.timeline)) return traceFailure(err, recorder);
  if (Warning stuck = updates.neverTaken("from there to the end (\"enableUpdates\" starts them)")) {
    note(0, *stuck);
    if (options.strict) return 2;
  }
  if (recorder.callbacksWritten() == 0) {
    // An empty trace passes every check that compares it; say that nothing was heard.
    note(0, "no engine callback was called in the whole session");
    if (options.strict) return 2;
  }
  return 0;
}

}  // namespace zel::sim
