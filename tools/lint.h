#pragma once
// Checking keyboard configurations for what the bridge would misread: unknown keys, values of a
// JSON type its readers read as missing, enumeration numbers outside their tables, and character
// validator documents that do not parse or have unknown keys. The bridge itself never reports
// these; the tools do.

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

// The findings of a file's text: one configuration (a JSON object over any number of lines), or
// JSON Lines as lintLines reads them.
std::vector<Finding> lintText(std::string_view text);

// The findings of JSON Lines of a scenario (the configuration of each showKeyboard line) or of
// zelkb validate input (the "config" of each line). A configuration given as a string that is
// not JSON is a finding, and so are lines that are not JSON when malformedLines is set (the
// player and zelkb validate report those as errors of their own).
std::vector<Finding> lintLines(std::string_view text, bool malformedLines);

// "FILE:LINE: message", or "FILE: message" for a finding without a line.
std::string formatFinding(std::string_view file, const Finding& finding);

}  // namespace zel::tools
