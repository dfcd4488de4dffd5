#pragma once
// The escapes of JSON strings (RFC 8259): a backslash and one of " \ / b f n r t, or u and four
// hex digits. Each spells one UTF-16 code unit; a character beyond U+FFFF is written as a high
// surrogate's escape directly followed by a low surrogate's, which the reader pairs.

#include <cstddef>
#include <string_view>

namespace zel {

struct JSONEscape {
  char16_t unit = 0;              // what the escape spells, when it is one
  std::size_t length = 0;         // bytes read from the backslash: all of the escape, or up to
                                  // and including the byte that shows it is not one
  const char* problem = nullptr;  // why it is not an escape; null when it is one
};

// The escape that starts at text[at].
JSONEscape jsonEscapeAt(std::string_view text, std::size_t at);

}  // namespace zel
