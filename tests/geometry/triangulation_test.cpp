#include "geometry/triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geometry_printers.h"

namespace router::geometry {
namespace {

using Triangles = std::vector<Triangle>;

struct ExampleCase {
  std::vector<Point> input;
  std::vector<Point> points;
  Triangles triangles;
  std::string issue;  // empty: valid
};

TEST(TriangulateTest, Examples) {
  const ExampleCase cases[] = {
      {{}, {}, {}, "TRIANGULATION_TOO_FEW_POINTS"},
      {{{7, 7}}, {{7, 7}}, {}, "TRIANGULATION_TOO_FEW_POINTS"},
      {{{3, 4}, {0, 0}}, {{0, 0}, {3, 4}}, {}, "TRIANGULATION_TOO_FEW_POINTS"},
      {{{0, 0}, {0, 0}, {3, 4}}, {{0, 0}, {3, 4}}, {}, "TRIANGULATION_TOO_FEW_POINTS"},
      {{{0, 0}, {1, 1}, {2, 2}, {5, 5}}, {{0, 0}, {1, 1}, {2, 2}, {5, 5}}, {}, "TRIANGULATION_ALL_COLLINEAR"},
      {{{0, 0}, {0, 7}, {0, 3}}, {{0, 0}, {0, 3}, {0, 7}}, {}, "TRIANGULATION_ALL_COLLINEAR"},
      // The unit square with repeated points: the diagonal joins the second and third sorted points.
      {{{1, 1}, {0, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}},
       {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
       {{0, 1, 2}, {1, 2, 3}},
       ""},
      {{{0, 0}, {4, 0}, {2, 0}, {2, 3}}, {{0, 0}, {2, 0}, {2, 3}, {4, 0}}, {{0, 1, 2}, {1, 2, 3}}, ""},
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1}},
       {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}},
       {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}},
       ""},
      // The hexagon with its centre: six triangles, all using the centre (index 3).
      {{{2, 0}, {1, 2}, {-1, 2}, {-2, 0}, {-1, -2}, {1, -2}, {0, 0}},
       {{-2, 0}, {-1, -2}, {-1, 2}, {0, 0}, {1, -2}, {1, 2}, {2, 0}},
       {{0, 1, 3}, {0, 2, 3}, {1, 3, 4}, {2, 3, 5}, {3, 4, 6}, {3, 5, 6}},
       ""},
      {{{0, 0}, {10, 0}, {20, 1}, {30, 0}}, {{0, 0}, {10, 0}, {20, 1}, {30, 0}}, {{0, 1, 2}, {1, 2, 3}}, ""},
      // Too flat: every triangle's circle holds an enclosing corner.
      {{{0, 0}, {100, 0}, {200, 1}, {300, 0}}, {{0, 0}, {100, 0}, {200, 1}, {300, 0}}, {}, "TRIANGULATION_EMPTY"},
  };
  for (const ExampleCase& c : cases) {
    const TriangulationResult r = Triangulate(c.input);
    EXPECT_EQ(r.points, c.points);
    EXPECT_EQ(r.triangles, c.triangles);
    if (c.issue.empty()) {
      EXPECT_TRUE(r.issues.empty());
      EXPECT_TRUE(r.Valid());
    } else {
      EXPECT_EQ(r.issues, std::vector<std::string>{c.issue});
      EXPECT_FALSE(r.Valid());
    }
  }
}

TEST(TriangulateTest, CoordinateRange) {
  const TriangulationResult edge = Triangulate({{2147483647, -2147483647}, {-2147483647, 2147483647}, {0, 0}, {5, -9}});
  EXPECT_TRUE(edge.Valid());
  for (int64_t bad : {int64_t{-2147483648}, int64_t{2147483648}}) {
    for (int axis = 0; axis < 2; ++axis) {
      std::vector<Point> input = {{0, 0}, {10, 0}, {0, 10}};
      input.push_back(axis == 0 ? Point{bad, 3} : Point{3, bad});
      const TriangulationResult r = Triangulate(input);
      EXPECT_TRUE(r.points.empty());
      EXPECT_TRUE(r.triangles.empty());
      EXPECT_EQ(r.issues, std::vector<std::string>{"TRIANGULATION_COORDINATE_OUT_OF_RANGE"});
    }
  }
}

