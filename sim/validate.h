#pragma once
// zelkb validate: what the bridge's change handling writes back into the input for a text, a
// configuration and a selection. In a fresh simulated world the engine shows the keyboard under
// the configuration through the C ABI, the text and selection are put into the input that holds
// the focus, and the input's change event is sent. The configuration is UTF-8 and reaches the
// bridge as an engine's text does (zelkeyboard.h).

#include <cstdint>
#include <iosfwd>
#include <string>

#include "sim/scenario.h"

namespace zel::sim {

// Positions are UTF-16 units, clamped into the text; start after end is read as end to start.
std::u16string writeBack(const std::string& configurationJSON, const std::u16string& text,
                         int32_t selectionStart, int32_t selectionEnd);

// What typing the text gives instead: the keyboard is shown under the configuration, empty, in
// a fresh simulated world, and the user types the text one user-perceived character at a time at
// the end, through the should-change check and the change handling, so the emoji filter and the
// character limit apply too.
std::u16string typed(const std::string& configurationJSON, const std::u16string& text);

// One line of that input, checked: its configuration's JSON text, its text and its selection.
// Throws ScenarioError for a field of the wrong kind, UnknownName for a field it does not take.
struct ValidateLine {
  std::string configuration;
  std::u16string text;
  int32_t selectionStart, selectionEnd;
};
ValidateLine readValidateLine(const Json& line);

// JSON Lines {"config": object or string, "text": …, "selectionStart": …, "selectionEnd": …}
// to {"text": …} lines, by writeBack, or by typed when typing (the selection is then not used).
// Returns 0; 2 after "SOURCE:N: message" on err for a malformed line; 1 after "SOURCE: cannot
// read: …" or "cannot write the output" on err. Lines are read as the player reads them
// (LineReader).
int validateJSONLines(std::istream& in, std::ostream& out, std::ostream& err, bool typing = false,
                      const std::string& source = "-");

// Plain text lines (the caret at the end of each) to plain lines; returns as above.
int validatePlainLines(const std::string& configurationJSON, std::istream& in, std::ostream& out,
                       std::ostream& err, bool typing = false, const std::string& source = "-");

}  // namespace zel::sim
