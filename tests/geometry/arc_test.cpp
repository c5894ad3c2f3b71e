#include "geometry/arc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "geometry/predicates.h"
#include "geometry_printers.h"

namespace router::geometry {
namespace {

constexpr Point kS{5, 0}, kM{3, 4}, kE{0, 5};  // a quarter of the circle of radius 5 about (0, 0)

TEST(ArcTest, QuarterCircleThroughLatticePoints) {
  const auto circle = CircleThrough(kS, kM, kE);
  ASSERT_TRUE(circle.has_value());
  EXPECT_EQ(circle->origin, kS);
  EXPECT_TRUE(circle->numerator_x == -100);
  EXPECT_TRUE(circle->numerator_y == 0);
  EXPECT_TRUE(circle->denominator == 20);
  EXPECT_EQ(circle->ScaledRadiusSquared(), Int256::FromInt128(10000));
  EXPECT_TRUE(ArcOrientationOf(kS, kM, kE));
  EXPECT_EQ(ArcSweepOf(kS, kM, kE), ArcSweep::Minor);
  EXPECT_EQ(IntegerCentre(kS, kM, kE), (Point{0, 0}));
  const Bounds box = ArcBounds(kS, kM, kE);
  EXPECT_EQ(box, (Bounds{0, 0, 5, 5, true}));
  EXPECT_EQ(ArcLengthBoundsNm(kS, kM, kE), (std::pair<uint64_t, uint64_t>{7, 11}));
  const auto [at_start, at_end] = ArcEndpointTangents(kS, kM, kE);
  EXPECT_EQ(at_start, (Point{0, 100}));
  EXPECT_EQ(at_end, (Point{-100, 0}));
}

TEST(ArcTest, ClockwiseMajorArcAndHalfCircle) {
  const Point s{5, 0}, m{0, -5}, e{0, 5};
  EXPECT_FALSE(ArcOrientationOf(s, m, e));
  EXPECT_EQ(ArcSweepOf(s, m, e), ArcSweep::Major);
  EXPECT_EQ(ArcBounds(s, m, e), (Bounds{-5, -5, 5, 5, true}));
  EXPECT_EQ(ArcLengthBoundsNm(s, m, e), (std::pair<uint64_t, uint64_t>{17, 32}));
  // Clockwise: tangents are the counter-clockwise ones negated.
  const auto [at_start, at_end] = ArcEndpointTangents(s, m, e);
  EXPECT_EQ(at_start, (Point{0, -500}));  // denominator 100 here
  EXPECT_EQ(at_end, (Point{500, 0}));
  EXPECT_EQ(ArcSweepOf({5, 0}, {0, 5}, {-5, 0}), ArcSweep::Half);
  EXPECT_EQ(ArcSweepOf({-5, 0}, {0, 5}, {5, 0}), ArcSweep::Half);
}

TEST(ArcTest, PointAndDirectionWithinSweep) {
  struct PointCase {
    Point p;
    bool on;
  };
  const PointCase points[] = {{{4, 3}, true}, {{4, -3}, false}, {{5, 0}, true}, {{0, 5}, true},
                              {{3, 3}, false}, {{-3, 4}, false}, {{3, 4}, true}, {{-5, 0}, false}};
  for (const auto& c : points) EXPECT_EQ(PointOnArc(kS, kM, kE, c.p), c.on) << c.p.x << "," << c.p.y;
  struct DirectionCase {
    Point d;
    bool within;
  };
  const DirectionCase directions[] = {{{1, 0}, true},   {{0, 1}, true},   {{-1, 0}, false}, {{1, 1}, true},
                                      {{1, -1}, false}, {{0, 0}, false}, {{-1, 1000000}, false}, {{1, 1000000}, true}};
  for (const auto& c : directions) {
    EXPECT_EQ(DirectionWithinSweep(kS, kM, kE, c.d), c.within) << c.d.x << "," << c.d.y;
  }
  // Reversing the arc keeps the same set of points and directions.
  for (const auto& c : points) EXPECT_EQ(PointOnArc(kE, kM, kS, c.p), c.on);
  for (const auto& c : directions) EXPECT_EQ(DirectionWithinSweep(kE, kM, kS, c.d), c.within);
  // Far-off points whose scaled vector cannot be formed are simply not on the arc.
  EXPECT_FALSE(PointOnArc(kS, kM, kE, {INT64_MAX, INT64_MIN}));
}

TEST(ArcTest, DegenerateArcsAndDomain) {
  struct Case {
    Point s, m, e;
  };
  const Case cases[] = {
      {{0, 0}, {1, 1}, {2, 2}},                  // collinear
      {{3, 3}, {3, 3}, {3, 3}},                  // coinciding
      {{2147483648, 0}, {0, 5}, {-5, 0}},        // outside the domain
      {{5, 0}, {0, -2147483648}, {-5, 0}},       // -2^31 is outside too
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CircleThrough(c.s, c.m, c.e).has_value());
    EXPECT_EQ(ArcSweepOf(c.s, c.m, c.e), ArcSweep::Minor);
    EXPECT_FALSE(DirectionWithinSweep(c.s, c.m, c.e, {1, 0}));
    EXPECT_FALSE(PointOnArc(c.s, c.m, c.e, c.s));
    EXPECT_EQ(ArcEndpointTangents(c.s, c.m, c.e), (std::pair<Point, Point>{}));
    EXPECT_FALSE(IntegerCentre(c.s, c.m, c.e).has_value());
    Bounds expected;
    expected.Include(c.s);
    expected.Include(c.m);
    expected.Include(c.e);
    EXPECT_EQ(ArcBounds(c.s, c.m, c.e), expected);
  }
  // The limit itself is inside the domain.
  EXPECT_TRUE(CircleThrough({2147483647, 0}, {0, 2147483647}, {-2147483647, 0}).has_value());
  EXPECT_FALSE(IntegerCentre({0, 0}, {0, 1}, {1, 0}).has_value());  // centre (0.5, 0.5)
  EXPECT_EQ(IntegerCentre({0, 0}, {0, 2}, {2, 0}), (Point{1, 1}));
}

TEST(ArcTest, LargeTangentsAreHalvedTogether) {
  // Start (R, 0) on a circle about the origin, counter-clockwise: the start
  // tangent is (0, R * den). Choose the arc so the exact directions are large.
  const Point s{2147483647, 0}, m{0, 2147483647}, e{-2147483647, 0};
  const auto [at_start, at_end] = ArcEndpointTangents(s, m, e);
  for (const Point& d : {at_start, at_end}) {
    EXPECT_LE(d.x, 2147483647);
    EXPECT_GE(d.x, -2147483647);
    EXPECT_LE(d.y, 2147483647);
    EXPECT_GE(d.y, -2147483647);
  }
  EXPECT_EQ(at_start.x, 0);
  EXPECT_GT(at_start.y, 1073741823);  // halved no further than needed
  EXPECT_EQ(at_end.x, 0);
  EXPECT_LT(at_end.y, -1073741823);
}

// The box must be the exact outward-rounded box of the true arc: check every
// edge against the exact circle on random arcs, including huge radii.
TEST(ArcTest, BoundsAreExactOutwardRoundingOfTheCircle) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<int64_t> coordinate(-2000000000, 2000000000);
  std::uniform_int_distribution<int64_t> small(-50, 50);
  for (int i = 0; i < 3000; ++i) {
    Point s{coordinate(rng), coordinate(rng)};
    Point e{coordinate(rng), coordinate(rng)};
    Point m;
    if (i % 3 == 0) {
      // Nearly collinear: enormous radius and, for some, a major arc.
      m = {(s.x + e.x) / 2 + small(rng), (s.y + e.y) / 2 + small(rng)};
    } else {
      m = {coordinate(rng), coordinate(rng)};
    }
    const auto circle = CircleThrough(s, m, e);
    if (!circle) continue;
    const Bounds box = ArcBounds(s, m, e);
    ASSERT_TRUE(box.valid);
    const Int256 rr = circle->ScaledRadiusSquared();
    // For each edge that was pushed beyond the three points, the edge is at
    // or beyond the circle's extreme and one nanometre less is not.
    auto beyond = [&](int64_t t, bool x_axis, bool positive) {
      const __int128 o = x_axis ? circle->origin.x : circle->origin.y;
      const __int128 n = x_axis ? circle->numerator_x : circle->numerator_y;
      Int256 v = Int256::Product(circle->denominator, static_cast<__int128>(t) - o) - Int256::FromInt128(n);
      if (!positive) v = -v;
      if (v.Sign() < 0) return false;
      // v fits 128 bits for every arc of this domain whose extreme is within int64.
      const __int128 w = static_cast<__int128>((static_cast<unsigned __int128>(v.words[1]) << 64) | v.words[0]);
      if (v.words[2] != 0 || v.words[3] != 0 || w < 0) return true;
      return Int256::Square(w) >= rr;
    };
    const int64_t three_max_x = std::max({s.x, m.x, e.x});
    const int64_t three_min_x = std::min({s.x, m.x, e.x});
    const int64_t three_max_y = std::max({s.y, m.y, e.y});
    const int64_t three_min_y = std::min({s.y, m.y, e.y});
    const bool px = DirectionWithinSweep(s, m, e, {1, 0});
    const bool nx = DirectionWithinSweep(s, m, e, {-1, 0});
    const bool py = DirectionWithinSweep(s, m, e, {0, 1});
    const bool ny = DirectionWithinSweep(s, m, e, {0, -1});
    if (px && box.max_x != INT64_MAX) {
      EXPECT_TRUE(beyond(box.max_x, true, true));
      if (box.max_x > three_max_x) {
        EXPECT_FALSE(beyond(box.max_x - 1, true, true));
      }
    } else if (!px) {
      EXPECT_EQ(box.max_x, three_max_x);
    }
    if (nx && box.min_x != INT64_MIN) {
      EXPECT_TRUE(beyond(box.min_x, true, false));
      if (box.min_x < three_min_x) {
        EXPECT_FALSE(beyond(box.min_x + 1, true, false));
      }
    } else if (!nx) {
      EXPECT_EQ(box.min_x, three_min_x);
    }
    if (py && box.max_y != INT64_MAX) {
      EXPECT_TRUE(beyond(box.max_y, false, true));
      if (box.max_y > three_max_y) {
        EXPECT_FALSE(beyond(box.max_y - 1, false, true));
      }
    } else if (!py) {
      EXPECT_EQ(box.max_y, three_max_y);
    }
    if (ny && box.min_y != INT64_MIN) {
      EXPECT_TRUE(beyond(box.min_y, false, false));
      if (box.min_y < three_min_y) {
        EXPECT_FALSE(beyond(box.min_y + 1, false, false));
      }
    } else if (!ny) {
      EXPECT_EQ(box.min_y, three_min_y);
    }
  }
}

