/*
 * Pins down the JSON reader: which texts it accepts, what values and error descriptions it gives,
 * and how values convert to integers and booleans. Most tests go through one helper that reads
 * with mutable containers; the escape decoder below the reader is also tested directly. Refused
 * texts give a null pointer and, when the caller passes an error object, a description. Several
 * expectations rest on nlohmann's parser as a reference, and the depth tests follow kMaxJSONDepth,
 * so they move with that limit.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/foundation/json_escape.h"

namespace zel {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The text travels as a string_view with its length, so inputs holding a zero byte reach the
// reader whole. A null result means the text was refused.
std::shared_ptr<JSONValue> read(std::string_view text, NSError* error = nullptr) {
  return NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingMutableContainers, error);
}

// The json text is pasted unquoted after the key, so a string sample must bring its own quotes.
struct Conversion {
  const char* json;  // the value under "v"
  int32_t intValue;
  bool boolValue;
};

class JSONConversion : public testing::TestWithParam<Conversion> {};

// The sample is wrapped in a map because the reader refuses a bare scalar at the top level. The
// map has to outlive v, which points into it.
TEST_P(JSONConversion, ReadsAsTheValueUnderAKey) {
  const Conversion& c = GetParam();
  auto map = read(std::string(R"({"v": )") + c.json + "}");
  ASSERT_TRUE(map) << c.json;
  const JSONValue* v = objectForKey(*map, "v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(intValue(v), c.intValue) << c.json;
  EXPECT_EQ(boolValue(v), c.boolValue) << c.json;
}

// For strings the two conversions read on differently. "  -12abc" gives -12, stopping at the 'a',
// and true because of the 1. " -00t" gives 0, yet true, because white space, the sign and the
// zeros are skipped before the 't' is judged. "- 5" gives 0 and false, since a space after the
// sign ends the reading.
INSTANTIATE_TEST_SUITE_P(
    Table, JSONConversion,
    testing::Values(
        // Numbers: the fraction truncated toward zero; true when not 0.
        Conversion{"10", 10, true}, Conversion{"0", 0, false}, Conversion{"-7", -7, true},
        Conversion{"10.7", 10, true}, Conversion{"-10.7", -10, true}, Conversion{"0.4", 0, true},
        Conversion{"-0.0", 0, false}, Conversion{"2e1", 20, true},
        // Beyond 32 bits: saturated at the bounds.
        Conversion{"2147483647", kMax, true}, Conversion{"2147483648", kMax, true},
        Conversion{"-2147483648", kMin, true}, Conversion{"-2147483649", kMin, true},
        Conversion{"3000000000", kMax, true}, Conversion{"18446744073709551615", kMax, true},
        Conversion{"-9223372036854775808", kMin, true},
        Conversion{"99999999999999999999999", kMax, true}, Conversion{"2147483647.9", kMax, true},
        Conversion{"-2147483648.9", kMin, true}, Conversion{"1e400", kMax, true},
        Conversion{"-1e400", kMin, true}, Conversion{"1e-400", 0, false},
        // Booleans.
        Conversion{"true", 1, true}, Conversion{"false", 0, false},
        // Strings: a decimal integer from the start; true on Y, y, T, t or 1-9.
        Conversion{R"("4")", 4, true}, Conversion{R"("  -12abc")", -12, true},
        Conversion{R"("+5")", 5, true}, Conversion{R"("007")", 7, true},
        Conversion{R"("-0")", 0, false}, Conversion{R"("000")", 0, false},
        Conversion{R"("0x10")", 0, false}, Conversion{R"("10.9")", 10, true},
        Conversion{R"("")", 0, false}, Conversion{R"("abc")", 0, false},
        Conversion{R"("yes")", 0, true}, Conversion{R"("Y")", 0, true},
        Conversion{R"("true")", 0, true}, Conversion{R"(" -00t")", 0, true},
        Conversion{R"("no")", 0, false}, Conversion{R"("false")", 0, false},
        Conversion{R"("- 5")", 0, false}, Conversion{R"("\n\t 42")", 42, true},
        Conversion{"\"\u00a0\u3000"
                   "9\"",
                   9, true},  // Unicode white space
        Conversion{R"("99999999999999999999")", kMax, true},
        Conversion{R"("-2147483649")", kMin, true},
        // Other kinds: 0 and false.
        Conversion{"null", 0, false}, Conversion{"[1]", 0, false},
        Conversion{R"({"a":1})", 0, false}));

// JSON text has no way to spell NaN, so these values are built directly. The variable inf holds
// minus infinity, which is why the lower bound is expected.
TEST(JSONConversion, NothingAndNonFiniteNumbersHaveDefinedResults) {
  EXPECT_EQ(intValue(nullptr), 0);
  EXPECT_FALSE(boolValue(nullptr));
  JSONValue nan = std::numeric_limits<double>::quiet_NaN();
  JSONValue inf = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(intValue(&nan), 0);
  EXPECT_TRUE(boolValue(&nan)) << "NaN is not 0";
  EXPECT_EQ(intValue(&inf), kMin);
  EXPECT_TRUE(boolValue(&inf));
}

// A missing key, a key that differs in case and a value that is not a map all give a null pointer,
// while a key whose value is null gives a pointer to that null.
TEST(JSONObjectForKey, FindsOnlyExactKeysOfAMap) {
  auto map = read(R"({"lineType": 2, "empty": null})");
  ASSERT_TRUE(map);
  EXPECT_EQ(intValue(objectForKey(*map, "lineType")), 2);
  EXPECT_EQ(objectForKey(*map, "linetype"), nullptr) << "keys match case included";
  EXPECT_EQ(objectForKey(*map, "missing"), nullptr);
  EXPECT_NE(objectForKey(*map, "empty"), nullptr) << "a null is a value, not a missing key";
  auto list = read(R"(["lineType"])");
  EXPECT_EQ(objectForKey(*list, "lineType"), nullptr);
}

// The text opens with a UTF-8 byte order mark and a space, and both are skipped. The number is
// 2^64, one more than an unsigned 64-bit integer can hold, so it becomes a double.
TEST(JSONReader, GivesMutableListsAndMaps) {
  auto map = read(
      "\xEF\xBB\xBF"
      R"( {"a": [1, {"b": "x"}], "n": 18446744073709551616} )");
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->is_object());
  EXPECT_TRUE((*map)["n"].is_number_float()) << "beyond 64 bits reads as a double";
  (*map)["a"].push_back(3);
  (*map)["a"][1]["b"] = "y";
  EXPECT_EQ(map->dump(), R"({"a":[1,{"b":"y"},3],"n":1.8446744073709552e+19})");
  auto list = read("[]");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->is_array());
}

// Besides broken syntax the list holds complete JSON scalars, which are refused because the top
// level must be a list or a map. The byte samples cover a stray byte, an overlong form, an encoded
// surrogate and a sequence cut short. The last entry passes its length explicitly, since its zero
// byte would otherwise end the string.
TEST(JSONReader, RefusesWhatIsNotAnObjectOrArrayOfWellFormedJSON) {
  const std::string inputs[] = {"",
                                "   ",
                                "{",
                                "[1,]",
                                "{'a': 1}",
                                "nul",
                                "[1] x",
                                "[1][2]",
                                "{\"a\" 1}",
                                "[01]",
                                "42",
                                "\"text\"",
                                "true",
                                "null",
                                "-1.5",
                                "[\"\xff\"]",
                                "[\"\xc0\xaf\"]",
                                "[\"\xed\xa0\x80\"]",
                                "\xff[]",
                                "[\"\xe2\x82\"]",
                                "[\"\\ud800\"]",
                                std::string("[\0]", 3)};
  for (const std::string& input : inputs) {
    NSError error;
    EXPECT_EQ(read(input, &error), nullptr) << testing::PrintToString(input);
    EXPECT_FALSE(error.localizedDescription.empty()) << testing::PrintToString(input);
  }
  EXPECT_EQ(read("{", nullptr), nullptr) << "the error is optional";
}

// The limit itself is accepted and one level more is refused. The million-deep texts would exhaust
// the stack of a reader that recursed before checking depth; the one of open braces is not even
// closed.
TEST(JSONReader, RefusesNestingBeyondTheLimitWithoutRecursingIntoIt) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read(nested(kMaxJSONDepth)));
  NSError error;
  EXPECT_EQ(read(nested(kMaxJSONDepth + 1), &error), nullptr);
  EXPECT_NE(error.localizedDescription.find("deeper"), std::string::npos);
  EXPECT_EQ(read(nested(1'000'000)), nullptr);
  EXPECT_EQ(read(std::string(1'000'000, '{')), nullptr);
  // Brackets inside strings, escaped quotes included, are text.
  std::string inString = "[\"\\\"" + std::string(100'000, '[') + "\"]";
  auto text = read(inString);
  ASSERT_TRUE(text);
  // The escaped quote reads as one character, so the string has 1 + 100,000 of them.
  EXPECT_EQ((*text)[0].get<std::string>().size(), 100'001u);
}

// In this mode nested lists and maps stay as empty ones, and a repeated key keeps its last value,
// here 2 for "a". A list at the top comes back empty, even without its scalar 1. What is dropped
// is still checked: a bad escape deep inside refuses the whole text.
TEST(JSONReader, TopLevelScalarsOnlyKeepsTheTopLevelAndRefusesWhatTheFullReadRefuses) {
  auto shallow = [](const std::string& text) {
    return NSJSONSerialization::JSONObjectWithData(text, ZELJSONReadingTopLevelScalarsOnly,
                                                   nullptr);
  };
  auto value = shallow(R"({"a":1,"s":"x","l":[1,[2]],"m":{"k":{"j":3}},"a":2,"n":null})");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, JSONValue::parse(R"({"a":2,"s":"x","l":[],"m":{},"n":null})"));
  value = shallow(R"([1,{"a":1}])");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, JSONValue::array());
  // In the third text the outer map is itself a level, so kMaxJSONDepth lists inside it go one
  // beyond the limit.
  for (const std::string& refused :
       {std::string(R"({"a":[1,}])"), std::string(R"({"a":{"b":"\q"}})"),
        R"({"a":)" + std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']') + "}",
        std::string(R"({"a":[1])")}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(shallow(refused), nullptr);
  }
}

// A long text costs one linear pass: read when it is JSON, refused when it is not.
TEST(JSONReader, AHundredMegabyteText) {
  // 100 * 2^20 bytes, of which four are the brackets and quotes; that is why the string is kSize -
  // 4 long.
  constexpr std::size_t kSize = 100u << 20;
  std::string text;
  text.reserve(kSize);
  text = "[\"";
  text.append(kSize - 4, 'x');
  text += "\"]";
  {
    // The inner scope frees the parsed copy of the text before the next reads start.
    auto value = read(text);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)[0].get_ref<const std::string&>().size(), kSize - 4);
  }
  // The closing quote and bracket are the last two bytes, so size - 3 is the final 'x'. 0xC3 opens
  // a two-byte sequence, and the quote after it cannot complete one.
  text[text.size() - 3] = '\xC3';  // the last character cut short: not UTF-8
  NSError error;
  EXPECT_EQ(read(text, &error), nullptr);
  EXPECT_NE(error.localizedDescription.find("UTF-8"), std::string::npos);
  text[text.size() - 3] = 'x';
  text.back() = '}';  // well-formed UTF-8, not JSON, and found out only at the end
  // Cleared so that the description checked below can only come from this read.
  error = {};
  EXPECT_EQ(read(text, &error), nullptr);
  EXPECT_NE(error.localizedDescription.find("JSON"), std::string::npos);
}

// Where both accept a text, the values agree with nlohmann's own parser; where it refuses one,
// so does the reader (it also reads numbers beyond a double, which nlohmann refuses).
TEST(JSONReader, AgreesWithNlohmannOnFiniteTexts) {
  // A text added here must not be a bare scalar such as 42: nlohmann accepts it and the reader
  // refuses it, so the comparison would fail. Numbers too large for a double do not belong here
  // either.
  const char* texts[] = {
      R"({"a": 1, "b": [true, false, null], "c": {"d": -0.5e-3, "e": ""}})",
      R"([0, -0, 1.5, 1E2, 1e+2, 2e-2, 9223372036854775807, -9223372036854775808])",
      R"([18446744073709551615, 18446744073709551616, -9223372036854775809, 123456789.125])",
      R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2D", "\ud83d\ude00", "caf)"
      "\xC3\xA9"
      R"("])",
      " \t\r\n[ 1 , { \"k\" : [ ] } ] \n", R"({"dup": 1, "dup": 2})", "[\"\x7F\"]",
      // Refused by both:
      "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[1e]", "[+1]", "[-]", "[--1]", "[0x1]",
      "[tru]", "[True]", "[nulls]", "{\"a\" 1}", "{1: 2}", "[\"a\nb\"]", "[\"\\x\"]", "[\"\\u12\"]",
      "[\"\\uD800\\u0041\"]", "[\"\\uDC00\"]", "[1] [2]", "[\"open", "[", "]", "[1 2]",
      "{\"a\":1 \"b\":2}", "[NaN]", "[Infinity]", "[1e5", "\"\\u0000\"x"};
  for (const char* text : texts) {
    // With the last argument false, nlohmann returns a discarded value for bad text where it would
    // otherwise throw.
    JSONValue expected = JSONValue::parse(text, nullptr, false);
    auto got = read(text);
    if (expected.is_discarded()) {
      EXPECT_EQ(got, nullptr) << text;
    } else {
      ASSERT_NE(got, nullptr) << text;
      EXPECT_EQ(*got, expected) << text;
      // nlohmann compares 1 and 1.0 as equal, so the dumps, which spell them differently, are
      // compared as well.
      EXPECT_EQ(got->dump(), expected.dump()) << text;  // integer and float kinds too
    }
  }
}

// Range is judged on the whole number and not on the exponent alone: 0.0001e309 has an exponent
// beyond a double's range but equals 1e305, which is finite. The long digit strings reach the same
// limits without an exponent: 1 with 400 zeros overflows, and 400 zeros before the final 1
// underflow.
TEST(JSONReader, NumbersBeyondADoubleReadAsInfinityOrZero) {
  auto value = read("[1e400, -1e400, 1e-400, -1e-400, 0.0001e309, 1" + std::string(400, '0') +
                    ", 0." + std::string(400, '0') + "1]");
  ASSERT_TRUE(value);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ((*value)[0].get<double>(), inf);
  EXPECT_EQ((*value)[1].get<double>(), -inf);
  EXPECT_EQ((*value)[2].get<double>(), 0.0);
  EXPECT_EQ((*value)[3].get<double>(), 0.0);
  EXPECT_EQ((*value)[4].get<double>(), 1e305);
  EXPECT_EQ((*value)[5].get<double>(), inf);
  EXPECT_EQ((*value)[6].get<double>(), 0.0);
}

// What is wrong with a string's escape, and the byte where reading stopped.
TEST(JSONReader, NamesWhatIsWrongWithAnEscapeAndWhere) {
  struct Case {
    std::string text;
    std::string description;
  };
  const Case cases[] = {
      {R"(["\q"])", "bad escape at byte 4"},
      {R"(["\u12"])", "bad \\u escape at byte 7"},
      {R"(["\u12)", "short \\u escape at byte 4"},
      {R"(["\u00G0"])", "bad \\u escape at byte 7"},
      {"[\"\\", "unterminated string at byte 3"},
      {"[\"\x01\"]", "control character in a string at byte 3"},
      {R"(["\uDC00"])", "unpaired surrogate escape at byte 8"},
      {R"(["\uD800x"])", "unpaired surrogate escape at byte 8"},
      {R"(["\uD800\n"])", "unpaired surrogate escape at byte 8"},
      {R"(["\uD800\u0041"])", "unpaired surrogate escape at byte 14"},
      {R"(["\uD800\uD800\uDC00"])", "unpaired surrogate escape at byte 14"},
      {R"(["\uD800\u00"])", "bad \\u escape at byte 13"},
      {R"(["\uD800\u)", "short \\u escape at byte 10"},
  };
  for (const Case& c : cases) {
    NSError error;
    EXPECT_EQ(read(c.text, &error), nullptr) << c.text;
    // The whole sentence is compared, so a change of wording or punctuation in the reader's
    // message breaks every row.
    EXPECT_EQ(error.localizedDescription, "The data is not valid JSON: " + c.description + ".")
        << c.text;
  }
}

TEST(JSONEscape, SpellsOneUnitOrSaysWhatIsWrong) {
  struct Case {
    std::string_view text;
    JSONEscape escape;
  };
  const Case cases[] = {
      {R"(\")", {u'"', 2}},
      {R"(\\)", {u'\\', 2}},
      {R"(\/)", {u'/', 2}},
      {R"(\b)", {u'\b', 2}},
      {R"(\f)", {u'\f', 2}},
      {R"(\n)", {u'\n', 2}},
      {R"(\r)", {u'\r', 2}},
      {R"(\t)", {u'\t', 2}},
      {R"(\u0000)", {u'\0', 6}},
      {R"(\u00e9x)", {u'\u00E9', 6}},
      {R"(\uFfFf)", {u'\uFFFF', 6}},
      {R"(\uD83D\uDE00)", {u'\xD83D', 6}},  // one unit: the reader pairs it with the next
      {R"(\uDE00)", {u'\xDE00', 6}},
      {R"(\x)", {0, 2, "bad escape"}},
      {R"(\U0041)", {0, 2, "bad escape"}},
      {R"(\)", {0, 1, "unterminated string"}},
      {R"(\u004)", {0, 2, "short \\u escape"}},
      {R"(\u+041)", {0, 3, "bad \\u escape"}},
      {R"(\u-041)", {0, 3, "bad \\u escape"}},
      {R"(\u004g)", {0, 6, "bad \\u escape"}},
      {"x", {0, 0, "not an escape"}},
      {"", {0, 0, "not an escape"}},
  };
  // Turns a null problem into the word "none", because a std::string must not be built from a null
  // pointer; it also makes the comparison one of text and not of addresses.
  auto problem = [](const JSONEscape& e) { return std::string(e.problem ? e.problem : "none"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const JSONEscape escape = jsonEscapeAt(c.text, 0);
    EXPECT_EQ(escape.unit, c.escape.unit);
    EXPECT_EQ(escape.length, c.escape.length);
    EXPECT_EQ(problem(escape), problem(c.escape));
  }
  // Anywhere in a text, and never past its end.
  EXPECT_EQ(jsonEscapeAt(R"(ab\u0041)", 2).unit, u'A');
  // The text is eight bytes long, so 8 is just past its end and 100 far past it; both must be
  // answered without reading there.
  EXPECT_STREQ(jsonEscapeAt(R"(ab\u0041)", 8).problem, "not an escape");
  EXPECT_STREQ(jsonEscapeAt(R"(ab\u0041)", 100).problem, "not an escape");
}

}  // namespace
}  // namespace zel
