#pragma once
// UTF-8 and UTF-16. The strict forms answer none for ill-formed input, as the platform's
// stringWithUTF8String: and UTF8String do; the lossy forms write U+FFFD for each maximal
// ill-formed subsequence (UTF-8) or unpaired surrogate (UTF-16).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
std::u16string utf8ToUtf16Lossy(std::string_view utf8);
std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);
std::string utf16ToUtf8Lossy(std::u16string_view utf16);

// The most UTF-8 bytes a UTF-16 unit takes (a surrogate pair takes four for its two units).
inline constexpr std::size_t kMaxUtf8BytesPerUtf16Unit = 3;

// The lossy UTF-8 of the text up to its first U+0000 (all of it when it has none), as a C string
// holds it, written to `out`, which has room for kMaxUtf8BytesPerUtf16Unit bytes per unit of the
// text. Returns the bytes written, without a NUL; `units` is how many units came before the
// U+0000.
std::size_t writeUtf8UpToNul(std::u16string_view utf16, char* out, std::size_t& units);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF); checks without converting.
bool isWellFormedUtf8(std::string_view utf8);

// Convenience for literals in code and tests: u"..." is already UTF-16; this takes UTF-8 text
// known to be well-formed (ill-formed input is decoded lossily).
std::u16string u16(std::string_view utf8);

}  // namespace zel
