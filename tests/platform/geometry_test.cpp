#include "platform/coregraphics/geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace zel {
namespace {

TEST(Geometry, RectsIntersectOnlyWhenTheyShareAnArea) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CGRect screen = CGRectMake(0, 0, 390, 844);
  struct Case {
    CGRect other;
    bool intersects;
  } cases[] = {
      {CGRectMake(0, 508, 390, 336), true},    // a keyboard on screen
      {CGRectMake(0, 844, 390, 336), false},   // just below: touching is not sharing
      {CGRectMake(0, 843.5, 390, 336), true},  // half a point on screen
      {CGRectMake(-400, 0, 400, 844), false},  // parked wholly left
      {CGRectMake(-400, 0, 401, 1), true},    {CGRectMake(10, 10, 5, 5), true},  // inside
      {CGRectMake(-10, -10, 500, 900), true},                                    // around
      {CGRectMake(390, 0, -10, 10), true},  // a negative width extends to the left
      {CGRectMake(10, 10, 0, 100), false},  // empty: intersects nothing
      {CGRectMake(10, 10, 100, 0), false},    {CGRectMake(10, 10, 0, 0), false},
      {CGRectMake(nan, 0, 10, 10), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CGRectIntersectsRect(screen, c.other), c.intersects)
        << c.other.origin.x << "," << c.other.origin.y << " " << c.other.size.width << "x"
        << c.other.size.height;
    EXPECT_EQ(CGRectIntersectsRect(c.other, screen), c.intersects) << "symmetric";
  }
  EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(5, 5, 0, 0), CGRectMake(5, 5, 0, 0)));
}

}  // namespace
}  // namespace zel
