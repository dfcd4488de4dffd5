#include "sim/timeline_text.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/utf.h"

namespace zel::sim {

namespace {

bool splitsPair(std::u16string_view text, size_t at) {
  return at > 0 && at < text.size() && U16_IS_LEAD(text[at - 1]) && U16_IS_TRAIL(text[at]);
}
// A cut moved off the middle of a surrogate pair: to before it, or after it.
size_t cutBefore(std::u16string_view text, size_t at) { return splitsPair(text, at) ? at - 1 : at; }
size_t cutAfter(std::u16string_view text, size_t at) { return splitsPair(text, at) ? at + 1 : at; }

// What stands on the page for a byte of text; none where the byte stands for itself. One table
// for the text written and the bytes charged for it, which must agree.
const char* entity(char c, bool attribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return attribute ? "&quot;" : nullptr;
    case '\'':
      return attribute ? "&#39;" : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace

std::string pageText(std::string_view text, bool attribute) {
  if (!isWellFormedUtf8(text)) return pageText(utf16ToUtf8Lossy(utf8ToUtf16Lossy(text)), attribute);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (const char* e = entity(c, attribute)) {
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

size_t pageTextBytes(std::string_view text, bool attribute) {
  if (!isWellFormedUtf8(text)) {
    return pageTextBytes(utf16ToUtf8Lossy(utf8ToUtf16Lossy(text)), attribute);
  }
  size_t n = 0;
  for (char c : text) {
    const char* e = entity(c, attribute);
    n += e != nullptr ? std::strlen(e) : 1;
  }
  return n;
}

std::string leftOutMarker(size_t units) {
  return "\u2026(" + std::to_string(units) + " units left out)\u2026";
}

std::string shortened(std::string_view utf8, size_t units) {
  if (utf8.size() <= units) return std::string(utf8);  // a unit takes a byte at least
  const std::u16string text = utf8ToUtf16Lossy(utf8);
  if (text.size() <= units) return std::string(utf8);
  const size_t head = cutBefore(text, units / 2);
  const size_t tail = cutAfter(text, text.size() - (units - units / 2));
  return utf16ToUtf8Lossy(std::u16string_view(text).substr(0, head)) + leftOutMarker(tail - head) +
         utf16ToUtf8Lossy(std::u16string_view(text).substr(tail));
}

std::string truncated(std::string_view utf8, size_t units) {
  if (utf8.size() <= units) return std::string(utf8);
  const std::u16string text = utf8ToUtf16Lossy(utf8);
  if (text.size() <= units) return std::string(utf8);
  return utf16ToUtf8Lossy(std::u16string_view(text).substr(0, cutBefore(text, units))) + "\u2026";
}

TextWindow windowAround(std::u16string_view text, int64_t from, int64_t to, size_t units) {
  const auto length = static_cast<int64_t>(text.size());
  if (length <= static_cast<int64_t>(units)) return {0, text.size()};
  const auto size = static_cast<int64_t>(units);
  from = std::clamp(from, int64_t{0}, length);
  to = std::clamp(to, int64_t{0}, length);
  if (from > to) std::swap(from, to);
  // The whole range, centred, where it fits; else the part that ends at `to`, the caret's end.
  const int64_t centre = to - from <= size ? from + (to - from) / 2 : to - size / 2;
  const int64_t start = std::clamp(centre - size / 2, int64_t{0}, length - size);
  const size_t begin = cutAfter(text, static_cast<size_t>(start));
  const size_t end = cutBefore(text, static_cast<size_t>(start + size));
  return {begin, end - begin};
}

}  // namespace zel::sim
