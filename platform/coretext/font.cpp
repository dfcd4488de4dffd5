#include "platform/coretext/font.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <stdexcept>
#include <string>

namespace zel {

struct CTFont {
  std::u16string name;
  double size = 0;
};

namespace {

constexpr std::u16string_view kColorEmojiFont = u"AppleColorEmoji";

// Code points with the Emoji property, and the components that a colour emoji font draws into
// sequences: zero width joiner, variation selector 16, combining keycap, regional indicators,
// skin-tone modifiers and tags.
NSCharacterSet buildColorEmojiCoverage() {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet emoji(icu::UnicodeString(u"[[:Emoji:]\\u200D\\uFE0F\\u20E3\\U0001F1E6-\\U0001F1FF"
                                           u"\\U0001F3FB-\\U0001F3FF\\U000E0020-\\U000E007F]"),
                        status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("emoji coverage: ") + u_errorName(status));
  }
  NSCharacterSet coverage;
  for (int32_t r = 0; r < emoji.getRangeCount(); ++r) {
    coverage.addCharactersInRange(static_cast<char32_t>(emoji.getRangeStart(r)),
                                  static_cast<char32_t>(emoji.getRangeEnd(r)));
  }
  return coverage;
}

}  // namespace

CTFontRef CTFontCreateWithName(std::u16string_view name, double size) {
  return std::make_shared<const CTFont>(CTFont{std::u16string(name), size});
}

NSCharacterSet CTFontCopyCharacterSet(const CTFontRef& font) {
  if (!font || font->name != kColorEmojiFont) return NSCharacterSet();
  static const NSCharacterSet coverage = buildColorEmojiCoverage();
  return coverage;  // the caller's copy; changing it leaves the font's coverage as it is
}

}  // namespace zel
