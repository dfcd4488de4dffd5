/*
 * Checks which code points the colour emoji font reports as covered, that other font names and a
 * null font cover nothing, and that a caller may change the set it receives. The tests go from a
 * font name through a font to its character set and then query that set by code point or by
 * searching UTF-16 text.
 */
#include <gtest/gtest.h>

#include "platform/coretext/font.h"

namespace zel {
namespace {

NSCharacterSet colorEmoji() {
  return CTFontCopyCharacterSet(CTFontCreateWithName(u"AppleColorEmoji", 0.0));
}

// Covered samples include both ends of several ranges, and the uncovered ones sit right beside
// them: U+1F1E5 is one below the first regional indicator, U+E0080 one above the last tag.
TEST(EmojiFont, CoversEmojiAndTheComponentsOfEmojiSequences) {
  const char32_t covered[] = {
      U'\U0001F600', U'\U0001F9D1', U'\u2764', U'\u263A', U'\u00A9', U'\u00AE', U'\u2122',
      U'\u231A', U'\U0001F004',
      U'\u200D',                                    // zero width joiner
      U'\uFE0F',                                    // variation selector 16
      U'\u20E3',                                    // combining keycap
      U'\U0001F1E6', U'\U0001F1FF',                 // first and last regional indicator
      U'\U0001F3FB', U'\U0001F3FF',                 // first and last skin tone
      U'\U000E0020', U'\U000E0067', U'\U000E007F',  // tags
      // Keycap bases carry the Emoji property; taking them out is the caller's choice.
      U'0', U'9', U'#', U'*'};
  NSCharacterSet set = colorEmoji();
  for (char32_t cp : covered)
    EXPECT_TRUE(set.longCharacterIsMember(cp)) << std::hex << uint32_t(cp);

  const char32_t notCovered[] = {U'a',      U' ',      U'\n',         U'\u00E9',     U'\u4E2D',
                                 U'\uFE0E', U'\u200C', U'\U0001F1E5', U'\U000E001F', U'\U000E0080'};
  for (char32_t cp : notCovered) {
    EXPECT_FALSE(set.longCharacterIsMember(cp)) << std::hex << uint32_t(cp);
  }
  // The index counts UTF-16 units, so the pair that starts after "ab" is found at 2.
  EXPECT_EQ(set.findCharacterFromSet(u"ab\U0001F600"), 2);
}

// The name must match exactly: other case, an empty name or a trailing space gives an empty set.
// The searched text ends in '#', which the real font covers too.
TEST(EmojiFont, OnlyTheColourEmojiFontCoversAnything) {
  for (std::u16string_view name : {u"Helvetica", u"applecoloremoji", u"", u"AppleColorEmoji "}) {
    NSCharacterSet set = CTFontCopyCharacterSet(CTFontCreateWithName(name, 12.0));
    EXPECT_EQ(set.findCharacterFromSet(u"a\U0001F600#"), -1);
  }
  EXPECT_EQ(CTFontCopyCharacterSet(nullptr).findCharacterFromSet(u"\U0001F600"), -1);
}

TEST(EmojiFont, ACopiedSetIsTheCallersOwn) {
  NSCharacterSet mine = colorEmoji().mutableCopy();
  mine.removeCharactersInString(u" 0123456789#*");
  NSCharacterSet plain = colorEmoji();
  plain.removeCharactersInString(u"\U0001F600");
  EXPECT_FALSE(mine.longCharacterIsMember(U'#'));
  EXPECT_FALSE(plain.longCharacterIsMember(U'\U0001F600'));
  // Fetched after both changes, so a removal that reached shared data would show here.
  NSCharacterSet again = colorEmoji();
  EXPECT_TRUE(again.longCharacterIsMember(U'#'));
  EXPECT_TRUE(again.longCharacterIsMember(U'\U0001F600'));
}

}  // namespace
}  // namespace zel
