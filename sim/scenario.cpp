/*
 * Reads scenario lines and turns their JSON into checked values. LineReader supplies bounded
 * lines, parseJSONLine checks nesting and repairs surrogates before the parser runs, and the field
 * readers convert single values or throw a ScenarioError naming the field. Messages are built so
 * that strings from the input do not leak into them, as a line may hold a password.
 */
#include "sim/scenario.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ios>
#include <istream>
#include <limits>
#include <system_error>

#include "platform/foundation/json_escape.h"

namespace zel::sim {

namespace {

// Rewrites unpaired surrogate escapes inside strings to \uFFFD, keeping every length, and
// refuses nesting deeper than kMaxLineDepth before a parser (or anything that walks the value
// recursively) sees it.
std::string checkedLineText(std::string_view text) {
  // One pass that tracks whether it is inside a string, so brackets in text do not count as
  // nesting. Lengths are kept because parseFailure reports the parser's byte position, which must
  // also fit the original line.
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      if (c == '[' || c == '{') {
        if (++depth > kMaxLineDepth) {
          throw ScenarioError("arrays and objects nest deeper than " +
                              std::to_string(kMaxLineDepth) + " levels");
        }
      } else if (c == ']' || c == '}') {
        // A stray closing bracket can take the depth below zero; the parser then rejects the text.
        --depth;
      }
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const JSONEscape escape = jsonEscapeAt(text, i);
    if (escape.problem != nullptr || !U16_IS_SURROGATE(escape.unit)) {
      // Kept as written, the escaped character too, so that an escaped quote ends nothing;
      // what is wrong with an escape is the parser's to say.
      out += c;
      out += text[i + 1];
      ++i;
      continue;
    }
    if (U16_IS_LEAD(escape.unit)) {
      const JSONEscape low = jsonEscapeAt(text, i + escape.length);
      if (low.problem == nullptr && U16_IS_TRAIL(low.unit)) {
        out.append(text.substr(i, escape.length + low.length));
        i += escape.length + low.length - 1;
        continue;
      }
    }
    out += "\\uFFFD";
    i += escape.length - 1;
  }
  return out;
}

// The parser's reason without its excerpt of the input ("; last read: '…'"), which may hold a
// password.
std::string parseFailure(const Json::exception& e) {
  const auto* parse = dynamic_cast<const Json::parse_error*>(&e);
  // Only a parse_error carries a byte position. Id 406 is the library's error for a number too
  // large to store.
  if (parse == nullptr) return e.id == 406 ? "not JSON: a number out of range" : "not JSON";
  std::string reason = parse->what();
  // The library puts its reason after " - ", so "... while parsing value - unexpected end of
  // input; last read: '...'" is cut down to "unexpected end of input".
  const size_t dash = reason.find(" - ");
  reason = dash == std::string::npos ? std::string() : reason.substr(dash + 3);
  if (size_t excerpt = reason.find("; last read:"); excerpt != std::string::npos)
    reason.erase(excerpt);
  return "not JSON at byte " + std::to_string(parse->byte) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

Json parseJSONLine(std::string_view text) {
  std::string checked = checkedLineText(text);
  try {
    return Json::parse(checked);
  } catch (const Json::exception& e) {
    throw ScenarioError(parseFailure(e));
  }
}

// Nothing is escaped; the uses in this file pass field keys or names already checked to be
// letters.
std::string quote(std::string_view text) {
  std::string out = "\"";
  out.append(text).append("\"");
  return out;
}

void wrongKind(const char* key, const std::string& what) {
  throw ScenarioError(quote(key) + " must be " + what);
}

std::string namingError(std::string what, const std::string& name) {
  // A single space, digit or other sign is enough to withhold the name: "waitt" is shown, "my
  // word" is not.
  const bool aName =
      !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
  return aName ? what + ": " + quote(name) : what;
}

std::string ioFailure(const char* what, int code) {
  return code == 0 ? std::string(what) : std::string(what) + ": " + std::strerror(code);
}

// Reads the stream buffer directly, so an exception it throws arrives here with its error code,
// where the istream's own functions would normally turn it into badbit. The stream's state bits
// then have to be set by hand.
bool LineReader::next(std::string& line) {
  line.clear();
  std::streambuf* in = in_.rdbuf();
  if (in == nullptr || !in_.good()) return false;
  // Tells an empty line from the end of the input: "a\n\nb" gives "a", "" and "b", then false.
  bool any = false;
  try {
    for (;;) {
      const int c = in->sbumpc();
      if (c == std::char_traits<char>::eof()) break;
      any = true;
      if (c == '\n') break;
      // Tested after the line break, so a line of exactly kMaxLineBytes passes. The number goes up
      // before the throw so that the message names this line and not the one before.
      if (line.size() == kMaxLineBytes) {
        ++number_;
        throw ScenarioError("longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB");
      }
      line += static_cast<char>(c);
    }
  } catch (const std::ios_base::failure& e) {
    in_.setstate(std::ios_base::badbit);
    // Only a system_category code is an errno value; for other categories errno itself is used.
    const int code = e.code().category() == std::system_category() ? e.code().value() : errno;
    throw ReadError(ioFailure("cannot read", code));
  }
  if (!any) {
    // Makes the next call return false at the good() check without touching the buffer again.
    in_.setstate(std::ios_base::eofbit);
    return false;
  }
  ++number_;
  return true;
}

// The first character that is not white space decides, so "  # note" is skipped, while a '#' after
// other text is not a comment. The cast is needed because isspace is undefined for negative
// values.
bool isBlankOrComment(std::string_view text) {
  for (char c : text) {
    if (c == '#') return true;
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::optional<int64_t> atOf(const Json& line) {
  auto it = line.find("at");
  if (it == line.end()) return std::nullopt;
  if (!it->is_number()) wrongKind("at", "a number of seconds");
  std::optional<int64_t> at = boundedNanoseconds(it->get<double>());
  if (!at) {
    throw ScenarioError("\"at\" must be a number of seconds from 0 to " +
                        std::to_string(kMaxSeconds));
  }
  return at;
}

std::optional<int64_t> boundedNanoseconds(double seconds) {
  // Written as a negated range because each comparison with NaN is false. The largest result,
  // 86'400'000'000'000, fits easily in int64_t.
  if (!(seconds >= 0 && seconds <= static_cast<double>(kMaxSeconds))) return std::nullopt;
  return static_cast<int64_t>(std::llround(seconds * 1e9));
}

// A field given as null is present, so here and in the readers below it fails the type check and
// does not take the fallback.
std::string stringField(const Json& line, const char* key, std::string fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_string()) wrongKind(key, "a string");
  return it->get<std::string>();
}

std::optional<int32_t> optionalInt32Field(const Json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, and is_number_integer is true for those
  // as well. Testing unsigned first keeps a huge value from wrapping to a negative int64_t:
  // 2147483648 is refused here, while -2147483648 passes below. A number written as 1.0 is a float
  // and is refused as not an integer.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      wrongKind(key, "a 32-bit integer");
    }
    return static_cast<int32_t>(it->get<uint64_t>());
  }
  if (it->is_number_integer()) {
    int64_t v = it->get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      wrongKind(key, "a 32-bit integer");
    }
    return static_cast<int32_t>(v);
  }
  wrongKind(key, "an integer");
}

double numberField(const Json& line, const char* key, double fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_number()) wrongKind(key, "a number");
  return it->get<double>();
}

bool boolField(const Json& line, const char* key, bool fallback) {
  auto it = line.find(key);
  if (it == line.end()) return fallback;
  if (!it->is_boolean()) wrongKind(key, "true or false");
  return it->get<bool>();
}

// A string is not parsed here, so malformed configuration text can reach the code that receives
// it.
std::string configurationField(const Json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return "{}";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) return it->dump();
  wrongKind(key, "an object or a string");
}

// With a length of 5, a start of 2 alone gives {2, 2}, an end of 3 alone gives {3, 3} and neither
// gives {5, 5}. Given values are passed on as they are, neither ordered nor clamped to the length.
Selection selectionFields(const Json& line, int32_t length) {
  auto start = optionalInt32Field(line, "selectionStart");
  auto end = optionalInt32Field(line, "selectionEnd");
  return {start.value_or(end.value_or(length)), end.value_or(start.value_or(length))};
}

}  // namespace zel::sim
