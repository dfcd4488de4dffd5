/*
 * These tests pin down, word for word, what the linter reports for three kinds of input: a single
 * configuration object, scenario lines that carry "do", and validate lines that carry "config" and
 * "text". Nearly every case goes through the local lint() helper, which runs lintText and turns
 * its findings into strings with formatFinding. Scenario text is checked in two ways: each line by
 * itself, then the session as a whole by playing it, so those expectations depend on the order and
 * times of the lines. The matchers fix the number and order of findings too, so one extra finding
 * fails a test just as a missing one does.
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

// Every finding is formatted under the file name "f", which is why the expectations read
// "f:<line>: ...", or "f: ..." for a finding without a line. The order of lintText is kept, since
// ElementsAre compares position by position.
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
  // No key is required: an absent one is not a finding, unlike a key that is present with null.
  EXPECT_THAT(lint("{}"), IsEmpty());
  // The comment line and the blank line are skipped without a "not JSON" finding, and a
  // showKeyboard without a "configuration" is accepted.
  EXPECT_THAT(lint("# a comment\n\n{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n"
                   "{\"do\":\"showKeyboard\"}\n"),
              IsEmpty());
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

// The validator document is JSON text inside a JSON string, so its problems all take the line of
// the outer key. A path such as "rules[0]: conditions[0]: " tells where in the document they are.
TEST(Lint, ValidatorDocumentsOnTheLineOfTheirKey) {
  const std::string prefix = "f:3: \"characterValidatorJSON\": ";
  const auto document = [](const std::string& json) {
    return "{\n  \"characterValidation\": 8,\n  \"characterValidatorJSON\": " + json + "\n}";
  };
  // The outer text parses; only the string's content, {"rules": [ , stops short.
  EXPECT_THAT(lint(document(R"("{\"rules\": [")")),
              ElementsAre(prefix + "the validator document is not JSON; no validator is made"));
  EXPECT_THAT(lint(document(R"("")")),
              ElementsAre(prefix + "the validator document is not JSON; no validator is made"));
  // The content [] is valid JSON of the wrong type, so it gets another message than text that does
  // not parse.
  EXPECT_THAT(lint(document(R"("[]")")),
              ElementsAre(prefix + "the validator document must be a JSON object, not a list"));
  // The findings do not follow the order of the document: "otherCharacterAction" stands last in
  // the text but is reported first, and within rules[0] "action" comes before the conditions
  // written ahead of it. The misspelled "rules2" comes at the end. The bad element rules[1] is
  // skipped by itself and does not hide what is wrong in rules[0].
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

// A configuration may be an object or a string holding JSON, and its findings take the line of the
// scenario or validate entry around it. Called directly with false as its last argument, lintLines
// leaves out the malformed lines that lint() reports.
TEST(Lint, ScenarioAndValidateLinesOnTheirLine) {
  EXPECT_THAT(lint("# login\n"
                   "{\"do\":\"initialize\"}\n"
                   "{\"do\":\"enableUpdates\"}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":{\"secrue\":true}}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":\"{\\\"keyboardType\\\":99}\"}\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":\"not json\"}\n"
                   "{\"do\":\"fly\"\n"
                   "{\"do\":\"showKeyboard\",\"configuration\":5}\n"),
              ElementsAre("f:4: \"secrue\": did you mean \"secure\"?",
                          "f:5: \"keyboardType\": 99 is outside KeyboardType (0 to 7)",
                          "f:6: the configuration is not JSON; the keyboard shows with every "
                          "default",
                          "f:7: not JSON at byte 12: unexpected end of input; expected '}'",
                          "f:8: \"configuration\" must be an object or a string"));
  // The second line has no "config" and gives no finding.
  EXPECT_THAT(lint("{\"config\":{\"hasnext\":true},\"text\":\"a\"}\n{\"text\":\"b\"}\n"),
              ElementsAre("f:1: \"hasnext\": did you mean \"hasNext\"?"));
  // The engine's C string ends at U+0000: what comes before it is the configuration.
  EXPECT_THAT(
      lint("{\"config\":\"{\\\"hasnext\\\":true}\\u0000\",\"text\":\"a\"}\n"),
      ElementsAre("f:1: the configuration holds U+0000; the bridge reads it only up to there",
                  "f:1: \"hasnext\": did you mean \"hasNext\"?"));
  // The player reports its own malformed lines.
  EXPECT_THAT(lintLines("{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"fly\"\n"
                        "{\"do\":\"showKeyboard\",\"configuration\":5}\n",
                        LineFile::Scenario, false),
              IsEmpty());
}

// A word under a number key is reported with what it reads as and what to write instead. The same
// holds for a string under a boolean key, even where it already reads as meant.
TEST(Lint, NamesAndWordsWhereNumbersOrBooleansBelong) {
  struct Case {
    const char* configuration;
    const char* finding;  // "" for none
  };
  // Names are matched without regard to case ("integer" gives Integer) and with small slips
  // ("MultiLineNewLin"); "Numbers" matches none, so the range is offered instead. For booleans the
  // advice follows the word, not the reading: " On " reads as false, yet the finding says to write
  // true.
  const Case cases[] = {
      // The bridge reads a name as 0: the number it stands for is what to write.
      {R"({"keyboardType": "NumberPad"})",
       R"(f:1: "keyboardType": "NumberPad" reads as 0 (Default); write 4 for NumberPad)"},
      {R"({"characterValidation": "integer"})",
       R"(f:1: "characterValidation": "integer" reads as 0 (None); write 1 for Integer)"},
      {R"({"lineType": "MultiLineNewLin"})",
       R"(f:1: "lineType": "MultiLineNewLin" reads as 0 (SingleLine); write 2 for MultiLineNewLine)"},
      {R"({"keyboardType": "Numbers"})",
       R"(f:1: "keyboardType": "Numbers" reads as 0 (Default); write a number of KeyboardType (0 to 7))"},
      {R"({"characterLimit": "ten"})",
       R"(f:1: "characterLimit": "ten" reads as 0; write a number)"},
      {R"({"characterLimit": "a forty-byte string, longer than shown"})",
       R"(f:1: "characterLimit": a string of 38 bytes reads as 0; write a number)"},
      // Digits that stop at a letter after a 0 read as 0, whatever they were meant to say.
      {R"({"keyboardType": "0x4"})",
       R"(f:1: "keyboardType": "0x4" reads as 0 (Default); write a number of KeyboardType (0 to 7))"},
      {R"({"characterLimit": "0b1"})",
       R"(f:1: "characterLimit": "0b1" reads as 0; write a number)"},
      {R"({"characterValidation": 8, "characterValidatorJSON": "{\"rules\": [{\"action\": \"Reject\"}]}"})",
       R"(f:1: "characterValidatorJSON": rules[0]: "action": "Reject" reads as 0 (Allow); write 1 for Reject)"},
      // Any string under a boolean key, whether it reads as its word means or not.
      {R"({"secure": "false"})", R"(f:1: "secure": "false" reads as false; write false)"},
      {R"({"hasNext": " On "})", R"(f:1: "hasNext": " On " reads as false; write true)"},
      {R"({"emojisAllowed": "yes"})", R"(f:1: "emojisAllowed": "yes" reads as true; write true)"},
      {R"({"smartPunctuation": "0"})",
       R"(f:1: "smartPunctuation": "0" reads as false; write false)"},
      {R"({"autocorrection": "maybe"})",
       R"(f:1: "autocorrection": "maybe" reads as false; write true or false)"},
      // Digits are read as the number they spell.
      {R"({"keyboardType": "4", "characterLimit": " -0", "autofillType": "2px", "lineType": "00",
          "returnKeyType": " 0.0 "})",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    // An empty expectation means no finding at all, which needs its own matcher: ElementsAre("")
    // would ask for one finding with empty text.
    if (*c.finding == '\0') {
      EXPECT_THAT(lint(c.configuration), IsEmpty());
    } else {
      EXPECT_THAT(lint(c.configuration), ElementsAre(c.finding));
    }
  }
}

// "hasNextXX" is two edits away from "hasNext", just within the minimum reach of 2.
TEST(Lint, SuggestionsReachAsFarAsAThirdOfTheName) {
  // A third of the name's length in edits, at least 2; lengths further apart are never near.
  EXPECT_THAT(lint(R"({"hasNextXX": true})"),
              ElementsAre(R"(f:1: "hasNextXX": did you mean "hasNext"?)"));
  // Four edits are too many: a third of 11 letters is 3, and a third of 7 is 2.
  EXPECT_THAT(lint(R"({"hasNextXXXX": true})"),
              ElementsAre(R"(f:1: "hasNextXXXX": unknown key, ignored)"));
  // A long one is named by its length, as a long value is.
  EXPECT_THAT(lint("{\"" + std::string(1 << 20, 's') + "\": true}"),
              ElementsAre("f:1: a key of 1048576 bytes: unknown key, ignored"));
}

const char* const kStarted = "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n";

TEST(Lint, ScenarioLinesAsThePlayerReadsThem) {
  EXPECT_THAT(
      lint(std::string(kStarted) +
           "{\"at\":1,\"do\":\"showKeyboard\",\"text\":\"ab\",\"selectoinStart\":1}\n"
           "{\"at\":0.5,\"do\":\"tpye\",\"text\":\"a\"}\n"
           "{\"at\":0.5,\"do\":\"type\",\"text\":\"a\"}\n"
           "{\"do\":\"compose\",\"text\":\"ni\",\"caret\":3}\n"
           "{\"do\":\"initialize\",\"nullCallbacks\":[\"onKeyboardHied\"]}\n"
           "{\"do\":\"enableUpdates\",\"thread\":\"engine\",\"thraed\":1}\n"
           "{\"do\":\"paste\",\"thread\":\"engine\"}\n"
           "{\"do\":\"dance\"}\n"),
      ElementsAre(
          R"(f:3: unknown field: "selectoinStart"; did you mean "selectionStart"?)",
          R"(f:4: unknown "do": "tpye"; did you mean "type"?)",
          // Line 3's "at" counts, though the player would stop at it.
          R"(f:5: "at" goes back in time)",
          R"(f:6: "caret" must lie within "text": 0 to 2 UTF-16 units)",
          R"(f:7: "nullCallbacks" names an unknown callback: "onKeyboardHied"; did you mean "onKeyboardHide"?)",
          R"(f:8: unknown field: "thraed"; did you mean "thread"?)",
          R"(f:9: unknown field: "thread")", R"(f:10: unknown "do": "dance")"));
  // Validate input, by its own fields.
  EXPECT_THAT(lint("{\"confg\":{},\"text\":\"a\"}\n{\"text\":5}\n{\"config\":5}\n"),
              ElementsAre(R"(f:1: unknown field: "confg"; did you mean "config"?)",
                          R"(f:2: "text" must be a string)",
                          R"(f:3: "config" must be an object or a string)"));
}

TEST(Lint, EngineCallsTheBridgeIgnoresAndShowsItNeverTakes) {
  EXPECT_THAT(
      lint("{\"do\":\"enableUpdates\"}\n"
           "{\"do\":\"showKeyboard\",\"thread\":\"engine\"}\n"
           "{\"do\":\"initialize\"}\n"
           "{\"do\":\"showKeyboard\"}\n"
           "{\"do\":\"initialize\"}\n"
           "{\"do\":\"showKeyboard\"}\n"
           "{\"do\":\"type\",\"text\":\"a\"}\n"),
      ElementsAre(
          R"(f:1: "enableUpdates" before any "initialize": the bridge ignores it)",
          R"(f:2: "showKeyboard" before any "initialize": the bridge ignores it)",
          R"(f:4: "showKeyboard" is never taken: updates are off until the "initialize" of line 5 replaces the controller)",
          R"(f:6: "showKeyboard" is never taken: updates are off from there to the end ("enableUpdates" starts them))",
          // What playing it then says.
          R"(f:7: "type" did nothing: no input has the focus)",
          "f: no engine callback was called in the whole session"));
  // A show waits for updates that come later, and one at the instant of disableUpdates is still
  // taken; one posted once the loop has stopped never is.
  const std::string waiting =
      "{\"do\":\"initialize\"}\n{\"do\":\"showKeyboard\"}\n"
      "{\"at\":1,\"do\":\"enableUpdates\"}\n{\"do\":\"disableUpdates\"}\n"
      "{\"do\":\"hideKeyboard\"}\n{\"do\":\"showKeyboard\"}\n";
  EXPECT_THAT(lint(waiting), IsEmpty());
  EXPECT_THAT(lint(waiting + "{\"at\":3,\"do\":\"showKeyboard\"}\n"),
              ElementsAre("f: 1 engine request posted after the \"disableUpdates\" of line 4 is "
                          "never taken: updates are off from there to the end (\"enableUpdates\" "
                          "starts them)"));
}

TEST(Lint, AScenarioIsPlayedForWhatThePlayerSaysOfIt) {
  EXPECT_THAT(lint(std::string(kStarted) + "{\"do\":\"showKeyboard\",\"text\":\"hello\"}\n"
                                           "{\"at\":1,\"do\":\"select\",\"start\":2,\"end\":9}\n"
                                           "{\"do\":\"dismissKeyboard\"}\n"
                                           "{\"do\":\"type\",\"text\":\"lost\"}\n"
                                           "{\"do\":\"tpye\"}\n"
                                           "{\"do\":\"type\"}\n"),
              ElementsAre("f:4: \"select\" 2..9 lies outside the text of 5 UTF-16 units: clamped "
                          "to 2..5",
                          "f:6: \"type\" did nothing: no input has the focus",
                          // The line the player stops at, once, with its suggestion.
                          "f:7: unknown \"do\": \"tpye\"; did you mean \"type\"?"));
  // What only the world rules out, where the player stops.
  EXPECT_THAT(
      lint(std::string(kStarted) + "{\"do\":\"showKeyboard\"}\n{\"at\":1,\"do\":\"commit\"}\n"),
      ElementsAre("f:4: \"commit\" without marked text: \"compose\" first"));
}

TEST(Lint, ConfigurationTextThatIsNotJSON) {
  EXPECT_THAT(lint("{\n  \"secure\": true,\n  \"hasNext\": \n}\n"),
              ElementsAre(::testing::StartsWith("f:4: not JSON: ")));
  EXPECT_EQ(formatFinding("a.json", {0, "m"}), "a.json: m");
}

}  // namespace
}  // namespace zel::tools
