/*
 * Checks the findings the linter gives for three kinds of text: a configuration, the validator
 * document held as a string inside it, and JSON lines that carry configurations. The lint helper
 * turns the findings into finished messages, so the tests compare wording, line number, count and
 * order together. Text that the bridge can read, even by converting it, must give no finding.
 */
#include "tools/lint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::tools {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The file name is fixed as "f", so an expected message starts with "f:" and the line. ElementsAre
// then also fails on a surplus finding or a changed order.
std::vector<std::string> lint(const std::string& text) {
  std::vector<std::string> lines;
  for (const Finding& f : lintText(text)) lines.push_back(formatFinding("f", f));
  return lines;
}

TEST(Lint, WhatTheBridgeReadsIsNotReported) {
  // Strings and numbers under integer and boolean keys are read; so are fractions.
  EXPECT_THAT(lint(R"({"keyboardType": "4", "secure": 2, "lineType": true,
      "characterLimit": 10.7, "autofillType": 18, "returnKeyType": 3,
      "characterValidation": 8, "characterValidatorJSON": "{\"rules\": []}"})"),
              IsEmpty());
  EXPECT_THAT(lint("{}"), IsEmpty());
  // Comment lines, blank lines and a scenario line without a configuration are all accepted
  // silently.
  EXPECT_THAT(lint("# a comment\n\n{\"do\":\"showKeyboard\"}\n"), IsEmpty());
}

TEST(Lint, ConfigurationProblemsOnTheLineOfTheirKey) {
  EXPECT_THAT(lint("{\n"
                   "  \"characterLimt\": 5,\n"
                   "  \"secure\": null,\n"
                   "  \"keyboardType\": 8,\n"
                   "  \"lineType\": [2],\n"
                   "  \"autocapitalizationType\": \"-1\",\n"
                   "  \"characterValidatorJSON\": {\"rules\": []},\n"
                   "  \"zzzzzzzz\": 1\n"
                   "}\n"),
              ElementsAre("f:2: \"characterLimt\": did you mean \"characterLimit\"?",
                          "f:3: \"secure\": null is read as if the key were missing (false)",
                          "f:4: \"keyboardType\": 8 is outside KeyboardType (0 to 7)",
                          "f:5: \"lineType\": a list is read as if the key were missing (0)",
                          "f:6: \"autocapitalizationType\": -1 is outside "
                          "AutocapitalizationType (0 to 3)",
                          "f:7: \"characterValidatorJSON\": must be a string holding the "
                          "validator document as JSON text, not an object; no validator is made",
                          "f:8: \"zzzzzzzz\": unknown key, ignored"));
  // A repeated key is placed where the value that is read stands.
  EXPECT_THAT(lint("{\"secure\": true,\n \"secure\": null}"),
              ElementsAre("f:2: \"secure\": null is read as if the key were missing (false)"));
  EXPECT_THAT(lint("[{\"secure\": true}]"),
              ElementsAre("f:1: a configuration must be a JSON object, not a list"));
}

TEST(Lint, ValidatorDocumentsOnTheLineOfTheirKey) {
  const std::string prefix = "f:3: \"characterValidatorJSON\": ";
  // The argument is pasted in unquoted, so callers pass a complete JSON string literal with its
  // own quotes and escapes.
  const auto document = [](const std::string& json) {
    return "{\n  \"characterValidation\": 8,\n  \"characterValidatorJSON\": " + json + "\n}";
  };
  EXPECT_THAT(lint(document(R"("{\"rules\": [")")),
              ElementsAre(prefix + "the validator document is not JSON; no validator is made"));
  EXPECT_THAT(lint(document(R"("")")),
              ElementsAre(prefix + "the validator document is not JSON; no validator is made"));
  // The string parses as JSON here, but to a list, so the message differs from the one for
  // unreadable text.
  EXPECT_THAT(lint(document(R"("[]")")),
              ElementsAre(prefix + "the validator document must be a JSON object, not a list"));
  // The findings do not follow the order of the text: "otherCharacterAction" is written last but
  // reported first, and the unknown "rules2" comes after everything found inside the rules. The
  // string "9" is converted before its range check. A bad entry such as the number in rules[1]
  // does not stop the check.
  EXPECT_THAT(
      lint(document(
          R"("{\"rules\": [{\"conditions\": [{\"conditionOperatr\": 5, \"conditionStringValue\": 7}], \"action\": 5}, 1], \"rules2\": 0, \"otherCharacterAction\": \"9\"}")")),
      ElementsAre(prefix + "\"otherCharacterAction\": 9 is outside CharacterAction (0 to 4)",
                  prefix + "rules[0]: \"action\": 5 is outside CharacterAction (0 to 4)",
                  prefix + "rules[0]: conditions[0]: \"conditionOperatr\": did you mean "
                           "\"conditionOperator\"?",
                  prefix + "rules[0]: conditions[0]: \"conditionStringValue\": a number is "
                           "read as if the key were missing (none)",
                  prefix + "rules[1]: a number is skipped, not an object",
                  prefix + "\"rules2\": did you mean \"rules\"?"));
  EXPECT_THAT(lint(document(R"("{\"rules\": {}}")")),
              ElementsAre(prefix + "\"rules\": must be a list of objects, not an object"));
}

TEST(Lint, ScenarioAndValidateLinesOnTheirLine) {
  EXPECT_THAT(lint("# login\n"
                   "{\"do\":\"initialize\"}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":{\"secrue\":true}}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":\"{\\\"keyboardType\\\":99}\"}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":\"not json\"}\n"
                   "{\"do\":\"fly\"\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":5}\n"),
              ElementsAre("f:3: \"secrue\": did you mean \"secure\"?",
                          "f:4: \"keyboardType\": 99 is outside KeyboardType (0 to 7)",
                          "f:5: the configuration is not JSON; the keyboard shows with every "
                          "default",
                          "f:6: not JSON at byte 12: unexpected end of input; expected '}'",
                          "f:7: \"configuration\" must be an object or a string, not a number"));
  // Validate lines name the configuration "config" rather than "configuration"; a line without one
  // gives no finding.
  EXPECT_THAT(lint("{\"config\":{\"hasnext\":true},\"text\":\"a\"}\n{\"text\":\"b\"}\n"),
              ElementsAre("f:1: \"hasnext\": did you mean \"hasNext\"?"));
  // The engine's C string ends at U+0000: what comes before it is the configuration.
  EXPECT_THAT(
      lint("{\"config\":\"{\\\"hasnext\\\":true}\\u0000\",\"text\":\"a\"}\n"),
      ElementsAre("f:1: the configuration holds U+0000; the bridge reads it only up to there",
                  "f:1: \"hasnext\": did you mean \"hasNext\"?"));
  // The player reports its own malformed lines.
  EXPECT_THAT(lintLines("{\"do\":\"fly\"\n{\"do\":\"showKeyboard\",\"configuration\":5}\n", false),
              IsEmpty());
}

TEST(Lint, ConfigurationTextThatIsNotJSON) {
  EXPECT_THAT(lint("{\n  \"secure\": true,\n  \"hasNext\": \n}\n"),
              ElementsAre(::testing::StartsWith("f:4: not JSON: ")));
  EXPECT_EQ(formatFinding("a.json", {0, "m"}), "a.json: m");
}

}  // namespace
}  // namespace zel::tools
