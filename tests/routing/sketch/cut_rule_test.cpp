#include <gtest/gtest.h>

#include <limits>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

RoutingConfig TenMicronClearance() {
  RoutingConfig config = FixtureConfig();
  config.clearance = 10000;
  return config;
}

// The cut 0-1 from (0, 0) to (100000, 0) between two triangles: above it the
// apex 2 with sides 1 (0-2) and 2 (1-2), below it the apex 3 with sides 3
// (0-3) and 4 (1-3). Every vertex is of its own net (10 to 13) with a pad
// clearance of 10000 and slack 0, so each takes a room of 10000 on a cut; any
// two nets keep 10000 apart and each gap keeps a margin of 5000.
class CutRuleTest : public ::testing::Test {
 protected:
  CutRuleTest()
      : board_(FixtureBoard(20 * kMm, 10 * kMm, {"A", "B", "C"})), config_(TenMicronClearance()),
        sketch_(board_, config_, 5000, 0, true) {
    LayerSketch& layer = sketch_.layers[0];
    layer = LayerSketch(0);
    layer.partition.points = {{0, 0}, {100000, 0}, {50000, 60000}, {50000, -60000}};
    layer.partition.triangles = {{0, 1, 2}, {0, 1, 3}};
    layer.edges = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}};
    layer.triangle_edges = {{0, 1, 2}, {0, 3, 4}};
    layer.edge_triangles = {{0, 1}, {0, -1}, {0, -1}, {1, -1}, {1, -1}};
    layer.vertex_net = {10, 11, 12, 13};
    layer.vertex_pad_clearance.assign(4, 10000);
    layer.vertex_mask_margin.assign(4, 0);
    layer.vertex_slack.assign(4, 0);
    layer.vertex_label.assign(4, "");
    layer.vertex_obstacle.assign(4, std::nullopt);
    layer.wall_bits.assign(5, false);
    layer.occupants.assign(5, {});
    layer.passing.assign(2, {});
  }

  LayerSketch& Layer() { return sketch_.layers[0]; }

  // A wire of the net and width crossing the cuts in turn, last on each.
  uint64_t Wire(int32_t net, int64_t width, std::vector<uint64_t> edges = {0}) {
    RouteGraphWire wire;
    wire.net = net;
    wire.width = width;
    wire.edges = std::move(edges);
    const uint64_t index = sketch_.graph.wires.size();
    for (uint64_t e : wire.edges) Layer().occupants[e].push_back(index);
    sketch_.graph.wires.push_back(std::move(wire));
    return index;
  }

  void SetLength(int64_t length) { Layer().partition.points[1] = {length, 0}; }

  // The need of the cut's wires as they stand: the cut holds at that length
  // and not 1 nm shorter.
  int64_t NeedAsItIs() {
    SetLength(0);
    const int64_t need = sketch_.OveruseAsItIs(0, 0);
    SetLength(need);
    EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0)) << need;
    SetLength(need - 1);
    EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0)) << need;
    SetLength(100000);
    return need;
  }

  Board board_;
  RoutingConfig config_;
  Sketch sketch_;
};

TEST_F(CutRuleTest, NeedsOfWireListsOnTheCut) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int64_t>> wires;
    bool bundle;
    int64_t need;
    bool holds;
    int64_t overuse;
  };
  const Case cases[] = {
      {"one wire", {{1, 20000}}, true, 50000, true, 0},
      {"two nets", {{1, 20000}, {2, 20000}}, true, 85000, true, 0},
      {"three nets", {{1, 20000}, {2, 20000}, {3, 20000}}, true, 120000, false, 20000},
      {"one net merged", {{1, 20000}, {1, 30000}}, true, 60000, true, 0},
      {"one net unmerged", {{1, 20000}, {1, 30000}}, false, 85000, true, 0},
      {"merging takes runs only", {{1, 20000}, {2, 10000}, {1, 30000}}, true, 120000, false, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layer().occupants[0].clear();
    sketch_.graph.wires.clear();
    sketch_.bundle_nets = c.bundle;
    for (const auto& [net, width] : c.wires) Wire(net, width);
    EXPECT_EQ(NeedAsItIs(), c.need);
    EXPECT_EQ(sketch_.HoldsAsItIs(0, 0), c.holds);
    EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), c.overuse);
    EXPECT_EQ(sketch_.OverfullCuts(), c.holds ? 0u : 1u);
    EXPECT_EQ(sketch_.TotalOveruse(), c.overuse);
    EXPECT_EQ(sketch_.ConnectionsOnOverfullCuts().size(), c.holds ? 0u : 1u);
  }
}

