// The platform's UTF-8 and UTF-16 conversions and the engine handover, each against ICU's own
// conversion of the same text in the same direction (into a buffer made beforehand), timed in the
// same loop. Each row prints per_icu: the conversion's time as a multiple of ICU's.
//
// Texts of state.range(0) UTF-16 units: ASCII, Latin with accents (one and two UTF-8 bytes),
// CJK (three bytes) and emoji (surrogate pairs, four bytes).

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge/unity_callback.h"
#include "platform/foundation/utf.h"

namespace zel {
namespace {

std::u16string textOf(const std::u16string& pattern, std::size_t units) {
  std::u16string text;
  text.reserve(units + pattern.size());
  while (text.size() < units) text += pattern;
  text.resize(units);
  if (!text.empty() && U16_IS_LEAD(text.back())) text.back() = u'x';  // no pair cut in two
  return text;
}

const std::u16string kPatterns[] = {
    u"The quick brown fox jumps over the lazy dog. ",
    u"Gr\u00F6\u00DFe fa\u00E7ade na\u00EFve cr\u00E8me br\u00FBl\u00E9e ",
    u"\u4E2D\u6587\u8F93\u5165\u6CD5\u952E\u76D8",
    u"\U0001F600\U0001F44D\U0001F3FD\U0001F680",
};

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times `ours` and, right after it in each iteration, `icu`; reports ours per ICU's.
template <class Ours, class Icu>
void compare(benchmark::State& state, Ours ours, Icu icu) {
  double oursTotal = 0, icuTotal = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ours();
    const auto middle = std::chrono::steady_clock::now();
    icu();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(seconds(middle - start));
    oursTotal += seconds(middle - start);
    icuTotal += seconds(stop - middle);
  }
  state.counters["per_icu"] = oursTotal / icuTotal;
}

// The text of a row: state.range(0) units of a pattern.
std::u16string textFor(const benchmark::State& state, int pattern) {
  return textOf(kPatterns[pattern], static_cast<std::size_t>(state.range(0)));
}

// `ours` on the row's UTF-16 text against ICU's conversion of it to UTF-8, which writes
// `substitute` for an unpaired surrogate or, given U_SENTINEL, refuses it as u_strToUTF8 does.
template <class Ours>
void towardUtf8(benchmark::State& state, int pattern, UChar32 substitute, Ours ours) {
  const std::u16string text = textFor(state, pattern);
  std::vector<char> buffer(text.size() * 3 + 1);
  compare(
      state, [&] { ours(text); },
      [&] {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strToUTF8WithSub(buffer.data(), static_cast<int32_t>(buffer.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), substitute, nullptr, &status);
        if (U_FAILURE(status)) std::abort();
        benchmark::DoNotOptimize(buffer.data());
      });
}

// `ours` on the row's text in UTF-8 against ICU's conversion of it to UTF-16, likewise.
template <class Ours>
void towardUtf16(benchmark::State& state, int pattern, UChar32 substitute, Ours ours) {
  const std::string text = utf16ToUtf8Lossy(textFor(state, pattern));
  std::vector<char16_t> buffer(text.size() + 1);
  compare(
      state, [&] { ours(text); },
      [&] {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8WithSub(buffer.data(), static_cast<int32_t>(buffer.size()), &length,
                             text.data(), static_cast<int32_t>(text.size()), substitute, nullptr,
                             &status);
        if (U_FAILURE(status)) std::abort();
        benchmark::DoNotOptimize(buffer.data());
      });
}

// The engine handover: a malloc'd buffer, cut at the first U+0000, freed as the engine would.
// The yardstick is the keystroke benchmark's, u_strToUTF8.
void UnityHandover(benchmark::State& state, int pattern) {
  towardUtf8(state, pattern, U_SENTINEL, [](const std::u16string& text) {
    std::size_t visible = 0;
    char* handed = toUnityBuffer(text, visible);
    benchmark::DoNotOptimize(handed);
    std::free(handed);
  });
}

void Utf16ToUtf8(benchmark::State& state, int pattern) {
  towardUtf8(state, pattern, U_SENTINEL,
             [](const std::u16string& text) { benchmark::DoNotOptimize(utf16ToUtf8(text)); });
}

void Utf16ToUtf8Lossy(benchmark::State& state, int pattern) {
  towardUtf8(state, pattern, 0xFFFD,
             [](const std::u16string& text) { benchmark::DoNotOptimize(utf16ToUtf8Lossy(text)); });
}

void Utf8ToUtf16(benchmark::State& state, int pattern) {
  towardUtf16(state, pattern, U_SENTINEL,
              [](const std::string& text) { benchmark::DoNotOptimize(utf8ToUtf16(text)); });
}

void Utf8ToUtf16Lossy(benchmark::State& state, int pattern) {
  towardUtf16(state, pattern, 0xFFFD,
              [](const std::string& text) { benchmark::DoNotOptimize(utf8ToUtf16Lossy(text)); });
}

// Checking alone, against ICU's strict conversion.
void IsWellFormedUtf8(benchmark::State& state, int pattern) {
  towardUtf16(state, pattern, U_SENTINEL,
              [](const std::string& text) { benchmark::DoNotOptimize(isWellFormedUtf8(text)); });
}

#define ZEL_UTF_BENCH(Function)                                                   \
  BENCHMARK_CAPTURE(Function, ascii, 0)->Arg(1000)->Arg(100000)->UseManualTime(); \
  BENCHMARK_CAPTURE(Function, latin, 1)->Arg(1000)->Arg(100000)->UseManualTime(); \
  BENCHMARK_CAPTURE(Function, cjk, 2)->Arg(1000)->Arg(100000)->UseManualTime();   \
  BENCHMARK_CAPTURE(Function, emoji, 3)->Arg(1000)->Arg(100000)->UseManualTime()

ZEL_UTF_BENCH(UnityHandover);
ZEL_UTF_BENCH(Utf16ToUtf8);
ZEL_UTF_BENCH(Utf16ToUtf8Lossy);
ZEL_UTF_BENCH(Utf8ToUtf16);
ZEL_UTF_BENCH(Utf8ToUtf16Lossy);
ZEL_UTF_BENCH(IsWellFormedUtf8);

}  // namespace
}  // namespace zel

BENCHMARK_MAIN();
