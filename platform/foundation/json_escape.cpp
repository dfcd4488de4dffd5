/*
 * Decodes the one escape at a given offset without reading past the text; each failure returns
 * unit 0, a message and the count of bytes examined.
 */
#include "platform/foundation/json_escape.h"

#include <charconv>

namespace zel {

JSONEscape jsonEscapeAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '\\') return {0, 0, "not an escape"};
  if (at + 1 >= text.size()) return {0, 1, "unterminated string"};
  // The escapes of one letter, and the units they spell.
  constexpr std::string_view kLetters = "\"\\/bfnrt";
  constexpr std::u16string_view kUnits = u"\"\\/\b\f\n\r\t";
  if (const char letter = text[at + 1]; letter != 'u') {
    const std::size_t k = kLetters.find(letter);
    if (k == std::string_view::npos) return {0, 2, "bad escape"};
    return {kUnits[k], 2};
  }
  if (text.size() - at < 6) return {0, 2, "short \\u escape"};
  const char* const digits = text.data() + at + 2;
  unsigned unit = 0;
  const char* const stop = std::from_chars(digits, digits + 4, unit, 16).ptr;
  if (stop != digits + 4) {
    return {0, static_cast<std::size_t>(stop - digits) + 3, "bad \\u escape"};
  }
  return {static_cast<char16_t>(unit), 6};
}

}  // namespace zel
