#include "platform/foundation/utf.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zel {
namespace {

constexpr UChar32 kReplacement = U'\uFFFD';

// The conversions walk the text with ICU's macros, which take any index type, so texts beyond
// ICU's 32-bit lengths convert too. Runs of ASCII go eight units at a time, tested as 64-bit words
// (quick in unoptimised builds too, where the tests read 100 MB texts).
constexpr uint64_t kEachByte = 0x0101'0101'0101'0101;
constexpr uint64_t kEachUnit = 0x0001'0001'0001'0001;  // each 16-bit lane of a word

// Eight bytes that are all ASCII, the common case of JSON and scenario text.
bool asciiBlock(const uint8_t* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return (word & kEachByte * 0x80) == 0;
}

// Eight units that are all ASCII.
bool asciiBlock(const char16_t* units) {
  uint64_t words[2];
  std::memcpy(words, units, sizeof words);
  return ((words[0] | words[1]) & kEachUnit * 0xFF80) == 0;
}

// Eight units that are all ASCII and none of them U+0000: adding 0x7F to an ASCII unit sets its
// bit 7 unless the unit is U+0000.
bool asciiBlockWithoutNul(const char16_t* units) {
  uint64_t words[2];
  std::memcpy(words, units, sizeof words);
  const uint64_t bit7 = kEachUnit * 0x80;
  const uint64_t nonzero = (words[0] + kEachUnit * 0x7F) & (words[1] + kEachUnit * 0x7F);
  return asciiBlock(units) && (nonzero & bit7) == bit7;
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

// UTF-16 to UTF-8, up to the end of the text, the first unpaired surrogate when strict (answering
// -1), or the first U+0000 when kStopAtNul: the bytes written, with `read` the units read. Lossy,
// each unpaired surrogate becomes U+FFFD. `room(i, j)` gives the output with room past its byte j
// for three bytes per unit from unit i on, up to nine units (a step reads at most nine: eight,
// and the end of a pair that the eighth begins).
template <bool kStrict, bool kStopAtNul, class Room>
int64_t encode(std::u16string_view utf16, std::size_t& read, Room room) {
  const char16_t* units = utf16.data();
  const std::size_t size = utf16.size();
  std::size_t i = 0, j = 0;
  while (i < size) {
    char* const out = room(i, j);
    if (size - i >= 8 && (kStopAtNul ? asciiBlockWithoutNul(units + i) : asciiBlock(units + i))) {
      std::copy(units + i, units + i + 8, out + j);
      i += 8;
      j += 8;
      continue;
    }
    for (const std::size_t stop = std::min(size, i + 8); i < stop;) {
      if (kStopAtNul && units[i] == u'\0') {
        read = i;
        return static_cast<int64_t>(j);
      }
      UChar32 c = 0;
      U16_NEXT(units, i, size, c);
      if (U_IS_SURROGATE(c)) {
        if constexpr (kStrict) return -1;
        c = kReplacement;
      }
      U8_APPEND_UNSAFE(out, j, c);
    }
  }
  read = i;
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

// The result starts with room for ASCII, one byte per unit; should that run short, it grows
// once, to the most that the rest can take.
template <bool kStrict>
std::optional<std::string> toUtf8(std::u16string_view utf16) {
  const std::size_t size = utf16.size();
  std::string out(size, '\0');
  std::size_t read = 0;
  const int64_t length =
      encode<kStrict, false>(utf16, read, [&out, size](std::size_t i, std::size_t j) {
        if (out.size() - j < kMaxUtf8BytesPerUtf16Unit * std::min<std::size_t>(size - i, 9)) {
          out.resize(j + kMaxUtf8BytesPerUtf16Unit * (size - i));
        }
        return out.data();
      });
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

std::size_t writeUtf8UpToNul(std::u16string_view utf16, char* out, std::size_t& units) {
  const auto room = [out](std::size_t, std::size_t) { return out; };
  return static_cast<std::size_t>(encode<false, true>(utf16, units, room));
}

std::u16string u16(std::string_view utf8) { return utf8ToUtf16Lossy(utf8); }

}  // namespace zel
