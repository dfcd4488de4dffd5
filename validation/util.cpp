/*
 * Answers small questions about UTF-16 text, one code unit at a time, and clamps integers. The
 * ZELUtil searches read a raw buffer up to the length the caller gives, while those in Extensions
 * take their bound from the string; in both, a search for a position gives -1 when the unit is
 * absent. The only state kept between calls is the emoji set, built on first use.
 */
#include "validation/util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/coretext/font.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/numeric.h"

namespace zel {

const NSCharacterSet& ZELUtil::emojiCharacterSet() {
  // Built once, however many threads ask first (the language's one-time initialisation serves
  // as dispatch_once), and kept for the life of the process.
  static const NSCharacterSet* const shared = [] {
    const CTFontRef font = CTFontCreateWithName(u"AppleColorEmoji", 0.0);
    const NSCharacterSet fontSet = CTFontCopyCharacterSet(font);
    auto* set = new NSCharacterSet(fontSet.mutableCopy());
    // The emoji font also has glyphs for these plain characters, so left in, a text such as "12"
    // would count as containing emoji.
    set->removeCharactersInString(u" 0123456789#*");
    return set;
  }();
  // The set is never deleted, so the returned reference stays valid even during static
  // destruction.
  return *shared;
}

bool ZELUtil::containsEmoji(const std::u16string& text) {
  // Only a text that is exactly one line break stops here, before the set is needed; "\n\n" is
  // still searched.
  if (text == u"\n") return false;
  return emojiCharacterSet().findCharacterFromSet(text) != -1;
}

int64_t ZELUtil::clamp(int64_t value, int64_t min, int64_t max) {
  // As a double, the largest int64_t rounds up to 2^63, which a plain cast back could not
  // represent; hence the saturating conversion.
  const int64_t low =
      saturatingTruncate<int64_t>(std::max(static_cast<double>(value), static_cast<double>(min)));
  return saturatingTruncate<int64_t>(std::min(static_cast<double>(low), static_cast<double>(max)));
}

bool ZELUtil::contains(char16_t c, const char16_t* text, int32_t textLength) {
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) return true;
  }
  return false;
}

int32_t ZELUtil::indexOf(char16_t c, const char16_t* text, int32_t textLength) {
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) return i;
  }
  return -1;
}

int32_t ZELUtil::lastIndexOf(char16_t c, const char16_t* text, int32_t textLength) {
  // Scanning from the end makes the first match the last occurrence; with textLength 0, i starts
  // at -1 and nothing is read.
  for (int32_t i = textLength - 1; i >= 0; --i) {
    if (text[i] == c) return i;
  }
  return -1;
}

int32_t ZELUtil::countOccurences(char16_t c, const char16_t* text, int32_t textLength) {
  int32_t count = 0;
  for (int32_t i = 0; i < textLength; ++i) {
    if (text[i] == c) ++count;
  }
  return count;
}

namespace Extensions {

char16_t charAt(const std::u16string& s, int32_t index) {
  // The negative test comes before the cast to unsigned. An index equal to the size is refused
  // too, so an empty string throws for every index.
  if (index < 0 || static_cast<std::size_t>(index) >= s.size()) {
    throw NSException(NSRangeException, "index " + std::to_string(index) + " beyond bounds [0 .. " +
                                            std::to_string(s.size()) + ")");
  }
  return s[static_cast<std::size_t>(index)];
}

int32_t indexOf(const std::u16string& s, char16_t c) {
  const std::size_t at = s.find(c);
  // npos is mapped explicitly, to match the -1 of the buffer searches.
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t lastIndexOf(const std::u16string& s, char16_t c) {
  const std::size_t at = s.rfind(c);
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t countOccurences(const std::u16string& s, char16_t c) {
  const std::size_t length = s.size();
  int32_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (s[i] == c) ++count;
  }
  return count;
}

}  // namespace Extensions

}  // namespace zel
