#pragma once
// The scenario player: reads JSON Lines of engine, user, device and wait lines, performs each
// at its time on the virtual clock, and writes the recording engine's trace.
//
// Before a line is performed the loop runs every task due at or before its "at". Tasks run
// one at a time; with traceState the controller's state is looked at after every task, before
// every callback line and after every performed line, and each change is written.

#include <functional>
#include <iosfwd>
#include <string>

namespace zel::sim {

class Timeline;

struct PlayOptions {
  double tailSeconds = 5;  // run after the last line, from 0 to kMaxSeconds
  bool traceState = false;
  bool traceKeyboard = false;  // a line with the traits whenever the keyboard comes up or changes
  // Called with a line's number once the clock has reached its time, just before it is
  // performed: trace lines written from then on follow from that line.
  std::function<void(int line)> performing = {};
  Timeline* timeline = nullptr;  // records the session when set; the trace stays the same
  std::string source = "-";      // the scenario's name in messages
};

// Resets the world first. Returns 0 when played; 2 after "SOURCE:N: message" on err for a
// malformed line (the trace so far is written), or "SOURCE: message" for a tail out of bounds;
// 1 after "SOURCE: cannot read: …" when reading fails, or "cannot write the trace" when the
// trace stream fails (the player stops at the first line after which it finds it failed).
int play(std::istream& scenario, std::ostream& trace, std::ostream& err,
         const PlayOptions& options = {});

}  // namespace zel::sim
