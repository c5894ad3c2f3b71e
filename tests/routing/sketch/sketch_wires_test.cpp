#include <gtest/gtest.h>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

TEST(CrossingPointTest, SpreadsOccupantsEvenlyRoundingHalvesUp) {
  struct Case {
    Point a, b;
    uint64_t k, n;
    Point expected;
  };
  const int64_t big = int64_t{1} << 62;
  const Case cases[] = {
      {{0, 0}, {10, 0}, 0, 1, {5, 0}},
      {{0, 0}, {10, 0}, 0, 2, {3, 0}},
      {{0, 0}, {10, 0}, 1, 2, {7, 0}},
      {{0, 0}, {3, 0}, 0, 1, {2, 0}},
      {{3, 0}, {0, 0}, 0, 1, {2, 0}},  // the half goes up whichever way the cut runs
      {{0, 3}, {0, 0}, 0, 1, {0, 2}},
      {{-big, -big}, {big, big}, 0, 1, {0, 0}},
      {{-big, 0}, {big, 0}, 2, 2, {big, 0}},
      {{0, 0}, {big, 0}, 0, 2, {big / 3, 0}},  // 2^62 / 3 ends in .33: rounds down
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CrossingPoint(c.a, c.b, c.k, c.n), c.expected) << c.a.x << "," << c.a.y << " " << c.k << "/" << c.n;
  }
}

// A 10 x 10 um square split along its diagonal B-C, with wires placed by hand.
class SketchWiresTest : public ::testing::Test {
 protected:
  SketchWiresTest()
      : board_(FixtureBoard(20 * kMm, 10 * kMm, {"A", "B", "C"})), config_(FixtureConfig()),
        sketch_(board_, config_, 5000, 0, true) {
    LayerSketch& layer = sketch_.layers[0];
    layer = LayerSketch(0);
    layer.partition.points = {{0, 0}, {10000, 0}, {0, 10000}, {10000, 10000}};
    layer.partition.triangles = {{0, 1, 2}, {1, 3, 2}};
    layer.edges = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}};
    layer.triangle_edges = {{0, 1, 2}, {3, 4, 1}};
    layer.edge_triangles = {{0, -1}, {0, 1}, {0, -1}, {1, -1}, {1, -1}};
    layer.occupants.assign(5, {});
    layer.passing.assign(2, {});
    layer.BuildLocator();
  }

  // Appends a wire and files it into the lists, `places` giving its place on each cut.
  uint64_t Add(int32_t net, Point start, Point end, std::vector<uint64_t> triangles, std::vector<uint64_t> edges,
               std::vector<uint64_t> places) {
    RouteGraphWire wire;
    wire.net = net;
    wire.width = 200;
    wire.start = start;
    wire.end = end;
    wire.triangles = std::move(triangles);
    wire.edges = std::move(edges);
    const uint64_t index = sketch_.graph.wires.size();
    LayerSketch& layer = sketch_.layers[0];
    for (size_t i = 0; i < wire.edges.size(); ++i) {
      auto& list = layer.occupants[wire.edges[i]];
      list.insert(list.begin() + static_cast<int64_t>(std::min<uint64_t>(places[i], list.size())), index);
    }
    for (uint64_t t : wire.triangles) {
      auto& list = layer.passing[t];
      if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
    }
    sketch_.graph.wires.push_back(std::move(wire));
    return index;
  }

  Board board_;
  RoutingConfig config_;
  Sketch sketch_;
};

