/*
 * Parses small JSON documents into ZELNativeKeyboardConfiguration objects and checks what the
 * getters return: defaults, conversions between JSON kinds, saturation at 32 bits and the nested
 * validator document. Text goes through readJSONText first, which wants UTF-16 and gives null for
 * anything it refuses; the parsed value then goes to the constructor. The character validator
 * arrives as a string that holds a second JSON document, so it can fail on its own while the
 * fields around it are kept. Cases where a key should count as missing share one check of the
 * defaults.
 */
#include "validation/keyboard_configuration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/utf.h"
#include "tests/validation/test_seams.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"

namespace zel {
namespace {

// A document that does not parse fails the test here, but a default configuration still comes
// back, so the caller runs on without touching a null pointer.
ZELNativeKeyboardConfiguration read(const std::string& json) {
  const auto parsed = readJSONText(u16(json));
  EXPECT_NE(parsed, nullptr) << json;
  return parsed ? ZELNativeKeyboardConfiguration(*parsed) : ZELNativeKeyboardConfiguration();
}

// A failure is reported at a line in here, not at the caller's, so a caller with several documents
// is told apart only by the order of its calls or a SCOPED_TRACE.
void expectDefaults(const ZELNativeKeyboardConfiguration& c) {
  EXPECT_EQ(c.keyboardType(), 0);
  EXPECT_EQ(c.characterValidation(), 0);
  EXPECT_EQ(c.lineType(), 0);
  EXPECT_EQ(c.autocapitalizationType(), 0);
  EXPECT_EQ(c.autofillType(), 0);
  EXPECT_EQ(c.returnKeyType(), 0);
  EXPECT_FALSE(c.autocorrection());
  EXPECT_FALSE(c.secure());
  EXPECT_FALSE(c.richTextEditing());
  EXPECT_FALSE(c.emojisAllowed());
  EXPECT_FALSE(c.hasNext());
  EXPECT_EQ(c.characterLimit(), 0);
  EXPECT_EQ(c.characterValidator(), nullptr);
  EXPECT_EQ(c.smartPunctuation(), std::nullopt);  // absent: the bridge chooses
  EXPECT_FALSE(c.unicodeLetters());
}

// Only an object or a list may stand at the top level; a bare number, string, null or true is
// refused although it is valid JSON.
TEST(JSONText, ObjectsAndListsOnly) {
  EXPECT_NE(readJSONText(u"{}"), nullptr);
  EXPECT_NE(readJSONText(u" [1, {\"a\": \"\u00E9\U0001F600\"}] "), nullptr);
  const auto parsed = readJSONText(u"{\"a\": \"\u00E9\U0001F600\"}");
  ASSERT_NE(parsed, nullptr);
  // The parsed string is compared with a narrow literal, so the surrogate pair of the UTF-16 input
  // has to come out as one character.
  EXPECT_EQ((*parsed)["a"], "\u00E9\U0001F600");
  for (const std::u16string text :
       {u"", u"   ", u"7", u"\"text\"", u"null", u"true", u"{", u"{\"a\":1,}", u"{} {}", u"{'a':1}",
        u"\xD800{}", u"{\"a\":\"\xDC00\"}"}) {
    EXPECT_EQ(readJSONText(text), nullptr) << utf16ToUtf8Lossy(text);
  }
  // The length is given because a constructor reading up to the NUL would stop after the colon and
  // test a merely unfinished object. The seven units are the brace, the quoted a, the colon, the
  // NUL and the closing brace.
  EXPECT_EQ(readJSONText(std::u16string(u"{\"a\":\0}", 7)), nullptr);
}

TEST(KeyboardConfiguration, EmptyObjectGivesDefaults) {
  expectDefaults(read("{}"));
  expectDefaults(ZELNativeKeyboardConfiguration());
  // A top level that is a list has no keys.
  expectDefaults(read("[{\"secure\": true}]"));
}

// Each value differs from the default of its field, so a key that is not read shows up. Keys match
// by exact case: KeyboardType with 3 must not replace the 6 of keyboardType.
TEST(KeyboardConfiguration, EveryKey) {
  const auto c = read(R"({"keyboardType": 6, "characterValidation": 5, "lineType": 2,
      "autocapitalizationType": 3, "autofillType": 12, "returnKeyType": 2,
      "autocorrection": true, "secure": true, "richTextEditing": true, "emojisAllowed": true,
      "hasNext": true, "characterLimit": 40, "smartPunctuation": false, "unicodeLetters": true,
      "characterValidatorJSON": "{\"otherCharacterAction\": 1}",
      "unknownKey": 99, "KeyboardType": 3})");
  EXPECT_EQ(c.keyboardType(), 6);
  EXPECT_EQ(c.characterValidation(), 5);
  EXPECT_EQ(c.lineType(), 2);
  EXPECT_EQ(c.autocapitalizationType(), 3);
  EXPECT_EQ(c.autofillType(), 12);
  EXPECT_EQ(c.returnKeyType(), 2);
  EXPECT_TRUE(c.autocorrection());
  EXPECT_TRUE(c.secure());
  EXPECT_TRUE(c.richTextEditing());
  EXPECT_TRUE(c.emojisAllowed());
  EXPECT_TRUE(c.hasNext());
  EXPECT_EQ(c.characterLimit(), 40);
  // A false that was given differs from an absent key, which leaves the optional empty.
  EXPECT_EQ(c.smartPunctuation(), false);
  EXPECT_TRUE(c.unicodeLetters());
  ASSERT_NE(c.characterValidator(), nullptr);
  EXPECT_EQ(c.characterValidator()->otherCharacterAction(), 1);
  // With no rules, every unit falls to otherCharacterAction, and action 1 rejects it, which
  // validateChar and validate express as 0.
  EXPECT_EQ(c.characterValidator()->validate(u'a', nullptr, 0, 0, -1), 0);
}

TEST(KeyboardConfiguration, Conversions) {
  const auto c = read(R"({"lineType": true, "secure": 2, "keyboardType": "4",
      "characterLimit": 10.7, "autofillType": -1, "returnKeyType": -3.9,
      "autocorrection": " +0012", "emojisAllowed": "yes", "hasNext": "no",
      "richTextEditing": 0.0, "autocapitalizationType": "  -2x",
      "characterValidation": false, "smartPunctuation": "yes"})");
  EXPECT_EQ(c.lineType(), 1);
  EXPECT_TRUE(c.secure());
  EXPECT_EQ(c.keyboardType(), 4);
  EXPECT_EQ(c.characterLimit(), 10);
  EXPECT_EQ(c.autofillType(), int64_t{-1});
  EXPECT_EQ(c.returnKeyType(), -3);
  // Read as a boolean, a string may start with blanks, a sign and zeros; the 1 behind them makes
  // it true. The string of a blank and two zeros further down has nothing behind its zeros and is
  // false.
  EXPECT_TRUE(c.autocorrection());
  EXPECT_TRUE(c.emojisAllowed());
  EXPECT_FALSE(c.hasNext());
  EXPECT_FALSE(c.richTextEditing());
  // As an integer, the string is read up to the first unit that is not a digit: blanks are
  // skipped, the sign is taken and the x ends the number at -2.
  EXPECT_EQ(c.autocapitalizationType(), -2);
  EXPECT_EQ(c.characterValidation(), 0);
  EXPECT_EQ(c.smartPunctuation(), true);
  for (const char* falsy : {"0", "\"no\"", "\" 00\"", "0.0"}) {
    SCOPED_TRACE(falsy);
    EXPECT_EQ(read(std::string("{\"smartPunctuation\": ") + falsy + "}").smartPunctuation(), false);
  }
  // Values outside the tables are stored as they are.
  const auto out = read(R"({"keyboardType": 8, "autocapitalizationType": 4, "lineType": 7})");
  EXPECT_EQ(out.keyboardType(), 8);
  EXPECT_EQ(out.autocapitalizationType(), 4);
  EXPECT_EQ(out.lineType(), 7);
}

