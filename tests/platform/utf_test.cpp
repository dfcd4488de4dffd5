#include "platform/foundation/utf.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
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

// ICU's own conversions, refusing ill-formed text when `substitute` is U_SENTINEL.
std::optional<std::string> icuUtf8(const std::u16string& text, UChar32 substitute) {
  std::string bytes(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(bytes.data(), static_cast<int32_t>(bytes.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), substitute, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

std::optional<std::u16string> icuUtf16(const std::string& text, UChar32 substitute) {
  std::u16string units(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), substitute, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  return units;
}

// Against ICU, over texts whose ASCII runs start and end at every offset of an eight-unit block
// and whose other characters, ill-formed ones included, come at any point; some are long.
TEST(Utf, AgreesWithICUOverMixedTexts) {
  const std::u16string pieces16[] = {
      u"a",          u"abcdefgh", u"\u00E9", u"\u20AC",
      u"\U0001F600", u"\xD83D",   u"\xDE00", std::u16string(1, u'\0')};
  const std::string pieces8[] = {
      "a",        "abcdefgh",     "\xC3\xA9",     "\xE2\x82\xAC", "\xF0\x9F\x98\x80",  "\x80",
      "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0",         std::string(1, '\0')};
  constexpr UChar32 kFFFD = 0xFFFD;
  std::mt19937 random(2718);
  for (int round = 0; round < 3000; ++round) {
    const int count = round % 100 == 0 ? 5000 : static_cast<int>(random() % 16);
    std::u16string text16;
    std::string text8;
    for (int i = 0; i < count; ++i) {
      text16 += pieces16[random() % std::size(pieces16)];
      text8 += pieces8[random() % std::size(pieces8)];
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(utf16ToUtf8Lossy(text16), icuUtf8(text16, kFFFD));
    EXPECT_EQ(utf16ToUtf8(text16), icuUtf8(text16, U_SENTINEL));
    // As a C string holds it: up to the first U+0000.
    const std::size_t nul = std::min(text16.find(u'\0'), text16.size());
    std::string cString(text16.size() * kMaxUtf8BytesPerUtf16Unit, '\0');
    std::size_t units = 12345;
    cString.resize(writeUtf8UpToNul(text16, cString.data(), units));
    EXPECT_EQ(cString, icuUtf8(text16.substr(0, nul), kFFFD));
    EXPECT_EQ(units, nul);
    EXPECT_EQ(utf8ToUtf16Lossy(text8), icuUtf16(text8, kFFFD));
    const std::optional<std::u16string> strict = icuUtf16(text8, U_SENTINEL);
    EXPECT_EQ(utf8ToUtf16(text8), strict);
    EXPECT_EQ(isWellFormedUtf8(text8), strict.has_value());
  }
}

}  // namespace
}  // namespace zel
