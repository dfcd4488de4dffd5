// One keystroke end to end: the system keyboard's insertText into the focused hidden view, the
// should-change check, the platform's edit and its undo record, the change handling with its
// validation, and the handover of the text to the engine as UTF-8.
//
// The yardstick is one UTF-16 to UTF-8 conversion of the same text by ICU (u_strToUTF8 into a
// buffer made beforehand), timed in the same run between keystrokes; each row prints
// per_conversion, the cost of a keystroke as a multiple of that conversion. The field holds a text
// its validation accepts unchanged, as a text the user typed would be, so that no keystroke is
// written back. Every 256 keystrokes the field is set back to that text (untimed), and the first
// keystroke, which judges the whole text, is not timed either.
//
// Memory: resident size after 1,000 and after 100,000 keystrokes into a 10,000-unit field, and
// the heap allocations (operator new) per keystroke besides the engine's handover buffer.

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/utf.h"
#include "platform/headless/credential_store.h"
#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"
#include "platform/headless/system_keyboard.h"
#include "platform/headless/uikit.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/text_input.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"
#include "validation/text_validator.h"

// The counting operator new below hands out malloc'd memory that its operator delete frees; GCC
// sees only the inlined pair and would call it a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> allocatedBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zel {
namespace {

constexpr int32_t kNone = 0, kInteger = 1, kDecimal = 2, kAlphanumeric = 3, kName = 4, kEmail = 5,
                  kSentence = 7, kCustom = 8, kDecimalForcePoint = 9;
constexpr int kKeystrokesPerReset = 256;

// Every rule counts occurrences, as in the whole-text benchmark.
const char16_t* const kOccurrenceValidator =
    uR"({"otherCharacterAction": 0, "rules": [
      {"action": 1, "conditions": [{"conditionOperator": 18, "conditionIntValue2": 5000}]},
      {"action": 2, "conditions": [{"conditionOperator": 17, "conditionIntValue2": 1},
                                   {"conditionOperator": 5, "conditionIntValue1": 97,
                                    "conditionIntValue2": 122}]},
      {"action": 3, "conditions": [{"conditionOperator": 15, "conditionIntValue2": 2}]}]})";

// prefix, then the pattern repeated to `units` units in all.
std::u16string repeat(const std::u16string& pattern, std::size_t units,
                      std::u16string prefix = {}) {
  std::u16string text = std::move(prefix);
  text.reserve(units + pattern.size());
  while (text.size() < units) text += pattern;
  text.resize(units);
  return text;
}

// A text of about `units` units for the validation; filtered by it below.
std::u16string patternFor(int32_t validation, std::size_t units) {
  switch (validation) {
    case kInteger:
      return repeat(u"1234567890", units, u"-");
    case kDecimal:
    case kDecimalForcePoint:
      return repeat(u"9876543210", units, u"12.");
    case kAlphanumeric:
      return repeat(u"abcXYZ0123", units);
    case kName:
      return repeat(u"anne marie jean paul o'neil ", units);
    case kEmail:
      return repeat(u"first.last+tag_x-y.", units, u"someone@");
    case kSentence:
      return repeat(u"hi. there is a sentence. and another. ", units);
    case kCustom: {
      // Many distinct units, so that none reaches the validator's occurrence limits.
      std::u16string text(units, u'\0');
      for (std::size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(0x4E00 + (i * 7919) % 20000);
      }
      return text;
    }
    default:
      return repeat(u"The quick brown fox jumps over the lazy dog. ", units);
  }
}

std::u16string configurationFor(int32_t validation, bool limitAndEmoji) {
  std::u16string json = u"{\"characterValidation\": " +
                        utf8ToUtf16Lossy(std::to_string(validation)) + u", \"lineType\": 0";
  if (validation == kCustom) {
    std::string document = utf16ToUtf8Lossy(kOccurrenceValidator);
    std::string escaped;
    for (char c : document) {
      if (c == '"') escaped += '\\';
      if (c != '\n') escaped += c;
    }
    json += u", \"characterValidatorJSON\": \"" + utf8ToUtf16Lossy(escaped) + u"\"";
  }
  json += limitAndEmoji ? u", \"characterLimit\": 10000000, \"emojisAllowed\": false}"
                        : u", \"emojisAllowed\": true}";
  return json;
}

