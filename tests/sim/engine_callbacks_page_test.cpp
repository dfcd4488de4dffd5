// The engine page's C reference against the code: the callbacks' names against the C ABI, the
// recording engine and the C# binding, its played example against the player, and its heights
// and conversions against what the bridge reports and the functions give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/unity_callback.h"
#include "bridge/zelkeyboard.h"
#include "sim/player.h"
#include "sim/recording_engine.h"
#include "sim/zelsim.h"
#include "tests/support/source_docs.h"

namespace zel::sim {
namespace {

using zel::test::code;
using zel::test::sourceFile;
using zel::test::tableAfter;

std::string enginePage() { return sourceFile("docs/engine.md"); }

// The comma-separated arguments after `opening` (which ends in its parenthesis), trimmed.
std::vector<std::string> argumentsAfter(const std::string& text, const std::string& opening) {
  const size_t at = text.find(opening);
  EXPECT_NE(at, std::string::npos) << opening;
  if (at == std::string::npos) return {};
  const size_t from = at + opening.size();
  std::istringstream in(text.substr(from, text.find(')', from) - from));
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(in, argument, ',');) {
    const size_t first = argument.find_first_not_of(" \n");
    arguments.push_back(argument.substr(first, argument.find_last_not_of(" \n") - first + 1));
  }
  return arguments;
}

struct AbiParameter {
  std::string type, name;
};

// The callbacks the header's initialisation takes, in order, then the composition callback.
std::vector<AbiParameter> abiParameters() {
  const std::string header = sourceFile("bridge/zelkeyboard.h");
  std::vector<AbiParameter> parameters;
  for (const char* function :
       {"ZELNativeKeyboard_initialize(", "ZELNativeKeyboard_setCompositionCallback("}) {
    for (const std::string& argument : argumentsAfter(header, function)) {
      const size_t space = argument.rfind(' ');
      parameters.push_back({argument.substr(0, space), argument.substr(space + 1)});
    }
  }
  return parameters;
}

// Each entry of the recording engine's table called in the table's order: the names the trace
// prints for them.
std::vector<std::string> tracedNames() {
  ZELSim_reset();
  std::ostringstream trace;
  {
    RecordingEngine engine(trace, false);
    const ZELEngineCallbacks c = RecordingEngine::callbacks();
    char* text = static_cast<char*>(std::malloc(2));  // the engine's to free
    std::memcpy(text, "a", 2);
    c.onTextEditUpdate(text, 1, 1);
    c.onKeyboardShow();
    c.onKeyboardHide();
    c.onKeyboardDone();
    c.onKeyboardNext();
    c.onKeyboardCancel();
    c.onKeyboardDelete(1);
    c.onKeyboardHeightChanged(1008);
    c.onHardwareKeyboardChanged(true);
    c.onCompositionChanged(0, 1);
  }
  std::vector<std::string> names;
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) {
    names.push_back(nlohmann::json::parse(line).at("callback").get<std::string>());
  }
  return names;
}

// Which entries of the table are null, in the table's order.
std::vector<bool> nullEntries(const ZELEngineCallbacks& c) {
  return {c.onTextEditUpdate == nullptr,
          c.onKeyboardShow == nullptr,
          c.onKeyboardHide == nullptr,
          c.onKeyboardDone == nullptr,
          c.onKeyboardNext == nullptr,
          c.onKeyboardCancel == nullptr,
          c.onKeyboardDelete == nullptr,
          c.onKeyboardHeightChanged == nullptr,
          c.onHardwareKeyboardChanged == nullptr,
          c.onCompositionChanged == nullptr};
}

// The C# event each delegate the binding hands to native code raises, in the ABI's order: the
// delegate field, the static method it holds, the event that method raises.
std::vector<std::string> csharpEvents() {
  const std::string binding = sourceFile("bindings/com.zel.keyboard/Runtime/NativeKeyboard.cs");
  std::vector<std::string> fields = argumentsAfter(binding, "Native.ZELNativeKeyboard_initialize(");
  for (const std::string& field :
       argumentsAfter(binding, "Native.ZELNativeKeyboard_setCompositionCallback(")) {
    fields.push_back(field);
  }
  std::vector<std::string> events;
  for (const std::string& field : fields) {
    std::smatch held, raised;
    const std::regex holder("static readonly Native\\.\\w+ " + field + " =\\s*(\\w+);");
    if (!std::regex_search(binding, held, holder)) {
      events.push_back(field + ": no delegate");
      continue;
    }
    const size_t body = binding.find("static void " + held[1].str() + "(");
    const std::string method =
        binding.substr(body, binding.find("[MonoPInvokeCallback", body) - body);
    events.push_back(std::regex_search(method, raised, std::regex("Raise\\((\\w+)"))
                         ? raised[1].str()
                         : held[1].str() + ": raises nothing");
  }
  return events;
}

