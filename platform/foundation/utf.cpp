#include "platform/foundation/utf.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace zel {
namespace {

constexpr UChar32 kReplacement = U'\uFFFD';

// ICU's macros take any index type, so texts beyond ICU's 32-bit lengths convert too.

// Eight bytes that are all ASCII, the common case of JSON and scenario text. One expression, not
// a loop: unoptimised builds read long texts quickly too.
bool asciiBlock(const uint8_t* b) {
  return U8_IS_SINGLE(b[0] | b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7]);
}

// Eight units that are all ASCII.
bool asciiBlock(const char16_t* u) {
  return U8_LENGTH(u[0] | u[1] | u[2] | u[3] | u[4] | u[5] | u[6] | u[7]) == 1;
}

// UTF-8 to UTF-16 into `out`, which has room for one unit per byte (or only checked, without
// kWrite): the units written, or -1 at the first ill-formed subsequence when strict. Lossy, each
// maximal ill-formed subpart becomes one U+FFFD.
template <bool kStrict, bool kWrite = true>
int64_t decode(std::string_view utf8, char16_t* out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0, j = 0;
  while (i < size) {
    if (size - i >= 8 && asciiBlock(bytes + i)) {
      if constexpr (kWrite) std::copy(bytes + i, bytes + i + 8, out + j);
      i += 8;
      j += 8;
      continue;
    }
    // The rest of the block one code point at a time: text that mixes ASCII with other
    // characters is tested block by block, not unit by unit.
    for (const std::size_t stop = std::min(size, i + 8); i < stop;) {
      UChar32 c = 0;
      if constexpr (kStrict) {
        U8_NEXT(bytes, i, size, c);
        if (c < 0) return -1;
      } else {
        U8_NEXT_OR_FFFD(bytes, i, size, c);
      }
      if constexpr (kWrite) U16_APPEND_UNSAFE(out, j, c);
    }
  }
  return static_cast<int64_t>(j);
}

// UTF-16 to UTF-8 into `out`: the bytes written, or -1 at the first unpaired surrogate when
// strict. Lossy, each unpaired surrogate becomes U+FFFD. `out` starts with room for ASCII, one
// byte per unit; should that run short, it grows once, to the most that the rest can take (three
// bytes per unit).
template <bool kStrict>
int64_t encode(std::u16string_view utf16, std::string& out) {
  constexpr std::size_t kMostPerUnit = 3;
  const char16_t* units = utf16.data();
  const std::size_t size = utf16.size();
  std::size_t i = 0, j = 0;
  while (i < size) {
    // A step reads at most nine units: eight, and the end of a pair that the eighth begins.
    if (out.size() - j < kMostPerUnit * std::min<std::size_t>(size - i, 9)) {
      out.resize(j + kMostPerUnit * (size - i));
    }
    char* bytes = out.data();
    if (size - i >= 8 && asciiBlock(units + i)) {
      std::copy(units + i, units + i + 8, bytes + j);
      i += 8;
      j += 8;
      continue;
    }
    for (const std::size_t stop = std::min(size, i + 8); i < stop;) {
      UChar32 c = 0;
      U16_NEXT(units, i, size, c);
      if (U_IS_SURROGATE(c)) {
        if constexpr (kStrict) return -1;
        c = kReplacement;
      }
      U8_APPEND_UNSAFE(bytes, j, c);
    }
  }
  return static_cast<int64_t>(j);
}

template <bool kStrict>
std::optional<std::u16string> toUtf16(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');
  const int64_t length = decode<kStrict>(utf8, out.data());
  if (length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Room for one byte per unit to begin with: all that ASCII needs.
template <bool kStrict>
std::optional<std::string> toUtf8(std::u16string_view utf16) {
  std::string out(utf16.size(), '\0');
  const int64_t length = encode<kStrict>(utf16, out);
  if (length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) { return toUtf16<true>(utf8); }

std::u16string utf8ToUtf16Lossy(std::string_view utf8) { return *toUtf16<false>(utf8); }

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16) { return toUtf8<true>(utf16); }

std::string utf16ToUtf8Lossy(std::u16string_view utf16) { return *toUtf8<false>(utf16); }

bool isWellFormedUtf8(std::string_view utf8) { return decode<true, false>(utf8, nullptr) >= 0; }

std::u16string u16(std::string_view utf8) { return utf8ToUtf16Lossy(utf8); }

}  // namespace zel
