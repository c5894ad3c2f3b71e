#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

std::vector<Point> Box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A 10 x 1 mm wall whose top runs from (10, 1) mm back to (0, 1) mm.
std::vector<Point> Wall() { return {{0, 0}, {10 * kMm, 0}, {10 * kMm, kMm}, {0, kMm}}; }

struct FeetCase {
  const char* name;
  std::vector<Point> pad;  // the second polygon
  int64_t reach;
  std::vector<Point> wall_after;  // the wall once its feet are in
};

TEST(WallFeetTest, FootOppositeANearbyCorner) {
  const int64_t gap = 200000;
  const auto wall = Wall();
  const FeetCase cases[] = {
      // Corners 0.2 mm above the wall; the second lower corner lies 0.1 mm
      // along from the first, within the gap, so it gets no foot of its own.
      {"one foot", Box(4 * kMm, 1200000, 4100000, 1300000), kMm,
       {{0, 0}, {10 * kMm, 0}, {10 * kMm, kMm}, {4 * kMm, kMm}, {0, kMm}}},
      {"reach 0", Box(4 * kMm, 1200000, 4100000, 1300000), 0, wall},
      {"reach -5", Box(4 * kMm, 1200000, 4100000, 1300000), -5, wall},
      {"beyond the reach", Box(4 * kMm, 2100000, 4100000, 2200000), kMm, wall},
      {"too near the wall's end", Box(100000, 1200000, 150000, 1300000), kMm, wall},
      // Exactly the gap from the wall's end is far enough.
      {"exactly the gap from the end", Box(gap, 1200000, gap - 50000, 1300000), kMm,
       {{0, 0}, {10 * kMm, 0}, {10 * kMm, kMm}, {gap, kMm}, {0, kMm}}},
      // A reach of 1 nm walks the occupied buckets instead of ten million empty ones.
      {"tiny reach", Box(4 * kMm, kMm + 1, 4100000, 1300000), 1,
       {{0, 0}, {10 * kMm, 0}, {10 * kMm, kMm}, {4 * kMm, kMm}, {0, kMm}}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<Point>> polygons{wall, c.pad};
    std::vector<Point> outline_feet;
    AddWallFeet(polygons, {5, 7}, {}, {}, c.reach, gap, outline_feet);
    EXPECT_EQ(polygons[0], c.wall_after) << c.name;
    EXPECT_TRUE(outline_feet.empty()) << c.name;
  }
}

TEST(WallFeetTest, NoFeetOnDiagonalOrShortSides) {
  // A diagonal wall, and a wall 0.3 mm long: shorter than twice the 0.2 mm gap.
  std::vector<std::vector<Point>> polygons{{{0, 0}, {10 * kMm, 10 * kMm}, {0, 10 * kMm}},
                                           Box(0, 20 * kMm, 300000, 21 * kMm),
                                           Box(5 * kMm, 4 * kMm, 5100000, 4100000),
                                           Box(150000, 21200000, 160000, 21300000)};
  const auto before = polygons;
  std::vector<Point> outline_feet;
  AddWallFeet(polygons, {1, 2, 3, 4}, {}, {}, kMm, 200000, outline_feet);
  EXPECT_EQ(polygons[0], before[0]);
  EXPECT_EQ(polygons[1], before[1]);
}

TEST(WallFeetTest, OutlineFeetAndTakenCoordinates) {
  // A pad 0.3 mm inside the outline's bottom edge.
  const std::vector<Point> outline = Box(0, 0, 10 * kMm, 10 * kMm);
  std::vector<std::vector<Point>> polygons{Box(3 * kMm, 300000, 3100000, 400000)};
  std::vector<Point> outline_feet;
  AddWallFeet(polygons, {5}, {}, outline, kMm, 200000, outline_feet);
  EXPECT_EQ(outline_feet, (std::vector<Point>{{3 * kMm, 0}}));

  // A neck end of the wall's own net along the wall takes that coordinate.
  std::vector<std::vector<Point>> walled{Wall(), Box(4 * kMm, 1200000, 4100000, 1300000)};
  const std::vector<TerminalPoint> terminals{{{4050000, 5 * kMm}, 5, 0, {}}};
  outline_feet.clear();
  AddWallFeet(walled, {5, 7}, terminals, {}, kMm, 200000, outline_feet);
  EXPECT_EQ(walled[0], Wall());
}

RoutingObstacle BoxObstacle(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t net, int64_t clearance,
                            std::string label, std::string footprint = "") {
  RoutingObstacle o;
  o.shape = ObstacleShape::Box;
  o.bounds = {x0, y0, x1, y1, true};
  o.net = net;
  o.own_clearance = clearance;
  o.label = ObstacleLabel(std::move(label));
  o.footprint = std::move(footprint);
  return o;
}

uint64_t VertexAt(const LayerSketch& sketch, Point p) {
  const auto& points = sketch.partition.points;
  const auto it = std::find(points.begin(), points.end(), p);
  return it == points.end() ? kNone : static_cast<uint64_t>(it - points.begin());
}

class LayerSketchBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
    config_ = FixtureConfig();
    auto& obstacles = geometry_.obstacles;
    obstacles.push_back(BoxObstacle(2 * kMm, 2 * kMm, 3 * kMm, 3 * kMm, 5, 100000, "R1:1", "R1"));
    obstacles.back().mask_clearance = 50000;
    obstacles.push_back(BoxObstacle(3 * kMm, 2 * kMm, 4 * kMm, 3 * kMm, 5, 300000, "R1:2", "R1"));
    obstacles.push_back(BoxObstacle(4 * kMm, 2 * kMm, 5 * kMm, 3 * kMm, 7, 0, "track"));
    obstacles.push_back(BoxObstacle(8 * kMm, 2 * kMm, 9 * kMm, 3 * kMm, -1, 0, "keep-out"));
    obstacles.push_back(BoxObstacle(12 * kMm, 2 * kMm, 13 * kMm, 3 * kMm, 5, 0, "no vias"));
    obstacles.back().scope = ObstacleScope::Via;
    obstacles.push_back(BoxObstacle(14 * kMm, 2 * kMm, 15 * kMm, 3 * kMm, 5, 0, "back", "R9"));
    obstacles.back().layer = 1;
  }

  LayerSketch Build(const std::vector<TerminalPoint>& terminals, int64_t wall_feet = 0,
                    const std::vector<RouteVia>& vias = {}) {
    LayerSketch sketch(0);
    sketch.Build(board_, config_, geometry_, 0, vias, terminals, wall_feet);
    return sketch;
  }

  Board board_;
  RoutingConfig config_;
  RoutingGeometry geometry_;
};

