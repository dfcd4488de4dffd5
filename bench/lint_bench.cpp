// What zelkb checks before it plays or validates, and what zelkb lint checks, against reading the
// same text with nlohmann/json's parser line by line (every check reads each line at least once).
// Each row prints per_parse: the checks' time as a multiple of that reading, timed in the same
// loop. Large unknown keys once cost an edit distance each against every known key.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tools/lint.h"

namespace zel::tools {
namespace {

const char* const kStart =
    "{\"do\":\"initialize\"}\n{\"do\":\"enableUpdates\"}\n{\"do\":\"showKeyboard\"}\n";

std::string scenarioWithKey(std::size_t keyBytes) {
  return std::string(kStart) + "{\"do\":\"showKeyboard\",\"configuration\":{\"" +
         std::string(keyBytes, 'k') + "\":1}}\n";
}

std::string configurationWithKeys(int keys, std::size_t keyBytes) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i) text += ',';
    text += '"' + std::string(keyBytes, static_cast<char>('a' + i)) + "\":1";
  }
  return text + "}";
}

std::string manyLines(int pairs) {
  std::string text = kStart;
  for (int i = 0; i < pairs; ++i) {
    text += "{\"at\":" + std::to_string(1 + i / 1000) +
            ",\"do\":\"type\",\"text\":\"a\"}\n{\"do\":\"delete\"}\n";
  }
  return text;
}

std::string onePaste(std::size_t bytes) {
  return std::string(kStart) + "{\"at\":1,\"do\":\"paste\",\"text\":\"" + std::string(bytes, 'p') +
         "\"}\n";
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void parseEachLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    benchmark::DoNotOptimize(nlohmann::json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
}

enum class Check { PlayOrValidate, Lint };

void Checks(benchmark::State& state, Check check, const std::string& text) {
  double ours = 0, yardstick = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto findings =
        check == Check::Lint ? lintText(text) : lintLines(text, LineFile::Scenario, false);
    const auto middle = std::chrono::steady_clock::now();
    parseEachLine(text);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(findings);
    state.SetIterationTime(seconds(middle - start));
    ours += seconds(middle - start);
    yardstick += seconds(stop - middle);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  state.counters["per_parse"] = ours / yardstick;
}

BENCHMARK_CAPTURE(Checks, play_a_4MiB_unknown_key, Check::PlayOrValidate,
                  scenarioWithKey(std::size_t{4} << 20))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, lint_ten_256KiB_unknown_keys, Check::Lint,
                  configurationWithKeys(10, std::size_t{256} << 10))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, play_200000_short_lines, Check::PlayOrValidate, manyLines(100'000))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Checks, play_a_4MiB_paste, Check::PlayOrValidate, onePaste(std::size_t{4} << 20))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zel::tools

BENCHMARK_MAIN();
