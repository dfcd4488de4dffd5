// ZELUtil's operations that read the device and the main queue.

#include "bridge/util_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/headless/device.h"
#include "platform/headless/main_loop.h"

namespace zel {
namespace {

// The device and the main loop are shared by the whole process, so both are reset before a test,
// and the device again after it, lest a scale set here reach another fixture.
class UtilDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    MainLoop::main().reset();
    HeadlessDevice::shared().reset();
  }
  void TearDown() override { HeadlessDevice::shared().reset(); }
  void use(double scale, int64_t idiom, bool answersIdiom = true) {
    DeviceSettings settings;
    settings.scale = scale;
    settings.idiom = idiom;
    settings.answersIdiom = answersIdiom;
    HeadlessDevice::shared().apply(settings);
  }
};

// Expected values take density as a base times the scale: base 163 for idiom 0, 132 for 1, 160 for
// others such as -1. Pixels are points / 72 x density / scale, so 72 points at scale 3 give 489 /
// 3 = 163. Points are pixels / density x 72 / scale, so 326 pixels at scale 2 give 326 / 326 x 72
// / 2 = 36.
TEST_F(UtilDensity, ConversionsForEachIdiom) {
  const struct {
    double scale;
    int64_t idiom;
    bool answers;
    double pixelsOf72Points;
    double pointsOf326Pixels;
  } cases[] = {
      {3, 0, true, 163, 326.0 / 489 * 72 / 3},
      {2, 0, true, 163, 36},
      {1, 0, true, 163, 326.0 / 163 * 72},
      {3, 1, true, 132, 326.0 / 396 * 72 / 3},
      {2, 2, true, 160, 326.0 / 320 * 72 / 2},
      {2, -1, true, 160, 326.0 / 320 * 72 / 2},
      {2, 1, false, 163, 36},  // no idiom to ask: a phone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " idiom " << c.idiom);
    use(c.scale, c.idiom, c.answers);
    EXPECT_DOUBLE_EQ(ZELUtil::pointsToPixels(72), c.pixelsOf72Points);
    EXPECT_DOUBLE_EQ(ZELUtil::pixelToPoints(326), c.pointsOf326Pixels);
  }
  use(3, 0);
  EXPECT_DOUBLE_EQ(ZELUtil::pixelToPoints(489), 24);
}

TEST_F(UtilDensity, DensityIsRoundedToSinglePrecision) {
  // 163 x 1.1 is not a float; the conversion sees the float nearest to it.
  use(1.1, 0);
  const double density = static_cast<double>(static_cast<float>(163 * 1.1));
  // Compared exactly, so the expected value must keep this order of operations; the inequality
  // below proves that an unrounded density would be noticed.
  EXPECT_EQ(ZELUtil::pointsToPixels(72), ((72.0 / 72) * density) / 1.1);
  EXPECT_NE(ZELUtil::pointsToPixels(72), ((72.0 / 72) * (163 * 1.1)) / 1.1);
}

class UtilMainThread : public ::testing::Test {
 protected:
  void SetUp() override { MainLoop::main().reset(); }
};

// The product is taken in float: 0.3f is slightly above 0.3 and would give about 300000012 in
// double, but floats of that size are 32 apart. 3.0f and 3.5f give counts beyond a signed 32-bit
// integer.
TEST_F(UtilMainThread, DelayBecomesSinglePrecisionNanoseconds) {
  const struct {
    float delay;
    int64_t nanoseconds;
  } cases[] = {
      {0.1f, 100'000'000},   {3.0f, 3'000'000'000}, {1.5f, 1'500'000'000},
      {3.5f, 3'500'000'000}, {0.3f, 300'000'000},  // 0.3f x 1e9f rounds to 300000000 in float
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    MainLoop::main().reset();
    int runs = 0;
    ZELUtil::runOnMainThread([&runs] { ++runs; }, c.delay);
    EXPECT_EQ(runs, 0);
    // One nanosecond short of the deadline, then exactly on it, so a delay off by one either way
    // fails.
    MainLoop::main().runFor(c.nanoseconds - 1);
    EXPECT_EQ(runs, 0);
    MainLoop::main().runFor(1);
    EXPECT_EQ(runs, 1);
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(runs, 1);
  }
}

TEST_F(UtilMainThread, ZeroDelayRunsOnALaterTurnInOrder) {
  std::vector<int> order;
  ZELUtil::runOnMainThread([&order] { order.push_back(1); }, 0);
  ZELUtil::runOnMainThread([&order] { order.push_back(2); }, 0);
  EXPECT_TRUE(order.empty());
  // Even without a delay nothing runs inside the call itself; the loop runs both tasks, first
  // queued first.
  EXPECT_EQ(MainLoop::main().runUntilIdle(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(UtilMainThread, ExtremeDelaysAreSafe) {
  int runs = 0;
  const int64_t start = MainLoop::main().now();
  ZELUtil::runOnMainThread([&runs] { ++runs; }, std::numeric_limits<float>::infinity());
  ZELUtil::runOnMainThread([&runs] { ++runs; }, 1e30f);
  ZELUtil::runOnMainThread([&runs] { ++runs; }, std::numeric_limits<float>::quiet_NaN());
  ZELUtil::runOnMainThread([&runs] { ++runs; }, -2.0f);
  // Running only up to the starting time lets no delay elapse, so the infinite and 1e30f tasks
  // stay pending.
  MainLoop::main().runUntil(start);
  EXPECT_EQ(runs, 2);  // NaN as no delay, a negative one already due
  EXPECT_EQ(MainLoop::main().pendingCount(), 2u);
}

}  // namespace
}  // namespace zel
