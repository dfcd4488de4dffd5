/*
 * Checks keyboard configurations against tables of known keys and returns what it finds as line
 * and message pairs. lintText decides whether a text is one configuration or JSON Lines; both ways
 * lead to lintConfiguration, which lets lintObject walk the parsed value along the DocumentLevel
 * tables. lintObject calls itself for list elements and goes through lintValidatorDocument for a
 * document held in a string. Findings travel back through a report callback, and lintConfiguration
 * gives them their lines with the help of keyLines.
 */
#include "tools/lint.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>

#include "platform/foundation/utf.h"
#include "sim/scenario.h"
#include "validation/document_keys.h"
#include "validation/json_text.h"

namespace zel::tools {

namespace {

using sim::Json;

// Dumping through the JSON library quotes and escapes the key, so one that holds a quote or a line
// feed still prints within a single-line message.
std::string jsonString(std::string_view s) { return Json(std::string(s)).dump(); }

// The line of each key of the top-level object of a JSON text that parses, counted from
// firstLine; a repeated key is placed where its last value, the one read, is.
std::map<std::string, int, std::less<>> keyLines(std::string_view text, int firstLine) {
  std::map<std::string, int, std::less<>> lines;
  int line = firstLine, depth = 0;
  std::string last;
  int lastLine = 0;
  // True while the last token seen is a string directly inside the top-level object. Only a colon
  // tells a key from a value: in {"a": "b"} the string "b" is followed by a brace and is not
  // recorded.
  bool haveString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '"') {
      const int startLine = line;
      std::string raw = "\"";
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // An escape is copied as a pair, so the quote in \" does not end the string.
        if (text[i] == '\\' && i + 1 < text.size()) raw += text[i++];
        raw += text[i];
      }
      raw += '"';
      haveString = depth == 1;
      if (haveString) {
        try {
          last = Json::parse(raw).get<std::string>();
        } catch (const Json::exception&) {
          haveString = false;
        }
        lastLine = startLine;
      }
      // Skips the reset at the end of the loop, which would clear the flag just set.
      continue;
    } else if (c == ':' && haveString) {
      lines[last] = lastLine;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
    // White space may stand between a key and its colon; any other character means the string was
    // not a key.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') haveString = false;
  }
  return lines;
}

// Levenshtein distance over bytes, ignoring case, kept in one row: after step i, row[j] is the
// distance between the first i bytes of a and the first j of b. "Text" and "test" are 1 apart, for
// the x replaced by s.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, as it is the diagonal neighbour of the next column.
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string unknownKey(const DocumentLevel& level, std::string_view key) {
  const DocumentKey* nearest = nullptr;
  size_t best = 0;
  for (const DocumentKey& k : level.keys) {
    const size_t d = editDistance(key, k.name);
    // The strict comparison lets the earlier key of the table win a tie.
    if (nearest == nullptr || d < best) nearest = &k, best = d;
  }
  // A suggestion needs a distance of at most 2, or a third of the key's length when that is more:
  // a key of 12 bytes may be 4 edits away, one of 5 bytes only 2.
  if (nearest != nullptr && best <= std::max<size_t>(2, key.size() / 3)) {
    return jsonString(key) + ": did you mean " + jsonString(nearest->name) + "?";
  }
  return jsonString(key) + ": unknown key, ignored";
}

const char* typeName(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  if (value.is_string()) return "a string";
  if (value.is_boolean()) return "a boolean";
  return "a number";
}

// Reads the first and last entries, so the table must not be empty, and the printed range is right
// only when its values are in ascending order.
std::string enumerationRange(const Enumeration& e) {
  return std::to_string(e.values.front().value) + " to " + std::to_string(e.values.back().value);
}

// The findings of one object of a level, each message prefixed with `path`.
void lintObject(const Json& object, const DocumentLevel& level, const std::string& path,
                const std::function<void(std::string_view key, std::string)>& report);