TEST_F(LayerSketchBuildTest, VertexNetsClearancesAndLabels) {
  const std::vector<Point> corners{{6 * kMm, 5 * kMm}, {6100000, 5 * kMm}, {6100000, 5100000}};
  const std::vector<TerminalPoint> terminals{
      {{6 * kMm, 6 * kMm}, 9, -3000, corners},
      {{7 * kMm, 6 * kMm}, 9, 125000, corners},
      {{2 * kMm, 2 * kMm}, 9, 500, corners},  // on the first pad's corner
  };
  const LayerSketch sketch = Build(terminals);
  ASSERT_TRUE(sketch.partition.Valid());
  EXPECT_EQ(sketch.name, "F.Cu");
  struct Expect {
    Point at;
    int32_t net;
    int64_t pad_clearance, mask_margin, slack;
    std::string label;
    std::optional<uint64_t> obstacle;
  };
  const Expect expected[] = {
      {{0, 0}, kOutlineNet, 0, 0, 0, "outline", std::nullopt},
      {{2 * kMm, 2 * kMm}, 5, 100000, 50000, 0, "R1:1", 0},
      {{3 * kMm, 2 * kMm}, 5, 300000, 50000, 0, "R1:1", 0},  // shared by both pads of net 5
      {{4 * kMm, 3 * kMm}, kUnknown, 300000, 0, 0, "R1:2", 1},  // pad of net 5 meets net 7
      {{5 * kMm, 3 * kMm}, 7, 0, 0, 0, "track", std::nullopt},
      {{8 * kMm, 2 * kMm}, kKeepout, 0, 0, 0, "keep-out", std::nullopt},
      {{6 * kMm, 6 * kMm}, 9, 0, 0, -3000, "neck end, released", std::nullopt},
      {{7 * kMm, 6 * kMm}, 9, 0, 0, 125000, "neck end", std::nullopt},
  };
  for (const auto& e : expected) {
    const uint64_t v = VertexAt(sketch, e.at);
    ASSERT_NE(v, kNone) << e.at.x << "," << e.at.y;
    EXPECT_EQ(sketch.vertex_net[v], e.net) << e.label;
    EXPECT_EQ(sketch.vertex_pad_clearance[v], e.pad_clearance) << e.label;
    EXPECT_EQ(sketch.vertex_mask_margin[v], e.mask_margin) << e.label;
    EXPECT_EQ(sketch.vertex_slack[v], e.slack) << e.label;
    EXPECT_EQ(sketch.vertex_label[v], e.label);
    EXPECT_EQ(sketch.vertex_obstacle[v], e.obstacle) << e.label;
  }
  // Obstacles that only forbid vias, and those of other layers, are not walls here.
  EXPECT_EQ(VertexAt(sketch, {12 * kMm, 2 * kMm}), kNone);
  EXPECT_EQ(VertexAt(sketch, {14 * kMm, 2 * kMm}), kNone);
  // Pad outlines only for neck ends that kept their own vertex.
  EXPECT_EQ(sketch.pad_outlines.size(), 2u);
  EXPECT_EQ(sketch.pad_outlines.at(VertexAt(sketch, {6 * kMm, 6 * kMm})), corners);
  EXPECT_FALSE(sketch.pad_outlines.contains(VertexAt(sketch, {2 * kMm, 2 * kMm})));
}

