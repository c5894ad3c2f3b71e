#include "geometry/polygon_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/board_outline.h"
#include "geometry_printers.h"

namespace router::geometry {
namespace {

constexpr int64_t kMm = 1000000;

Path Square(int64_t x0, int64_t y0, int64_t side, bool ccw = true) {
  Path p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
  if (!ccw) std::reverse(p.begin(), p.end());
  return p;
}

Bounds BoundsOf(const PathSet& paths) {
  Bounds b;
  for (const Path& path : paths) {
    for (const Point& p : path) b.Include(p);
  }
  return b;
}

TEST(PolygonOpsTest, AreasOfRings) {
  EXPECT_EQ(SignedArea({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 100.0);
  EXPECT_EQ(SignedArea({{0, 10}, {10, 10}, {10, 0}, {0, 0}}), -100.0);
  EXPECT_EQ(SignedArea({{0, 0}, {10, 0}}), 0.0);
  EXPECT_EQ(CoveredArea({Square(0, 0, 10), {{2, 2}, {2, 4}, {4, 4}, {4, 2}}}), 96.0);
  EXPECT_EQ(CoveredArea({Square(0, 0, 10, false), Square(20, 0, 10, false)}), 200.0);
}

TEST(PolygonOpsTest, BooleansOfEmptySetsAreEmpty) {
  PolygonStatus status = PolygonStatus::Failed;
  EXPECT_TRUE(Union({}, {}, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::Ok);
  EXPECT_TRUE(Union({}, FillRule::NonZero).empty());
  EXPECT_TRUE(Difference({}, {}, FillRule::NonZero).empty());
  EXPECT_TRUE(Intersection({}, {}, FillRule::NonZero).empty());
  EXPECT_TRUE(Regions({}, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::Ok);
}

TEST(PolygonOpsTest, BooleansByArea) {
  const Path a = Square(0, 0, 10 * kMm);
  const Path b = Square(5 * kMm, 5 * kMm, 10 * kMm);
  const double unit = double(kMm) * kMm;
  struct Case {
    const char* name;
    PathSet result;
    size_t rings;
    double area;
  };
  const Case cases[] = {
      {"union two", Union({a}, {b}, FillRule::NonZero), 1, 175 * unit},
      {"union one", Union({a, b}, FillRule::NonZero), 1, 175 * unit},
      {"difference", Difference({a}, {b}, FillRule::NonZero), 1, 75 * unit},
      {"intersection", Intersection({a}, {b}, FillRule::NonZero), 1, 25 * unit},
      // A square with a smaller one inside, both wound the same way.
      {"nonzero nested", Union({a, Square(2 * kMm, 2 * kMm, 2 * kMm)}, FillRule::NonZero), 1, 100 * unit},
      {"evenodd nested", Union({a, Square(2 * kMm, 2 * kMm, 2 * kMm)}, FillRule::EvenOdd), 2, 96 * unit},
      {"fill rule 2", Union({a, Square(2 * kMm, 2 * kMm, 2 * kMm)}, static_cast<FillRule>(2)), 1, 100 * unit},
      {"disjoint", Intersection({a}, {Square(20 * kMm, 0, kMm)}, FillRule::NonZero), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.size(), c.rings) << c.name;
    EXPECT_DOUBLE_EQ(CoveredArea(c.result), c.area) << c.name;
    // Outer rings come back counter-clockwise.
    double positive = 0;
    for (const Path& p : c.result) positive = std::max(positive, SignedArea(p));
    if (!c.result.empty()) {
      EXPECT_GT(positive, 0) << c.name;
    }
  }
}

TEST(PolygonOpsTest, RegionsNestInPreOrder) {
  const Path outer = Square(0, 0, 100);
  const Path hole = Square(20, 20, 60, false);
  const Path island = Square(40, 40, 20);
  const std::vector<Region> one = Regions({outer, hole}, FillRule::NonZero);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].holes.size(), 1u);
  EXPECT_DOUBLE_EQ(SignedArea(one[0].outer), 10000);
  EXPECT_DOUBLE_EQ(SignedArea(one[0].holes[0]), -3600);
  const Path second = Square(200, 0, 10);
  const std::vector<Region> nested = Regions({second, outer, hole, island}, FillRule::NonZero);
  ASSERT_EQ(nested.size(), 3u);
  // The region with the hole comes first or after `second`, but the island
  // always follows its parent region directly.
  size_t parent = nested[0].holes.empty() ? 1 : 0;
  EXPECT_EQ(nested[parent].holes.size(), 1u);
  EXPECT_DOUBLE_EQ(SignedArea(nested[parent + 1].outer), 400);
  EXPECT_TRUE(nested[parent + 1].holes.empty());
}

TEST(PolygonOpsTest, OffsetZeroReturnsTheInputUnchanged) {
  const PathSet input{{{5, 5}}, {{0, 0}, {3, 0}}, Square(0, 0, 10, false), {}};
  PolygonStatus status = PolygonStatus::Failed;
  EXPECT_EQ(Offset(input, 0, {OffsetJoin::Round, 2.0, 1000}, &status), input);
  EXPECT_EQ(status, PolygonStatus::Ok);
}

TEST(PolygonOpsTest, MiterOffsetOfASquareIsTheExactBox) {
  const PathSet square{Square(0, 0, 10 * kMm)};
  const PathSet grown = Offset(square, kMm, {OffsetJoin::Miter, 2.0, 1000});
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_EQ(BoundsOf(grown), (Bounds{-kMm, -kMm, 11 * kMm, 11 * kMm, true}));
  EXPECT_DOUBLE_EQ(CoveredArea(grown), 144.0 * kMm * kMm);
  // Square joins cut the corners; a clockwise input grows all the same.
  const PathSet cw{Square(0, 0, 10 * kMm, false)};
  EXPECT_DOUBLE_EQ(CoveredArea(Offset(cw, kMm, {OffsetJoin::Miter, 2.0, 1000})), 144.0 * kMm * kMm);
  EXPECT_LT(CoveredArea(Offset(square, kMm, {OffsetJoin::Square, 2.0, 1000})), 144.0 * kMm * kMm);
  EXPECT_TRUE(Offset(square, -6 * kMm, {OffsetJoin::Round, 2.0, 1000}).empty());
  const PathSet shrunk = Offset(square, -kMm, {OffsetJoin::Miter, 2.0, 1000});
  EXPECT_EQ(BoundsOf(shrunk), (Bounds{kMm, kMm, 9 * kMm, 9 * kMm, true}));
}

// Round joins must lie between the true rounded square and that shape
// shrunk by the tolerance, for distances across several magnitudes.
TEST(PolygonOpsTest, RoundOffsetsStayWithinTheArcTolerance) {
  const int64_t side = 10 * kMm;
  const PathSet square{Square(0, 0, side)};
  for (int64_t distance : {int64_t{1000}, int64_t{12345}, int64_t{100000}, kMm, 3 * kMm, 7 * kMm}) {
    for (double tolerance : {0.0, 1.0, 1000.0, 25000.0}) {
      const PathSet grown = Offset(square, distance, {static_cast<OffsetJoin>(7), 2.0, tolerance});
      ASSERT_EQ(grown.size(), 1u);
      const double bound = tolerance > 0 ? std::min<double>(tolerance, distance) : distance * 0.002;
      EXPECT_EQ(BoundsOf(grown), (Bounds{-distance, -distance, side + distance, side + distance, true}));
      for (const Point& p : grown[0]) {
        // Distance from the square to the vertex.
        const double dx = std::max({0.0, -double(p.x), double(p.x) - side});
        const double dy = std::max({0.0, -double(p.y), double(p.y) - side});
        const double d = std::hypot(dx, dy);
        EXPECT_LE(d, distance + 1.0);
        EXPECT_GE(d, distance - bound - 1.0);
      }
      // Area within the bound of the true rounded square.
      const double exact = double(side) * side + 4.0 * side * distance + std::numbers::pi * distance * distance;
      const double area = CoveredArea(grown);
      EXPECT_LE(area, exact * (1 + 1e-9) + 8.0 * side);
      EXPECT_GE(area, exact - (4.0 * side + 2 * std::numbers::pi * distance) * (bound + 1.0));
    }
  }
}

// Large sets are grown in strips; the answer must be the one the rings give
// grown one by one and united, and holes must stay with their outer rings.
TEST(PolygonOpsTest, LargeSetsOffsetLikeTheirRingsOneByOne) {
  PathSet rings;
  PathSet united;
  for (int64_t i = 0; i < 40; ++i) {
    for (int64_t j = 0; j < 20; ++j) {
      // Overlapping neighbours of varying size.
      const int64_t side = 700 + (i * 7 + j * 13) % 500;
      rings.push_back(Square(i * 1000, j * 1000 + (i % 3) * 100, side));
    }
  }
  const OffsetOptions round{OffsetJoin::Round, 2.0, 5.0};
  for (const Path& ring : rings) {
    const PathSet one = Offset({ring}, 180, round);
    united.insert(united.end(), one.begin(), one.end());
  }
  const double expected = CoveredArea(Union(united, FillRule::NonZero));
  PolygonStatus status = PolygonStatus::Failed;
  const PathSet grown = Offset(rings, 180, round, &status);
  EXPECT_EQ(status, PolygonStatus::Ok);
  // Equal up to the rounding of crossing points to whole nanometres.
  EXPECT_NEAR(CoveredArea(grown), expected, expected * 1e-7);
  EXPECT_EQ(BoundsOf(grown), BoundsOf(united));

  // Squares with holes, far apart: each grows to 12 x 12 around a hole
  // shrunk to 2 x 2. A lone square first puts outer rings and their holes
  // at odd positions, so any split into groups of even size would part them.
  PathSet holed{Square(-1000, 0, 10)};
  for (int64_t i = 0; i < 600; ++i) {
    holed.push_back(Square(i * 100, 0, 10));
    holed.push_back(Square(i * 100 + 3, 3, 4, false));
  }
  EXPECT_DOUBLE_EQ(CoveredArea(Offset(holed, 1, {OffsetJoin::Miter, 2.0, 0})), 144.0 + 600.0 * (144 - 4));
}

TEST(PolygonOpsTest, DegenerateRingsStillGrow) {
  // A one-vertex ring becomes a disc, a two-vertex ring a stadium.
  const PathSet point{{{0, 0}}};
  const PathSet disc = Offset(point, kMm, {OffsetJoin::Round, 2.0, 1000});
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_NEAR(CoveredArea(disc), std::numbers::pi * kMm * kMm, 0.01 * kMm * kMm);
  const PathSet square_point = Offset(point, kMm, {OffsetJoin::Miter, 2.0, 1000});
  EXPECT_DOUBLE_EQ(CoveredArea(square_point), 4.0 * kMm * kMm);
  const PathSet segment{{{0, 0}, {10 * kMm, 0}}};
  const PathSet stadium = Offset(segment, kMm, {OffsetJoin::Round, 2.0, 1000});
  ASSERT_EQ(stadium.size(), 1u);
  EXPECT_NEAR(CoveredArea(stadium), 20.0 * kMm * kMm + std::numbers::pi * kMm * kMm, 0.01 * kMm * kMm);
  // Mixed with a real ring, the degenerate ones merge into the result.
  const PathSet mixed = Offset({Square(0, 0, 10 * kMm), {{5 * kMm, 5 * kMm}}, {{30 * kMm, 0}}}, kMm,
                               {OffsetJoin::Miter, 2.0, 1000});
  EXPECT_EQ(mixed.size(), 2u);
  EXPECT_DOUBLE_EQ(CoveredArea(mixed), 148.0 * kMm * kMm);
}

TEST(PolygonOpsTest, BufferPath) {
  EXPECT_TRUE(BufferPath({}, kMm, 1000).empty());
  EXPECT_TRUE(BufferPath({{0, 0}, {kMm, 0}}, 0, 1000).empty());
  EXPECT_TRUE(BufferPath({{0, 0}, {kMm, 0}}, -5, 1000).empty());
  const PathSet disc = BufferPath({{3 * kMm, 4 * kMm}}, kMm, 1000);
  ASSERT_EQ(disc.size(), 1u);
  EXPECT_NEAR(CoveredArea(disc), std::numbers::pi * kMm * kMm, 0.005 * kMm * kMm);
  const PathSet band = BufferPath({{0, 0}, {10 * kMm, 0}, {10 * kMm, 10 * kMm}}, kMm, 1000);
  ASSERT_EQ(band.size(), 1u);
  // Round caps reach their extremes only within the tolerance.
  const Bounds box = BoundsOf(band);
  EXPECT_EQ(box.min_y, -kMm);
  EXPECT_EQ(box.max_x, 11 * kMm);
  EXPECT_LE(box.min_x, -kMm + 1000);
  EXPECT_GE(box.min_x, -kMm);
  EXPECT_LE(box.max_y, 11 * kMm);
  EXPECT_GE(box.max_y, 11 * kMm - 1000);
  // Two 10 mm legs of width 2 mm overlapping in 1 mm^2 at the corner, two
  // round caps (half discs) and a round outer corner (a quarter disc).
  const double exact = 39.0 * kMm * kMm + 1.25 * std::numbers::pi * kMm * kMm;
  EXPECT_NEAR(CoveredArea(band), exact, 0.01 * kMm * kMm);
  for (const Point& p : band[0]) EXPECT_TRUE(PointInOrOnPolygon(p, {{-kMm - 1, -kMm - 1}, {11 * kMm + 1, -kMm - 1}, {11 * kMm + 1, 11 * kMm + 1}, {-kMm - 1, 11 * kMm + 1}}));
}

// A failure is reported beside the empty result, so callers can tell it
// from a genuinely empty answer.
TEST(PolygonOpsTest, FailuresCarryAStatus) {
  const int64_t huge = int64_t{1} << 62;
  const PathSet far{Square(huge, 0, 10)};
  PolygonStatus status = PolygonStatus::Ok;
  EXPECT_TRUE(Union(far, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::OutOfRange);
  status = PolygonStatus::Ok;
  EXPECT_TRUE(Difference({Square(0, 0, 10)}, far, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::OutOfRange);
  status = PolygonStatus::Ok;
  EXPECT_TRUE(Regions(far, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::OutOfRange);
  // Inside the range, but the offset would carry it out.
  status = PolygonStatus::Ok;
  EXPECT_TRUE(Offset({Square(huge - 100, 0, 10)}, int64_t{1} << 61, {OffsetJoin::Round, 2.0, 0}, &status).empty());
  EXPECT_EQ(status, PolygonStatus::OutOfRange);
  status = PolygonStatus::Ok;
  EXPECT_TRUE(BufferPath({{INT64_MAX, 0}}, 10, 1, &status).empty());
  EXPECT_EQ(status, PolygonStatus::OutOfRange);
  // Genuinely empty answers report Ok.
  status = PolygonStatus::Failed;
  EXPECT_TRUE(Intersection({Square(0, 0, 10)}, {Square(20, 0, 10)}, FillRule::NonZero, &status).empty());
  EXPECT_EQ(status, PolygonStatus::Ok);
  status = PolygonStatus::Failed;
  EXPECT_TRUE(Offset({Square(0, 0, 10)}, -20, {OffsetJoin::Round, 2.0, 0}, &status).empty());
  EXPECT_EQ(status, PolygonStatus::Ok);
}

}  // namespace
}  // namespace router::geometry