void lintValidatorDocument(const Json& value, const DocumentLevel& level,
                           const std::function<void(std::string_view, std::string)>& report,
                           std::string_view key) {
  const std::string prefix = jsonString(key) + ": ";
  if (!value.is_string()) {
    report(key, prefix + "must be a string holding the validator document as JSON text, not " +
                    typeName(value) + "; no validator is made");
    return;
  }
  const std::optional<std::u16string> text = utf8ToUtf16(value.get_ref<const std::string&>());
  // A string that cannot be converted to UTF-16 ends up as null here too, and gets the same
  // message as one that does not parse.
  const std::shared_ptr<JSONValue> document = text ? readJSONText(*text) : nullptr;
  if (document == nullptr) {
    report(key, prefix + "the validator document is not JSON; no validator is made");
  } else if (!document->is_object()) {
    report(key, prefix + "the validator document must be a JSON object, not a list");
  } else {
    // The inner key is dropped and the outer one reported: the inner document lives inside a
    // string, so its keys have no place of their own in the line map. The prefix still names the
    // outer key in the message.
    lintObject(*document, level, prefix, [&](std::string_view, std::string m) { report(key, m); });
  }
}

void lintObject(const Json& object, const DocumentLevel& level, const std::string& path,
                const std::function<void(std::string_view key, std::string)>& report) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& name = it.key();
    const Json& value = it.value();
    const DocumentKey* key = level.find(name);
    if (key == nullptr) {
      report(name, path + unknownKey(level, name));
      continue;
    }
    const std::string where = path + jsonString(name) + ": ";
    switch (key->kind) {
      case KeyKind::Integer:
      case KeyKind::Boolean:
      case KeyKind::String:
        // A scalar of another type passes under an Integer or Boolean key, so "4" for 4 is no
        // finding; a String key accepts strings alone.
        if (value.is_null() || value.is_array() || value.is_object() ||
            (key->kind == KeyKind::String && !value.is_string())) {
          report(name, where + typeName(value) + " is read as if the key were missing (" +
                           std::string(key->defaultValue) + ")");
        } else if (key->enumeration != nullptr) {
          const int32_t number = intValue(&value);
          // Tests membership in the table, not the range; the range is only printed as a hint.
          if (!key->enumeration->nameOf(number)) {
            report(name, where + std::to_string(number) + " is outside " +
                             std::string(key->enumeration->name) + " (" +
                             enumerationRange(*key->enumeration) + ")");
          }
        }
        break;
      case KeyKind::JSONText:
        // JSONText and List entries must have elements set in the key table, as it is dereferenced
        // here and below without a test.
        lintValidatorDocument(value, *key->elements, report, name);
        break;
      case KeyKind::List:
        if (!value.is_array()) {
          report(name, where + "must be a list of objects, not " + typeName(value));
          break;
        }
        for (size_t i = 0; i < value.size(); ++i) {
          // Indexes count from 0, and nested paths build on each other: the second element of a
          // list "a" is a[1], and an unknown key in it is reported after "a[1]: ".
          const std::string element = path + name + "[" + std::to_string(i) + "]";
          if (!value[i].is_object()) {
            report(name, element + ": " + typeName(value[i]) + " is skipped, not an object");
          } else {
            lintObject(value[i], *key->elements, element + ": ", report);
          }
        }
        break;
    }
  }
}

// Whether a text is one configuration rather than JSON Lines: it parses whole as an object that
// is not a scenario or validate line, or its first line alone is not JSON.
bool isOneConfiguration(std::string_view text) {
  try {
    const Json whole = Json::parse(text);
    // A file of one scenario line also parses whole, so these three keys mark it as JSON Lines. A
    // whole value that is not an object counts as a configuration, so that lintConfiguration can
    // report its type.
    return !whole.is_object() ||
           !(whole.contains("do") || whole.contains("config") || whole.contains("text"));
  } catch (const Json::exception&) {
  }
  // Otherwise JSON Lines when the first line that is not blank or a comment is JSON by itself.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!sim::isBlankOrComment(line)) {
      try {
        (void)sim::parseJSONLine(line);
        return false;
      } catch (const sim::ScenarioError&) {
        // A configuration spread over several lines but broken somewhere typically starts with a
        // lone brace, which fails here. It is then reported once, at its syntax error, instead of
        // once for each line.
        return true;
      }
    }
    start = end + 1;
  }
  // Reached for a text that is empty or holds nothing but blank lines and comments; read as JSON
  // Lines it gives no findings.
  return false;
}

int lineOfByte(std::string_view text, size_t byte) {
  return 1 + static_cast<int>(std::count(
                 text.begin(),
                 text.begin() + static_cast<std::ptrdiff_t>(std::min(byte, text.size())), '\n'));
}

std::string notJSON(const Json::parse_error& e) {
  const std::string what = e.what();
  // The library's message starts with a bracketed identifier such as
  // [json.exception.parse_error.101]; the text after it is what a user can read.
  const size_t at = what.find("] ");
  return "not JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
}

