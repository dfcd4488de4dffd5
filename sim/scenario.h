#pragma once
// One line of a scenario: a JSON object with "do" and an optional "at" (seconds from the
// start). Reading, checking and performing the user, device and wait lines; engine lines are
// performed by their host (the player calls the C ABI).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zel::sim {

using Json = nlohmann::json;

// A line that cannot be performed: not JSON, unknown "do", a field of the wrong type or
// unknown, time going backwards.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class LineKind { Engine, User, Device, Wait };

// Parses one JSON text. An unpaired surrogate escape reads as U+FFFD, as it would reach the
// bridge through the engine's UTF-8. Throws ScenarioError.
Json parseJSONLine(std::string_view text);

// True for a line to skip: empty, white space only, or a comment starting with '#'.
bool isBlankOrComment(std::string_view text);

// The "do" of a scenario object and its kind; throws ScenarioError for anything else.
struct Action {
  std::string name;
  LineKind kind;
};
Action actionOf(const Json& line);

// "at" in nanoseconds, or none when absent. Throws for a value that is not a finite number
// at or above 0.
std::optional<int64_t> atOf(const Json& line);

// Field readers. Each throws ScenarioError naming the field when its value has the wrong type;
// absent fields give the fallback.
std::string stringField(const Json& line, const char* key, std::string fallback = {});
int32_t int32Field(const Json& line, const char* key, int32_t fallback);
std::optional<int32_t> optionalInt32Field(const Json& line, const char* key);
double numberField(const Json& line, const char* key, double fallback);
bool boolField(const Json& line, const char* key, bool fallback);
// Throws for a field other than "do", "at" and the ones named.
void allowOnly(const Json& line, std::initializer_list<const char*> keys);

// A configuration field: an object (as its JSON text), or a string taken as the JSON text
// unchanged; absent means "{}".
std::string configurationField(const Json& line, const char* key);

// "selectionStart" and "selectionEnd" of a line whose text is `length` UTF-16 units long: one
// given alone stands for both, none means the caret at the end.
struct Selection {
  int32_t start, end;
};
Selection selectionFields(const Json& line, int32_t length);

// Checks a user, device or wait line and returns what performing it does on the shared world
// (the clock is the caller's business). Throws ScenarioError for an engine line or a bad field.
std::function<void()> worldAction(const Json& line);

}  // namespace zel::sim
