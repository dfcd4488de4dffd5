/*
 * Plays a scenario against the shared world, one line at a time. Each line is parsed and checked,
 * the clock runs up to its time, the observers hear of it and only then is it performed; the
 * recorder notes the state after each task and each line. Errors in a line or in reading end the
 * run with a message and an exit code, and a good run ends with the tail.
 */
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
// its action, and performs it. Throws ScenarioError.
void performLine(const std::string& text, int64_t& time, World& world,
                 const std::function<void()>& afterTask,
                 const std::function<void(const Json&, const std::string&)>& performing) {
  Json line = parseJSONLine(text);
  const ScenarioAction& action = actionOf(line);
  if (auto at = atOf(line)) {
    // An equal time is allowed, and a line without "at" keeps the time of the line before: "at" 1,
    // none, then 1 again all perform at one second.
    if (*at < time) throw ScenarioError("\"at\" goes back in time");
    time = *at;
  }
  const bool threaded = onEngineThread(line, action);
  // Fields are checked before time moves, so a bad line adds nothing to the trace.
  std::function<void()> perform = prepareLine(line, action);
  world.runUntil(time, afterTask);
  performing(line, action.name);
  // The join makes the line finish before the player goes on, so the trace order stays that of the
  // scenario. An exception must not leave `perform` here, as a std::thread does not hand it to the
  // joining thread.
  if (threaded) {
    std::thread(perform).join();
  } else {
    perform();
  }
}

int traceFailed(std::ostream& err) {
  err << ioFailure("cannot write the trace", errno) << '\n';
  return 1;
}

}  // namespace

int play(std::istream& scenario, std::ostream& trace, std::ostream& err,
         const PlayOptions& options) {
  // Checked before the world is reset, so a bad tail changes nothing.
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
  // Declared after the recorder and therefore destroyed before it.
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
  // The tail counts from the last line's time: a last line at 3 s with a tail of 5 s runs the
  // clock to 8 s.
  world.runUntil(time + *tail, afterTask);
  recorder.noteState();
  trace.flush();
  return trace.fail() ? traceFailed(err) : 0;
}

}  // namespace zel::sim
