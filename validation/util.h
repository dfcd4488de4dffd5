#pragma once
// ZELUtil: emoji detection, pixel and point conversion, clamping, searches over UTF-16 buffers,
// and delayed execution on the main thread. Class operations only.
//
// runOnMainThread, pixelToPoints and pointsToPixels read the main queue and the device, so the
// bridge defines them (bridge/util_platform.cpp); everything else here is text logic.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/character_set.h"

namespace zel {

class ZELUtil {
 public:
  ZELUtil() = delete;

  // Runs block once on the main thread after delay seconds (never inside this call). The delay
  // becomes nanoseconds by a single-precision multiplication truncated toward zero; one beyond
  // the 64-bit range saturates and NaN counts as 0.
  static void runOnMainThread(std::function<void()> block, float delay);

  // The shared emoji set: the colour emoji font's set less " 0123456789#*". Built once.
  static const NSCharacterSet& emojiCharacterSet();
  static bool containsEmoji(const std::u16string& text);

  static double pixelToPoints(double pixels);
  static double pointsToPixels(double points);
  // min(max(value, min), max) compared in double precision, so crossed bounds give max. A
  // result beyond the 64-bit range saturates.
  static int64_t clamp(int64_t value, int64_t min, int64_t max);

  // toupper and tolower of the POSIX locale on one code unit: only a-z and A-Z change.
  static constexpr char16_t toUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  }
  static constexpr char16_t toLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  }

  // Single passes over units 0 to textLength - 1; textLength <= 0 is an empty text.
  static bool contains(char16_t c, const char16_t* text, int32_t textLength);
  static int32_t indexOf(char16_t c, const char16_t* text, int32_t textLength);
  static int32_t lastIndexOf(char16_t c, const char16_t* text, int32_t textLength);
  static int32_t countOccurences(char16_t c, const char16_t* text, int32_t textLength);
};

namespace Extensions {
// An index outside the string raises NSRangeException, as the platform does.
char16_t charAt(const std::u16string& s, int32_t index);
int32_t indexOf(const std::u16string& s, char16_t c);
int32_t lastIndexOf(const std::u16string& s, char16_t c);
int32_t countOccurences(const std::u16string& s, char16_t c);
}  // namespace Extensions

}  // namespace zel