// The values are chosen so that cutting to the low 32 bits would show: 8589934592 is 2 to the
// power 33 and would become 0, and 18446744073709551615 would become -1. The expected result is
// the nearest 32-bit limit.
TEST(KeyboardConfiguration, NumbersBeyondThirtyTwoBitsSaturate) {
  const auto c = read(R"({"characterLimit": 4e10, "keyboardType": -4e10,
      "autofillType": 8589934592, "returnKeyType": -8589934592, "lineType": 2147483648,
      "autocapitalizationType": 18446744073709551615, "secure": 1e300})");
  EXPECT_EQ(c.characterLimit(), INT32_MAX);
  EXPECT_EQ(c.keyboardType(), INT32_MIN);
  EXPECT_EQ(c.autofillType(), int64_t{INT32_MAX});
  EXPECT_EQ(c.returnKeyType(), INT32_MIN);
  EXPECT_EQ(c.lineType(), INT32_MAX);
  EXPECT_EQ(c.autocapitalizationType(), INT32_MAX);
  EXPECT_TRUE(c.secure());
  // Beyond a double: the number reads as an infinity and saturates like any other.
  const auto infinite = read(R"({"characterLimit": 1e400, "keyboardType": -1e400})");
  EXPECT_EQ(infinite.characterLimit(), INT32_MAX);
  EXPECT_EQ(infinite.keyboardType(), INT32_MIN);
}