// A major arc of a circle far larger than the 64-bit range saturates its box
// instead of wrapping.
TEST(ArcTest, BoundsOfAHugeMajorArcSaturate) {
  // start lies between mid and end, almost on their line: cross = 1.
  const int64_t x = 2147483645;
  const Point s{0, 0}, m{x + 1, x}, e{-x, -(x - 1)};
  ASSERT_EQ(Orientation(s, m, e), 1);
  EXPECT_EQ(ArcSweepOf(s, m, e), ArcSweep::Major);
  const Bounds box = ArcBounds(s, m, e);
  EXPECT_TRUE(box.valid);
  EXPECT_TRUE(box.min_x == INT64_MIN || box.max_x == INT64_MAX || box.min_y == INT64_MIN || box.max_y == INT64_MAX);
  const auto [lower, upper] = ArcLengthBoundsNm(s, m, e);
  EXPECT_GE(upper, lower);
  EXPECT_EQ(upper, UINT64_MAX);
}

TEST(ArcTest, LengthBoundsHoldTheTrueLength) {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int64_t> coordinate(-1000000, 1000000);
  for (int i = 0; i < 2000; ++i) {
    const Point s{coordinate(rng), coordinate(rng)}, m{coordinate(rng), coordinate(rng)},
        e{coordinate(rng), coordinate(rng)};
    const auto circle = CircleThrough(s, m, e);
    if (!circle) continue;
    const double den = static_cast<double>(circle->denominator);
    const double cx = s.x + static_cast<double>(circle->numerator_x) / den;
    const double cy = s.y + static_cast<double>(circle->numerator_y) / den;
    const double r = std::hypot(s.x - cx, s.y - cy);
    const double a0 = std::atan2(s.y - cy, s.x - cx);
    double sweep = std::atan2(e.y - cy, e.x - cx) - a0;
    if (ArcOrientationOf(s, m, e)) {
      while (sweep <= 0) sweep += 2 * M_PI;
    } else {
      while (sweep >= 0) sweep -= 2 * M_PI;
    }
    const double length = std::fabs(sweep) * r;
    const auto [lower, upper] = ArcLengthBoundsNm(s, m, e);
    EXPECT_LE(static_cast<double>(lower), length + 1e-6);
    EXPECT_GE(static_cast<double>(upper), length - 1e-6);
  }
}

}  // namespace
}  // namespace router::geometry
