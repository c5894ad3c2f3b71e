#include "geometry/predicates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace router::geometry {
namespace {

int DoubleOrientation(Point a, Point b, Point c) {
  const double v = (double(b.x) - double(a.x)) * (double(c.y) - double(a.y)) -
                   (double(c.x) - double(a.x)) * (double(b.y) - double(a.y));
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

int DoubleInCircle(Point a, Point b, Point c, Point d) {
  const double adx = double(a.x) - double(d.x), ady = double(a.y) - double(d.y);
  const double bdx = double(b.x) - double(d.x), bdy = double(b.y) - double(d.y);
  const double cdx = double(c.x) - double(d.x), cdy = double(c.y) - double(d.y);
  const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  const double v = adx * (bdy * cl - cdy * bl) + ady * (cdx * bl - bdx * cl) + al * (bdx * cdy - cdx * bdy);
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

TEST(OrientationTest, SmallCases) {
  EXPECT_EQ(Orientation({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_EQ(Orientation({0, 0}, {0, 1}, {1, 0}), -1);
  EXPECT_EQ(Orientation({0, 0}, {1, 1}, {5, 5}), 0);
  EXPECT_EQ(Orientation({3, 3}, {3, 3}, {7, -2}), 0);
}

TEST(OrientationTest, ExactNearTwoToTheFortyWhereDoublesFail) {
  constexpr int64_t k = int64_t{1} << 40;
  struct Case {
    Point a, b, c;
    int expected;
  };
  const Case cases[] = {
      // (2^40+1)(2^40-1) - 2^40*2^40 = -1; doubles round both products to 2^80.
      {{0, 0}, {k + 1, k}, {k, k - 1}, -1},
      {{0, 0}, {k, k - 1}, {k + 1, k}, 1},
      {{-k, -k}, {k + 1, k}, {k + 3, k + 2}, 1},
      {{-k, 3}, {k + 1, k}, {k - 1, k - 1}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Orientation(c.a, c.b, c.c), c.expected);
    EXPECT_NE(DoubleOrientation(c.a, c.b, c.c), c.expected) << "case no longer shows the double failure";
  }
}

TEST(OrientationTest, ExactForCoordinatesAtTheSixtyFourBitLimits) {
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Orientation({lo, lo}, {hi, lo}, {lo, hi}), 1);
  EXPECT_EQ(Orientation({lo, lo}, {lo, hi}, {hi, lo}), -1);
  EXPECT_EQ(Orientation({lo, lo}, {0, 0}, {hi, hi}), 0);  // all on the diagonal
  EXPECT_EQ(Orientation({lo, lo}, {0, 1}, {hi, hi}), -1);
  EXPECT_EQ(Orientation({lo, lo + 1}, {0, 0}, {hi, hi}), 1);  // cross = 2^63 - 1
  EXPECT_EQ(Orientation({lo, lo + 1}, {hi, hi}, {0, 0}), -1);
}

TEST(InCircleTest, SmallCases) {
  EXPECT_EQ(InCircle({0, 0}, {2, 0}, {0, 2}, {1, 1}), 1);
  EXPECT_EQ(InCircle({0, 0}, {2, 0}, {0, 2}, {3, 3}), -1);
  EXPECT_EQ(InCircle({0, 0}, {1, 0}, {0, 1}, {1, 1}), 0);
  EXPECT_EQ(InCircle({0, 0}, {0, 2}, {2, 0}, {1, 1}), -1);
}

TEST(InCircleTest, ExactNearTwoToTheFortyWhereDoublesFail) {
  struct Case {
    Point a, b, c, d;
    int expected;
  };
  // Four points within a rounding step of one circle of radius 2^40.
  const Case cases[] = {
      {{-930761422974, 585328107233}, {-85942809315, 1096147642036}, {117742424601, 1093189160696},
       {-522384034623, -967491984455}, -1},
      {{765735307438, 789034383634}, {999092074110, 459065188252}, {541919703641, 956686392931},
       {875375722650, -665314334590}, 1},
      {{-1090400713972, -141251911788}, {-1096230154627, 84883848292}, {265090978070, 1067076657490},
       {-178645167256, -1084901711599}, -1},
      {{1036692808901, 366324773375}, {564582719210, -943489360186}, {-810579803343, 742890437432},
       {-668701877145, -872790707511}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InCircle(c.a, c.b, c.c, c.d), c.expected);
    EXPECT_EQ(DoubleInCircle(c.a, c.b, c.c, c.d), -c.expected) << "case no longer shows the double failure";
    // Swapping two corners reverses the turn and so the verdict.
    EXPECT_EQ(InCircle(c.b, c.a, c.c, c.d), -c.expected);
  }
  constexpr int64_t r = int64_t{1} << 40;
  EXPECT_EQ(InCircle({r, 0}, {0, r}, {-r, 0}, {0, -r}), 0);
  EXPECT_EQ(InCircle({r, 0}, {0, r}, {-r, 0}, {0, -r + 1}), 1);
  EXPECT_EQ(InCircle({r, 0}, {0, r}, {-r, 0}, {1, -r}), -1);
  EXPECT_EQ(DoubleInCircle({r, 0}, {0, r}, {-r, 0}, {1, -r}), 0);
}

}  // namespace
}  // namespace router::geometry