TEST(EngineCallbacksPage, NamesEachCallbackAsTheHeaderTheTraceAndTheBindingDo) {
  const auto rows = tableAfter(enginePage(), "### Callbacks");
  const std::vector<AbiParameter> parameters = abiParameters();
  const std::vector<std::string> traced = tracedNames();
  const std::vector<std::string> events = csharpEvents();
  ASSERT_EQ(parameters.size(), 10u);
  ASSERT_EQ(traced.size(), parameters.size());
  ASSERT_EQ(events.size(), parameters.size());
  ASSERT_EQ(rows.size(), parameters.size()) << "one row per callback";
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 5u);
    SCOPED_TRACE(row[0]);
    EXPECT_THAT(row[0], ::testing::StartsWith(code(parameters[i].name)));
    EXPECT_EQ(row[1], code(parameters[i].type));
    EXPECT_EQ(row[2], code(traced[i]));
    EXPECT_EQ(row[3], code(events[i]));
    // A scenario's "nullCallbacks" takes the ABI's name and the trace's for the same entry.
    std::vector<bool> only(rows.size(), false);
    only[i] = true;
    EXPECT_EQ(nullEntries(RecordingEngine::callbacks({parameters[i].name})), only);
    EXPECT_EQ(nullEntries(RecordingEngine::callbacks({traced[i]})), only);
  }
}

// The text of the fenced block that opens with `fence` (a line such as "```jsonl"), searched
// from `from`; `from` moves past the block.
std::string fencedBlock(const std::string& page, const std::string& fence, size_t& from) {
  const size_t open = page.find("\n" + fence + "\n", from);
  EXPECT_NE(open, std::string::npos) << fence;
  if (open == std::string::npos) return "";
  const size_t begin = open + fence.size() + 2;
  const size_t close = page.find("```\n", begin);
  from = close + 4;
  return page.substr(begin, close - begin);
}

std::string played(const std::string& scenario, double tail = 5) {
  std::istringstream in(scenario);
  std::ostringstream trace, err;
  EXPECT_EQ(play(in, trace, err, {.tailSeconds = tail}), 0) << err.str();
  return trace.str();
}

TEST(EngineCallbacksPage, ItsExamplePlaysAsShown) {
  const std::string page = enginePage();
  size_t at = page.find("\n### Callbacks\n");
  ASSERT_NE(at, std::string::npos);
  const std::string scenario = fencedBlock(page, "```jsonl", at);
  const std::string trace = fencedBlock(page, "```", at);
  ASSERT_FALSE(scenario.empty());
  EXPECT_EQ(played(scenario), trace);
}

// The value printed with as many decimals as `shown` has.
std::string asShown(double value, const std::string& shown) {
  const size_t point = shown.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(shown.size() - point - 1);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

TEST(EngineCallbacksPage, HeightTableIsWhatTheEngineIsSent) {
  const auto rows = tableAfter(enginePage(), "### The keyboard's height");
  ASSERT_FALSE(rows.empty());
  for (const std::vector<std::string>& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    SCOPED_TRACE(row[0] + " " + row[1] + " " + row[2]);
    std::string scenario = R"({"do":"device","nativeScale":)";
    scenario.append(row[0]).append(R"(,"keyboardHeight":)").append(row[1]);
    scenario.append(R"(,"accessoryHeight":)").append(row[2]).append("}\n");
    scenario.append(R"({"do":"initialize"})"
                    "\n"
                    R"({"do":"enableUpdates"})"
                    "\n"
                    R"({"do":"showKeyboard"})"
                    "\n");
    const std::string trace = played(scenario, 1);
    std::vector<uint64_t> pixels;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      const nlohmann::json json = nlohmann::json::parse(line);
      if (json.value("callback", "") == "onKeyboardHeightChanged") pixels.push_back(json["pixels"]);
    }
    ASSERT_EQ(pixels.size(), 1u) << trace;
    EXPECT_EQ(std::to_string(pixels[0]), row[3]);
    EXPECT_EQ(asShown(static_cast<double>(pixels[0]) / std::stod(row[0]), row[4]), row[4]);
  }
}

// A cell such as `ZELUtil_pointsToPixels(ZELUtil_pixelToPoints(1008))`, called.
double evaluate(const std::string& call) {
  static const std::regex form("ZELUtil_(pixelToPoints|pointsToPixels)\\((.*)\\)");
  std::smatch m;
  if (!std::regex_match(call, m, form)) return std::stod(call);
  const double argument = evaluate(m[2].str());
  return m[1] == "pixelToPoints" ? ZELUtil_pixelToPoints(argument)
                                 : ZELUtil_pointsToPixels(argument);
}

TEST(EngineCallbacksPage, ConversionTableIsWhatTheFunctionsGive) {
  const auto rows =
      tableAfter(enginePage(), "### `ZELUtil_pixelToPoints` and `ZELUtil_pointsToPixels`");
  ASSERT_FALSE(rows.empty());
  for (const std::vector<std::string>& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    SCOPED_TRACE(row[0] + ": " + row[1]);
    const size_t comma = row[0].find(", scale ");
    ASSERT_NE(comma, std::string::npos);
    ZELSim_reset();
    std::string device = R"({"do":"device","idiom":")";
    device.append(row[0], 0, comma).append(R"(","scale":)").append(row[0], comma + 8).append("}");
    ASSERT_EQ(ZELSim_perform(device.c_str()), 0) << ZELSim_lastError();
    ASSERT_TRUE(row[1].size() > 2 && row[1].front() == '`' && row[1].back() == '`');
    EXPECT_EQ(asShown(evaluate(row[1].substr(1, row[1].size() - 2)), row[2]), row[2]);
  }
  ZELSim_reset();
}

}  // namespace
}  // namespace zel::sim