// The configuration of a scenario or validate line: an object, or a string holding its text.
// Other kinds are the player's malformed lines: reported here only when malformedLines is set.
void lintLineConfiguration(const Json& value, const char* key, int number, bool malformedLines,
                           std::vector<Finding>& findings) {
  if (value.is_object()) {
    // No text is passed, so the line map is empty and all findings of this configuration fall on
    // the scenario line.
    auto found = lintConfiguration(value, {}, number);
    findings.insert(findings.end(), found.begin(), found.end());
    return;
  }
  if (!value.is_string()) {
    if (malformedLines) {
      // Appended piece by piece, as formatFinding explains.
      std::string message = jsonString(key);
      message.append(" must be an object or a string, not ").append(typeName(value));
      findings.push_back({number, std::move(message)});
    }
    return;
  }
  std::optional<std::u16string> text = utf8ToUtf16(value.get_ref<const std::string&>());
  // The engine hands the configuration over as a C string: the bridge reads it up to its first
  // U+0000, and so is it judged here.
  if (text && text->find(u'\0') != std::u16string::npos) {
    text->resize(text->find(u'\0'));
    findings.push_back(
        {number, "the configuration holds U+0000; the bridge reads it only up to there"});
  }
  const std::shared_ptr<JSONValue> parsed = text ? readJSONText(*text) : nullptr;
  if (parsed == nullptr) {
    findings.push_back({number,
                        "the configuration is not JSON; the keyboard shows with every "
                        "default"});
    return;
  }
  auto found = lintConfiguration(*parsed, {}, number);
  findings.insert(findings.end(), found.begin(), found.end());
}

}  // namespace

std::vector<Finding> lintConfiguration(const JSONValue& configuration, std::string_view text,
                                       int firstLine) {
  std::vector<Finding> findings;
  if (!configuration.is_object()) {
    findings.push_back({firstLine, std::string("a configuration must be a JSON object, not ") +
                                       typeName(configuration)});
    return findings;
  }
  const auto lines = keyLines(text, firstLine);
  lintObject(configuration, configurationLevel(), "",
             [&](std::string_view key, std::string message) {
               auto it = lines.find(key);
               // A key that is not in the map, as when there is no text, is placed on firstLine.
               findings.push_back({it != lines.end() ? it->second : firstLine, std::move(message)});
             });
  // The walk follows the object's own iteration order, which need not be that of the text. Sorting
  // by line restores reading order, and stability keeps findings of one line in the order they
  // were made.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

std::vector<Finding> lintConfigurationText(std::string_view text) {
  try {
    return lintConfiguration(Json::parse(text), text, 1);
  } catch (const Json::parse_error& e) {
    return {{lineOfByte(text, e.byte == 0 ? 0 : e.byte - 1), notJSON(e)}};
  }
}

std::vector<Finding> lintText(std::string_view text) {
  // Malformed lines are asked for here because no player or validator runs afterwards to report
  // them.
  return isOneConfiguration(text) ? lintConfigurationText(text) : lintLines(text, true);
}

std::vector<Finding> lintLines(std::string_view text, bool malformedLines) {
  std::vector<Finding> findings;
  std::istringstream in{std::string(text)};
  std::string line;
  // The counter advances in the loop header, so blank, comment and malformed lines skipped with
  // continue are still counted.
  for (int number = 1; std::getline(in, line); ++number) {
    if (sim::isBlankOrComment(line)) continue;
    Json value;
    try {
      value = sim::parseJSONLine(line);
    } catch (const sim::ScenarioError& e) {
      if (malformedLines) findings.push_back({number, e.what()});
      continue;
    }
    if (!value.is_object()) continue;
    // "do" takes precedence: a line that has it is judged as a scenario line, and a "config"
    // beside it is not looked at.
    if (auto it = value.find("do"); it != value.end()) {
      if (*it == "showKeyboard" && value.contains("configuration")) {
        lintLineConfiguration(value["configuration"], "configuration", number, malformedLines,
                              findings);
      }
    } else if (auto config = value.find("config"); config != value.end()) {
      lintLineConfiguration(*config, "config", number, malformedLines, findings);
    }
  }
  return findings;
}

std::string formatFinding(std::string_view file, const Finding& finding) {
  // Appended piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on a literal plus a string.
  std::string out(file);
  if (finding.line > 0) out.append(":").append(std::to_string(finding.line));
  return out.append(": ").append(finding.message);
}

}  // namespace zel::tools