TEST_F(SketchWiresTest, PolylineAndCrossings) {
  const uint64_t straight = Add(1, {1000, 1000}, {1000, 1000}, {0}, {}, {});
  EXPECT_EQ(sketch_.Polyline(sketch_.graph.wires[straight]), (std::vector<Point>{{1000, 1000}, {1000, 1000}}));
  EXPECT_TRUE(sketch_.Crossings(sketch_.graph.wires[straight]).empty());

  const uint64_t w = Add(1, {2000, 2000}, {8000, 8000}, {0, 1}, {1}, {0});
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[w], 0), (Point{5000, 5000}));  // the midpoint
  // A wire crossing the diagonal twice: out and back.
  const uint64_t twice = Add(2, {1000, 3000}, {3000, 1000}, {0, 1, 0}, {1, 1}, {1, 2});
  const uint64_t other = Add(3, {500, 500}, {9000, 9000}, {0, 1}, {1}, {1});
  // Occupants of the diagonal, from B (10000, 0) to C (0, 10000): w, other, twice, twice.
  ASSERT_EQ(sketch_.layers[0].occupants[1], (std::vector<uint64_t>{w, other, twice, twice}));
  const auto& wire = sketch_.graph.wires[twice];
  EXPECT_EQ(sketch_.Polyline(wire), (std::vector<Point>{{1000, 3000}, {4000, 6000}, {2000, 8000}, {3000, 1000}}));
  const auto crossings = sketch_.Crossings(wire);
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_EQ(crossings[0], (SketchConnectionReport::Crossing{{10000, 0}, {0, 10000}, 2, 4}));
  EXPECT_EQ(crossings[1].rank, 3u);
  // An occurrence list says which own entry belongs to which crossing.
  sketch_.graph.wires[twice].crossing_ranks = {1, 0};
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[twice], 0), (Point{2000, 8000}));
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[twice], 1), (Point{4000, 6000}));
  // A copy of a wire is on no cut: its crossings sit at the cut's first end.
  const RouteGraphWire copy = sketch_.graph.wires[w];
  EXPECT_EQ(sketch_.WirePoint(copy, 0), (Point{10000, 0}));
  EXPECT_EQ(sketch_.Crossings(copy)[0].rank, 4u);
}

TEST_F(SketchWiresTest, TriangleQuery) {
  const uint64_t w = Add(1, {2000, 2000}, {8000, 8000}, {0, 1}, {1}, {0});
  const uint64_t twice = Add(2, {1000, 3000}, {3000, 1000}, {0, 1, 0}, {1, 1}, {1, 2});
  // In triangle 0: w's leg runs (2000,2000)-(7500,2500); twice's legs run
  // (1000,3000)-(5000,5000) and (2500,7500)-(3000,1000).
  struct Case {
    const char* name;
    Point a, b;
    int32_t net;
    std::vector<uint64_t> expected;
  };
  const Case cases[] = {
      {"crosses only w", {6000, 1000}, {6000, 3000}, 9, {w}},
      {"crosses both of twice's legs: listed once", {500, 4000}, {4000, 4000}, 9, {twice}},
      {"shares w's start", {2000, 2000}, {100, 100}, 9, {w}},
      {"ends inside w's leg", {3100, 2100}, {3100, 1500}, 9, {}},
      {"meets both", {1000, 3000}, {6000, 2000}, 9, {w, twice}},
      {"own net left out", {6000, 1000}, {6000, 3000}, 1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sketch_.Crossings(0, 0, c.a, c.b, c.net, false), c.expected) << c.name;
  }
  EXPECT_EQ(sketch_.Crossings(0, 0, {1000, 3000}, {6000, 2000}, 9, true), (std::vector<uint64_t>{w}));
  sketch_.graph.wires[w].removed = true;
  EXPECT_EQ(sketch_.Crossings(0, 0, {6000, 1000}, {6000, 3000}, 9, false), (std::vector<uint64_t>{}));
  sketch_.graph.wires[w].removed = false;
  sketch_.graph.wires[w].lost = true;
  EXPECT_EQ(sketch_.Crossings(0, 0, {6000, 1000}, {6000, 3000}, 9, false), (std::vector<uint64_t>{}));
}

TEST_F(SketchWiresTest, Remove) {
  const uint64_t a = Add(1, {2000, 2000}, {8000, 8000}, {0, 1}, {1}, {0});
  const uint64_t b = Add(2, {1000, 3000}, {3000, 1000}, {0, 1, 0}, {1, 1}, {1, 2});
  const uint64_t c = Add(3, {500, 500}, {9000, 9000}, {0, 1}, {1}, {1});
  sketch_.Remove(b);
  const auto& layer = sketch_.layers[0];
  EXPECT_EQ(layer.occupants[1], (std::vector<uint64_t>{a, c}));
  EXPECT_EQ(layer.passing[0], (std::vector<uint64_t>{a, c}));
  EXPECT_TRUE(sketch_.graph.wires[b].removed);
  EXPECT_EQ(sketch_.graph.wires[b].edges.size(), 2u);  // the walk is kept
  // The two that stay are crossed at a third and two thirds of the cut.
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[a], 0), (Point{6667, 3333}));
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[c], 0), (Point{3333, 6667}));
  // A second removal leaves the lists alone.
  sketch_.layers[0].occupants[1].push_back(b);
  sketch_.Remove(b);
  EXPECT_EQ(sketch_.layers[0].occupants[1].back(), b);
}

