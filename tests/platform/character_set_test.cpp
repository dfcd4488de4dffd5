#include "platform/foundation/character_set.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

struct Sample {
  char32_t cp;
  bool letter, lower, upper;
};

TEST(CharacterSet, GeneralCategorySamples) {
  const Sample samples[] = {
      {U'a', true, true, false},
      {U'Z', true, false, true},
      {U'5', false, false, false},
      {U' ', false, false, false},
      {U'_', false, false, false},
      {U'@', false, false, false},
      {U'\u00E9', true, true, false},        // é
      {U'\u00DF', true, true, false},        // ß
      {U'\u00C0', true, false, true},        // À
      {U'\u00D7', false, false, false},      // ×, a symbol among Latin-1 letters
      {U'\u00AA', true, false, false},       // ª, Lo
      {U'\u0436', true, true, false},        // ж
      {U'\u0416', true, false, true},        // Ж
      {U'\u01C5', true, false, true},        // ǅ, titlecase counts as upper case
      {U'\u02B0', true, false, false},       // ʰ, Lm
      {U'\u0301', true, false, false},       // combining acute accent, Mn
      {U'\u0903', true, false, false},       // Devanagari visarga, Mc
      {U'\u20DD', true, false, false},       // combining enclosing circle, Me
      {U'\u0661', false, false, false},      // Arabic-Indic digit one
      {U'\u00B2', false, false, false},      // superscript two
      {U'\u4E2D', true, false, false},       // 中, Lo
      {U'\U0001D400', true, false, true},    // mathematical bold A, beyond the BMP
      {U'\U00010428', true, true, false},    // Deseret small long I
      {U'\U0001F600', false, false, false},  // an emoji is no letter
  };
  const NSCharacterSet& letters = NSCharacterSet::letterCharacterSet();
  const NSCharacterSet& lower = NSCharacterSet::lowercaseLetterCharacterSet();
  const NSCharacterSet& upper = NSCharacterSet::uppercaseLetterCharacterSet();
  for (const Sample& s : samples) {
    EXPECT_EQ(letters.longCharacterIsMember(s.cp), s.letter) << std::hex << uint32_t(s.cp);
    EXPECT_EQ(lower.longCharacterIsMember(s.cp), s.lower) << std::hex << uint32_t(s.cp);
    EXPECT_EQ(upper.longCharacterIsMember(s.cp), s.upper) << std::hex << uint32_t(s.cp);
    if (s.cp < 0x10000) {
      EXPECT_EQ(letters.characterIsMember(char16_t(s.cp)), s.letter) << std::hex << uint32_t(s.cp);
    }
  }
  // Half of a pair is not the letter it helps to encode; nothing lies beyond U+10FFFF.
  EXPECT_FALSE(letters.characterIsMember(char16_t(0xD835)));
  EXPECT_FALSE(letters.longCharacterIsMember(0x110000));
}

TEST(CharacterSet, FindsTheFirstMemberTestingPairsAsCodePoints) {
  const NSCharacterSet& letters = NSCharacterSet::letterCharacterSet();
  EXPECT_EQ(letters.findCharacterFromSet(u"12 ab"), 3);
  EXPECT_EQ(letters.findCharacterFromSet(u""), -1);
  EXPECT_EQ(letters.findCharacterFromSet(u"123 !"), -1);
  EXPECT_EQ(letters.findCharacterFromSet(u"1\U0001D400"), 1);
  EXPECT_EQ(letters.findCharacterFromSet(u"😀\U0001D400"), 2);
  const std::u16string loneHalves{char16_t(0xD835), u'1', char16_t(0xDC00), u'x'};
  EXPECT_EQ(letters.findCharacterFromSet(loneHalves), 3);
}

TEST(CharacterSet, ChangingACopyLeavesTheSharedSetAlone) {
  NSCharacterSet copy = NSCharacterSet::letterCharacterSet();
  copy.removeCharactersInString(u"a\U0001D400");
  EXPECT_FALSE(copy.longCharacterIsMember(U'a'));
  EXPECT_FALSE(copy.longCharacterIsMember(U'\U0001D400')) << "a pair removes its code point";
  EXPECT_TRUE(copy.longCharacterIsMember(U'b'));
  EXPECT_TRUE(NSCharacterSet::letterCharacterSet().longCharacterIsMember(U'a'));
  EXPECT_TRUE(NSCharacterSet::letterCharacterSet().longCharacterIsMember(U'\U0001D400'));

  NSCharacterSet mutableCopy = NSCharacterSet::uppercaseLetterCharacterSet().mutableCopy();
  NSCharacterSet sibling = mutableCopy;
  mutableCopy.removeCharactersInString(u"Z");
  EXPECT_FALSE(mutableCopy.characterIsMember(u'Z'));
  EXPECT_TRUE(sibling.characterIsMember(u'Z'));
}

TEST(CharacterSet, AddingRanges) {
  NSCharacterSet set;
  EXPECT_EQ(set.findCharacterFromSet(u"abc"), -1);
  set.addCharactersInRange(U'0', U'9');
  set.addCharactersInRange(U'z', U'a');          // reversed: nothing
  set.addCharactersInRange(0x10FFFE, 0x200000);  // clipped at the last code point
  set.addCharactersInRange(0x110000, 0x120000);  // wholly beyond: nothing
  EXPECT_TRUE(set.characterIsMember(u'0'));
  EXPECT_TRUE(set.characterIsMember(u'9'));
  EXPECT_FALSE(set.characterIsMember(u'a'));
  EXPECT_FALSE(set.characterIsMember(u'm'));
  EXPECT_TRUE(set.longCharacterIsMember(0x10FFFF));
  EXPECT_FALSE(set.longCharacterIsMember(0x110000));
  EXPECT_EQ(set.findCharacterFromSet(u"ab7"), 2);
}

}  // namespace
}  // namespace zel
