#include "geometry/convex_hull.h"

#include <gtest/gtest.h>

namespace router::geometry {
namespace {

TEST(ConvexHullTest, DropsInnerCollinearAndRepeatedPoints) {
  const std::vector<Point> hull = ConvexHull({{0, 0}, {2, 0}, {1, 0}, {2, 2}, {0, 2}, {1, 1}, {0, 0}});
  EXPECT_EQ(hull, (std::vector<Point>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  EXPECT_EQ(ConvexHull({{5, 5}, {0, 0}, {10, 10}}), (std::vector<Point>{{0, 0}, {10, 10}}));
  EXPECT_EQ(ConvexHull({{3, 3}, {3, 3}}), (std::vector<Point>{{3, 3}}));
  EXPECT_TRUE(ConvexHull({}).empty());
  // Far-apart coordinates whose cross products exceed 64 bits.
  const int64_t big = int64_t{1} << 40;
  EXPECT_EQ(ConvexHull({{-big, -big}, {big, -big}, {big, big}, {-big, big}, {0, 0}}).size(), 4u);
}

}  // namespace
}  // namespace router::geometry
