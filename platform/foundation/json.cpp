#include "platform/foundation/json.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "platform/foundation/utf.h"

namespace zel {
namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

void fail(NSError* error, std::string description) {
  if (error) error->localizedDescription = std::move(description);
}

// The deepest nesting of arrays and objects, counted outside strings. Linear and without
// recursion, so that any depth is measured before the parser sees it.
bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

int32_t saturate(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return kIntMax;
  if (d <= -2147483648.0) return kIntMin;
  return static_cast<int32_t>(d);  // in range: truncates toward zero
}

int32_t saturate(int64_t v) {
  if (v > kIntMax) return kIntMax;
  if (v < kIntMin) return kIntMin;
  return static_cast<int32_t>(v);
}

// Index of the first byte after leading white space (the Unicode White_Space property).
std::size_t skipWhiteSpace(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    UChar32 cp = 0;
    U8_NEXT(s.data(), next, s.size(), cp);
    if (cp < 0 || !u_isUWhiteSpace(cp)) break;
    i = next;
  }
  return i;
}

int32_t stringIntValue(const std::string& s) {
  std::size_t i = skipWhiteSpace(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulated as a negative number so that the 32-bit minimum fits; stops growing once
  // beyond the 32-bit range, which is all that saturation needs.
  int64_t value = 0;
  constexpr int64_t kBeyond = -(int64_t{1} << 32);
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value > kBeyond) value = value * 10 - (s[i] - '0');
  }
  return saturate(negative ? value : -value);
}

bool stringBoolValue(const std::string& s) {
  std::size_t i = skipWhiteSpace(s);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i == s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

std::shared_ptr<JSONValue> NSJSONSerialization::JSONObjectWithData(std::string_view data,
                                                                   uint64_t /*options*/,
                                                                   NSError* error) {
  if (!isWellFormedUtf8(data)) {
    fail(error, "The data is not well-formed UTF-8.");
    return nullptr;
  }
  if (nestsDeeperThan(data, kMaxJSONDepth)) {
    fail(error, "The JSON text nests arrays and objects deeper than " +
                    std::to_string(kMaxJSONDepth) + " levels.");
    return nullptr;
  }
  try {
    auto value = std::make_shared<JSONValue>(JSONValue::parse(data.begin(), data.end()));
    if (!value->is_object() && !value->is_array()) {
      fail(error, "JSON text did not start with array or object.");
      return nullptr;
    }
    return value;
  } catch (const JSONValue::exception& e) {
    fail(error, std::string("The data is not valid JSON: ") + e.what());
  } catch (const std::bad_alloc&) {
    fail(error, "The JSON text is too large to read.");
  }
  return nullptr;
}

int32_t intValue(const JSONValue* value) {
  if (!value) return 0;
  switch (value->type()) {
    case JSONValue::value_t::number_integer:
      return saturate(value->get<int64_t>());
    case JSONValue::value_t::number_unsigned: {
      uint64_t u = value->get<uint64_t>();
      return u > static_cast<uint64_t>(kIntMax) ? kIntMax : static_cast<int32_t>(u);
    }
    case JSONValue::value_t::number_float:
      return saturate(value->get<double>());
    case JSONValue::value_t::boolean:
      return value->get<bool>() ? 1 : 0;
    case JSONValue::value_t::string:
      return stringIntValue(value->get_ref<const std::string&>());
    default:
      return 0;
  }
}

bool boolValue(const JSONValue* value) {
  if (!value) return false;
  switch (value->type()) {
    case JSONValue::value_t::number_integer:
      return value->get<int64_t>() != 0;
    case JSONValue::value_t::number_unsigned:
      return value->get<uint64_t>() != 0;
    case JSONValue::value_t::number_float:
      return value->get<double>() != 0.0;
    case JSONValue::value_t::boolean:
      return value->get<bool>();
    case JSONValue::value_t::string:
      return stringBoolValue(value->get_ref<const std::string&>());
    default:
      return false;
  }
}

const JSONValue* objectForKey(const JSONValue& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(std::string(key));
  return it == map.end() ? nullptr : &*it;
}

}  // namespace zel