TEST_F(LayerSketchBuildTest, EdgesTrianglesWallsAndEmptyOccupants) {
  const LayerSketch sketch = Build({}, kMm, {RouteVia{{17 * kMm, 7 * kMm}, 600000, 300000, 2, 0, 1}});
  ASSERT_TRUE(sketch.partition.Valid());
  const auto& triangles = sketch.partition.triangles;
  ASSERT_EQ(sketch.triangle_edges.size(), triangles.size());
  ASSERT_EQ(sketch.edge_triangles.size(), sketch.edges.size());
  for (uint64_t t = 0; t < triangles.size(); ++t) {
    const auto& sides = sketch.triangle_edges[t];
    EXPECT_EQ(std::set<uint64_t>(sides.begin(), sides.end()).size(), 3u);
    for (uint64_t e : sides) {
      const auto& slots = sketch.edge_triangles[e];
      EXPECT_TRUE(slots[0] == static_cast<int64_t>(t) || slots[1] == static_cast<int64_t>(t));
    }
    EXPECT_EQ(sketch.edges[sides[0]], geometry::PartitionEdge(std::min(triangles[t].a, triangles[t].b),
                                                              std::max(triangles[t].a, triangles[t].b)));
  }
  uint64_t walls = 0, one_sided = 0;
  for (uint64_t e = 0; e < sketch.edges.size(); ++e) {
    EXPECT_LT(sketch.edges[e].first, sketch.edges[e].second);
    EXPECT_NE(sketch.edge_triangles[e][0], -1);
    one_sided += sketch.edge_triangles[e][1] == -1;
    walls += sketch.wall_bits[e];
  }
  EXPECT_GT(one_sided, 0u);  // the board outline
  EXPECT_EQ(walls, sketch.partition.constrained.size());
  EXPECT_EQ(sketch.occupants.size(), sketch.edges.size());
  EXPECT_EQ(sketch.passing.size(), triangles.size());
  // The sketch's own via is a wall of its net.
  const uint64_t via_corner = VertexAt(sketch, OutlineOf([] {
                                         RoutingObstacle d;
                                         d.shape = ObstacleShape::Circle;
                                         d.a = {17 * kMm, 7 * kMm};
                                         d.radius = 300000;
                                         return d;
                                       }())[0]);
  ASSERT_NE(via_corner, kNone);
  EXPECT_EQ(sketch.vertex_label[via_corner], "via");
  EXPECT_EQ(sketch.vertex_net[via_corner], 2);
  // With 1 mm feet, the outline's bottom edge gets a foot under the keep-out,
  // 2 mm away: none; the pads' corners 2 mm above it: none either.
  EXPECT_EQ(VertexAt(sketch, {8 * kMm, 0}), kNone);

  // Copies are deep and equal.
  LayerSketch copy = sketch;
  EXPECT_EQ(copy.edges, sketch.edges);
  EXPECT_EQ(copy.triangle_cells, sketch.triangle_cells);
  copy.occupants[0].push_back(3);
  EXPECT_TRUE(sketch.occupants[0].empty());
}

