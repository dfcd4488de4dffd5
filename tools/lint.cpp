#include "tools/lint.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>

#include "platform/foundation/utf.h"
#include "sim/player.h"
#include "sim/scenario.h"
#include "sim/scenario_actions.h"
#include "sim/validate.h"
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

// --- Nearest names ------------------------------------------------------------------------------

// The case-insensitive edit distance of a and b when it is at most `limit`, else none. Lengths
// further apart than the limit rule a pair out before any work, so that a long name costs
// nothing against the format's short ones.
std::optional<size_t> editDistanceWithin(std::string_view a, std::string_view b, size_t limit) {
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return std::nullopt;
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  if (row[b.size()] > limit) return std::nullopt;
  return row[b.size()];
}

// The known name nearest to a misspelt one, when near enough to be what was meant: at most a
// third of its length in edits, or 2 for a short name.
std::optional<std::string_view> nearestName(std::string_view name,
                                            const std::vector<std::string_view>& known) {
  const size_t limit = std::max<size_t>(2, name.size() / 3);
  std::optional<std::string_view> nearest;
  size_t best = limit + 1;
  for (std::string_view candidate : known) {
    const std::optional<size_t> d = editDistanceWithin(name, candidate, limit);
    if (d && *d < best) nearest = candidate, best = *d;
  }
  return nearest;
}

// "; did you mean "name"?" for the nearest known name, or nothing.
std::string suggestion(std::string_view name, const std::vector<std::string_view>& known) {
  const std::optional<std::string_view> nearest = nearestName(name, known);
  return nearest ? "; did you mean " + jsonString(*nearest) + "?" : std::string();
}

// A string as a message shows it: itself when short, else what it is and its length, so that
// a long one costs no long line.
std::string shownString(std::string_view s, const char* what = "a string") {
  return s.size() <= 32 ? jsonString(s)
                        : std::string(what) + " of " + std::to_string(s.size()) + " bytes";
}

