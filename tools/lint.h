#pragma once
// Checking keyboard configurations for what the bridge would misread (unknown keys, values of a
// JSON type its readers read as missing, strings where a number or a boolean belongs,
// enumeration numbers outside their tables, character validator documents that do not parse or
// have unknown keys), and scenarios for what plays other than its writer meant (engine calls
// before "initialize", shows that are never taken, lines the player refuses). The bridge itself
// never reports these; the tools do.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/json.h"

namespace zel::tools {

struct Finding {
  int line;  // 1-based; 0 when the finding is not tied to a line
  std::string message;
};

// The findings of one configuration. `text` is its JSON text when it has one (to place each
// finding on the line of its key), counted from `firstLine`; without it every finding is put on
// firstLine.
std::vector<Finding> lintConfiguration(const JSONValue& configuration, std::string_view text,
                                       int firstLine);

// The findings of the text of one configuration; a text that is not JSON is one finding.
std::vector<Finding> lintConfigurationText(std::string_view text);

// What JSON Lines hold: a scenario, or zelkb validate input.
enum class LineFile { Scenario, ValidateInput };

// The findings of JSON Lines: the configuration of each showKeyboard line of a scenario or the
// "config" of each validate line (a configuration string that is not JSON included), and of a
// scenario, engine calls before any "initialize" and shows that updates never take. With
// malformedLines, also every line that the player or zelkb validate refuses, as they would say
// it, with the nearest name for a misspelt action or field; without, those lines are left to
// the player and zelkb validate, which report them as errors of their own.
std::vector<Finding> lintLines(std::string_view text, LineFile file, bool malformedLines);

// zelkb lint's findings of a file's text: one configuration (a JSON object over any number of
// lines), a scenario (lintLines, and what the player warns of when it plays it: it is played in
// the simulated world without a trace) or validate input.
std::vector<Finding> lintText(std::string_view text);

// "FILE:LINE: message", or "FILE: message" for a finding without a line.
std::string formatFinding(std::string_view file, const Finding& finding);

}  // namespace zel::tools