TEST_F(SketchWiresTest, OwnViasListTheSketchsFirst) {
  sketch_.board_vias.push_back({{100, 100}, 600000, 300000, 1, 0, 1});
  sketch_.board_vias.push_back({{200, 200}, 600000, 300000, 2, 0, 1});
  sketch_.graph.topology_vias.push_back({{300, 300}, 500000, 250000, 1, 0, 1});
  RouteGraphWire wire;
  wire.net = 1;
  const auto vias = OwnVias(sketch_, wire);
  ASSERT_EQ(vias.size(), 2u);
  EXPECT_EQ(vias[0].position, (Point{300, 300}));
  EXPECT_EQ(vias[1].position, (Point{100, 100}));
}

class ViaSiteTest : public ::testing::Test {
 protected:
  ViaSiteTest() : board_(Fixture()), config_(FixtureConfig()), sketch_(board_, config_, 5000, kMm, true) {}

  static Board Fixture() {
    Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
    board.tracks.push_back(Track{Point{10 * kMm, 2 * kMm}, Point{10 * kMm, 8 * kMm}, 250000, "F.Cu", 2, "B"});
    board.RebuildDerivedData();
    return board;
  }

  Board board_;
  RoutingConfig config_;
  Sketch sketch_;
};

TEST_F(ViaSiteTest, ClearOfOwnCopper) {
  EXPECT_TRUE(sketch_.ViaClearOfOwnCopper({10 * kMm, 5 * kMm}, 2, 600000));
  EXPECT_FALSE(sketch_.ViaClearOfOwnCopper({10 * kMm + 1, 5 * kMm}, 2, 600000));
  EXPECT_TRUE(sketch_.ViaClearOfOwnCopper({12 * kMm, 5 * kMm}, 2, 600000));
  EXPECT_TRUE(sketch_.ViaClearOfOwnCopper({10 * kMm + 1, 5 * kMm}, 1, 600000));  // other nets are not looked at
}

TEST_F(ViaSiteTest, OwnViasOfOtherNetsKeepTheirDistance) {
  const Point own{15 * kMm, 5 * kMm};
  sketch_.graph.topology_vias.push_back({own, 600000, 300000, 1, 0, 1});
  const int64_t distance = (600000 + 600000) / 2 + config_.ClearanceBetween(2, 1) + sketch_.margin;
  EXPECT_TRUE(sketch_.ViaSite({own.x + distance, own.y}, 2, 600000, 300000));
  EXPECT_FALSE(sketch_.ViaSite({own.x + distance - 1, own.y}, 2, 600000, 300000));
  // A via of its own net only keeps the hole gap.
  EXPECT_TRUE(sketch_.ViaSite({own.x + 700000, own.y}, 1, 600000, 300000));
  EXPECT_FALSE(sketch_.ViaSite({25 * kMm, 5 * kMm}, 1, 600000, 300000));  // off the board
}

TEST_F(ViaSiteTest, LiveWiresRefuseRemovedOnesDoNot) {
  const Point site{15 * kMm, 5 * kMm};
  LayerSketch& layer = sketch_.layers[0];
  const uint64_t t = layer.Locate(site);
  ASSERT_NE(t, kNone);
  RouteGraphWire wire;
  wire.net = 1;
  wire.width = 200000;
  wire.start = {site.x - kMm, site.y + 500000};
  wire.end = {site.x + kMm, site.y + 500000};
  wire.triangles = {t};
  sketch_.graph.wires.push_back(wire);
  layer.passing[t].push_back(0);
  EXPECT_FALSE(sketch_.ViaSite(site, 2, 600000, 300000));
  sketch_.graph.wires[0].removed = true;
  EXPECT_TRUE(sketch_.ViaSite(site, 2, 600000, 300000));
  // A neck of the via's own net refuses only off its own segment.
  sketch_.graph.wires[0].removed = false;
  sketch_.graph.wires[0].net = 2;
  sketch_.graph.wires[0].neck = true;
  sketch_.graph.wires[0].start.y = site.y + 300000;
  sketch_.graph.wires[0].end.y = site.y + 300000;
  EXPECT_FALSE(sketch_.ViaSite(site, 2, 600000, 300000));
  sketch_.graph.wires[0].start.y = site.y;
  sketch_.graph.wires[0].end.y = site.y;
  EXPECT_TRUE(sketch_.ViaSite(site, 2, 600000, 300000));
}

}  // namespace
}  // namespace router::routing::sketch
