/*
 * Tests the comparison of a trace with a golden text, first line by line through traceLinesMatch,
 * then as a whole. For the whole, ExpectingBuffer sits in front of the real output buffer, passes
 * the text on and feeds the TraceExpectation, whose finish gives the verdict and writes the
 * report. The scenario line counter is shared by pointer, so it has to be advanced before the
 * output belonging to that line is written.
 */
#include "tools/expect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace zel::tools {
namespace {

TEST(Expect, LinesMatchAsJSONWithTheTimeWithinHalfAMillisecond) {
  struct Case {
    const char* expected;
    const char* actual;
    bool match;
  };
  // For "at", 1.0005 against 1.000 passes and 1.001 fails. Key order does not matter and 1008
  // equals 1008.0, but an extra key is a mismatch. Lines that are not JSON must be equal as text,
  // case included.
  const Case cases[] = {
      {R"({"at":1.000,"callback":"onKeyboardShow"})", R"({"callback":"onKeyboardShow","at":1})",
       true},
      {R"({"at":1.000,"callback":"onKeyboardShow"})",
       R"({"at":1.0005,"callback":"onKeyboardShow"})", true},
      {R"({"at":1.000,"callback":"onKeyboardShow"})", R"({"at":1.001,"callback":"onKeyboardShow"})",
       false},
      {R"({"at":1.000,"callback":"onKeyboardShow"})", R"({"at":1.000,"callback":"onKeyboardHide"})",
       false},
      {R"({"at":1.000,"pixels":1008})", R"({"at":1.000,"pixels":1008,"extra":0})", false},
      {R"({"at":1.000,"pixels":1008})", R"({"at":1.000,"pixels":1008.0})", true},
      // A tolerance for "at" only.
      {R"({"at":1.000,"pixels":1008})", R"({"at":1.000,"pixels":1008.0004})", false},
      {"#FF00AA", "#FF00AA", true},
      {"#FF00AA", "#ff00aa", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(traceLinesMatch(c.expected, c.actual), c.match) << c.expected << " / " << c.actual;
  }
}

// Plays a trace through the buffer as the player would: lines written while a scenario line
// was current.
bool expect(const std::string& golden, const std::string& trace, std::string& err) {
  TraceExpectation expectation(golden);
  std::ostringstream out;
  int scenarioLine = 0;
  ExpectingBuffer buffer(out.rdbuf(), expectation, &scenarioLine);
  std::ostream stream(&buffer);
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    ++scenarioLine;
    stream << line << '\n';
  }
  stream.flush();
  EXPECT_EQ(out.str(), trace);  // the trace itself passes unchanged
  std::ostringstream message;
  const bool ok = expectation.finish("g.jsonl", "s.jsonl",
                                     "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n"
                                     "{\"do\":\"autofill\",\"text\":\"hunter2\"}\nnot json\n",
                                     message);
  err = message.str();
  return ok;
}

TEST(Expect, ReportsTheFirstDifferenceWithItsScenarioLineAndContext) {
  std::string err;
  EXPECT_TRUE(expect("a\nb\n", "a\nb\n", err));
  EXPECT_EQ(err, "");

  EXPECT_FALSE(expect("a\nb\nc\nd\n", "a\nb\nx\nd\n", err));
  EXPECT_EQ(err,
            "g.jsonl:3: expected c\n"
            "g.jsonl:3: actual   x\n"
            "s.jsonl:3: the line last performed, \"do\": \"autofill\"\n"
            "the trace matched before it:\n"
            "g.jsonl:1:   a\n"
            "g.jsonl:2:   b\n");

  // A trace that is too short shows only at its end, which is why finish must be called after the
  // last write.
  EXPECT_FALSE(expect("a\nb\n", "a\n", err));
  EXPECT_EQ(err.substr(0, err.find("s.jsonl")),
            "g.jsonl:2: expected b\ng.jsonl:2: actual   the end of the trace\n");
  EXPECT_FALSE(expect("a\n", "a\nb\n", err));
  EXPECT_EQ(err.substr(0, err.find("s.jsonl")),
            "g.jsonl:2: expected the end of the trace\ng.jsonl:2: actual   b\n");
  EXPECT_EQ(err.find("hunter2"), std::string::npos) << "a scenario line's strings are never shown";

  // The fourth scenario line is not JSON, so the report names its number without quoting a "do".
  EXPECT_FALSE(expect("a\nb\nc\nd\n", "a\nb\nc\nx\n", err));
  EXPECT_NE(err.find("s.jsonl:4: the line last performed\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace zel::tools