// Delaunay: no point lies strictly inside any output triangle's circle; the
// triangles are non-degenerate and do not overlap (their areas add up to at
// most the hull's). Checked by brute force on random and lattice sets,
// including coordinates near the range limit where doubles lose the sign.
TEST(TriangulateTest, RandomSetsAreDelaunay) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 60; ++round) {
    const int n = 3 + round * 3;
    std::vector<Point> input;
    const int64_t span = round % 3 == 0 ? 2147483647 : (round % 3 == 1 ? 1000 : 6);
    std::uniform_int_distribution<int64_t> coordinate(-span, span);
    for (int i = 0; i < n; ++i) input.push_back({coordinate(rng), coordinate(rng)});
    const TriangulationResult r = Triangulate(input);
    if (!r.Valid()) {
      ASSERT_EQ(r.issues.size(), 1u);
      continue;
    }
    __int128 twice_area = 0;
    for (const Triangle& t : r.triangles) {
      ASSERT_LT(t.a, t.b);
      ASSERT_LT(t.b, t.c);
      ASSERT_LT(t.c, r.points.size());
      Point a = r.points[t.a], b = r.points[t.b], c = r.points[t.c];
      const int o = Orientation(a, b, c);
      ASSERT_NE(o, 0);
      if (o < 0) std::swap(b, c);
      twice_area += (static_cast<__int128>(b.x) - a.x) * (static_cast<__int128>(c.y) - a.y) -
                    (static_cast<__int128>(c.x) - a.x) * (static_cast<__int128>(b.y) - a.y);
      for (const Point& p : r.points) EXPECT_NE(InCircle(a, b, c, p), 1);
    }
    // Hull area by the monotone chain.
    std::vector<Point> hull;
    for (int pass = 0; pass < 2; ++pass) {
      const size_t base = hull.size();
      for (size_t k = 0; k < r.points.size(); ++k) {
        const Point p = pass == 0 ? r.points[k] : r.points[r.points.size() - 1 - k];
        while (hull.size() >= base + 2 && Orientation(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
        hull.push_back(p);
      }
      hull.pop_back();
    }
    __int128 hull_twice = 0;
    for (size_t k = 0; k < hull.size(); ++k) {
      const Point& p = hull[k];
      const Point& q = hull[(k + 1) % hull.size()];
      hull_twice += static_cast<__int128>(p.x) * q.y - static_cast<__int128>(q.x) * p.y;
    }
    EXPECT_TRUE(twice_area <= hull_twice) << "round " << round;
    EXPECT_TRUE(twice_area > 0);
  }
}

TEST(TriangulateTest, LatticeCoversItsSquare) {
  std::vector<Point> input;
  for (int64_t x = 0; x < 20; ++x) {
    for (int64_t y = 0; y < 20; ++y) input.push_back({x * 1000, y * 1000});
  }
  std::shuffle(input.begin(), input.end(), std::mt19937_64(3));
  const TriangulationResult r = Triangulate(input);
  ASSERT_TRUE(r.Valid());
  // Every unit cell is split in two: 19 * 19 * 2 triangles of area 1000^2 / 2.
  EXPECT_EQ(r.triangles.size(), 19u * 19u * 2u);
  for (const Triangle& t : r.triangles) {
    const Point a = r.points[t.a], b = r.points[t.b], c = r.points[t.c];
    const int64_t twice = std::llabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    EXPECT_EQ(twice, 1000000);
  }
}

}  // namespace
}  // namespace router::geometry