// The typed unit: one the validation keeps as it is, wherever it goes.
char16_t keystrokeFor(int32_t validation) {
  switch (validation) {
    case kInteger:
    case kDecimal:
    case kDecimalForcePoint:
      return u'5';
    case kCustom:
      return u'\u9F00';  // beyond the text's units
    default:
      return u'x';
  }
}

void ignoreText(const char* text, int32_t, int32_t) { std::free(const_cast<char*>(text)); }
void ignore() {}
void ignoreKey(int32_t) {}
void ignoreHeight(uint64_t) {}
void ignoreHardware(bool) {}

// A shown keyboard over a field holding `text` (already valid), with the caret at `caret`.
UITextField& showField(const std::u16string& text, const std::u16string& configuration) {
  MainLoop::main().reset(MainLoop::Clock::Virtual);
  HeadlessDevice::shared().reset();
  CredentialStore::shared().reset();
  ZELNativeKeyboard_initialize(ignoreText, ignore, ignore, ignore, ignore, ignore, ignoreKey,
                               ignoreHeight, ignoreHardware);
  ZELNativeKeyboard_enableUpdates();
  const auto length = static_cast<int32_t>(text.size());
  ZELNativeKeyboard_showKeyboard(utf16ToUtf8Lossy(text).c_str(), length, length,
                                 utf16ToUtf8Lossy(configuration).c_str());
  MainLoop::main().runFor(2 * NSEC_PER_SEC);
  auto* input = dynamic_cast<UITextField*>(SystemKeyboard::shared().focusedInput());
  if (input == nullptr) std::abort();
  return *input;
}

// The text the validation makes of the pattern: what the field would hold after typing it.
std::u16string validText(int32_t validation, std::size_t units) {
  ZELTextValidator validator;
  validator.setValidation(validation);
  if (validation == kCustom) {
    validator.setValidator(
        std::make_shared<ZELCharacterValidator>(*readJSONText(kOccurrenceValidator)));
  }
  const std::u16string pattern = patternFor(validation, units);
  validator.validate(u"", pattern, static_cast<int32_t>(pattern.size()), -1);
  return *validator.resultText();
}

// A caret inside the text's middle word or number: between two units that are both letters or
// both digits (any unit for the texts that have no words).
std::size_t middleOf(const std::u16string& text, int32_t validation) {
  auto inWord = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  };
  std::size_t mid = text.size() / 2;
  if (validation == kCustom || validation == kNone) return mid;
  while (mid + 1 < text.size() && !(inWord(text[mid - 1]) && inWord(text[mid]))) ++mid;
  return mid;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void Keystroke(benchmark::State& state, int32_t validation, bool limitAndEmoji, bool middle) {
  const std::u16string text = validText(validation, static_cast<std::size_t>(state.range(0)));
  UITextField& input = showField(text, configurationFor(validation, limitAndEmoji));
  const std::size_t caret = middle ? middleOf(text, validation) : text.size();
  const std::u16string unit(1, keystrokeFor(validation));
  std::vector<char> utf8(text.size() * 3 + kKeystrokesPerReset * 3 + 1);

  // The first keystroke after the keyboard came up judges the whole text; it is not timed.
  input.insertText(unit);

  double keystrokes = 0, conversions = 0;
  int64_t keystrokeCount = 0, conversionCount = 0;
  int sinceReset = kKeystrokesPerReset;
  for (auto _ : state) {
    if (sinceReset == kKeystrokesPerReset) {
      // Untimed: a conversion of the current text for the yardstick, then the field reset.
      const std::u16string& current = input.text();
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = 0;
      const auto from = std::chrono::steady_clock::now();
      u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length, current.data(),
                  static_cast<int32_t>(current.size()), &status);
      conversions += seconds(std::chrono::steady_clock::now() - from);
      ++conversionCount;
      benchmark::DoNotOptimize(utf8.data());
      if (U_FAILURE(status)) std::abort();
      input.setText(text);
      HeadlessTextInput::userSelect(input, caret, caret);
      sinceReset = 0;
    }
    const auto from = std::chrono::steady_clock::now();
    input.insertText(unit);
    const double elapsed = seconds(std::chrono::steady_clock::now() - from);
    state.SetIterationTime(elapsed);
    keystrokes += elapsed;
    ++keystrokeCount;
    ++sinceReset;
  }
  if (input.text().size() != text.size() + static_cast<std::size_t>(sinceReset)) {
    state.SkipWithError("a keystroke was refused or filtered");
  }
  state.counters["per_conversion"] = (keystrokes / static_cast<double>(keystrokeCount)) /
                                     (conversions / static_cast<double>(conversionCount));
}

