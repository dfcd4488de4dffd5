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
  // Warnings: a user line that found no input with the focus, a selection clamped into the
  // text, a session in which no engine callback was called. strict makes each an error that
  // stops the player as a malformed line does.
  bool strict = false;
  // When set, the warnings and the message of the line that stops the player go here in place of
  // err, with their line (0 for the session as a whole).
  std::function<void(int line, const std::string& message)> note = {};
};

// Resets the world first. Returns 0 when played; 2 after "SOURCE:N: message" on err for a
// malformed line (the trace so far is written), for a warning under strict, or "SOURCE:
// message" for a tail out of bounds or a session without callbacks under strict; 1 after
// "SOURCE: cannot read: …" when reading fails, or "cannot write the trace" when the trace stream
// fails (the player stops at the first line after which it finds it failed). Warnings are
// written as "SOURCE:N: message" (or "SOURCE: message") and play on.
int play(std::istream& scenario, std::ostream& trace, std::ostream& err,
         const PlayOptions& options = {});

}  // namespace zel::sim
