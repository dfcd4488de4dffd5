#pragma once
// The scenario player: reads JSON Lines of engine, user, device and wait lines, performs each
// at its time on the virtual clock, and writes the recording engine's trace.
//
// Before a line is performed the loop runs every task due at or before its "at". Tasks run
// one at a time; with traceState the controller's state is looked at after every task, before
// every callback line and after every performed line, and each change is written.

#include <functional>
#include <iosfwd>

namespace zel::sim {

class Timeline;

struct PlayOptions {
  double tailSeconds = 5;  // run after the last line
  bool traceState = false;
  bool traceKeyboard = false;  // a line with the traits whenever the keyboard comes up or changes
  // Called with a line's number once the clock has reached its time, just before it is
  // performed: trace lines written from then on follow from that line.
  std::function<void(int line)> performing = {};
  Timeline* timeline = nullptr;  // records the session when set; the trace stays the same
};

// Returns 0, or 2 after writing "line N: message" to err for a malformed line (the trace so
// far is written). Resets the world first.
int play(std::istream& scenario, std::ostream& trace, std::ostream& err,
         const PlayOptions& options = {});

}  // namespace zel::sim