// Null, lists and objects are not converted, not even a list with one fitting element. The
// validator has to be a string as well: an object in its place is ignored, though its content
// would make a validator.
TEST(KeyboardConfiguration, ValuesOfOtherKindsReadAsMissing) {
  expectDefaults(read(R"({"keyboardType": null, "characterValidation": [5],
      "lineType": {"v": 2}, "autocapitalizationType": [], "autofillType": {},
      "returnKeyType": null, "autocorrection": [true], "secure": {"a": true},
      "richTextEditing": null, "emojisAllowed": [], "hasNext": {}, "characterLimit": [40],
      "smartPunctuation": [true],
      "characterValidatorJSON": {"otherCharacterAction": 1}})"));
  expectDefaults(read(R"({"characterValidatorJSON": 5})"));
  expectDefaults(read(R"({"characterValidatorJSON": null})"));
  expectDefaults(read(R"({"smartPunctuation": null})"));
}

// Each entry is a JSON string literal with its own quotes. The outer document therefore parses,
// and only the text inside the string is refused, after the outer escapes have been undone.
TEST(KeyboardConfiguration, UnreadableValidatorLeavesTheOtherFields) {
  for (const std::string document :
       {R"("")", R"("not json")", R"("{\"rules\": [")", R"("7")", R"("\"text\"")",
        R"("{} trailing")", R"("\u0000{}")", R"("{\"a\": \"\\ud800\"}")"}) {
    SCOPED_TRACE(document);
    const auto c = read(R"({"characterValidation": 8, "secure": true, "characterLimit": 5,
        "characterValidatorJSON": )" +
                        document + "}");
    EXPECT_EQ(c.characterValidator(), nullptr);
    EXPECT_EQ(c.characterValidation(), 8);
    EXPECT_TRUE(c.secure());
    EXPECT_EQ(c.characterLimit(), 5);
  }
}

// The second parse gets an empty object, so a field that parseJSON did not reset would still hold
// its value from the first document.
TEST(KeyboardConfiguration, ParsingAgainStartsFromNothing) {
  const auto first = readJSONText(
      u"{\"secure\": true, \"characterValidatorJSON\": \"{}\", \"characterLimit\": 3, "
      u"\"smartPunctuation\": true}");
  ZELNativeKeyboardConfiguration c(*first);
  ASSERT_NE(c.characterValidator(), nullptr);
  ZELNativeKeyboardConfigurationTestSeam::parseJSON(c, JSONValue::object());
  expectDefaults(c);
}

// Depth is limited but the number of rules is not: 5000 nested lists are refused, while a flat
// list of 50001 rules is taken in full.
TEST(KeyboardConfiguration, HostileValidatorDocuments) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  std::string manyRules = "{\"rules\": [";
  for (int i = 0; i < 50000; ++i) manyRules += "{\"conditions\": [{}], \"action\": 1},";
  // The loop leaves a comma behind its last rule, which the parser would refuse before the
  // bracket. The empty rule closes the list and brings the count from 50000 to 50001.
  manyRules += "{}]}";
  const JSONValue config = {{"characterValidatorJSON", manyRules}, {"hasNext", true}};
  const ZELNativeKeyboardConfiguration c(config);
  ASSERT_NE(c.characterValidator(), nullptr);
  EXPECT_EQ(c.characterValidator()->rules().size(), 50001u);
  EXPECT_TRUE(c.hasNext());

  const JSONValue deepConfig = {{"characterValidatorJSON", deep}, {"hasNext", true}};
  const ZELNativeKeyboardConfiguration d(deepConfig);
  EXPECT_EQ(d.characterValidator(), nullptr);
  EXPECT_TRUE(d.hasNext());
  // The whole configuration nested too deeply is no configuration.
  EXPECT_EQ(readJSONText(u16("{\"a\":" + deep + "}")), nullptr);
}

}  // namespace
}  // namespace zel
