#pragma once
// NSJSONSerialization on nlohmann/json, and the intValue and boolValue of a JSON value.
//
// JSONObjectWithData answers none, with *error set, for: bytes that are not JSON; bytes that
// are not well-formed UTF-8; a top level that is neither an object nor an array; nesting deeper
// than kMaxJSONDepth. Any length is accepted (memory permitting). The result is mutable.
//
// Numbers: integers that fit 64 bits stay integers; other numbers are doubles (a number too
// large for a double, such as 1e400, reads as infinity).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zel {

using JSONValue = nlohmann::json;
using NSData = std::string;  // bytes

inline constexpr uint64_t NSJSONReadingMutableContainers = 1;
inline constexpr int kMaxJSONDepth = 512;

struct NSError {
  std::string localizedDescription;
};

class NSJSONSerialization {
 public:
  static std::shared_ptr<JSONValue> JSONObjectWithData(std::string_view data, uint64_t options,
                                                       NSError* error);
};

// intValue: numbers truncated toward zero, saturating at the 32-bit bounds (NaN gives 0);
// true 1, false 0; a string read as a decimal integer from its start (leading white space, an
// optional sign, digits; 0 without digits; saturating like a number). Anything else (null, a
// list, a map, or no value at all) gives 0.
int32_t intValue(const JSONValue* value);
// boolValue: a number is true when not 0; booleans are themselves; a string is true when its
// first character after leading white space, an optional sign and leading zeros is Y, y, T, t or
// a digit 1 to 9. Anything else gives false.
bool boolValue(const JSONValue* value);

// objectForKey: on a map; none when the value is not a map or has no such key.
const JSONValue* objectForKey(const JSONValue& map, std::string_view key);

}  // namespace zel
