// The reader is our own, not nlohmann/json's parser (whose values it builds), for two reasons:
// - A number beyond a double, such as "characterLimit": 1e400, reads as infinity here. nlohmann's
//   parser stops the whole text there with its error 406, and so does its SAX interface: the
//   handler hears parse_error, never the number, and nothing after it.
// - Speed. bench_json_reader_bench reads the same texts with both in one run; this reader's time
//   as a multiple of nlohmann::json::parse's, over three release runs: the hex colour example's
//   configuration 0.34-0.35, a validator document 0.59-0.62, a 1 MB string 0.11-0.12, 20,000
//   escaped strings 0.56-0.60, 100,000 integers 0.29-0.35, 100,000 fractions 0.33-0.34, 10,000
//   keys 0.67-0.71, lists nested to the depth limit 1.12-1.26. In the unoptimised dev build, where
//   the tests read 100 MB texts, the 1 MB string takes 0.027-0.029 and the rest 0.29-0.89.

#include "platform/foundation/json.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/json_escape.h"
#include "platform/foundation/numeric.h"
#include "platform/foundation/utf.h"

namespace zel {
namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

void fail(NSError* error, std::string description, int64_t code = NSPropertyListReadCorruptError) {
  if (!error) return;
  error->code = code;
  error->localizedDescription = std::move(description);
}

// A strict reader of JSON text (RFC 8259) into nlohmann values. Iterative: nesting costs no
// stack, and is refused beyond kMaxJSONDepth as soon as it gets there. Numbers beyond a double
// become infinities. Runs of plain string characters are copied at once, so long texts read in
// one quick pass. The bytes are known to be well-formed UTF-8.
class Reader {
 public:
  Reader(std::string_view text, bool topLevelScalarsOnly)
      : text_(text), topLevelScalarsOnly_(topLevelScalarsOnly) {
    open_.reserve(kMaxJSONDepth);
    path_.reserve(kMaxJSONDepth + 1);
  }

  bool read(JSONValue& out, std::string& problem) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    bool ok = readDocument(out);
    if (!ok) problem = problem_ + " at byte " + std::to_string(pos_);
    return ok;
  }

 private:
  struct Open {
    JSONValue* container;  // none when its entries are read through and dropped
    bool isArray;
    bool first;  // nothing read into it yet
  };

  bool fail(const char* what) {
    problem_ = what;
    return false;
  }

  void skipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool consume(char c) {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Empties `root` innermost first, so that destroying what remains allocates nothing: nlohmann's
  // destructor takes a stack of its own for a non-empty array or object, which would throw from
  // a destructor once memory has run out. Nesting is at most kMaxJSONDepth, so the path fits the
  // room reserved for it.
 public:
  void dismantle(JSONValue& root) noexcept {
    path_.clear();
    path_.push_back(&root);
    while (!path_.empty()) {
      JSONValue& top = *path_.back();
      JSONValue* last = nullptr;
      if (top.is_array() && !top.get_ref<JSONValue::array_t&>().empty()) {
        last = &top.get_ref<JSONValue::array_t&>().back();
      } else if (top.is_object() && !top.get_ref<JSONValue::object_t&>().empty()) {
        last = &std::prev(top.get_ref<JSONValue::object_t&>().end())->second;
      } else {
        path_.pop_back();
        if (path_.empty()) break;
        JSONValue& parent = *path_.back();
        if (parent.is_array()) {
          parent.get_ref<JSONValue::array_t&>().pop_back();
        } else {
          auto& object = parent.get_ref<JSONValue::object_t&>();
          object.erase(std::prev(object.end()));
        }
        continue;
      }
      path_.push_back(last);
    }
    root = nullptr;
  }

 private:
  bool readDocument(JSONValue& root) {
    std::vector<Open>& open = open_;
    JSONValue dropped;        // where values read through go
    JSONValue* slot = &root;  // where the next value goes; none to drop it
    for (;;) {
      // A value into *slot.
      skipSpace();
      if (pos_ >= text_.size()) return fail("unexpected end of text");
      char c = text_[pos_];
      if (c == '[' || c == '{') {
        if (open.size() >= static_cast<std::size_t>(kMaxJSONDepth)) {
          return fail("arrays and objects nest deeper than the limit");
        }
        ++pos_;
        const bool isArray = c == '[';
        if (slot) *slot = isArray ? JSONValue::array() : JSONValue::object();
        const bool keepEntries = slot && (!topLevelScalarsOnly_ || (open.empty() && !isArray));
        open.push_back({keepEntries ? slot : nullptr, isArray, true});
      } else if (!readScalar(slot ? *slot : dropped)) {
        return false;
      }
      // Close what is complete, then find the next slot.
      for (;;) {
        if (open.empty()) {
          skipSpace();
          return pos_ == text_.size() || fail("text after the end of the value");
        }
        Open& top = open.back();
        const bool isArray = top.isArray;
        char close = isArray ? ']' : '}';
        if (consume(close)) {
          open.pop_back();
          continue;
        }
        if (!top.first && !consume(','))
          return fail(isArray ? "expected , or ]" : "expected , or }");
        top.first = false;
        if (isArray) {
          slot = nullptr;
          if (top.container) {
            auto& array = top.container->get_ref<JSONValue::array_t&>();
            array.emplace_back();
            slot = &array.back();
          }
        } else {
          skipSpace();
          std::string key;
          if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a key");
          if (!readString(key)) return false;
          if (!consume(':')) return fail("expected :");
          slot = nullptr;
          if (top.container) {
            auto& object = top.container->get_ref<JSONValue::object_t&>();
            slot = &(object[std::move(key)] = JSONValue());  // a repeated key: the last wins
          }
        }
        break;
      }
    }
  }

  bool readScalar(JSONValue& out) {
    char c = text_[pos_];
    if (c == '"') {
      std::string s;
      if (!readString(s)) return false;
      out = std::move(s);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return readNumber(out);
    for (auto [word, value] : {std::pair<std::string_view, JSONValue>{"true", true},
                               {"false", false},
                               {"null", nullptr}}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        out = value;
        return true;
      }
    }
    return fail("not a JSON value");
  }

  // At the opening quote.
  bool readString(std::string& out) {
    ++pos_;
    for (;;) {
      // Raw pointers: this loop sees every byte of every string.
      const char* begin = text_.data() + pos_;
      const char* end = text_.data() + text_.size();
      const char* stop = begin;
      while (stop != end) {
        auto b = static_cast<unsigned char>(*stop);
        if (b == '"' || b == '\\' || b < 0x20) break;
        ++stop;
      }
      std::size_t run = pos_ + static_cast<std::size_t>(stop - begin);
      out.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= text_.size()) return fail("unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') {
        ++pos_;
        return fail("control character in a string");
      }
      if (!readEscape(out)) return false;
    }
  }

