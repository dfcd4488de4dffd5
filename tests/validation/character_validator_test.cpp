/*
 * Tests the character validator from JSON text to the verdict on one UTF-16 unit. A document is
 * parsed into rules with conditions; validate tries the rules in order, takes the action of the
 * first whose conditions all hold, and otherwise falls back to the action for other characters. A
 * result of 0 means the character is rejected. The later tests turn to the parsing itself:
 * repeated parsing, values of the wrong kind, numbers out of range, deep nesting and long rule
 * lists.
 */
#include "validation/character_validator.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/utf.h"
#include "tests/validation/test_seams.h"
#include "validation/json_text.h"

namespace zel {
namespace {

// Returns null when the reader refuses the text, which keeps a refused document apart from one
// that parses to an empty validator. Tests that expect a validator check for null before using it.
std::shared_ptr<ZELCharacterValidator> fromText(const std::string& json) {
  const auto parsed = readJSONText(u16(json));
  return parsed ? std::make_shared<ZELCharacterValidator>(*parsed) : nullptr;
}

// One condition {op, X, Y} with action Allow, ahead of a Reject fallback: the validator keeps c
// exactly when the condition holds.
std::shared_ptr<ZELCharacterValidator> gate(int op, int x, int y, const std::string& extra = "") {
  // The extra text is placed right after the second value, so it must start with a comma to keep
  // the JSON valid.
  return fromText(R"({"otherCharacterAction":1,"rules":[{"action":0,"conditions":[)"
                  R"({"conditionOperator":)" +
                  std::to_string(op) + R"(,"conditionIntValue1":)" + std::to_string(x) +
                  R"(,"conditionIntValue2":)" + std::to_string(y) + extra + "}]}]}");
}

// Rejection returns 0, so c itself must not be 0 here, or a rejected unit would look like a kept
// one.
bool holds(const ZELCharacterValidator& v, char16_t c, const std::u16string& text, int32_t pos) {
  return v.validate(c, text.data(), static_cast<int32_t>(text.size()), pos, -1) == c;
}

TEST(CharacterCondition, EveryOperator) {
  const struct {
    // Operators 5 and 13 include both bounds, 6 and 14 exclude them: 48 to 57 and 47 to 58 both
    // admit '0' to '9'. A reversed range such as 57 to 48 admits nothing. The numbers 20 and -1
    // stand for no operator, and such a condition does not hold.
    int op, x, y;
    char16_t c;
    std::u16string text;
    // Operators 8 to 14 test this position rather than the character. Operator 19 compares c with
    // the unit just before it: in "ab", 'b' matches at 2 and 'a' at 1, while position 0 has no
    // unit before it and position 3 lies past the end, so both fail.
    int32_t pos;
    bool holds;
  } cases[] = {
      {0, 65, 0, u'A', u"", 0, true},
      {0, 65, 0, u'B', u"", 0, false},
      {1, 66, 0, u'A', u"", 0, true},
      {1, 65, 0, u'A', u"", 0, false},
      {2, 65, 0, u'A', u"", 0, true},
      {2, 64, 0, u'A', u"", 0, false},
      {3, 64, 0, u'A', u"", 0, true},
      {3, 65, 0, u'A', u"", 0, false},
      {4, 65, 0, u'A', u"", 0, true},
      {4, 66, 0, u'A', u"", 0, false},
      {5, 48, 57, u'0', u"", 0, true},
      {5, 48, 57, u'9', u"", 0, true},
      {5, 48, 57, u'/', u"", 0, false},
      {5, 57, 48, u'5', u"", 0, false},
      {6, 47, 58, u'0', u"", 0, true},
      {6, 47, 58, u'9', u"", 0, true},
      {6, 47, 58, u'/', u"", 0, false},
      {6, 47, 58, u':', u"", 0, false},
      // Units compare as unsigned values: U+FFFF is above every 16-bit bound.
      {3, 65534, 0, u'\xFFFF', u"", 0, true},
      {1, 0, 0, u'\xFFFF', u"", 0, false},
      {8, 2, 0, u'x', u"ab", 2, true},
      {8, 1, 0, u'x', u"ab", 2, false},
      {9, 3, 0, u'x', u"ab", 2, true},
      {9, 2, 0, u'x', u"ab", 2, false},
      {10, 2, 0, u'x', u"ab", 2, true},
      {10, 1, 0, u'x', u"ab", 2, false},
      {11, 1, 0, u'x', u"ab", 2, true},
      {11, 2, 0, u'x', u"ab", 2, false},
      {12, 2, 0, u'x', u"ab", 2, true},
      {12, 3, 0, u'x', u"ab", 2, false},
      {13, 1, 2, u'x', u"ab", 2, true},
      {13, 3, 9, u'x', u"ab", 2, false},
      {14, 1, 3, u'x', u"ab", 2, true},
      {14, 2, 3, u'x', u"ab", 2, false},
      // Occurrence tests count c in the whole text and compare with the second value only.
      {15, 99, 1, u'a', u"bcd", 3, true},
      {15, 99, 1, u'a', u"bad", 3, false},
      {15, 0, 2, u'a', u"aba", 0, false},
      {16, 99, 2, u'a', u"aba", 3, true},
      {16, 0, 1, u'a', u"aba", 3, false},
      {17, 99, 1, u'a', u"aba", 3, true},
      {17, 0, 2, u'a', u"aba", 3, false},
      {18, 99, 2, u'a', u"aba", 3, true},
      {18, 0, 3, u'a', u"aba", 3, false},
      {18, 9, 0, u'z', u"", 0, true},
      {19, 0, 0, u'b', u"ab", 2, true},
      {19, 0, 0, u'a', u"ab", 2, false},
      {19, 0, 0, u'a', u"ab", 1, true},
      {19, 0, 0, u'a', u"ab", 0, false},
      {19, 0, 0, u'b', u"ab", 3, false},
      {20, 0, 0, u'a', u"", 0, false},
      {-1, 0, 0, u'a', u"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "operator " << c.op << " X " << c.x << " Y " << c.y << " c "
                                    << static_cast<int>(c.c) << " pos " << c.pos);
    const auto v = gate(c.op, c.x, c.y);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(holds(*v, c.c, c.text, c.pos), c.holds);
  }
}

TEST(CharacterCondition, CharacterInString) {
  const auto vowels = gate(7, 0, 0, R"(,"conditionStringValue":"aeiou")");
  EXPECT_TRUE(holds(*vowels, u'e', u"", 0));
  EXPECT_FALSE(holds(*vowels, u'x', u"", 0));
  // Without a string the condition fails for the character instead of matching, and a value of
  // another kind, like the list below, is treated the same way.
  const auto missing = gate(7, 0, 0);
  EXPECT_FALSE(missing->rules()[0]->conditions()[0]->conditionStringValue().has_value());
  EXPECT_FALSE(holds(*missing, u'a', u"", 0));
  const auto notString = gate(7, 0, 0, R"(,"conditionStringValue":["a"])");
  EXPECT_FALSE(holds(*notString, u'a', u"", 0));
  // Stored unchanged: a NUL and a character beyond the BMP are units of the string.
  const auto odd = gate(7, 0, 0, R"(,"conditionStringValue":"x\u0000\ud83d\ude00")");
  // The length is given explicitly because a plain literal would end at the NUL. The four units
  // are 'x', NUL, 0xD83D and 0xDE00.
  EXPECT_EQ(*odd->rules()[0]->conditions()[0]->conditionStringValue(),
            std::u16string(u"x\0\U0001F600", 4));
  // The search goes unit by unit, so half of a surrogate pair matches on its own.
  EXPECT_TRUE(holds(*odd, u'\xDE00', u"", 0));
  EXPECT_FALSE(holds(*odd, u'y', u"", 0));
}

TEST(CharacterCondition, OccurrenceTableStandsInForTheCount) {
  const ZELCharacterCondition condition(
      JSONValue{{"conditionOperator", static_cast<int32_t>(ConditionOperator::OccurrencesLessThan)},
                {"conditionIntValue2", 2}});
  // One slot for each of the 65536 UTF-16 units, so the unit itself is the index and needs no
  // bounds check.
  std::vector<int32_t> table(65536, 0);
  const std::u16string text = u"aa";
  // The buffer says two, the table says one: the table wins when given.
  table[u'a'] = 1;
  // Counting in "aa" gives 2, and 2 < 2 fails; with the table the count is 1, and 1 < 2 holds.
  EXPECT_FALSE(condition.isConditionMet(u'a', text.data(), 2, 2, -1));
  EXPECT_TRUE(condition.isConditionMet(u'a', text.data(), 2, 2, -1, table.data()));
}

TEST(CharacterAction, EveryAction) {
  // A validator without rules is enough, since executeAction gets the action and its value as
  // arguments.
  ZELCharacterValidator v;
  const struct {
    // Actions 2 and 3 change case for ASCII letters only, so U+00E9 and U+00C9 stay as they are.
    // Action 4 keeps the low 16 bits of the value: 65 + 65536 gives 'A', and -1 gives 0xFFFF. With
    // value 0 its result is the same as a rejection. Unknown actions return the character
    // unchanged.
    int action, value;
    char16_t c, expected;
  } cases[] = {
      {0, 0, u'a', u'a'},           {1, 0, u'a', 0},     {2, 0, u'a', u'A'},
      {2, 0, u'A', u'A'},           {2, 0, u'5', u'5'},  {2, 0, u'!', u'!'},
      {2, 0, u'\u00E9', u'\u00E9'}, {3, 0, u'A', u'a'},  {3, 0, u'a', u'a'},
      {3, 0, u'\u00C9', u'\u00C9'}, {4, 65, u'x', u'A'}, {4, 65 + 65536, u'x', u'A'},
      {4, -1, u'x', u'\xFFFF'},     {4, 0, u'x', 0},     {5, 9, u'x', u'x'},
      {-1, 9, u'x', u'x'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(v.executeAction(c.c, c.action, c.value), c.expected)
        << "action " << c.action << " value " << c.value << " c " << static_cast<int>(c.c);
  }
}

TEST(CharacterValidator, RulesDecideInOrderAndFallBack) {
  // Rule 1 has no conditions and never applies; rule 2 allows digits; rule 3 would reject
  // them; the fallback replaces everything else with '*'.
  const auto v = fromText(R"({
    "rules": [
      {"conditions": [], "action": 1},
      {"conditions": [{"conditionOperator": 5, "conditionIntValue1": 48, "conditionIntValue2": 57}],
       "action": 0},
      {"conditions": [{"conditionOperator": 4, "conditionIntValue1": 0}], "action": 1},
      {"action": 1}
    ],
    "otherCharacterAction": 4, "otherCharacterActionIntValue": 42})");
  ASSERT_NE(v, nullptr);
  // Rules without conditions stay in the list, whether the list is empty or the key is absent;
  // they are passed over during validation, not dropped by the parser.
  ASSERT_EQ(v->rules().size(), 4u);
  // '7' is 55, inside 48 to 57, so rule 2 settles it before the rejecting rule 3 is tried. A null
  // text is accepted along with length 0.
  EXPECT_EQ(v->validate(u'7', nullptr, 0, 0, -1), u'7');
  // Rule 3 holds for every unit: it decides before the fallback.
  EXPECT_EQ(v->validate(u'x', nullptr, 0, 0, -1), 0);

  const auto digitsOnly = gate(5, 48, 57);
  for (char16_t c = 0; c < 128; ++c) {
    EXPECT_EQ(digitsOnly->validate(c, nullptr, 0, 0, -1), c >= u'0' && c <= u'9' ? c : 0) << +c;
  }
}

TEST(CharacterValidator, AllConditionsOfARuleMustHold) {
  // Upper-case letters but only at positions 0 and 1; everything else lowered.
  const auto v = fromText(R"({"otherCharacterAction": 3, "rules": [{"action": 0, "conditions": [
      {"conditionOperator": 5, "conditionIntValue1": 65, "conditionIntValue2": 90},
      {"conditionOperator": 9, "conditionIntValue1": 2}]}]})");
  // 'Q' is 81, within 65 to 90, and position 1 is below 2, so the rule allows it. At position 2
  // the second condition fails and the fallback lowers it to 'q'.
  EXPECT_EQ(v->validate(u'Q', u"ab", 2, 1, -1), u'Q');
  EXPECT_EQ(v->validate(u'Q', u"ab", 2, 2, -1), u'q');
}

