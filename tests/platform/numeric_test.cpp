/*
 * Pins down how floating-point values become integers: the fraction is cut toward zero, values
 * beyond the target type stop at its nearest limit, and NaN gives 0.
 */
#include "platform/foundation/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SaturatingTruncate, TruncatesInRangeAndSaturatesBeyond) {
  EXPECT_EQ(saturatingTruncate<int32_t>(10.7), 10);
  EXPECT_EQ(saturatingTruncate<int32_t>(-10.7), -10);
  EXPECT_EQ(saturatingTruncate<int32_t>(2147483647.0), INT32_MAX);
  // One past the largest int32_t, though still exact as a double, so this is the first whole
  // number that must saturate.
  EXPECT_EQ(saturatingTruncate<int32_t>(2147483648.0), INT32_MAX);
  EXPECT_EQ(saturatingTruncate<int32_t>(-2147483648.5), INT32_MIN);
  EXPECT_EQ(saturatingTruncate<int32_t>(kInf), INT32_MAX);
  EXPECT_EQ(saturatingTruncate<int32_t>(-kInf), INT32_MIN);
  EXPECT_EQ(saturatingTruncate<int32_t>(kNaN), 0);

  // INT64_MAX itself has no double; 2^63 is the nearest one and already lies outside the range.
  EXPECT_EQ(saturatingTruncate<int64_t>(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(saturatingTruncate<int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(saturatingTruncate<int64_t>(1e300), INT64_MAX);

  EXPECT_EQ(saturatingTruncate<uint64_t>(838.08f), 838u);
  // Cutting toward zero gives 0 here before the lower limit matters.
  EXPECT_EQ(saturatingTruncate<uint64_t>(-0.5f), 0u);
  EXPECT_EQ(saturatingTruncate<uint64_t>(18446744073709551616.0f), UINT64_MAX);
  EXPECT_EQ(saturatingTruncate<uint64_t>(std::numeric_limits<float>::quiet_NaN()), 0u);
}

}  // namespace
}  // namespace zel
