/*
 * Exercises the UTF-16 helpers: searching for one code unit, clamping, ASCII case conversion and
 * emoji detection. Several tests walk a table of inputs with expected results, so a new case is
 * often one more row. The raw searches take a pointer with a signed length, while the Extensions
 * ones take a string; both give -1 for a unit that is not found.
 */
#include "validation/util.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <thread>
#include <vector>

#include "platform/foundation/exception.h"

namespace zel {
namespace {

// A buffer whose units past the length are full stops: a search that reads beyond its length
// finds them and gives itself away.
struct SearchCase {
  const char16_t* text;
  int32_t length;
  bool contains;
  // Counted from the start of the buffer; first and last are both -1 when the unit does not occur.
  int32_t first;
  int32_t last;
  int32_t count;
};

TEST(UtilSearch, ReadsOnlyUnitsBelowTheLength) {
  // With length 5 the search sees "a.b.c" and counts 2; reading one unit too far would count 3 and
  // move the last index from 3 to 5. Negative lengths act as empty, with or without a buffer.
  const char16_t* const letters = u"a.b.c....";
  const SearchCase cases[] = {
      {letters, 5, true, 1, 3, 2},     {letters, 2, true, 1, 1, 1},
      {letters, 1, false, -1, -1, 0},  {letters, 0, false, -1, -1, 0},
      {letters, -3, false, -1, -1, 0}, {nullptr, 0, false, -1, -1, 0},
      {nullptr, -1, false, -1, -1, 0}, {u"....", 4, true, 0, 3, 4},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(ZELUtil::contains(u'.', c.text, c.length), c.contains);
    EXPECT_EQ(ZELUtil::indexOf(u'.', c.text, c.length), c.first);
    EXPECT_EQ(ZELUtil::lastIndexOf(u'.', c.text, c.length), c.last);
    EXPECT_EQ(ZELUtil::countOccurences(u'.', c.text, c.length), c.count);
  }
}

TEST(UtilSearch, ComparesWholeCodeUnits) {
  // U+1F600 is D83D DE00: its halves are units of their own, and no unit matches a near value.
  const std::u16string text = u"x\U0001F600x";
  // The units are x, D83D, DE00, x: length 4, the low half at index 2 and the last x at 3.
  const auto* data = text.data();
  const auto length = static_cast<int32_t>(text.size());
  EXPECT_EQ(ZELUtil::indexOf(u'\xDE00', data, length), 2);
  EXPECT_EQ(ZELUtil::countOccurences(u'\xD83D', data, length), 1);
  EXPECT_FALSE(ZELUtil::contains(u'\xDE01', data, length));
  EXPECT_EQ(ZELUtil::lastIndexOf(u'x', data, length), 3);
}

TEST(UtilStringExtensions, FirstLastAndCount) {
  const std::u16string commas = u"a,b,c";
  EXPECT_EQ(Extensions::indexOf(commas, u','), 1);
  EXPECT_EQ(Extensions::lastIndexOf(commas, u','), 3);
  EXPECT_EQ(Extensions::countOccurences(commas, u','), 2);
  EXPECT_EQ(Extensions::indexOf(commas, u'.'), -1);
  EXPECT_EQ(Extensions::lastIndexOf(commas, u'.'), -1);
  EXPECT_EQ(Extensions::countOccurences(u"", u'.'), 0);
  EXPECT_EQ(Extensions::indexOf(u"", u'.'), -1);
  // Index 4 is the last of five units; the length itself and -1 must throw.
  EXPECT_EQ(Extensions::charAt(commas, 4), u'c');
  EXPECT_THROW(Extensions::charAt(commas, 5), NSException);
  EXPECT_THROW(Extensions::charAt(commas, -1), NSException);
}

TEST(UtilClamp, LowerThenUpperBound) {
  struct Case {
    int64_t value, min, max, expected;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Where min exceeds max, the upper bound wins because it is applied last: 5 in [0, -1] stays 5,
  // then drops to -1. Applied the other way round, the bounds would give 0.
  const Case cases[] = {
      {7, 0, 4, 4},    {-3, 0, 4, 0},  {2, 0, 4, 2},          {5, 0, -1, -1},
      {-9, 0, -1, -1}, {0, 0, -1, -1}, {kMax, 0, kMax, kMax}, {kMin, kMin, 0, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELUtil::clamp(c.value, c.min, c.max), c.expected)
        << c.value << " in [" << c.min << ", " << c.max << "]";
  }
}

TEST(UtilCase, PosixConversionsTouchOnlyAsciiLetters) {
  EXPECT_EQ(ZELUtil::toUpper(u'a'), u'A');
  EXPECT_EQ(ZELUtil::toUpper(u'z'), u'Z');
  EXPECT_EQ(ZELUtil::toUpper(u'A'), u'A');
  // A Unicode-aware conversion would change this letter; the POSIX one must not.
  EXPECT_EQ(ZELUtil::toUpper(u'\u00E9'), u'\u00E9');
  // '{' directly follows 'z', as '@' directly precedes 'A' below, so a range check off by one
  // fails here.
  EXPECT_EQ(ZELUtil::toUpper(u'{'), u'{');
  EXPECT_EQ(ZELUtil::toLower(u'Z'), u'z');
  EXPECT_EQ(ZELUtil::toLower(u'@'), u'@');
  EXPECT_EQ(ZELUtil::toLower(u'\u00C9'), u'\u00C9');
}

TEST(UtilEmoji, ExceptsTheThirteenAndALoneLineFeed) {
  const struct {
    std::u16string text;
    bool emoji;
  } cases[] = {
      {u"", false},
      {u"\n", false},
      {u"0123456789 #*", false},
      {u"hello, world", false},
      {u"\U0001F600", true},
      {u"abc \U0001F600", true},
      {u"\U0001F600 abc", true},
      {u"\n\U0001F600", true},
      {u"\u2764", true},                // heavy black heart, a BMP emoji
      {u"\U0001F1E9\U0001F1EA", true},  // regional indicators
      {u"\xD83D", false},               // a lone high surrogate encodes nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZELUtil::containsEmoji(c.text), c.emoji) << c.text.size();
  }
  const NSCharacterSet& set = ZELUtil::emojiCharacterSet();
  // Unicode gives digits, '#' and '*' the Emoji property because they begin keycap sequences; a
  // set made from that property alone would take plain numbers for emoji.
  for (char16_t unit : std::u16string_view(u" 0123456789#*")) {
    EXPECT_FALSE(set.characterIsMember(unit)) << static_cast<int>(unit);
  }
  EXPECT_TRUE(set.longCharacterIsMember(U'\U0001F600'));
}

TEST(UtilEmoji, SetIsBuiltOnceForConcurrentCallers) {
  std::array<const NSCharacterSet*, 8> seen{};
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the joins come before the reads, so the array
  // needs no lock.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &ZELUtil::emojiCharacterSet(); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, &ZELUtil::emojiCharacterSet());
}

}  // namespace
}  // namespace zel
