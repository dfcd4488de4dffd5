// The platform's JSON reader against nlohmann/json's own parser (json::parse, which builds its
// value through nlohmann's SAX interface), reading the same text in the same loop. Each row prints
// per_nlohmann: the reader's time as a multiple of nlohmann's. The texts are ones both accept
// (nlohmann refuses numbers beyond a double, which the reader reads as infinities).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/foundation/json.h"

namespace zel {
namespace {

// `count` copies of `item` in a list.
std::string listOf(const std::string& item, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += item;
  }
  return text + "]";
}

// The hex colour example's configuration, its validator document a string inside it.
std::string configuration() {
  return R"({
  "keyboardType": 1,
  "characterValidation": 8,
  "characterLimit": 7,
  "characterValidatorJSON": "{\"rules\":[{\"conditions\":[{\"conditionOperator\":8,\"conditionIntValue1\":0},{\"conditionOperator\":0,\"conditionIntValue1\":35}],\"action\":0},{\"conditions\":[{\"conditionOperator\":11,\"conditionIntValue1\":0},{\"conditionOperator\":7,\"conditionStringValue\":\"0123456789abcdefABCDEF\"}],\"action\":2}],\"otherCharacterAction\":1}"
})";
}

std::string validatorDocument() {
  std::string rules;
  for (int i = 0; i < 12; ++i) {
    if (i) rules += ',';
    rules += R"({"action": 1, "conditions": [{"conditionOperator": 5, "conditionIntValue1": 97,
      "conditionIntValue2": 122}, {"conditionOperator": 17, "conditionIntValue2": 1}]})";
  }
  return R"({"otherCharacterAction": 0, "rules": [)" + rules + "]}";
}

std::string keyed(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += "\"key" + std::to_string(i) + "\": " + std::to_string(i * 7);
  }
  return text + "}";
}

std::string textFor(int input) {
  switch (input) {
    case 0:
      return configuration();
    case 1:
      return validatorDocument();
    case 2:
      return "[\"" + std::string(1 << 20, 'x') + "\"]";
    case 3:
      return listOf(R"("caf\u00e9 \ud83d\ude00 \"quoted\"\n\tline")", 20'000);
    case 4:
      return listOf("12345", 100'000);
    case 5:
      return listOf("-0.5e-3", 100'000);
    case 6:
      return keyed(10'000);
    default:
      return listOf(std::string(kMaxJSONDepth - 1, '[') + "0" + std::string(kMaxJSONDepth - 1, ']'),
                    100);
  }
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void Read(benchmark::State& state, int input) {
  const std::string text = textFor(input);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto value =
        NSJSONSerialization::JSONObjectWithData(text, NSJSONReadingMutableContainers, nullptr);
    const auto middle = std::chrono::steady_clock::now();
    JSONValue parsed = JSONValue::parse(text, nullptr, false);
    const auto stop = std::chrono::steady_clock::now();
    if (!value || parsed.is_discarded()) std::abort();
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(parsed);
    state.SetIterationTime(seconds(middle - start));
    ours += seconds(middle - start);
    theirs += seconds(stop - middle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["per_nlohmann"] = ours / theirs;
}

BENCHMARK_CAPTURE(Read, configuration, 0)->UseManualTime();
BENCHMARK_CAPTURE(Read, validator_document, 1)->UseManualTime();
BENCHMARK_CAPTURE(Read, one_megabyte_string, 2)->UseManualTime();
BENCHMARK_CAPTURE(Read, escaped_strings, 3)->UseManualTime();
BENCHMARK_CAPTURE(Read, integers, 4)->UseManualTime();
BENCHMARK_CAPTURE(Read, fractions, 5)->UseManualTime();
BENCHMARK_CAPTURE(Read, ten_thousand_keys, 6)->UseManualTime();
BENCHMARK_CAPTURE(Read, nested_to_the_limit, 7)->UseManualTime();

}  // namespace
}  // namespace zel

BENCHMARK_MAIN();
