// Whole-text validation against judging unit by unit, per validation and text length.
//
// The texts put what the rules search for all through them, arranged so that the searches of
// the unit-by-unit path cover the accepted text: separators after an accepted comma (no full
// stop is ever accepted), apostrophes after spaces (none is ever accepted), commercial ats all
// through the second half of a long local part, and a custom validator whose every rule counts
// occurrences. The whole-text path does not depend on that arrangement.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "validation/character_validator.h"
#include "validation/json_text.h"
#include "validation/text_validator.h"

namespace zel {
namespace {

constexpr int32_t kInteger = 1, kDecimal = 2, kAlphanumeric = 3, kName = 4, kEmail = 5, kIP = 6,
                  kSentence = 7, kCustom = 8;

std::u16string repeat(const std::u16string& pattern, std::size_t units) {
  std::u16string text;
  text.reserve(units);
  while (text.size() < units) text += pattern;
  text.resize(units);
  return text;
}

std::u16string textFor(int32_t validation, std::size_t units) {
  switch (validation) {
    case kInteger:
      return repeat(u"-12,34.5-6789 0", units);
    case kDecimal:
      return u"7," + repeat(u"12.3,45.6-78", units - 2);
    case kName:
      return repeat(u"anne 'marie jean 'paul o 'neil ", units);
    case kEmail: {
      const std::size_t half = units / 2;
      return repeat(u"first.last+tag_x-y.", half) + repeat(u"a@b.c_d@e", units - half);
    }
    case kIP:
      return repeat(u"192.168.1.1.", units);
    case kSentence:
      return repeat(u"hi. there is a sentence. and another.  x", units);
    default:
      return repeat(u"abc de'f@g.h,12 3", units);
  }
}

std::shared_ptr<ZELCharacterValidator> occurrenceValidator() {
  const auto parsed = readJSONText(
      uR"({"otherCharacterAction": 0, "rules": [
      {"action": 1, "conditions": [{"conditionOperator": 18, "conditionIntValue2": 5000}]},
      {"action": 2, "conditions": [{"conditionOperator": 17, "conditionIntValue2": 1},
                                   {"conditionOperator": 5, "conditionIntValue1": 97,
                                    "conditionIntValue2": 122}]},
      {"action": 3, "conditions": [{"conditionOperator": 15, "conditionIntValue2": 2}]}]})");
  return std::make_shared<ZELCharacterValidator>(*parsed);
}

// Names and words of several scripts, with combining marks and characters beyond the BMP, for
// the letters of every script.
std::u16string everyScriptText(std::size_t units) {
  return repeat(
      u"jos\u00E9 garc\u00EDa \u738B\u5C0F\u660E e\u0301lodie \U00020000\u0663 "
      u"\u0438\u0432\u0430\u043D o'neil ",
      units);
}

// One text of state.range(0) units for a validation, a validator set up for it, and the
// time per unit reported when the run ends.
struct Run {
  Run(benchmark::State& benchmarkState, int32_t validation, bool unicodeLetters = false)
      : state(benchmarkState),
        units(static_cast<std::size_t>(benchmarkState.range(0))),
        text(unicodeLetters ? everyScriptText(units) : textFor(validation, units)),
        caret(static_cast<int32_t>(units)) {
    validator.setValidation(validation);
    validator.setUnicodeLetters(unicodeLetters);
    if (validation == kCustom) validator.setValidator(occurrenceValidator());
  }
  ~Run() {
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }

  benchmark::State& state;
  const std::size_t units;
  const std::u16string text;
  const int32_t caret;
  ZELTextValidator validator;
};

// The validator resumes from the text it judged last, which here would be the same text: the line
// type alternates between two that judge alike (both drop line breaks), so that every call judges
// the whole text.
void judgeWhole(Run& run) {
  for (auto _ : run.state) {
    run.validator.setLineType(1 - run.validator.lineType());
    run.validator.validate(u"", run.text, run.caret, -1);
    benchmark::DoNotOptimize(run.validator.resultText());
  }
}

void WholeText(benchmark::State& state, int32_t validation) {
  Run run(state, validation);
  judgeWhole(run);
}

// The letters of every script, on a text of several scripts; the rows of the same validation on
// ASCII text are the yardstick.
void WholeTextEveryScript(benchmark::State& state, int32_t validation) {
  Run run(state, validation, true);
  judgeWhole(run);
}

void UnitByUnit(benchmark::State& state, int32_t validation) {
  Run run(state, validation);
  for (auto _ : state) {
    std::u16string accepted(run.units, u'\0');
    int32_t n = 0;
    for (const char16_t c : run.text) {
      if (const char16_t unit =
              run.validator.validateChar(c, accepted.data(), n, n, run.caret, -1)) {
        accepted[static_cast<std::size_t>(n++)] = unit;
      }
    }
    accepted.resize(static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(accepted);
  }
}

#define ZEL_VALIDATION_BENCH(Name, validation)                                             \
  BENCHMARK_CAPTURE(WholeText, Name, validation)->RangeMultiplier(10)->Range(100, 100000); \
  BENCHMARK_CAPTURE(UnitByUnit, Name, validation)->RangeMultiplier(10)->Range(100, 100000)

ZEL_VALIDATION_BENCH(Integer, kInteger);
ZEL_VALIDATION_BENCH(Decimal, kDecimal);
ZEL_VALIDATION_BENCH(Alphanumeric, kAlphanumeric);
ZEL_VALIDATION_BENCH(Name, kName);
ZEL_VALIDATION_BENCH(EmailAddress, kEmail);
ZEL_VALIDATION_BENCH(IPAddress, kIP);
ZEL_VALIDATION_BENCH(Sentence, kSentence);
ZEL_VALIDATION_BENCH(CustomOccurrences, kCustom);
BENCHMARK_CAPTURE(WholeTextEveryScript, Name, kName)->RangeMultiplier(10)->Range(100, 100000);
BENCHMARK_CAPTURE(WholeTextEveryScript, Alphanumeric, kAlphanumeric)
    ->RangeMultiplier(10)
    ->Range(100, 100000);

}  // namespace
}  // namespace zel

BENCHMARK_MAIN();
