#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

struct CrossCase {
  const char* name;
  Point a, b, c, d;
  bool cross;
};

TEST(SketchGeometryTest, ProperlyCrossOnlyAtOneInnerPoint) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  const int64_t small = std::numeric_limits<int64_t>::min();
  const CrossCase cases[] = {
      {"plain cross", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"shared end", {0, 0}, {10, 10}, {10, 10}, {20, 0}, false},
      {"T touch", {0, 0}, {10, 0}, {5, 0}, {5, 10}, false},
      {"through an end", {0, 0}, {10, 0}, {10, -5}, {10, 5}, false},
      {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
      {"apart", {0, 0}, {10, 0}, {0, 1}, {10, 2}, false},
      {"extreme cross", {small, small}, {big, big}, {small, big}, {big, small}, true},
      {"extreme through the middle", {small, small}, {big, big}, {1, -1}, {-1, 1}, true},
      {"extreme touch at the middle", {small, small}, {big, big}, {0, 0}, {-5, 5}, false},
      {"extreme parallel, 1 nm off", {small, small}, {big, big}, {1, 0}, {2, 1}, false},
      {"extreme collinear", {small, small}, {big, big}, {1, 1}, {2, 2}, false},
      {"extreme near the far end", {small, small}, {big, big}, {big - 1, big}, {big, big - 1}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProperlyCross(c.a, c.b, c.c, c.d), c.cross) << c.name;
    EXPECT_EQ(ProperlyCross(c.c, c.d, c.a, c.b), c.cross) << c.name << " swapped";
  }
}

TEST(SketchGeometryTest, AlongRoundsHalvesUp) {
  const Point a{100, 100};
  EXPECT_EQ(Along(a, {103, 97}, 1, 2), (Point{102, 99}));
  EXPECT_EQ(Along(a, {200, 100}, 0, 7), a);
  EXPECT_EQ(Along(a, {200, 300}, 7, 7), (Point{200, 300}));
  EXPECT_EQ(Along({0, 0}, {-4096, 4096}, 1, 4096), (Point{-1, 1}));
  EXPECT_EQ(Along({0, 0}, {-3, 0}, 1, 3), (Point{-1, 0}));
  // -1.5 rounds to -1 (toward +infinity), 1.5 to 2.
  EXPECT_EQ(Along({0, 0}, {-3, 3}, 1, 2), (Point{-1, 2}));
}

TEST(SketchGeometryTest, SegmentDistance) {
  EXPECT_DOUBLE_EQ(SegmentDistance({3, 4}, {0, 0}, {0, 0}), 5.0);
  EXPECT_DOUBLE_EQ(SegmentDistance({5, 7}, {0, 0}, {10, 0}), 7.0);
  EXPECT_DOUBLE_EQ(SegmentDistance({13, 4}, {0, 0}, {10, 0}), 5.0);
}

TEST(SketchGeometryTest, ArcPoints) {
  const auto straight = ArcPoints({0, 0}, {5, 0}, {10, 0});
  ASSERT_EQ(straight.size(), 3u);
  EXPECT_EQ(straight[1], (Point{5, 0}));
  const auto half = ArcPoints({-1000, 0}, {0, 1000}, {1000, 0});
  ASSERT_EQ(half.size(), 17u);
  EXPECT_EQ(half.front(), (Point{-1000, 0}));
  EXPECT_EQ(half[8], (Point{0, 1000}));
  EXPECT_EQ(half.back(), (Point{1000, 0}));
  for (Point p : half) EXPECT_NEAR(std::hypot(p.x, p.y), 1000.0, 1.0);
  // The mid point decides the sense: below the chord, the other half.
  const auto lower = ArcPoints({-1000, 0}, {0, -1000}, {1000, 0});
  EXPECT_EQ(lower[8], (Point{0, -1000}));
}

RoutingObstacle Disc(Point c, int64_t r) {
  RoutingObstacle o;
  o.shape = ObstacleShape::Circle;
  o.a = c;
  o.radius = r;
  return o;
}

TEST(SketchGeometryTest, OutlineOfShapes) {
  RoutingObstacle poly;
  poly.shape = ObstacleShape::Polygon;
  poly.polygon = {{0, 0}, {10, 0}};
  poly.bounds = {-1, -2, 11, 3, true};
  EXPECT_EQ(OutlineOf(poly), (std::vector<Point>{{-1, -2}, {11, -2}, {11, 3}, {-1, 3}}));
  poly.polygon.push_back({5, 5});
  EXPECT_EQ(OutlineOf(poly), poly.polygon);

  const auto octagon = OutlineOf(Disc({0, 0}, 1000000));
  ASSERT_EQ(octagon.size(), 8u);
  // Circumscribing up to the upward rounding of the offsets, which can pull
  // a corner in by under a nanometre per coordinate.
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_GE(SegmentDistance({0, 0}, octagon[i], octagon[(i + 1) % 8]), 1000000.0 - 1.0);
  }
  EXPECT_GT(octagon[0].x, 0);
  EXPECT_GT(octagon[0].y, 0);
  EXPECT_GT(octagon[0].x, octagon[0].y);

  RoutingObstacle capsule = Disc({500, 700}, 1000);
  capsule.shape = ObstacleShape::Segment;
  capsule.b = capsule.a;
  const auto single = OutlineOf(capsule);
  auto expected = OutlineOf(Disc({500, 700}, 1000));
  ASSERT_EQ(single.size(), 8u);
  // Same octagon, started at its smallest (x, y) point.
  for (Point p : expected) EXPECT_NE(std::find(single.begin(), single.end(), p), single.end());
  for (size_t i = 1; i < single.size(); ++i) {
    EXPECT_TRUE(single[0].x < single[i].x || (single[0].x == single[i].x && single[0].y < single[i].y));
  }

  capsule.b = {10500, 700};
  const auto stadium = OutlineOf(capsule);
  EXPECT_EQ(stadium.size(), 8u);  // the two octagons' hull keeps four corners of each
  for (size_t i = 0; i < stadium.size(); ++i) {
    const Point a = stadium[i], b = stadium[(i + 1) % stadium.size()], c = stadium[(i + 2) % stadium.size()];
    EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << i;
  }

  RoutingObstacle box;
  box.bounds = {0, 0, 5, 6, true};
  EXPECT_EQ(OutlineOf(box), (std::vector<Point>{{0, 0}, {5, 0}, {5, 6}, {0, 6}}));
}

TEST(SketchGeometryTest, NearestBetween) {
  NamedPiece a{{{0, 0}, {1000, 1000}}, 200, std::nullopt, true};
  NamedPiece b{{{0, 1001}, {1001, 0}}, 100, std::nullopt, true};
  auto crossing = NearestBetween(a, b);
  EXPECT_DOUBLE_EQ(crossing.gap, -150.0);
  EXPECT_EQ(crossing.where, (Point{500, 500}));  // 2001 / 4 truncated

  NamedPiece via{{{500, 400}}, 0, 300, true};
  NamedPiece track{{{0, 0}, {1000, 0}}, 100, std::nullopt, true};
  auto apart = NearestBetween(via, track);
  EXPECT_DOUBLE_EQ(apart.gap, 400.0 - 300.0 - 50.0);
  EXPECT_EQ(apart.where, (Point{500, 200}));

  NamedPiece empty;
  EXPECT_TRUE(std::isinf(NearestBetween(empty, track).gap));
  EXPECT_TRUE(std::isinf(NearestBetween(track, empty).gap));
}

}  // namespace
}  // namespace router::routing::sketch
