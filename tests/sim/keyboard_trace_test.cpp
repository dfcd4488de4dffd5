// The keyboard lines of the trace: one when the keyboard comes up and one for each change of
// the traits while it is up, nothing else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/player.h"

namespace zel::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> keyboardLines(const std::string& scenario) {
  std::istringstream in(scenario);
  std::ostringstream trace, err;
  PlayOptions options;
  options.traceKeyboard = true;
  EXPECT_EQ(play(in, trace, err, options), 0) << err.str();
  std::vector<std::string> lines;
  std::istringstream out(trace.str());
  for (std::string line; std::getline(out, line);) {
    if (line.find("\"keyboard\":") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(KeyboardTrace, UpAndEachChangeWhileUp) {
  const auto lines = keyboardLines(R"(
{"do":"initialize"}
{"do":"enableUpdates"}
{"do":"showKeyboard","configuration":{"keyboardType":4,"characterValidation":1}}
{"at":1,"do":"showKeyboard","configuration":{"keyboardType":4,"characterValidation":1}}
{"at":2,"do":"showKeyboard","configuration":{"keyboardType":6,"returnKeyType":1,"autocorrection":true,"autocapitalizationType":1}}
{"at":3,"do":"hideKeyboard"}
{"at":4,"do":"showKeyboard","configuration":{"autofillType":2,"secure":true,"autocorrection":true}}
{"at":5,"do":"attachHardwareKeyboard"}
)");
  EXPECT_THAT(
      lines,
      ElementsAre(
          R"({"at":0.350,"keyboard":{"type":"NumberPad","returnKey":"Done","autocapitalization":"None","autocorrection":false,"spellChecking":false,"smartQuotes":"No","smartDashes":"No","secure":false,"contentType":null,"shortcutBar":false}})",
          // The same request again changes nothing; another one on the same input does.
          R"({"at":2.100,"keyboard":{"type":"EmailAddress","returnKey":"Go","autocapitalization":"AllCharacters","autocorrection":true,"spellChecking":true,"smartQuotes":"Default","smartDashes":"Default","secure":false,"contentType":null,"shortcutBar":true}})",
          // Secure entry turns autocorrection off; an autofill input names its content type.
          HasSubstr(R"("secure":true,"contentType":"Password","shortcutBar":false}})")));
}

}  // namespace
}  // namespace zel::sim