std::string unknownKey(const DocumentLevel& level, std::string_view key) {
  std::vector<std::string_view> names;
  for (const DocumentKey& k : level.keys) names.push_back(k.name);
  if (const auto nearest = nearestName(key, names)) {
    return shownString(key, "a key") + ": did you mean " + jsonString(*nearest) + "?";
  }
  return shownString(key, "a key") + ": unknown key, ignored";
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

// --- Strings where a number or a boolean belongs ----------------------------------------------

constexpr const char* kSpace = " \t\n\r\f\v";

// Whether a string under an integer key spells the number it reads as ("4", " -12", "0", "2px");
// any other reads as 0, which its writer did not mean: a word, or "0x4", whose digits stop at
// the x.
bool spellsANumber(const Json& value) {
  if (intValue(&value) != 0) return true;
  const std::string& s = value.get_ref<const std::string&>();
  size_t i = s.find_first_not_of(kSpace);
  if (i != std::string::npos && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t digits = i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i == digits) return false;
  // A fraction reads as the number with it would; anything else after the zeros changes them.
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  return s.find_first_not_of(kSpace, i) == std::string::npos;
}

// A name or a word under an integer key: what it reads as, and the number to write, found by
// the name of the enumeration's value it is nearest to.
std::string wordUnderInteger(const DocumentKey& key, const std::string& word) {
  std::string message = shownString(word) + " reads as 0";
  if (key.enumeration == nullptr) return message + "; write a number";
  const Enumeration& e = *key.enumeration;
  if (const auto zero = e.nameOf(0)) message.append(" (").append(*zero).append(")");
  std::vector<std::string_view> names;
  for (const EnumerationValue& v : e.values) names.push_back(v.name);
  if (const auto name = nearestName(word, names)) {
    const auto it = std::find_if(e.values.begin(), e.values.end(),
                                 [&](const EnumerationValue& v) { return v.name == *name; });
    return message.append("; write ")
        .append(std::to_string(it->value))
        .append(" for ")
        .append(*name);
  }
  return message.append("; write a number of ")
      .append(e.name)
      .append(" (")
      .append(enumerationRange(e))
      .append(")");
}

// A string under a boolean key: what boolValue reads it as, and the literal its word stands for.
std::string wordUnderBoolean(const Json& value) {
  const std::string& s = value.get_ref<const std::string&>();
  const size_t first = std::min(s.find_first_not_of(kSpace), s.size());
  std::string word = s.substr(first, s.find_last_not_of(kSpace) + 1 - first);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::set<std::string, std::less<>> kTrue = {"true", "yes", "y", "t", "on", "1"};
  static const std::set<std::string, std::less<>> kFalse = {"false", "no", "n", "f",
                                                            "off",   "0",  ""};
  const char* meant = kTrue.count(word) ? "true" : kFalse.count(word) ? "false" : "true or false";
  return shownString(s) + " reads as " + (boolValue(&value) ? "true" : "false") + "; write " +
         meant;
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
        if (value.is_null() || value.is_array() || value.is_object() ||
            (key->kind == KeyKind::String && !value.is_string())) {
          report(name, where + typeName(value) + " is read as if the key were missing (" +
                           std::string(key->defaultValue) + ")");
        } else if (value.is_string() && key->kind == KeyKind::Integer && !spellsANumber(value)) {
          report(name, where + wordUnderInteger(*key, value.get_ref<const std::string&>()));
        } else if (value.is_string() && key->kind == KeyKind::Boolean) {
          report(name, where + wordUnderBoolean(value));
        } else if (key->enumeration != nullptr) {
          const int32_t number = intValue(&value);
          if (!key->enumeration->nameOf(number)) {
            report(name, where + std::to_string(number) + " is outside " +
                             std::string(key->enumeration->name) + " (" +
                             enumerationRange(*key->enumeration) + ")");
          }
        }
        break;
      case KeyKind::JSONText:
        lintValidatorDocument(value, *key->elements, report, name);
        break;
      case KeyKind::List:
        if (!value.is_array()) {
          report(name, where + "must be a list of objects, not " + typeName(value));
          break;
        }
        for (size_t i = 0; i < value.size(); ++i) {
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
// Other kinds are the line's own fault, reported with the line.
void lintLineConfiguration(const Json& value, int number, std::vector<Finding>& findings) {
  if (value.is_object()) {
    auto found = lintConfiguration(value, {}, number);
    findings.insert(findings.end(), found.begin(), found.end());
    return;
  }
  if (!value.is_string()) return;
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

// Follows a scenario's engine lines as the bridge takes them: it ignores engine calls before
// any "initialize", and a show made while updates have not been enabled since the controller
// was made waits for an "enableUpdates", which must come before the next "initialize" replaces
// the controller and its queue. (A show after "disableUpdates" may still be taken: the loop
// drains what is queued before it stops. Whether one came too late the player reads from the
// controller's queue as it plays.)
class EngineFlow {
 public:
  explicit EngineFlow(std::vector<Finding>& findings) : findings_(findings) {}

  void line(int number, const sim::ScenarioAction& action) {
    using sim::ActionId;
    if (action.id == ActionId::Initialize) {
      showsNeverTaken("updates are off until the \"initialize\" of line " + std::to_string(number) +
                      " replaces the controller");
      initialized_ = true;
      updates_ = false;
    } else if (action.kind != sim::LineKind::Engine) {
      return;
    } else if (!initialized_) {
      findings_.push_back(
          {number, sim::quote(action.name) + " before any \"initialize\": the bridge ignores it"});
    } else if (action.id == ActionId::EnableUpdates) {
      updates_ = true;
      waitingShows_.clear();
    } else if (action.id == ActionId::ShowKeyboard && !updates_) {
      waitingShows_.push_back(number);
    }
  }

  void end() {
    showsNeverTaken("updates are off from there to the end (\"enableUpdates\" starts them)");
  }

 private:
  void showsNeverTaken(const std::string& why) {
    for (int number : waitingShows_) {
      findings_.push_back({number, "\"showKeyboard\" is never taken: " + why});
    }
    waitingShows_.clear();
  }

  std::vector<Finding>& findings_;
  bool initialized_ = false, updates_ = false;
  std::vector<int> waitingShows_;
};

// Whether JSON Lines are a scenario: a line names an action. Validate input never does.
bool namesAnAction(std::string_view text) {
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (sim::isBlankOrComment(line)) continue;
    try {
      const Json value = sim::parseJSONLine(line);
      if (value.is_object() && value.contains("do")) return true;
    } catch (const sim::ScenarioError&) {
    }
  }
  return false;
}

// A stream buffer that takes everything and keeps nothing.
class Discarding : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// What the player says when it plays the scenario: its warnings, and the line it stops at.
std::vector<Finding> playerNotes(std::string_view text) {
  std::vector<Finding> notes;
  Discarding nowhere;
  std::ostream trace(&nowhere);
  std::ostringstream err;  // reading and writing in memory cannot fail
  std::istringstream in{std::string(text)};
  sim::PlayOptions options;
  options.note = [&notes](int line, const std::string& message) {
    notes.push_back({line, message});
  };
  (void)sim::play(in, trace, err, options);
  return notes;
}

// In line order; findings without a line last.
void sortByLine(std::vector<Finding>& findings) {
  auto key = [](const Finding& f) { return f.line > 0 ? f.line : std::numeric_limits<int>::max(); };
  std::stable_sort(findings.begin(), findings.end(),
                   [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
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

std::vector<Finding> lintLines(std::string_view text, LineFile file, bool malformedLines) {
  std::vector<Finding> findings;
  EngineFlow flow(findings);
  auto refused = [&](int number, const sim::ScenarioError& e) {
    if (!malformedLines) return;
    std::string message = e.what();
    if (const auto* unknown = dynamic_cast<const sim::UnknownName*>(&e)) {
      message += suggestion(unknown->name(), unknown->known());
    }
    findings.push_back({number, std::move(message)});
  };
  int64_t time = 0;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (sim::isBlankOrComment(line)) continue;
    Json value;
    try {
      value = sim::parseJSONLine(line);
    } catch (const sim::ScenarioError& e) {
      refused(number, e);
      continue;
    }
    const char* configurationKey = "config";
    try {
      if (file == LineFile::ValidateInput) {
        if (malformedLines) (void)sim::readValidateLine(value);
      } else {
        configurationKey = "configuration";
        // The flow follows what each line names, even one the player refuses for a field.
        const sim::ScenarioAction& action = sim::actionOf(value);
        flow.line(number, action);
        if (action.id != sim::ActionId::ShowKeyboard) configurationKey = nullptr;
        if (malformedLines) time = sim::readScenarioLine(value, time).time;
      }
    } catch (const sim::ScenarioError& e) {
      refused(number, e);
      // The time of a line refused for another field still counts for the lines after it.
      try {
        if (auto at = sim::atOf(value); at && *at > time) time = *at;
      } catch (const sim::ScenarioError&) {
      }
    }
    if (configurationKey != nullptr && value.is_object()) {
      if (auto it = value.find(configurationKey); it != value.end()) {
        lintLineConfiguration(*it, number, findings);
      }
    }
  }
  flow.end();
  sortByLine(findings);
  return findings;
}

std::vector<Finding> lintText(std::string_view text) {
  if (isOneConfiguration(text)) return lintConfigurationText(text);
  if (!namesAnAction(text)) return lintLines(text, LineFile::ValidateInput, true);
  std::vector<Finding> findings = lintLines(text, LineFile::Scenario, true);
  std::vector<Finding> notes = playerNotes(text);
  // The player stops at most once, with its last note: mostly at a line already found (said
  // there with a suggestion), else at one that only the world rules out.
  if (!notes.empty() &&
      std::any_of(findings.begin(), findings.end(), [&last = notes.back()](const Finding& f) {
        return f.line == last.line && f.message.rfind(last.message, 0) == 0;
      })) {
    notes.pop_back();
  }
  findings.insert(findings.end(), std::make_move_iterator(notes.begin()),
                  std::make_move_iterator(notes.end()));
  sortByLine(findings);
  return findings;
}

std::string formatFinding(std::string_view file, const Finding& finding) {
  // Appended piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on a literal plus a string.
  std::string out(file);
  if (finding.line > 0) out.append(":").append(std::to_string(finding.line));
  return out.append(": ").append(finding.message);
}

}  // namespace zel::tools