  // At the backslash. A surrogate's escape is refused unless it is a high one directly followed
  // by a low one's.
  bool readEscape(std::string& out) {
    const JSONEscape escape = jsonEscapeAt(text_, pos_);
    pos_ += escape.length;
    if (escape.problem) return fail(escape.problem);
    UChar32 c = escape.unit;
    if (U16_IS_LEAD(c) && text_.substr(pos_, 2) == "\\u") {
      const JSONEscape low = jsonEscapeAt(text_, pos_);
      pos_ += low.length;
      if (low.problem) return fail(low.problem);
      if (!U16_IS_TRAIL(low.unit)) return fail("unpaired surrogate escape");
      c = U16_GET_SUPPLEMENTARY(c, low.unit);
    } else if (U_IS_SURROGATE(c)) {
      return fail("unpaired surrogate escape");
    }
    char bytes[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, length);
    return true;
  }

  bool readNumber(JSONValue& out) {
    std::size_t start = pos_;
    auto digits = [&] {
      std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    std::size_t intStart = pos_;
    std::size_t intDigits = digits();
    if (intDigits == 0) return fail("bad number");
    if (intDigits > 1 && text_[intStart] == '0') return fail("leading zero in a number");
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return fail("bad number");
      integral = false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("bad number");
      integral = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      if (negative) {
        int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          out = v;
          return true;
        }
      }
    }
    double d = 0;
    auto result = std::from_chars(first, last, d);
    if (result.ec == std::errc::result_out_of_range) {
      d = overflows(std::string_view(first, pos_ - start)) ? HUGE_VAL : 0.0;
      if (negative) d = -d;
    } else if (result.ec != std::errc()) {
      return fail("bad number");
    }
    out = d;
    return true;
  }

  // For a number out of a double's range: whether it is too large (rather than too small).
  static bool overflows(std::string_view number) {
    std::size_t i = number[0] == '-' ? 1 : 0;
    int64_t magnitude = 0;  // decimal exponent of the first significant digit
    bool seen = false;
    int64_t position = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
      if (number[i] == '.') {
        position = 0;
        for (std::size_t j = i + 1; j < number.size() && number[j] >= '0' && number[j] <= '9';
             ++j) {
          --position;
          if (!seen && number[j] != '0') {
            seen = true;
            magnitude = position;
          }
        }
        break;
      }
      if (!seen && number[i] != '0') {
        seen = true;
        std::size_t end = i;
        while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
        magnitude = static_cast<int64_t>(end - i) - 1;
      }
    }
    std::size_t e = number.find_first_of("eE");
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::size_t k = e + 1;
      bool minus = k < number.size() && number[k] == '-';
      if (k < number.size() && (number[k] == '+' || number[k] == '-')) ++k;
      for (; k < number.size(); ++k) {
        if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (number[k] - '0');
      }
      if (minus) exponent = -exponent;
    }
    return seen && magnitude + exponent > 0;
  }

  std::string_view text_;
  bool topLevelScalarsOnly_;
  std::size_t pos_ = 0;
  std::string problem_;
  std::vector<Open> open_;
  std::vector<JSONValue*> path_;
};

int32_t saturate(double d) { return saturatingTruncate<int32_t>(d); }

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
    // As bytes: ICU's macro narrows each unit to uint8_t, which -Wconversion flags for a char.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), next, s.size(), cp);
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
                                                                   uint64_t options,
                                                                   NSError* error) {
  if (!isWellFormedUtf8(data)) {
    fail(error, "The data is not well-formed UTF-8.");
    return nullptr;
  }
  auto value = std::make_shared<JSONValue>();
  Reader reader(data, (options & ZELJSONReadingTopLevelScalarsOnly) != 0);
  std::string problem;
  bool read = false;
  try {
    read = reader.read(*value, problem);
  } catch (const std::bad_alloc&) {
    reader.dismantle(*value);  // without a stack frame a level, however deep it went
    throw;
  }
  if (!read) {
    reader.dismantle(*value);
    fail(error, "The data is not valid JSON: " + problem + ".");
    return nullptr;
  }
  if (!value->is_object() && !value->is_array()) {
    fail(error, "JSON text did not start with array or object.");
    return nullptr;
  }
  return value;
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
