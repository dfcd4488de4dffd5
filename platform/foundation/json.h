#pragma once
// NSJSONSerialization: a strict reader of JSON text (RFC 8259) into nlohmann/json values, and
// the intValue and boolValue of a JSON value.
//
// JSONObjectWithData answers none, with *error set (when error is given), for: bytes that are
// not JSON (the empty text included); bytes that are not well-formed UTF-8; a top level that is
// neither an object nor an array; nesting deeper than kMaxJSONDepth arrays and objects (the
// reader keeps no stack of its own calls, so a million levels is refused as soon as the limit is
// passed). Any length is accepted and read in one linear pass: a long text that is JSON gives its
// value, one that is not gives an error. Running out of memory throws std::bad_alloc, with what
// was read released, so that a text too large to read is never taken for one that is not JSON.
// A leading UTF-8 byte order mark is skipped; a repeated key keeps its last value. On success
// *error is left as it was. The result is mutable.
//
// Numbers: integers that fit 64 bits stay integers; other numbers are doubles. A number too large
// for a double, such as 1e400, reads as infinity (intValue then saturates, boolValue is true); one
// too small, such as 1e-400, reads as 0.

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
// Not the platform's: arrays and objects below a top-level object, and the entries of a
// top-level array, are read through (and refused as ever) but kept empty. For readers that look
// only at a top-level object's scalars, such as a keyboard configuration, the answer is the same
// while the memory taken follows the top level's entries alone, however large the text.
inline constexpr uint64_t ZELJSONReadingTopLevelScalarsOnly = uint64_t{1} << 32;
inline constexpr int kMaxJSONDepth = 512;

struct NSError {
  int64_t code = 0;
  std::string localizedDescription;
};

// The NSError code of a text the reader cannot read.
inline constexpr int64_t NSPropertyListReadCorruptError = 3840;

class NSJSONSerialization {
 public:
  static std::shared_ptr<JSONValue> JSONObjectWithData(std::string_view data, uint64_t options,
                                                       NSError* error);
};

// intValue: numbers truncated toward zero, saturating at the 32-bit bounds (so 3000000000 gives
// 2147483647, -1e400 gives -2147483648; NaN gives 0);
// true 1, false 0; a string read as a decimal integer from its start (leading white space, an
// optional sign, digits; 0 without digits; saturating like a number). Anything else (null, a
// list, a map, or no value at all) gives 0. White space is that of the Unicode White_Space
// property.
int32_t intValue(const JSONValue* value);
// boolValue: a number is true when not 0; booleans are themselves; a string is true when its
// first character after leading white space, an optional sign and leading zeros is Y, y, T, t or
// a digit 1 to 9. Anything else gives false.
bool boolValue(const JSONValue* value);

// objectForKey: on a map; none when the value is not a map or has no such key.
const JSONValue* objectForKey(const JSONValue& map, std::string_view key);

}  // namespace zel