TEST_F(CutRuleTest, ShortfallsAndEquality) {
  Wire(1, 20000);
  Wire(2, 20000);
  SetLength(85000);  // exactly the need
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));
  EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), 0);
  SetLength(84600);  // 400 nm short reports the floor of 1000
  EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0));
  EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), 1000);
  // A diagonal cut: 3-4-5 of 17000 squared against the need squared, exactly.
  Layer().partition.points[1] = {51000, 68000};  // 85000 long
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));
  Layer().partition.points[1] = {50999, 68000};
  EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0));
}

TEST_F(CutRuleTest, HoldsWithANewWireAtAPlace) {
  const uint64_t a = Wire(1, 20000);
  const uint64_t b = Wire(2, 20000);
  // One more wire of a third net does not fit at any place.
  for (uint64_t place = 0; place <= 2; ++place) EXPECT_FALSE(sketch_.Holds(0, 0, place, 3, 20000, nullptr, nullptr));
  // Beside its own net it bundles: 20000 + 40000 + 10000 + 3 x 5000.
  EXPECT_TRUE(sketch_.Holds(0, 0, 0, 1, 20000, nullptr, nullptr));
  EXPECT_FALSE(sketch_.Holds(0, 0, 2, 1, 20000, nullptr, nullptr));  // between b and the end: a third bundle

  // An excluded wire of another net is left out and taken once, however often asked.
  std::vector<bool> excluded(sketch_.graph.wires.size(), false);
  excluded[b] = true;
  std::vector<uint64_t> taken;
  EXPECT_TRUE(sketch_.Holds(0, 0, 2, 3, 20000, &excluded, &taken));
  EXPECT_TRUE(sketch_.Holds(0, 0, 0, 3, 20000, &excluded, &taken));
  EXPECT_EQ(taken, (std::vector<uint64_t>{b}));
  // An excluded wire of the new wire's own net still counts, and is not taken.
  excluded.assign(excluded.size(), false);
  excluded[a] = true;
  taken.clear();
  EXPECT_FALSE(sketch_.Holds(0, 0, 2, 1, 20000, &excluded, &taken));
  EXPECT_TRUE(taken.empty());
  // A short excluded list says nothing about wires beyond it: b stays.
  excluded.assign(1, true);
  EXPECT_TRUE(sketch_.Holds(0, 0, 2, 3, 20000, &excluded, &taken));
  EXPECT_EQ(taken, (std::vector<uint64_t>{a}));
}

TEST_F(CutRuleTest, ACutOwnedByOneNet) {
  Layer().vertex_net[0] = Layer().vertex_net[1] = 7;
  Wire(7, 200000);
  Wire(7, 300000);
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));
  EXPECT_EQ(sketch_.OverfullCuts(), 0u);
  Wire(2, 20000);
  EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0));
  // A new wire of the owning net crosses whatever else is there.
  EXPECT_TRUE(sketch_.Holds(0, 0, 1, 7, kMax, nullptr, nullptr));
}

TEST_F(CutRuleTest, WallsAreMeasuredButNeverCounted) {
  for (int32_t net = 1; net <= 3; ++net) Wire(net, 20000);
  Layer().wall_bits[0] = true;
  EXPECT_EQ(sketch_.OverfullCuts(), 0u);
  EXPECT_EQ(sketch_.TotalOveruse(), 0);
  EXPECT_TRUE(sketch_.ConnectionsOnOverfullCuts().empty());
  EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), 20000);
}

TEST_F(CutRuleTest, NetsAcrossInFirstAppearance) {
  for (int32_t net : {3, 5, 3, 8}) Wire(net, 1000);
  EXPECT_EQ(sketch_.NetsAcross(0, 0), (std::vector<int32_t>{3, 5, 8}));
  EXPECT_TRUE(sketch_.NetsAcross(0, 1).empty());
}

// Released neck end at vertex 0 (slack -3000: room 7000) whose pad copper
// reaches to x = reach along the cut: the wires and the full clearance must
// fit between that copper and vertex 1.
TEST_F(CutRuleTest, TheTightCorner) {
  Layer().vertex_slack[0] = -3000;
  Wire(1, 20000);  // need 7000 + 10000 + 20000 + 2 x 5000 = 47000; asked 47000 - 7000 + 10000
  struct Case {
    int64_t reach;
    bool holds;
  };
  for (const Case& c : {Case{55000, false}, Case{50000, true}, Case{45000, true}}) {
    Layer().pad_outlines[0] = {{-10000, -5000}, {c.reach, -5000}, {c.reach, 5000}, {-10000, 5000}};
    EXPECT_EQ(sketch_.HoldsAsItIs(0, 0), c.holds) << c.reach;
    EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), c.holds ? 0 : 1000) << c.reach;  // the fit test passes
  }
  // A new wire next to that end: of another net it is held to the copper
  // (need 82000, asked 85000 against 45000); of the end's own net it is not.
  Layer().pad_outlines[0] = {{-10000, -5000}, {55000, -5000}, {55000, 5000}, {-10000, 5000}};
  EXPECT_FALSE(sketch_.Holds(0, 0, 0, 3, 20000, nullptr, nullptr));
  EXPECT_TRUE(sketch_.Holds(0, 0, 0, 10, 20000, nullptr, nullptr));
  // Next to vertex 1 the wire at vertex 0 is still net 1's.
  EXPECT_FALSE(sketch_.Holds(0, 0, 1, 3, 20000, nullptr, nullptr));
  Layer().pad_outlines[0] = {};
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));
  Layer().pad_outlines.clear();
  Layer().vertex_slack[0] = 0;
  Layer().pad_outlines[0] = {{-10000, -5000}, {99000, -5000}, {99000, 5000}, {-10000, 5000}};
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));  // kept copper only matters at released ends
}

