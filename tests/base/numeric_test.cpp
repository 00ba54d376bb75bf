/*
 * Checks the number helpers at the inputs where plain C++ is undefined or surprising: NaN,
 * infinities, values beyond the target type, and clamp bounds that cross.
 */
#include "src/base/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace halvoro::num;

TEST(Numeric, SaturatingCasts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(saturating_cast<int32_t>(nan), 0);
  EXPECT_EQ(saturating_cast<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(saturating_cast<int32_t>(-inf), INT32_MIN);
  EXPECT_EQ(saturating_cast<int32_t>(-2.9), -2);
  EXPECT_EQ(saturating_cast<uint8_t>(300.0), 255);
  EXPECT_EQ(saturating_cast<uint8_t>(-1.0), 0);
  EXPECT_EQ(saturating_cast<uint64_t>(1e300), UINT64_MAX);
  // INT64_MAX is about 9.223e18, so 9.3e18 is just past it and would be undefined in a plain
  // static_cast.
  EXPECT_EQ(saturating_cast<int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(saturating_cast<int64_t>(-9.3e18), INT64_MIN);
  // The literal has no exact float form and rounds to 4294967296, one above UINT32_MAX, so this is
  // an overflow case too.
  EXPECT_EQ(saturating_cast<uint32_t>(4294967295.5f), UINT32_MAX);
  EXPECT_EQ(saturating_cast<int64_t>(nan), 0);
}

TEST(Numeric, MinMaxIgnoreNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(fmax(nan, 2.0), 2.0);
  EXPECT_EQ(fmax(2.0, nan), 2.0);
  EXPECT_EQ(fmin(nan, 2.0), 2.0);
  EXPECT_EQ(fmin(1.0, 2.0), 1.0);
  EXPECT_TRUE(std::isnan(fmax(nan, nan)));
}

TEST(Numeric, ClampWithCrossingBoundsIsDefined) {
  EXPECT_EQ(clamp(5.0, 0.0, 10.0), 5.0);
  EXPECT_EQ(clamp(-1.0, 0.0, 10.0), 0.0);
  EXPECT_EQ(clamp(11.0, 0.0, 10.0), 10.0);
  EXPECT_EQ(clamp(5.0, 32.0, 24.0), 24.0);  // lower bound above upper: the upper wins
  // Raising 7 to 10 and then capping at 3 gives 3; capping first would give 10.
  EXPECT_EQ(clamp(7, 10, 3), 3);
  EXPECT_TRUE(std::isnan(clamp(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f)));
}