TEST_F(LayerSketchBuildTest, WallFeetReachThePartition) {
  // A small post whose lower corners sit 0.4 mm above the keep-out's top side:
  // with 1 mm feet that side gets a vertex straight below the post's left corner.
  geometry_.obstacles.push_back(BoxObstacle(8500000, 3400000, 8600000, 3500000, -1, 0, "post"));
  const LayerSketch with_feet = Build({}, kMm);
  const LayerSketch without = Build({}, 0);
  const uint64_t foot = VertexAt(with_feet, {8500000, 3 * kMm});
  ASSERT_NE(foot, kNone);
  EXPECT_EQ(with_feet.vertex_net[foot], kKeepout);
  EXPECT_EQ(with_feet.vertex_label[foot], "keep-out");
  EXPECT_EQ(VertexAt(without, {8500000, 3 * kMm}), kNone);
}

TEST(LayerSketchLocatorTest, GridSize) {
  struct Case {
    int64_t width, height, cell, columns, rows;
  };
  const Case cases[] = {{30 * kMm, 10 * kMm, 117188, 256, 86}, {5 * kMm, 5 * kMm, 100000, 51, 51}};
  for (const auto& c : cases) {
    LayerSketch sketch;
    sketch.partition.points = {{-7, 3}, {c.width - 7, 3 + c.height}};
    sketch.BuildLocator();
    EXPECT_EQ(sketch.grid_origin, (Point{-7, 3}));
    EXPECT_EQ(sketch.cell_size, c.cell);
    EXPECT_EQ(sketch.columns, c.columns);
    EXPECT_EQ(sketch.rows, c.rows);
    EXPECT_EQ(sketch.triangle_cells.starts.size(), static_cast<size_t>(c.columns * c.rows + 1));
  }
  LayerSketch empty;
  empty.BuildLocator();
  EXPECT_EQ(empty.cell_size, 1);
  EXPECT_EQ(empty.columns, 0);
}

TEST(LayerSketchLocatorTest, FilingTakesOneColumnOfSlackAndNoExtraRow) {
  LayerSketch sketch;
  // A 5 x 5 mm grid of 0.1 mm cells; a small triangle inside cells (10..11, 10..11).
  sketch.partition.points = {{0, 0}, {5 * kMm, 5 * kMm}, {1050000, 1050000}, {1150000, 1050000}, {1050000, 1150000}};
  sketch.partition.triangles = {{2, 3, 4}};
  sketch.edges = {{2, 3}};
  sketch.BuildLocator();
  auto cells_of = [&](const LayerSketch::CellGrid& grid, uint32_t item) {
    std::set<std::pair<int64_t, int64_t>> cells;
    for (int64_t c = 0; c + 1 < static_cast<int64_t>(grid.starts.size()); ++c) {
      for (uint32_t i = grid.starts[c]; i < grid.starts[c + 1]; ++i) {
        if (grid.items[i] == item) cells.emplace(c / sketch.columns, c % sketch.columns);
      }
    }
    return cells;
  };
  std::set<std::pair<int64_t, int64_t>> expected;
  for (int64_t r = 10; r <= 11; ++r) {
    for (int64_t k = 9; k <= 12; ++k) expected.emplace(r, k);
  }
  EXPECT_EQ(cells_of(sketch.triangle_cells, 0), expected);
  std::set<std::pair<int64_t, int64_t>> edge_expected;
  for (int64_t k = 9; k <= 12; ++k) edge_expected.emplace(10, k);
  EXPECT_EQ(cells_of(sketch.edge_cells, 0), edge_expected);
}

}  // namespace
}  // namespace router::routing::sketch
