#include <gtest/gtest.h>

#include <algorithm>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

// A fan of four triangles around the centre vertex 0 at (0, 0): quadrant
// triangles 0 (+x, +y), 1 (+y, -x), 2 (-x, -y), 3 (-y, +x). Spokes 0 (+x),
// 1 (+y), 2 (-x), 3 (-y) run from the centre outward; rims 4 to 7 close the
// fan and have a triangle on one side only.
LayerSketch Fan() {
  LayerSketch layer(0);
  layer.partition.points = {{0, 0}, {10000, 0}, {0, 10000}, {-10000, 0}, {0, -10000}};
  layer.partition.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 1, 4}};
  layer.edges = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {1, 4}};
  layer.triangle_edges = {{0, 1, 4}, {1, 2, 5}, {2, 3, 6}, {3, 0, 7}};
  layer.edge_triangles = {{0, 3}, {0, 1}, {1, 2}, {2, 3}, {0, -1}, {1, -1}, {2, -1}, {3, -1}};
  layer.vertex_net = {10, 11, 12, 13, 14};
  layer.vertex_pad_clearance.assign(5, 0);
  layer.vertex_mask_margin.assign(5, 0);
  layer.vertex_slack.assign(5, 0);
  layer.vertex_label.assign(5, "");
  layer.vertex_obstacle.assign(5, std::nullopt);
  layer.wall_bits = {false, false, false, false, true, true, true, true};
  layer.occupants.assign(8, {});
  layer.passing.assign(4, {});
  layer.BuildLocator();
  return layer;
}

Sketch::Lifted LiftOf(const LayerSketch& layer, const std::vector<Point>& points, std::string* why = nullptr) {
  std::string reason;
  Sketch::Lifted lifted = Sketch::Lift(layer, points, reason);
  if (why) *why = reason;
  return lifted;
}

