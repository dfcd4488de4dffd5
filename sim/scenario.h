#pragma once
// One line of a scenario: a JSON object with "do" and an optional "at" (seconds from the
// start). Reading lines, their bounds, their messages and their fields' values; what each "do"
// takes and does is the table of scenario_actions.h.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/json.h"

namespace zel::sim {

using Json = nlohmann::json;

// Bounds on what a line may ask for, so that a small input cannot ask for unbounded work or
// memory. Messages never echo the input's strings: they name the line and the field.
inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;  // 16 MiB, without the break
inline constexpr std::size_t kMaxConfigurationFileBytes = kMaxLineBytes;
inline constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;  // a file read whole
// The line's own object and a configuration nested as deep as the bridge reads.
inline constexpr int kMaxLineDepth = kMaxJSONDepth + 1;
inline constexpr int64_t kMaxSeconds = 86400;  // "at", a run of the clock, the tail: one day
inline constexpr int32_t kMaxDeleteCount = 100000;

// A line that cannot be performed: not JSON, unknown "do", a field of the wrong type or
// unknown, time going backwards, a line beyond the bounds above.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A name the format does not know where the line gives it: an action, a field or a callback.
// Carries the name and the names that would have been taken there, for a suggestion.
class UnknownName : public ScenarioError {
 public:
  UnknownName(const std::string& message, std::string name, std::vector<std::string_view> known)
      : ScenarioError(message), name_(std::move(name)), known_(std::move(known)) {}
  const std::string& name() const { return name_; }
  const std::vector<std::string_view>& known() const { return known_; }

 private:
  std::string name_;
  std::vector<std::string_view> known_;  // the format's own names, which live as long as it
};

// The input itself failed (an I/O error), as opposed to a line in it being wrong.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text in double quotes, as messages name an action or a field.
std::string quote(std::string_view text);

// Throws ScenarioError `"key" must be what`, for a field of the wrong kind.
[[noreturn]] void wrongKind(const char* key, const std::string& what);

// `what`, followed by `: "name"` when the name has the shape of the format's own names (up to 32
// ASCII letters), so that a misspelt action shows while no other string of the input does.
std::string namingError(std::string what, const std::string& name);

// "what: reason" for an errno value, or `what` alone for 0.
std::string ioFailure(const char* what, int code);

// Reads an input line by line, holding at most kMaxLineBytes of one line (a final line without
// a break counts; a trailing carriage return is kept). Throws ScenarioError for a longer line,
// naming no content, and ReadError when the stream fails.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  bool next(std::string& line);           // false at the end of the input
  int number() const { return number_; }  // of the line last read, from 1

 private:
  std::istream& in_;
  int number_ = 0;
};

// Parses one JSON text. An unpaired surrogate escape reads as U+FFFD, as it would reach the
// bridge through the engine's UTF-8. Throws ScenarioError, also for nesting deeper than
// kMaxLineDepth.
Json parseJSONLine(std::string_view text);

// True for a line to skip: empty, white space only, or a comment starting with '#'.
bool isBlankOrComment(std::string_view text);

// "at" in nanoseconds, or none when absent. Throws for a value that is not a number from 0 to
// kMaxSeconds.
std::optional<int64_t> atOf(const Json& line);

// Seconds from 0 to kMaxSeconds in nanoseconds, or none for anything else (NaN included).
std::optional<int64_t> boundedNanoseconds(double seconds);

// Field readers. Each throws ScenarioError naming the field when its value has the wrong type;
// absent fields give the fallback.
std::string stringField(const Json& line, const char* key, std::string fallback = {});
std::optional<int32_t> optionalInt32Field(const Json& line, const char* key);
double numberField(const Json& line, const char* key, double fallback);
bool boolField(const Json& line, const char* key, bool fallback);

// A configuration field: an object (as its JSON text), or a string taken as the JSON text
// unchanged; absent means "{}".
std::string configurationField(const Json& line, const char* key);

// "selectionStart" and "selectionEnd" of a line whose text is `length` UTF-16 units long: one
// given alone stands for both, none means the caret at the end.
struct Selection {
  int32_t start, end;
};
Selection selectionFields(const Json& line, int32_t length);

}  // namespace zel::sim
