#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

// Two triangles sharing the diagonal (1, 0)-(0, 1) mm of a 1 mm square.
LayerSketch Square() {
  LayerSketch sketch;
  sketch.partition.points = {{0, 0}, {kMm, 0}, {0, kMm}, {kMm, kMm}};
  sketch.partition.triangles = {{0, 1, 2}, {1, 3, 2}};
  sketch.edges = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}};
  sketch.BuildLocator();
  return sketch;
}

TEST(LayerSketchQueriesTest, LocateOnASharedEdgeAndOffTheGrid) {
  const LayerSketch sketch = Square();
  const Point on_edge{kMm / 2, kMm / 2};
  EXPECT_EQ(sketch.Locate(on_edge), 0u);
  EXPECT_EQ(sketch.LocateAll(on_edge), (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(sketch.Locate({900000, 900000}), 1u);
  EXPECT_EQ(sketch.LocateAll({kMm, 0}), (std::vector<uint64_t>{0, 1}));  // a vertex of both
  // Just left of the origin truncates into column 0, where no triangle holds it.
  const Point just_left{-1, kMm / 2};
  EXPECT_EQ(sketch.Locate(just_left), kNone);
  EXPECT_TRUE(sketch.LocateAll(just_left).empty());
  EXPECT_EQ(sketch.Locate({-sketch.cell_size - 1, 10}), kNone);
  EXPECT_EQ(sketch.Locate({10, -sketch.cell_size - 1}), kNone);
  EXPECT_EQ(sketch.Locate({kMm + 2 * sketch.cell_size, 10}), kNone);
  EXPECT_EQ(sketch.Locate({std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}), kNone);
  // A layer without points finds nothing.
  const LayerSketch empty;
  EXPECT_EQ(empty.Locate({0, 0}), kNone);
  EXPECT_TRUE(empty.EdgesNear({0, 0}, {kMm, kMm}).empty());
}

TEST(LayerSketchQueriesTest, EdgesNear) {
  const LayerSketch sketch = Square();
  const auto one_cell = sketch.EdgesNear({50000, 50000}, {50000, 50000});
  EXPECT_TRUE(std::is_sorted(one_cell.begin(), one_cell.end()));
  EXPECT_EQ(std::adjacent_find(one_cell.begin(), one_cell.end()), one_cell.end());
  EXPECT_NE(std::find(one_cell.begin(), one_cell.end(), 0u), one_cell.end());
  // A box far wider than the grid is clamped to it: every edge, at once.
  const int64_t far = int64_t{1} << 60;
  EXPECT_EQ(sketch.EdgesNear({-far, -far}, {far, far}), (std::vector<uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(sketch.EdgesNear({far, far}, {far + 1, far + 1}).empty());
}

// The lattice walk as stated: every lattice point listed, then sorted.
std::vector<Point> PlainCandidates(Point A, Point B, Point C, int64_t step, uint64_t limit) {
  auto len = [](Point p, Point q) { return std::hypot(double(p.x - q.x), double(p.y - q.y)); };
  const double a = len(B, C), b = len(C, A), c = len(A, B);
  if (!(a + b + c > 0)) return {};
  const Point in{std::llround((a * A.x + b * B.x + c * C.x) / (a + b + c)),
                 std::llround((a * A.y + b * B.y + c * C.y) / (a + b + c))};
  std::vector<Point> all{in};
  const __int128 s = std::max<int64_t>(step, 1);
  auto first = [&](int64_t m) { return m + s - ((s + (m % s)) % s); };
  auto e = [](Point p, Point q, __int128 x, __int128 y) {
    return (y - q.y) * (__int128(p.x) - q.x) - (x - q.x) * (__int128(p.y) - q.y);
  };
  for (__int128 y = first(std::min({A.y, B.y, C.y})); y < std::max({A.y, B.y, C.y}); y += s) {
    for (__int128 x = first(std::min({A.x, B.x, C.x})); x < std::max({A.x, B.x, C.x}); x += s) {
      const __int128 e1 = e(A, C, x, y), e2 = e(C, B, x, y), e3 = e(B, A, x, y);
      if ((e1 > 0 && e2 > 0 && e3 > 0) || (e1 < 0 && e2 < 0 && e3 < 0)) all.push_back({int64_t(x), int64_t(y)});
    }
  }
  std::stable_sort(all.begin(), all.end(), [&](Point l, Point r) { return len(l, in) < len(r, in); });
  if (all.size() > limit) all.resize(limit);
  return all;
}

LayerSketch OneTriangle(Point a, Point b, Point c) {
  LayerSketch sketch;
  sketch.partition.points = {a, b, c};
  sketch.partition.triangles = {{0, 1, 2}};
  return sketch;
}

TEST(ViaCandidatesTest, Cases) {
  EXPECT_TRUE(ViaCandidates(OneTriangle({5, 5}, {5, 5}, {5, 5}), 0, 10, 8).empty());
  // Too small for any lattice point strictly inside: the incentre alone.
  const auto tiny = ViaCandidates(OneTriangle({1, 1}, {9, 1}, {1, 9}), 0, 10, 8);
  ASSERT_EQ(tiny.size(), 1u);
  // A vertex on a multiple of the step does not start the lattice: (0, 0)
  // is a vertex, so the first row and column are at 10.
  const auto aligned = ViaCandidates(OneTriangle({0, 0}, {40, 0}, {0, 40}), 0, 10, 100);
  EXPECT_EQ(aligned, PlainCandidates({0, 0}, {40, 0}, {0, 40}, 10, 100));
  for (size_t i = 1; i < aligned.size(); ++i) {
    EXPECT_GE(aligned[i].x, 10);
    EXPECT_GE(aligned[i].y, 10);
  }
  EXPECT_EQ(aligned.size(), 1u + 3u);  // (10,10), (10,20), (20,10)
  EXPECT_TRUE(ViaCandidates(OneTriangle({0, 0}, {40, 0}, {0, 40}), 0, 10, 0).empty());
  EXPECT_EQ(ViaCandidates(OneTriangle({0, 0}, {40, 0}, {0, 40}), 0, 10, 1).size(), 1u);
}

TEST(ViaCandidatesTest, EqualsThePlainWalk) {
  const Point triangles[][3] = {
      {{0, 0}, {100, 7}, {33, 90}},        {{-50, -50}, {60, -40}, {-45, 70}}, {{0, 0}, {200, 1}, {199, 3}},
      {{13, 17}, {-80, 41}, {22, -95}},    {{0, 0}, {0, 100}, {100, 0}},       {{5, 5}, {95, 5}, {50, 5}},
  };
  for (const auto& t : triangles) {
    for (int64_t step : {1, 3, 7, 10, 25}) {
      for (uint64_t limit : {1u, 2u, 5u, 17u, 1000000u}) {
        EXPECT_EQ(ViaCandidates(OneTriangle(t[0], t[1], t[2]), 0, step, limit),
                  PlainCandidates(t[0], t[1], t[2], step, limit))
            << t[1].x << " step " << step << " limit " << limit;
      }
    }
  }
}

TEST(ViaCandidatesTest, BoardRangeAndFineSteps) {
  // Edge functions of these points overflow 64 bits.
  const int64_t big = 5000000000;
  const LayerSketch wide = OneTriangle({0, 0}, {big, 0}, {0, big});
  EXPECT_EQ(ViaCandidates(wide, 0, 1000000000, 100), PlainCandidates({0, 0}, {big, 0}, {0, big}, 1000000000, 100));
  EXPECT_EQ(ViaCandidates(wide, 0, 1000000000, 100).size(), 1u + 6u);
  // A 1 nm lattice in a 10 mm triangle holds ~5 * 10^13 points; only the
  // first few are ever listed.
  const LayerSketch large = OneTriangle({0, 0}, {10 * kMm, 0}, {0, 10 * kMm});
  const auto fine = ViaCandidates(large, 0, 1, 5);
  ASSERT_EQ(fine.size(), 5u);
  for (size_t i = 2; i < fine.size(); ++i) {
    EXPECT_LE(std::hypot(double(fine[i - 1].x - fine[0].x), double(fine[i - 1].y - fine[0].y)),
              std::hypot(double(fine[i].x - fine[0].x), double(fine[i].y - fine[0].y)));
  }
  EXPECT_EQ(fine[1], fine[0]);  // the incentre is itself a lattice point at 1 nm
}

class VertexRuleTest : public ::testing::Test {
 protected:
  VertexRuleTest() : board_(FixtureBoard(10 * kMm, 10 * kMm, {"A", "B"})), config_(Config()) {}

  static RoutingConfig Config() {
    RoutingConfig config = FixtureConfig();
    config.clearance = 30;
    config.trace_width = 200000;
    config.edge_clearance = 7000;
    return config;
  }

  static LayerSketch Vertices(int32_t owner, int64_t pad_clearance, int64_t slack) {
    LayerSketch layer;
    layer.partition.points = {{kMm, kMm}};
    layer.vertex_net = {owner};
    layer.vertex_pad_clearance = {pad_clearance};
    layer.vertex_mask_margin = {0};
    layer.vertex_slack = {slack};
    layer.vertex_label = {""};
    layer.vertex_obstacle = {std::nullopt};
    return layer;
  }

  Board board_;
  RoutingConfig config_;
};

TEST_F(VertexRuleTest, Clearance) {
  const Sketch sketch(board_, config_, 5000, 0, true);
  // An outline vertex: a 200000 nm track's corner reaches 41422 nm further.
  EXPECT_EQ(sketch.VertexClearance(Vertices(kOutlineNet, 0, 0), 0, 1), 41422 + sketch.geometry.outline_margin);
  EXPECT_GE(sketch.geometry.outline_margin, 7000);
  EXPECT_EQ(sketch.VertexClearance(Vertices(5, -40, 0), 0, 5), 0);  // own net: never negative
  EXPECT_EQ(sketch.VertexClearance(Vertices(kKeepout, 0, 0), 0, 1), 30);
  EXPECT_EQ(sketch.VertexClearance(Vertices(kUnknown, 10, 0), 0, 1), 30);
  EXPECT_EQ(sketch.VertexClearance(Vertices(2, 70, 0), 0, 1), 70);
  LayerSketch masked = Vertices(2, 10, 0);
  masked.vertex_mask_margin = {90};
  EXPECT_EQ(sketch.VertexClearance(masked, 0, 1), 90);
}

TEST_F(VertexRuleTest, Room) {
  const Sketch sketch(board_, config_, 5000, 0, true);
  EXPECT_EQ(sketch.VertexRoom(Vertices(5, 30, -50), 0, 5), 0);
  EXPECT_EQ(sketch.VertexRoom(Vertices(5, 30, -50), 0, 7), 0);
  EXPECT_EQ(sketch.VertexRoom(Vertices(5, 30, -10), 0, 7), 20);
  EXPECT_EQ(sketch.VertexRoom(Vertices(5, 30, 20), 0, 5), 30);
  EXPECT_EQ(sketch.VertexRoom(Vertices(5, 30, 20), 0, 7), 50);
}

}  // namespace
}  // namespace router::routing::sketch