TEST(CharacterValidator, EachCharacterOnlyOnce) {
  // Operator 15 with second value 1 holds while the text has no copy of the character yet; the 77
  // plays no part.
  const auto v = gate(15, 77, 1);
  std::u16string accepted;
  for (char16_t c : std::u16string(u"hello world")) {
    const char16_t r = v->validate(c, accepted.data(), static_cast<int32_t>(accepted.size()),
                                   static_cast<int32_t>(accepted.size()), -1);
    // Only kept characters join the text that later counts look at. The second 'l' of "hello"
    // finds one already there and is rejected, and so are the 'o' and 'l' of "world".
    if (r != 0) accepted.push_back(r);
  }
  EXPECT_EQ(accepted, u"helo wrd");
}

TEST(CharacterValidator, EmptyDocumentAllowsEverything) {
  const auto v = fromText("{}");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->rules().empty());
  EXPECT_EQ(v->otherCharacterAction(), 0);
  // 0xFFFF and a lone surrogate half pass like any other unit, because validation does not look at
  // whole code points.
  for (char16_t c : std::u16string(u"aZ9 \xFFFF\xD83D")) {
    EXPECT_EQ(v->validate(c, nullptr, 0, 0, -1), c);
  }
}

TEST(CharacterValidator, ParsingAgainReplacesTheLists) {
  const auto doc = readJSONText(
      u"{\"rules\":[{\"conditions\":[{},{}]},{\"conditions\":[{}]}],\"otherCharacterAction\":1}");
  ZELCharacterValidator v(*doc);
  ASSERT_EQ(v.rules().size(), 2u);
  EXPECT_EQ(v.rules()[0]->conditions().size(), 2u);
  // The lists must be cleared before they are filled again; appending would give four rules here
  // instead of two.
  ZELCharacterValidatorTestSeam::parseJSON(v, *doc);
  EXPECT_EQ(v.rules().size(), 2u);
  ZELCharacterRule rule((*doc)["rules"][0]);
  ZELCharacterValidatorTestSeam::parseJSON(rule, (*doc)["rules"][0]);
  EXPECT_EQ(rule.conditions().size(), 2u);
  // An empty object also resets plain values: the fallback action returns from 1 to 0.
  ZELCharacterValidatorTestSeam::parseJSON(v, JSONValue::object());
  EXPECT_TRUE(v.rules().empty());
  EXPECT_EQ(v.otherCharacterAction(), 0);
}