TEST_F(CutRuleTest, WallNeedAroundTheCorner) {
  // Entering by side 1 (0-2) and leaving by the cut 0-1 turns around vertex
  // 0, before the wall 1-2; the room is vertex 0's distance to that wall.
  Layer().wall_bits[2] = true;
  const double room = SegmentDistance({0, 0}, {100000, 0}, {50000, 60000});
  const uint64_t turning = Wire(2, 20000, {1, 0});
  Wire(3, 20000, {0});        // crosses only the cut: no part of the turn
  Wire(4, 20000, {3, 1, 0});  // 1 then 0 further on: turns here too
  // From vertex 0: the new wire (net 1), the turning wire (2), then 4. Need:
  // 10000 + 10000 + 60000 + 2 x 10000 + 4 x 5000.
  const auto need = sketch_.WallNeed(0, 1, 0, 0, 2, 1, 20000, nullptr, nullptr);
  ASSERT_TRUE(need.has_value());
  EXPECT_EQ(need->first, 120000);
  EXPECT_DOUBLE_EQ(need->second, room);
  // Excluding the turning wire takes it; excluding the straight one takes nothing.
  std::vector<bool> excluded(sketch_.graph.wires.size(), true);
  std::vector<uint64_t> taken;
  EXPECT_EQ(sketch_.WallNeed(0, 1, 0, 0, 2, 1, 20000, &excluded, &taken)->first, 50000);
  EXPECT_EQ(taken, (std::vector<uint64_t>{turning, 2}));
  // Around vertex 1 (entering by side 2, 1-2, before the wall 0-2): no
  // occupant turns there, so only the new wire counts.
  EXPECT_EQ(sketch_.WallNeed(0, 2, 0, 3, 1, 1, 20000, nullptr, nullptr)->first, 10000 + 10000 + 20000 + 10000);
  // A wall wholly of the wire's net asks nothing.
  Layer().vertex_net[2] = 10;
  Layer().vertex_net[1] = 10;
  EXPECT_FALSE(sketch_.WallNeed(0, 1, 0, 0, 2, 10, 20000, nullptr, nullptr).has_value());
}

// Widths, clearances and the margin come from rules without bounds: sums
// past 64 bits never fit, and overuse and totals saturate.
TEST_F(CutRuleTest, HugeNeedsNeverFitAndSaturate) {
  Wire(1, kMax);
  Wire(2, kMax);
  EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0));
  EXPECT_EQ(sketch_.OveruseAsItIs(0, 0), kMax);
  EXPECT_FALSE(sketch_.Holds(0, 0, 0, 3, 1, nullptr, nullptr));
  // A second overfull cut: the total stays at the maximum.
  Wire(3, kMax, {1});
  Wire(4, kMax, {1});
  EXPECT_EQ(sketch_.OverfullCuts(), 2u);
  EXPECT_EQ(sketch_.TotalOveruse(), kMax);

  // A huge margin: even a single thin wire never fits a very long cut.
  Layer().occupants.assign(5, {});
  sketch_.graph.wires.clear();
  sketch_.margin = kMax / 2;
  Wire(1, 1);
  const int64_t far = int64_t{1} << 61;  // a cut 6.5e18 nm long
  Layer().partition.points[0] = {-far, -far};
  Layer().partition.points[1] = {far, far};
  EXPECT_FALSE(sketch_.HoldsAsItIs(0, 0));
  // Need and length both past 2^62: their difference is exact, not saturated.
  EXPECT_GT(sketch_.OveruseAsItIs(0, 0), int64_t{1} << 61);
  EXPECT_LT(sketch_.OveruseAsItIs(0, 0), kMax);
  EXPECT_EQ(sketch_.WallNeed(0, 1, 0, 0, 2, 1, 1, nullptr, nullptr)->first, kMax);
  // The same cut holds a need in range: its length is beyond every 64-bit need.
  sketch_.margin = 5000;
  EXPECT_TRUE(sketch_.HoldsAsItIs(0, 0));
  EXPECT_TRUE(sketch_.Holds(0, 0, 0, 2, kMax / 4, nullptr, nullptr));
}

}  // namespace
}  // namespace router::routing::sketch
