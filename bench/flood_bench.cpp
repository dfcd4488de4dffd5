// The main loop beside engine threads that call one function of the C ABI without pause: 20 turns
// of ZELSim_runFor(0.05) (one second of the virtual clock, ten update steps) with four threads
// flooding, against the same turns with none (the yardstick, in the same process); and 2,000
// turns, for a flood that lasts.
//
// Each row prints per_quiet_run, the turns' wall time as a multiple of the quiet turns' (timed
// just before it), peak_MiB, the growth of the resident size's high-water mark over the row
// (reset before it through /proc/self/clear_refs), and calls, how many calls the threads made.
// A flood whose turns would not end lets its threads stop after kFloodLimit seconds, so that a
// row always ends; calls then says how far they got.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/zelkeyboard.h"
#include "sim/zelsim.h"

namespace {

constexpr int kThreads = 4;
constexpr double kTurn = 0.05;
constexpr auto kFloodLimit = std::chrono::seconds(30);

void ignore() {}
void ignoreText(const char* text, int32_t, int32_t) {
  ZELNativeKeyboard_freeString(const_cast<char*>(text));
}
void ignoreKey(int32_t) {}
void ignoreHeight(uint64_t) {}
void ignoreHardware(bool) {}
void ignoreComposition(int32_t, int32_t) {}

// A resident-size figure of /proc/self/status, in KiB.
int64_t statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A bridge with the keyboard shown and its update loop running.
void setUp() {
  ZELSim_reset();
  ZELNativeKeyboard_initialize(ignoreText, ignore, ignore, ignore, ignore, ignore, ignoreKey,
                               ignoreHeight, ignoreHardware);
  ZELNativeKeyboard_setCompositionCallback(ignoreComposition);
  ZELNativeKeyboard_enableUpdates();
  ZELNativeKeyboard_showKeyboard("hello", 5, 5, "{}");
  ZELSim_runFor(1);
}

// The turns, with `flood` called without pause by kThreads threads; seconds of wall time.
double turns(int64_t count, const std::function<void()>& flood, uint64_t& calls) {
  std::atomic<bool> stop{false};
  std::atomic<int> flooding{0};
  std::atomic<uint64_t> made{0};
  std::vector<std::thread> threads;
  const auto begun = std::chrono::steady_clock::now();
  if (flood) {
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        uint64_t n = 0;
        bool counted = false;
        while (!stop.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() - begun < kFloodLimit) {
          for (int k = 0; k < 64; ++k) flood();
          n += 64;
          if (!counted) flooding += counted = true;
        }
        made += n;
      });
    }
  }
  // The turns begin once every thread is flooding.
  while (flooding.load() < static_cast<int>(threads.size())) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < count; ++i) ZELSim_runFor(kTurn);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  stop = true;
  for (std::thread& t : threads) t.join();
  calls = made;
  return elapsed.count();
}

void BM_Flood(benchmark::State& state, std::function<void()> flood) {
  double quiet = 0, flooded = 0;
  int64_t peakKiB = 0;
  uint64_t calls = 0;
  for (auto _ : state) {
    setUp();
    uint64_t none = 0;
    quiet = turns(state.range(0), {}, none);
    setUp();
    resetPeak();
    const int64_t before = statusKiB("VmRSS");
    flooded = turns(state.range(0), flood, calls);
    peakKiB = statusKiB("VmHWM") - before;
    state.SetIterationTime(flooded);
  }
  state.counters["per_quiet_run"] = flooded / quiet;
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
  state.counters["calls"] = static_cast<double>(calls);
}

// Each row: 20 turns and 2,000, each timed once by hand.
void floodRows(benchmark::internal::Benchmark* b) {
  b->Arg(20)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Flood, setCompositionCallback, [] {
  ZELNativeKeyboard_setCompositionCallback(ignoreComposition);
})->Apply(floodRows);
BENCHMARK_CAPTURE(BM_Flood, hideKeyboard, [] {
  ZELNativeKeyboard_hideKeyboard();
})->Apply(floodRows);
BENCHMARK_CAPTURE(BM_Flood, updateTextEdit, [] {
  ZELNativeKeyboard_updateTextEdit("hello there", 11, 11);
})->Apply(floodRows);
BENCHMARK_CAPTURE(BM_Flood, showKeyboard, [] {
  ZELNativeKeyboard_showKeyboard("hello", 5, 5, R"({"lineType":0})");
})->Apply(floodRows);

BENCHMARK_CAPTURE(BM_Flood, restoreKeyboard, [] {
  ZELNativeKeyboard_restoreKeyboard();
})->Apply(floodRows);
BENCHMARK_CAPTURE(BM_Flood, enableUpdates, [] {
  ZELNativeKeyboard_enableUpdates();
})->Apply(floodRows);
BENCHMARK_CAPTURE(BM_Flood, requestTextEditUpdate, [] {
  ZELNativeKeyboard_requestTextEditUpdate();
})->Apply(floodRows);

}  // namespace

BENCHMARK_MAIN();
