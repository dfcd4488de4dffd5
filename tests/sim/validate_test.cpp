/*
 * Checks what becomes of typed text once a keyboard configuration's rules have been applied to it.
 * The first test calls writeBack directly with a selection; the others run the two line readers on
 * string streams, so that status, output and error text can be compared.
 */
#include "sim/validate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/foundation/utf.h"

namespace zel::sim {
namespace {

using ::testing::HasSubstr;

TEST(WriteBack, IsWhatTheBridgeChangeHandlingLeavesInTheInput) {
  struct Case {
    const char* configuration;
    const char* text;
    int32_t start, end;
    const char* expected;
  };
  // With validation 1 the 'a' of "12a3" is dropped and the digits stay, while an empty
  // configuration, or one that is not JSON, leaves its text whole.
  const Case cases[] = {
      {"{}", "any 12a3", 8, 8, "any 12a3"},
      {R"({"characterValidation":1})", "12a3", 3, 3, "123"},
      {R"({"characterValidation":1})", "12a3", 100, -5, "123"},            // clamped into the text
      {R"({"characterValidation":1,"lineType":2})", "4a\n2", 4, 4, "42"},  // the multi-line input
      {R"({"characterValidation":1,"autofillType":17})", "9x9", 3, 3, "99"},  // an autofill input
      {"not json", "kept as typed", 0, 0, "kept as typed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration + std::string(" ") + c.text);
    EXPECT_EQ(utf16ToUtf8Lossy(writeBack(c.configuration, u16(c.text), c.start, c.end)),
              c.expected);
  }
}

TEST(WriteBack, JsonLinesDefaultTheConfigAndTheCaretAndPrintLoneSurrogatesAsReplacement) {
  // The comment line yields no output. In the last record the validator rejects 55357 (0xD83D),
  // the first UTF-16 half of U+1F600, so 0xDE00 is left alone and prints as U+FFFD.
  std::istringstream in(
      "# comment\n"
      "{\"config\":{\"characterValidation\":1},\"text\":\"1a2\"}\n"
      "{\"text\":\"x\\udc00y\"}\n"
      "{\"config\":\"{\\\"characterValidation\\\":8,\\\"characterValidatorJSON\\\":"
      "\\\"{\\\\\\\"rules\\\\\\\":[{\\\\\\\"conditions\\\\\\\":[{\\\\\\\"conditionOperator\\\\\\\""
      ":0,\\\\\\\"conditionIntValue1\\\\\\\":55357}],\\\\\\\"action\\\\\\\":1}]}\\\"}\","
      "\"text\":\"a\xF0\x9F\x98\x80\"}\n");
  std::ostringstream out, err;
  EXPECT_EQ(validateJSONLines(in, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "{\"text\":\"12\"}\n"
            "{\"text\":\"x\xEF\xBF\xBDy\"}\n"
            "{\"text\":\"a\xEF\xBF\xBD\"}\n");  // half a pair rejected leaves the other half
}

TEST(WriteBack, MalformedJsonLinesStopWithTheLineNumber) {
  // Each bad line is fed in second place, after a good one, hence the "-:2:" in the messages.
  const char* const cases[][2] = {
      {"{\"config\":3,\"text\":\"a\"}", "-:2: \"config\" must be an object or a string"},
      {"{\"text\":1}", "-:2: \"text\" must be a string"},
      {"{\"txt\":\"a\"}", "-:2: unknown field: \"txt\""},
      {"{\"text\":\"a\",\"selectionStart\":\"0\"}", "-:2: \"selectionStart\" must be an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    std::istringstream in(std::string("{\"text\":\"ok\"}\n") + c[0] + "\n{\"text\":\"never\"}\n");
    std::ostringstream out, err;
    EXPECT_EQ(validateJSONLines(in, out, err), 2);
    // Output already written for earlier lines stays, and the line after the bad one is not
    // processed.
    EXPECT_EQ(out.str(), "{\"text\":\"ok\"}\n");
    EXPECT_THAT(err.str(), HasSubstr(c[1]));
  }
}

TEST(WriteBack, PlainLinesUseTheConfigurationFile) {
  // A carriage return before the line feed is not carried into the output, and an empty line still
  // yields an empty line.
  std::istringstream in("12a3\r\n\nx9\n");
  std::ostringstream out, err;
  EXPECT_EQ(validatePlainLines(R"({"characterValidation":1})", in, out, err), 0);
  EXPECT_EQ(out.str(), "123\n\n9\n");
}

}  // namespace
}  // namespace zel::sim
