#include "platform/foundation/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

struct Ill {
  std::string utf8;
  std::u16string lossy;  // one U+FFFD per maximal ill-formed subsequence
};

TEST(Utf8ToUtf16, IllFormedInputIsRefusedOrReplacedPerMaximalSubpart) {
  const Ill cases[] = {
      {"\x80", u"\uFFFD"},                                // lone continuation byte
      {"a\xBF\x80z", u"a\uFFFD\uFFFDz"},                  // each stray continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong, never a lead byte
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},            // bytes that never occur
      {"\xE2\x82", u"\uFFFD"},                            // cut short at the end
      {"\xF0\x9F\x98x", u"\uFFFDx"},                      // cut short before ASCII
      {"\xE2\x82\xF0\x9F\x98\x80", u"\uFFFD\U0001F600"},  // cut short before a valid one
      // Unicode's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const Ill& c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.utf8), std::nullopt) << testing::PrintToString(c.utf8);
    EXPECT_FALSE(isWellFormedUtf8(c.utf8)) << testing::PrintToString(c.utf8);
    EXPECT_EQ(utf8ToUtf16Lossy(c.utf8), c.lossy) << testing::PrintToString(c.utf8);
  }
}

TEST(Utf8ToUtf16, BoundariesOfEachEncodingLength) {
  struct Known {
    std::string utf8;
    std::u16string utf16;
  };
  const Known cases[] = {
      {std::string("\0", 1), std::u16string(1, u'\0')},  // NUL is a character like any other
      {"\x7F", u"\x7F"},
      {"\xC2\x80", u"\u0080"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xD0\x96 \xE4\xB8\xAD \xF0\x9F\x98\x80", u"Ж 中 😀"},
  };
  for (const Known& c : cases) {
    EXPECT_TRUE(isWellFormedUtf8(c.utf8));
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    EXPECT_EQ(utf8ToUtf16Lossy(c.utf8), c.utf16);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(utf16ToUtf8Lossy(c.utf16), c.utf8);
  }
  EXPECT_EQ(utf8ToUtf16(""), u"");
  EXPECT_EQ(u16("caf\xC3\xA9"), u"café");
}

TEST(Utf16ToUtf8, UnpairedSurrogatesAreRefusedOrReplaced) {
  struct Case {
    std::u16string utf16;
    std::string lossy;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {std::u16string{u'a', char16_t(0xD800)}, "a" + fffd},               // high at the end
      {std::u16string{char16_t(0xDC00), u'b'}, fffd + "b"},               // lone low
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, fffd + fffd},  // reversed pair
      {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
       fffd + "\xF0\x90\x80\x80"},  // a high before a whole pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16ToUtf8(c.utf16), std::nullopt);
    EXPECT_EQ(utf16ToUtf8Lossy(c.utf16), c.lossy);
  }
}

}  // namespace
}  // namespace zel