#define ZEL_KEYSTROKE_BENCH(Name, validation)                                     \
  BENCHMARK_CAPTURE(Keystroke, Name##_end, validation, false, false)              \
      ->Arg(100000)                                                               \
      ->Arg(1000000)                                                              \
      ->UseManualTime();                                                          \
  BENCHMARK_CAPTURE(Keystroke, Name##_limit_emoji_end, validation, true, false)   \
      ->Arg(100000)                                                               \
      ->Arg(1000000)                                                              \
      ->UseManualTime();                                                          \
  BENCHMARK_CAPTURE(Keystroke, Name##_middle, validation, false, true)            \
      ->Arg(100000)                                                               \
      ->Arg(1000000)                                                              \
      ->UseManualTime();                                                          \
  BENCHMARK_CAPTURE(Keystroke, Name##_limit_emoji_middle, validation, true, true) \
      ->Arg(100000)                                                               \
      ->Arg(1000000)                                                              \
      ->UseManualTime()

ZEL_KEYSTROKE_BENCH(None, kNone);
ZEL_KEYSTROKE_BENCH(Integer, kInteger);
ZEL_KEYSTROKE_BENCH(Decimal, kDecimal);
ZEL_KEYSTROKE_BENCH(DecimalForcePoint, kDecimalForcePoint);
ZEL_KEYSTROKE_BENCH(Alphanumeric, kAlphanumeric);
ZEL_KEYSTROKE_BENCH(Name, kName);
ZEL_KEYSTROKE_BENCH(EmailAddress, kEmail);
ZEL_KEYSTROKE_BENCH(Sentence, kSentence);
ZEL_KEYSTROKE_BENCH(CustomOccurrences, kCustom);

double residentMiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Keystrokes alternate between typing a unit at the end and deleting it, so the field stays at
// 10,000 units while its undo history takes one edit per keystroke, up to the views' bound.
void Memory(benchmark::State& state) {
  const std::u16string text = validText(kName, 10000);
  for (auto _ : state) {
    UITextField& input = showField(text, configurationFor(kName, true));
    auto keystrokes = [&input](int count) {
      for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
          input.insertText(u"x");
        } else {
          input.deleteBackward();
        }
      }
    };
    keystrokes(1000);
    const double after1k = residentMiB();
    const uint64_t allocationsBefore = allocations.load();
    const uint64_t bytesBefore = allocatedBytes.load();
    keystrokes(99000);
    const double after100k = residentMiB();
    state.counters["rss_1k_MiB"] = after1k;
    state.counters["rss_100k_MiB"] = after100k;
    state.counters["rss_growth_MiB"] = after100k - after1k;
    state.counters["allocations_per_keystroke"] =
        static_cast<double>(allocations.load() - allocationsBefore) / 99000.0;
    state.counters["bytes_per_keystroke"] =
        static_cast<double>(allocatedBytes.load() - bytesBefore) / 99000.0;
  }
}
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zel

BENCHMARK_MAIN();
