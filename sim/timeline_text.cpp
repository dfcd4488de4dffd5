#include "sim/timeline_text.h"

#include <algorithm>

#include "platform/foundation/utf.h"

namespace zel::sim {

namespace {

bool isHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool splitsPair(std::u16string_view text, size_t at) {
  return at > 0 && at < text.size() && isHigh(text[at - 1]) && isLow(text[at]);
}
// A cut moved off the middle of a surrogate pair: to before it, or after it.
size_t cutBefore(std::u16string_view text, size_t at) { return splitsPair(text, at) ? at - 1 : at; }
size_t cutAfter(std::u16string_view text, size_t at) { return splitsPair(text, at) ? at + 1 : at; }

size_t escapedBytes(char c, bool attribute) {
  switch (c) {
    case '&':
      return 5;
    case '<':
    case '>':
      return 4;
    case '"':
      return attribute ? 6 : 1;
    case '\'':
      return attribute ? 5 : 1;
    default:
      return 1;
  }
}

}  // namespace

std::string pageText(std::string_view text, bool attribute) {
  if (!isWellFormedUtf8(text)) return pageText(utf16ToUtf8Lossy(utf8ToUtf16Lossy(text)), attribute);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += attribute ? "&#39;" : "'";
        break;
      default:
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
  for (char c : text) n += escapedBytes(c, attribute);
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
