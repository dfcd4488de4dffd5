#pragma once
// ZELUtil: emoji detection, clamping and searches over UTF-16 buffers, the text logic among the
// utility operations; the ones that read the main queue or the device (delayed execution on the
// main thread, pixel and point conversion) are the bridge's (bridge/util_platform.h). A
// namespace rather than a class of static operations, so that each layer declares its own under
// the one name.

#include <cstdint>
#include <string>

#include "platform/foundation/character_set.h"

namespace zel {

namespace ZELUtil {

// The shared emoji set: the colour emoji font's set less " 0123456789#*". Built once.
const NSCharacterSet& emojiCharacterSet();
bool containsEmoji(const std::u16string& text);

// min(max(value, min), max) compared in double precision, so crossed bounds give max. A result
// beyond the 64-bit range saturates.
int64_t clamp(int64_t value, int64_t min, int64_t max);

// toupper and tolower of the POSIX locale on one code unit: only a-z and A-Z change.
constexpr char16_t toUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}
constexpr char16_t toLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Single passes over units 0 to textLength - 1; textLength <= 0 is an empty text.
bool contains(char16_t c, const char16_t* text, int32_t textLength);
int32_t indexOf(char16_t c, const char16_t* text, int32_t textLength);
int32_t lastIndexOf(char16_t c, const char16_t* text, int32_t textLength);
int32_t countOccurences(char16_t c, const char16_t* text, int32_t textLength);

}  // namespace ZELUtil

namespace Extensions {
// An index outside the string raises NSRangeException, as the platform does.
char16_t charAt(const std::u16string& s, int32_t index);
int32_t indexOf(const std::u16string& s, char16_t c);
int32_t lastIndexOf(const std::u16string& s, char16_t c);
int32_t countOccurences(const std::u16string& s, char16_t c);
}  // namespace Extensions

}  // namespace zel