TEST(CharacterValidator, ValuesOfOtherKindsReadAsMissing) {
  const auto v = fromText(R"({
    "rules": [
      7, null, "rule", [],
      {"conditions": {"conditionOperator": 1}, "action": 1},
      {"conditions": [3, null, {"conditionOperator": null, "conditionIntValue1": [65],
                                 "conditionIntValue2": {"a": 1}, "conditionStringValue": 5}],
       "action": "4", "actionIntValue": 66.9}
    ],
    "otherCharacterAction": true, "otherCharacterActionIntValue": "  -12xyz"})");
  ASSERT_NE(v, nullptr);
  // Of the six entries only the two objects become rules; the number, the null, the string and the
  // list are dropped, so indexes here are not those of the document.
  ASSERT_EQ(v->rules().size(), 2u);
  // An object in place of the condition list reads as no conditions, so this rejecting rule does
  // not apply to anything.
  EXPECT_TRUE(v->rules()[0]->conditions().empty());
  const auto& rule = *v->rules()[1];
  ASSERT_EQ(rule.conditions().size(), 1u);
  const auto& condition = *rule.conditions()[0];
  // Null, a list or an object in place of an integer reads as 0, which makes this condition
  // "equals 0".
  EXPECT_EQ(condition.conditionOperator(), 0);
  EXPECT_EQ(condition.conditionIntValue1(), 0);
  EXPECT_EQ(condition.conditionIntValue2(), 0);
  EXPECT_FALSE(condition.conditionStringValue().has_value());
  // Other scalar kinds are converted: the string "4" gives 4, 66.9 is cut to 66, true gives 1, and
  // "  -12xyz" gives -12, with leading spaces skipped and the rest after the digits ignored.
  EXPECT_EQ(rule.action(), 4);
  EXPECT_EQ(rule.actionIntValue(), 66);
  EXPECT_EQ(v->otherCharacterAction(), 1);
  EXPECT_EQ(v->otherCharacterActionIntValue(), -12);
  // The one working rule: c == 0 is replaced by 'B'; everything else is rejected.
  EXPECT_EQ(v->validate(u'\0', nullptr, 0, 0, -1), u'B');
  EXPECT_EQ(v->validate(u'a', nullptr, 0, 0, -1), 0);

  const auto notRules = fromText(R"({"rules": {"conditions": []}})");
  ASSERT_NE(notRules, nullptr);
  EXPECT_TRUE(notRules->rules().empty());
  // A document whose top level is a list reads as an empty one.
  const auto list = fromText("[1, 2]");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->rules().empty());
}

