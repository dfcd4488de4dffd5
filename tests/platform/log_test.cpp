/*
 * Checks where a line given to NSLog ends up: on standard error while no sink is set, otherwise in
 * the sink installed last. A LogCapture takes over on construction and hands back to its
 * predecessor on destruction, so nested captures must end in reverse order. The sink is shared by
 * the whole process and by all threads.
 */
#include "platform/foundation/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/log_sink.h"

namespace zel {
namespace {

TEST(Log, WritesToStandardErrorWithoutASink) {
  testing::internal::CaptureStderr();
  NSLog("Saved credentials successfully");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saved credentials successfully\n");
}

TEST(Log, CapturesNestAndPutThePreviousSinkBack) {
  std::vector<std::string> custom;
  LogSink before = setLogSink([&](const std::string& line) { custom.push_back(line); });
  EXPECT_FALSE(before) << "standard error is the empty sink";
  {
    LogCapture outer;
    NSLog("one");
    {
      LogCapture inner;
      NSLog("two");
      EXPECT_EQ(inner.lines(), (std::vector<std::string>{"two"}));
    }
    // With the inner capture gone, lines reach the outer one again; "two" went to the inner one
    // alone.
    NSLog("three");
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"one", "three"}));
  }
  NSLog("four");
  EXPECT_EQ(custom, (std::vector<std::string>{"four"}));
  // Setting a sink returns the one it replaces, so this restores standard error and also shows
  // that the custom sink was back in place.
  EXPECT_TRUE(setLogSink(std::move(before)));
}

TEST(Log, LinesFromManyThreadsAllArrive) {
  constexpr std::size_t kThreads = 4, kLines = 200;
  std::vector<std::string> expected;
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < kLines; ++i)
      expected.push_back(std::to_string(t) + "/" + std::to_string(i));
  }
  LogCapture capture;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < kLines; ++i) NSLog(expected[t * kLines + i]);
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> lines = capture.lines();
  // Threads interleave freely, so both lists are sorted and only the contents compared.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST(Log, CapturesMayComeAndGoWhileOtherThreadsLog) {
  std::atomic<bool> done{false};
  LogCapture outer;
  std::latch logging(1);
  std::thread writer([&] {
    NSLog("busy");
    logging.count_down();
    while (!done.load()) NSLog("busy");
  });
  logging.wait();  // the captures below come and go while the writer is surely at work
  for (int i = 0; i < 200; ++i) {
    LogCapture transient;  // destroyed while lines may still be on their way to it
  }
  done = true;
  writer.join();
  // Transient captures may have taken some lines, so no count is checked.
  for (const std::string& line : outer.lines()) EXPECT_EQ(line, "busy");
}

}  // namespace
}  // namespace zel