TEST(SketchLiftTest, WalksAcrossTheFan) {
  const LayerSketch fan = Fan();
  // Once round the centre and on past the +y spoke again.
  const std::vector<Point> spiral = {{3000, 1000}, {-1000, 3000}, {-3000, -1000}, {1000, -3000}, {3000, 200},
                                     {-500, 2000}};
  const auto lifted = LiftOf(fan, spiral);
  ASSERT_TRUE(lifted.ok);
  EXPECT_EQ(lifted.triangles, (std::vector<uint64_t>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(lifted.edges, (std::vector<uint64_t>{1, 2, 3, 0, 1}));
  ASSERT_EQ(lifted.positions.size(), 5u);
  EXPECT_DOUBLE_EQ(lifted.positions[0], 0.25);  // (0, 2500) on the +y spoke
  EXPECT_DOUBLE_EQ(lifted.positions[1], 0.25);  // (-2500, 0)
  EXPECT_NEAR(lifted.positions[4], 1743.0 / 10000.0, 1e-4);
}

TEST(SketchLiftTest, CrossingsCancelAndVerticesInsideCuts) {
  const LayerSketch fan = Fan();
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<uint64_t> triangles;
    std::vector<uint64_t> edges;
  };
  const Case cases[] = {
      {"over the +y spoke and straight back", {{3000, 1000}, {-1000, 3000}, {2000, 2000}}, {0}, {}},
      {"a vertex inside the +y spoke, on across", {{3000, 1000}, {0, 4000}, {-2000, 3000}}, {0, 1}, {1}},
      {"a vertex inside the spoke, back to the same side", {{3000, 1000}, {0, 4000}, {2000, 6000}}, {0}, {}},
      {"no crossing", {{3000, 1000}, {1000, 3000}}, {0}, {}},
  };
  for (const Case& c : cases) {
    const auto lifted = LiftOf(fan, c.points);
    ASSERT_TRUE(lifted.ok) << c.name;
    EXPECT_EQ(lifted.triangles, c.triangles) << c.name;
    EXPECT_EQ(lifted.edges, c.edges) << c.name;
  }
  EXPECT_DOUBLE_EQ(LiftOf(fan, cases[1].points).positions[0], 0.4);
}

TEST(SketchLiftTest, FailuresAndTheirReasons) {
  LayerSketch fan = Fan();
  std::string why = "untouched";
  EXPECT_FALSE(Sketch::Lift(fan, {{1000, 1000}, {1000, 1000}, {1000, 1000}}, why).ok);
  EXPECT_FALSE(Sketch::Lift(fan, {}, why).ok);
  EXPECT_EQ(why, "untouched");
  why.clear();
  EXPECT_FALSE(Sketch::Lift(fan, {{2000, 2000}, {2000, 2000}}, why).ok);
  EXPECT_EQ(why, "");

  struct Case {
    std::vector<Point> points;
    const char* why;
  };
  const Case cases[] = {
      {{{20000, 20000}, {30000, 30000}}, "start not located"},
      // From vertex 1 just below the +x spoke: the start is taken above it.
      {{{10000, 0}, {5000, -3}, {5000, -2000}}, "end not in the last triangle"},
      {{{3000, 1000}, {2000, 3000}, {1000, 2000}, {8000, 8000}}, "piece 2: off the partition"},
  };
  for (const Case& c : cases) {
    const auto lifted = LiftOf(fan, c.points, &why);
    EXPECT_FALSE(lifted.ok) << c.why;
    EXPECT_TRUE(lifted.triangles.empty() && lifted.edges.empty() && lifted.positions.empty());
    EXPECT_EQ(why, c.why);
  }
  // A triangle that does not list the cut it is left by.
  fan.triangle_edges[0] = {0, 4, 4};
  EXPECT_FALSE(LiftOf(fan, {{3000, 1000}, {-1000, 3000}}, &why).ok);
  EXPECT_EQ(why, "piece 0: a crossing off the walk");
}

TEST(SketchLiftTest, ASliverAtTheStartIsDropped) {
  const LayerSketch fan = Fan();
  // 1 nm below the +x spoke, off the fan: dropped, the lift runs straight.
  const auto trimmed = LiftOf(fan, {{10000, 0}, {5000, -1}, {3000, 3000}});
  ASSERT_TRUE(trimmed.ok);
  EXPECT_EQ(trimmed.edges, (std::vector<uint64_t>{}));
  // 3 nm off is a real point: the start is taken above the spoke, the way
  // back over it then ends below.
  std::string why;
  EXPECT_FALSE(LiftOf(fan, {{10000, 0}, {5000, -3}, {3000, 3000}}, &why).ok);
  EXPECT_EQ(why, "end not in the last triangle");
  // The same at the back.
  EXPECT_TRUE(LiftOf(fan, {{3000, 3000}, {5000, -1}, {10000, 0}}).edges.empty());
}

// Two cuts crossing the piece at one point (a layer drawn by hand): the
// lower edge index goes first, though the other lies nearer its first end.
TEST(SketchLiftTest, CrossingsAtOneParameterGoByEdgeIndex) {
  LayerSketch layer(0);
  layer.partition.points = {{5000, 0}, {5000, 10000}, {3000, 1000}, {8000, 11000}, {12000, 0}};
  layer.partition.triangles = {{0, 1, 2}, {0, 1, 3}, {0, 3, 4}};
  layer.edges = {{0, 1}, {2, 3}};
  layer.triangle_edges = {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}};
  layer.edge_triangles = {{0, 1}, {1, 2}};
  layer.BuildLocator();
  std::string why;
  const auto lifted = LiftOf(layer, {{4500, 5000}, {8000, 5000}}, &why);
  ASSERT_TRUE(lifted.ok) << why;
  EXPECT_EQ(lifted.edges, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(lifted.triangles, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_DOUBLE_EQ(lifted.positions[0], 0.5);
  EXPECT_DOUBLE_EQ(lifted.positions[1], 0.4);
}

class SketchInsertTest : public ::testing::Test {
 protected:
  SketchInsertTest()
      : board_(FixtureBoard(20 * kMm, 10 * kMm, {"A", "B", "C"})), config_(FixtureConfig()),
        sketch_(board_, config_, 5000, 0, true) {
    sketch_.layers[0] = Fan();
  }

  LayerSketch& Layer() { return sketch_.layers[0]; }

  uint64_t Lay(int32_t net, const std::vector<Point>& points, const std::vector<uint64_t>& places) {
    std::string why;
    const auto lifted = Sketch::Lift(Layer(), points, why);
    EXPECT_TRUE(lifted.ok) << why;
    RouteGraphWire wire;
    wire.net = net;
    wire.width = 100;
    wire.start = points.front();
    wire.end = points.back();
    wire.triangles = lifted.triangles;
    wire.edges = lifted.edges;
    sketch_.Insert(wire, places);
    return sketch_.graph.wires.size() - 1;
  }

  Board board_;
  RoutingConfig config_;
  Sketch sketch_;
};

TEST_F(SketchInsertTest, PlacesRanksAndPassingLists) {
  const uint64_t other = Lay(2, {{3000, 1000}, {-1000, 3000}}, {0});
  // Crossing the +y spoke twice, both times asked for place 0 of the list
  // as it stood: the second goes after the first.
  const std::vector<Point> spiral = {{3000, 1000}, {-1000, 3000}, {-3000, -1000}, {1000, -3000}, {3000, 200},
                                     {-500, 2000}};
  const uint64_t twice = Lay(1, spiral, {0, 0, 0, 0, 0});
  EXPECT_EQ(Layer().occupants[1], (std::vector<uint64_t>{twice, twice, other}));
  EXPECT_EQ(sketch_.graph.wires[twice].crossing_ranks, (std::vector<uint64_t>{0, 0, 0, 0, 1}));
  // Asked for after `other` first and before it second: ranks 1 and 0.
  const uint64_t swapped = Lay(3, spiral, {3, 0, 0, 0, 0});
  EXPECT_EQ(Layer().occupants[1], (std::vector<uint64_t>{swapped, twice, twice, other, swapped}));
  EXPECT_EQ(sketch_.graph.wires[swapped].crossing_ranks, (std::vector<uint64_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(sketch_.WirePoint(sketch_.graph.wires[swapped], 0), CrossingPoint({0, 0}, {0, 10000}, 4, 5));
  // Each wire once in each triangle it passes, in insertion order.
  EXPECT_EQ(Layer().passing[0], (std::vector<uint64_t>{other, twice, swapped}));
  EXPECT_EQ(Layer().passing[2], (std::vector<uint64_t>{twice, swapped}));
  // A place past the end appends.
  const uint64_t last = Lay(4, {{3000, 1000}, {-1000, 3000}}, {99});
  EXPECT_EQ(Layer().occupants[1].back(), last);
  EXPECT_EQ(sketch_.graph.wires.size(), 4u);
}

TEST_F(SketchInsertTest, NecksTakeTheirPlaceByPosition) {
  for (int32_t net : {2, 3, 4}) Lay(net, {{3000, 1000}, {-1000, 3000}}, {99});
  // Crossing the +y spoke at 0.5: after occupant 0 (at 0.25), before 1 (0.5).
  ASSERT_TRUE(sketch_.InsertNeck(0, {2000, 5000}, {-2000, 5000}, 1, 300, 7));
  const uint64_t neck = sketch_.graph.wires.size() - 1;
  EXPECT_EQ(Layer().occupants[1], (std::vector<uint64_t>{0, neck, 1, 2}));
  const RouteGraphWire& wire = sketch_.graph.wires[neck];
  EXPECT_TRUE(wire.neck);
  EXPECT_EQ(wire.connection, 7u);
  EXPECT_EQ(wire.width, 300);
  EXPECT_EQ(wire.copper_start, (Point{2000, 5000}));
  // Onto an empty cut: place 0. Off the fan: nothing is inserted.
  ASSERT_TRUE(sketch_.InsertNeck(0, {2000, -5000}, {-2000, -5000}, 1, 300, 7));
  EXPECT_EQ(Layer().occupants[3], (std::vector<uint64_t>{neck + 1}));
  EXPECT_FALSE(sketch_.InsertNeck(0, {2000, 2000}, {9000, 9000}, 1, 300, 7));
  EXPECT_EQ(sketch_.graph.wires.size(), neck + 2);
}

TEST_F(SketchInsertTest, NeckFree) {
  // Net 2 from (3000, 1000) over the +y spoke to (-1000, 3000).
  Lay(2, {{3000, 1000}, {-1000, 3000}}, {0});
  EXPECT_TRUE(sketch_.NeckFree(0, {5000, 5000}, {5000, 5000}, 1));      // zero length
  EXPECT_TRUE(sketch_.NeckFree(0, {-3000, 1000}, {-1000, 4000}, 1));    // beside it
  EXPECT_FALSE(sketch_.NeckFree(0, {-3000, 1000}, {-1000, 3000}, 1));   // touches its end
  EXPECT_FALSE(sketch_.NeckFree(0, {1000, 500}, {1000, 5000}, 1));      // crosses it
  EXPECT_FALSE(sketch_.NeckFree(0, {2000, 500}, {-2000, 5000}, 1));     // crosses it before the spoke
  EXPECT_FALSE(sketch_.NeckFree(0, {2000, 3500}, {-2000, 2000}, 1));    // crosses it after the spoke
  EXPECT_TRUE(sketch_.NeckFree(0, {1000, 500}, {1000, 5000}, 2));       // its own net
  EXPECT_FALSE(sketch_.NeckFree(0, {1000, 500}, {9000, 9000}, 1));      // off the fan
  sketch_.Remove(0);
  EXPECT_TRUE(sketch_.NeckFree(0, {1000, 500}, {1000, 5000}, 1));
}

TEST_F(SketchInsertTest, ConnectionsOnOverfullCuts) {
  config_.clearance = 100;
  sketch_.margin = 1000;
  Lay(2, {{3000, 1000}, {-1000, 3000}}, {0});
  EXPECT_TRUE(sketch_.ConnectionsOnOverfullCuts().empty());
  for (uint64_t connection : {5u, 3u, 5u}) {
    const uint64_t w = Lay(3, {{3000, 1000}, {-1000, 3000}}, {0});
    sketch_.graph.wires[w].connection = connection;
  }
  sketch_.graph.wires[0].connection = 9;
  // Needs 100 + 100 + 100 + 100 + 100 + 3 x 1000 on the 10 um spoke: it holds.
  EXPECT_TRUE(sketch_.ConnectionsOnOverfullCuts().empty());
  // A net 3 bundle 8000 wide does not: every wire's connection, once each.
  sketch_.graph.wires[1].width = 8000;
  EXPECT_EQ(sketch_.ConnectionsOnOverfullCuts(), (std::vector<uint64_t>{3, 5, 9}));
  Layer().wall_bits[1] = true;
  EXPECT_TRUE(sketch_.ConnectionsOnOverfullCuts().empty());
}

// Relayout on a sketch built from a board: two layers of a bare 20 x 10 mm
// board, wires lifted from straight polylines.
class SketchRelayoutTest : public ::testing::Test {
 protected:
  SketchRelayoutTest()
      : board_(FixtureBoard(20 * kMm, 10 * kMm, {"A", "B", "C"})), config_(FixtureConfig()),
        sketch_(board_, config_, 5000, 0, true) {}

  uint64_t Lay(uint64_t layer, int32_t net, const std::vector<Point>& points, uint64_t connection) {
    std::string why;
    const auto lifted = Sketch::Lift(sketch_.layers[layer], points, why);
    EXPECT_TRUE(lifted.ok) << why;
    RouteGraphWire wire;
    wire.net = net;
    wire.width = 100000;
    wire.layer = layer;
    wire.start = wire.copper_start = points.front();
    wire.end = wire.copper_end = points.back();
    wire.triangles = lifted.triangles;
    wire.edges = lifted.edges;
    wire.connection = connection;
    std::vector<uint64_t> places;
    for (uint64_t e : lifted.edges) places.push_back(sketch_.layers[layer].occupants[e].size());
    sketch_.Insert(wire, places);
    return sketch_.graph.wires.size() - 1;
  }

  // Every live wire stands once per crossing in its cuts' lists, in its
  // triangles' lists once, and dead wires nowhere.
  void ExpectListsConsistent() {
    for (uint64_t l = 0; l < sketch_.layers.size(); ++l) {
      const LayerSketch& layer = sketch_.layers[l];
      for (uint64_t w = 0; w < sketch_.graph.wires.size(); ++w) {
        const RouteGraphWire& wire = sketch_.graph.wires[w];
        const bool live = !wire.lost && !wire.removed && wire.layer == l;
        for (uint64_t e = 0; e < layer.edges.size(); ++e) {
          const auto expected = live ? std::count(wire.edges.begin(), wire.edges.end(), e) : 0;
          ASSERT_EQ(std::count(layer.occupants[e].begin(), layer.occupants[e].end(), w), expected) << w;
        }
        for (uint64_t t = 0; t < layer.passing.size(); ++t) {
          const bool in_walk = std::find(wire.triangles.begin(), wire.triangles.end(), t) != wire.triangles.end();
          ASSERT_EQ(std::count(layer.passing[t].begin(), layer.passing[t].end(), w), live && in_walk ? 1 : 0);
        }
      }
    }
  }

  Board board_;
  RoutingConfig config_;
  Sketch sketch_;
};

TEST_F(SketchRelayoutTest, ViasComeAndGoWiresKeepTheirShape) {
  ASSERT_TRUE(sketch_.Valid());
  const uint64_t a = Lay(0, 1, {{1 * kMm, 5 * kMm}, {19 * kMm, 5 * kMm}}, 0);
  const uint64_t b = Lay(0, 2, {{1 * kMm, 2 * kMm}, {10 * kMm, 8 * kMm}, {19 * kMm, 2 * kMm}}, 1);
  const uint64_t gone = Lay(1, 3, {{2 * kMm, 2 * kMm}, {18 * kMm, 9 * kMm}}, 2);
  const uint64_t lost = Lay(1, 3, {{2 * kMm, 9 * kMm}, {18 * kMm, 1 * kMm}}, 2);
  sketch_.Remove(gone);
  sketch_.graph.wires[lost].lost = true;
  for (uint64_t e : sketch_.graph.wires[lost].edges) std::erase(sketch_.layers[1].occupants[e], lost);
  for (uint64_t t : sketch_.graph.wires[lost].triangles) std::erase(sketch_.layers[1].passing[t], lost);
  const RouteGraphWire gone_before = sketch_.graph.wires[gone];
  const RouteGraphWire lost_before = sketch_.graph.wires[lost];
  const auto a_shape = sketch_.Polyline(sketch_.graph.wires[a]);
  const auto a_edges = sketch_.graph.wires[a].edges;

  // A via of connection 5 off both wires, then one of connection 6 right on b.
  sketch_.AddVias({routing::testing::ThroughVia({5 * kMm, 8 * kMm}, 3)}, 5);
  ASSERT_EQ(sketch_.graph.topology_via_owners, (std::vector<uint64_t>{5}));
  EXPECT_FALSE(sketch_.graph.wires[a].lost);
  EXPECT_FALSE(sketch_.graph.wires[b].lost);
  EXPECT_EQ(sketch_.Polyline(sketch_.graph.wires[a]).front(), a_shape.front());
  ExpectListsConsistent();
  sketch_.AddVias({routing::testing::ThroughVia({10 * kMm, 8 * kMm}, 3)}, 6);
  ExpectListsConsistent();
  EXPECT_EQ(sketch_.graph.topology_vias.size(), 2u);

  sketch_.RemoveVias(5);
  EXPECT_EQ(sketch_.graph.topology_via_owners, (std::vector<uint64_t>{6}));
  ExpectListsConsistent();
  sketch_.RemoveVias(6);
  EXPECT_TRUE(sketch_.graph.topology_vias.empty());
  ExpectListsConsistent();
  // Wires dead before keep their walk and hold no place.
  EXPECT_EQ(sketch_.graph.wires[gone].edges, gone_before.edges);
  EXPECT_EQ(sketch_.graph.wires[gone].triangles, gone_before.triangles);
  EXPECT_EQ(sketch_.graph.wires[lost].edges, lost_before.edges);
  // Without vias again the layers are the first ones: a crosses what it crossed.
  EXPECT_FALSE(sketch_.graph.wires[a].lost);
  EXPECT_EQ(sketch_.graph.wires[a].edges, a_edges);
  EXPECT_EQ(sketch_.Polyline(sketch_.graph.wires[a]).back(), a_shape.back());
}

TEST_F(SketchRelayoutTest, AWireThatNoLongerLiftsIsLostWithTheReason) {
  const uint64_t a = Lay(0, 1, {{1 * kMm, 5 * kMm}, {19 * kMm, 5 * kMm}}, 0);
  // A wire whose start lies off the board, put in by hand.
  RouteGraphWire stray;
  stray.net = 2;
  stray.width = 1000;
  stray.start = stray.copper_start = {-50 * kMm, -50 * kMm};
  stray.end = stray.copper_end = {1 * kMm, 1 * kMm};
  stray.triangles = {sketch_.layers[0].Locate(stray.end)};
  sketch_.Insert(stray, {});
  const uint64_t s = sketch_.graph.wires.size() - 1;
  sketch_.RemoveVias(99);  // no via of that connection: a relayout all the same
  EXPECT_TRUE(sketch_.graph.wires[s].lost);
  EXPECT_EQ(sketch_.graph.wires[s].note, "start not located");
  EXPECT_FALSE(sketch_.graph.wires[a].lost);
  ExpectListsConsistent();
}

}  // namespace
}  // namespace router::routing::sketch