TEST(CharacterValidator, HostileDocuments) {
  // Numbers beyond 32 bits saturate. NaN is not JSON.
  EXPECT_EQ(fromText(R"({"otherCharacterAction": NaN})"), nullptr);
  const auto huge = fromText(
      R"({"otherCharacterAction": 4e20, "otherCharacterActionIntValue": -4e20, "rules": [
         {"action": 99999999999, "actionIntValue": -99999999999, "conditions": [
          {"conditionOperator": -1e300, "conditionIntValue1": 1e300, "conditionIntValue2": 4e9}]}]})");
  ASSERT_NE(huge, nullptr);
  // The saturation is checked at all three levels, since the validator, its rules and their
  // conditions each hold integers of their own.
  EXPECT_EQ(huge->otherCharacterAction(), INT32_MAX);
  EXPECT_EQ(huge->otherCharacterActionIntValue(), INT32_MIN);
  const auto& rule = *huge->rules()[0];
  EXPECT_EQ(rule.action(), INT32_MAX);
  EXPECT_EQ(rule.actionIntValue(), INT32_MIN);
  const auto& condition = *rule.conditions()[0];
  EXPECT_EQ(condition.conditionOperator(), INT32_MIN);
  EXPECT_EQ(condition.conditionIntValue1(), INT32_MAX);
  EXPECT_EQ(condition.conditionIntValue2(), INT32_MAX);
  // The saturated operator is not a known one, so the rule does not hold, and the saturated
  // fallback action is unknown too and leaves the character as it is.
  EXPECT_EQ(huge->validate(u'a', nullptr, 0, 0, -1), u'a');
  // Beyond a double: the number reads as an infinity and saturates the same way.
  const auto infinite = fromText(R"({"otherCharacterAction": -1e400, "rules": [
      {"action": 1, "conditions": [{"conditionOperator": 4, "conditionIntValue1": 1e400}]}]})");
  ASSERT_NE(infinite, nullptr);
  EXPECT_EQ(infinite->otherCharacterAction(), INT32_MIN);
  EXPECT_EQ(infinite->rules()[0]->conditions()[0]->conditionIntValue1(), INT32_MAX);
  // 'a' is 97, below INT32_MAX, so the "at least" condition fails and the rejecting rule is passed
  // over; the unknown fallback action then keeps the character.
  EXPECT_EQ(infinite->validate(u'a', nullptr, 0, 0, -1), u'a');

  // Deep nesting: refused by the reader beyond its depth, harmless below it.
  EXPECT_EQ(fromText(std::string(100000, '[') + std::string(100000, ']')), nullptr);
  // The 400 nested lists are still within the reader's depth, but a list is not a string, so the
  // condition ends up without one.
  const auto nested = fromText(R"({"rules": [{"conditions": [{"conditionStringValue": )" +
                               std::string(400, '[') + std::string(400, ']') + "}]}]}");
  ASSERT_NE(nested, nullptr);
  EXPECT_FALSE(nested->rules()[0]->conditions()[0]->conditionStringValue().has_value());

  // Many rules: each is read and tried in order; the last decides.
  std::string many = R"({"otherCharacterAction": 1, "rules": [)";
  // Each of these rules rejects one unit, from 1000 to 20999. Each also leaves a comma behind, so
  // the rule appended after the loop is needed to close the list as valid JSON.
  for (int i = 0; i < 20000; ++i) {
    many += R"({"action": 1, "conditions": [{"conditionOperator": 0, "conditionIntValue1": )" +
            std::to_string(1000 + i) + "}]},";
  }
  many += R"({"action": 0, "conditions": [{"conditionOperator": 0, "conditionIntValue1": 65}]}]})";
  const auto manyRules = fromText(many);
  ASSERT_NE(manyRules, nullptr);
  EXPECT_EQ(manyRules->rules().size(), 20001u);
  // 'A' is 65 and matches none of the first 20000 rules, so the last one has to be reached to
  // allow it; 'B' matches no rule and is rejected by the fallback.
  EXPECT_EQ(manyRules->validate(u'A', nullptr, 0, 0, -1), u'A');
  EXPECT_EQ(manyRules->validate(u'B', nullptr, 0, 0, -1), 0);
  EXPECT_EQ(manyRules->validate(char16_t(1000 + 19999), nullptr, 0, 0, -1), 0);
}

}  // namespace
}  // namespace zel
