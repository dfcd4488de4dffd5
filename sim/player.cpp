#include "sim/player.h"

#include <cerrno>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "sim/recording_engine.h"
#include "sim/scenario.h"
#include "sim/scenario_actions.h"
#include "sim/timeline_recording.h"
#include "sim/world.h"

namespace zel::sim {

namespace {

// Checks one scenario line, runs the clock up to its time, calls `performing` with the line and
// its action, and performs it. Throws ScenarioError; returns what performing it warns of.
Warning performLine(const std::string& text, int64_t& time, World& world,
                    const std::function<void()>& afterTask,
                    const std::function<void(const Json&, const std::string&)>& performing) {
  Json json = parseJSONLine(text);
  // Fields are checked before time moves, so a bad line adds nothing to the trace.
  ScenarioLine line = readScenarioLine(json, time);
  time = line.time;
  world.runUntil(time, afterTask);
  performing(json, line.action.name);
  if (!line.threaded) return line.perform();
  Warning warning;
  std::thread([&] { warning = line.perform(); }).join();
  return warning;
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
  auto afterTask = [&recorder] { recorder.noteState(); };

  int64_t time = 0;
  LineReader lines(scenario);
  std::string text;
  try {
    while (lines.next(text)) {
      if (isBlankOrComment(text)) continue;
      const Warning warning = performLine(text, time, world, afterTask,
                                          [&](const Json& line, const std::string& action) {
                                            if (options.performing)
                                              options.performing(lines.number());
                                            recorder.scenarioLine(line, action);
                                            if (timeline)
                                              timeline->scenarioLine(text, line, action);
                                          });
      recorder.linePerformed();
      if (trace.fail()) return traceFailed(err);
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
  if (trace.fail()) return traceFailed(err);
  if (recorder.callbacksWritten() == 0) {
    // An empty trace passes every check that compares it; say that nothing was heard.
    note(0, "no engine callback was called in the whole session");
    if (options.strict) return 2;
  }
  return 0;
}

}  // namespace zel::sim
