#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::ConfigWithClearance;
using testing::MakePad;
using testing::MakeTrack;
using testing::MakeVia;
using testing::RectangleBoard;

constexpr int64_t kMm = 1000000;
constexpr int64_t kClearance = 200000;
// A track of width 200000 under a clearance of 200000.
constexpr int64_t kReach = 100000 + kClearance;
constexpr uint64_t kNone = ~uint64_t{0};

// The 10 mm board: a 1 mm pad of net 5 at the centre, a track of net 6
// along y = 8 mm, and a keep-out square from (1, 1) to (2, 2) mm.
Board SmallBoard() {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  AddFootprint(board, "R1", {5 * kMm, 5 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 5)});
  board.tracks.push_back(MakeTrack({2 * kMm, 8 * kMm}, {8 * kMm, 8 * kMm}, 200000, "F.Cu", 6));
  Keepout keepout;
  keepout.name = "K";
  keepout.layers = {"F.Cu"};
  keepout.polygon = {{kMm, kMm}, {2 * kMm, kMm}, {2 * kMm, 2 * kMm}, {kMm, 2 * kMm}};
  board.keepouts.push_back(keepout);
  return board;
}

RoutingGeometry Build(const Board& board, bool exact = true) {
  RoutingConfig config = ConfigWithClearance(board, kClearance);
  config.exact_obstacle_shapes = exact;
  return BuildRoutingGeometry(board, config);
}

uint64_t IndexOf(const RoutingGeometry& g, std::string_view label, RoutingLayer layer = 0) {
  for (uint64_t i = 0; i < g.obstacles.size(); ++i) {
    if (g.obstacles[i].label == label && g.obstacles[i].layer == layer) return i;
  }
  return kNone;
}

TEST(ClassifierTest, SegmentVerdictsOnTheSmallBoard) {
  const RoutingGeometry g = Build(SmallBoard());
  ASSERT_TRUE(g.Valid());
  const uint64_t pad = IndexOf(g, "pad R1:1");
  struct Case {
    const char* what;
    Point a, b;
    int32_t net;
    AnglePolicy policy;
    std::string_view code;
    std::string_view label;
    int32_t obstacle_net;
  };
  const std::vector<Case> cases = {
      {"own-net copper", {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 5, AnglePolicy::orthogonal, "", "", 0},
      {"another net's pad", {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 7, AnglePolicy::orthogonal,
       "SEGMENT_COLLIDES", "pad R1:1", 5},
      {"net 0 is not exempt", {4 * kMm, 8 * kMm}, {4 * kMm, 9 * kMm}, 0, AnglePolicy::orthogonal,
       "SEGMENT_COLLIDES", "track", 6},
      {"a 45-degree diagonal", {3 * kMm, 3 * kMm}, {4 * kMm, 4 * kMm}, 7, AnglePolicy::orthogonal, "", "", 0},
      {"an angle orthogonal refuses", {3 * kMm, 3 * kMm}, {3300000, 3100000}, 7, AnglePolicy::orthogonal,
       "SEGMENT_ANGLE_NOT_SUPPORTED", "", 0},
      {"the same under any-angle", {3 * kMm, 3 * kMm}, {3300000, 3100000}, 7, AnglePolicy::any_angle, "", "", 0},
      {"off the board", {9 * kMm, 3 * kMm}, {9950000, 3 * kMm}, 7, AnglePolicy::orthogonal, "SEGMENT_LEAVES_BOARD",
       "", 0},
      {"to the edge exactly", {9 * kMm, 3 * kMm}, {9900000, 3 * kMm}, 7, AnglePolicy::orthogonal, "", "", 0},
      {"into the keep-out", {500000, 1500000}, {3 * kMm, 1500000}, 7, AnglePolicy::orthogonal,
       "SEGMENT_ENTERS_KEEPOUT", "keepout K", -1},
  };
  for (const Case& c : cases) {
    const ConductorVerdict v = ClassifyRoutingSegment(g, c.a, c.b, 0, c.net, kReach, c.policy);
    EXPECT_EQ(v.Code(), c.code) << c.what;
    EXPECT_EQ(v.obstacle_label, c.label) << c.what;
    EXPECT_EQ(v.obstacle_net, c.obstacle_net) << c.what;
    EXPECT_EQ(IsRoutingSegmentLegal(g, c.a, c.b, 0, c.net, kReach, c.policy), c.code.empty()) << c.what;
  }
  const ConductorVerdict collides =
      ClassifyRoutingSegment(g, {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, 7, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(collides.obstacle, pad);
  EXPECT_EQ(collides.obstacle_bounds, g.obstacles[pad].bounds);
  // On the other layer the pad is not there.
  EXPECT_TRUE(
      ClassifyRoutingSegment(g, {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 1, 7, kReach, AnglePolicy::orthogonal).Legal());
  const ConductorVerdict off =
      ClassifyRoutingSegment(g, {9 * kMm, 3 * kMm}, {9950000, 3 * kMm}, 0, 7, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(off.obstacle, kNone);
  EXPECT_FALSE(off.obstacle_bounds.valid);
}

TEST(ClassifierTest, OnlyNetsOfTheBoardAreExemptFromTheirOwnCopper) {
  Board board = SmallBoard();
  AddFootprint(board, "H1", {5 * kMm, 2 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 0)});
  const RoutingGeometry g = Build(board);
  const Point a{4 * kMm, 2 * kMm}, b{6 * kMm, 2 * kMm};
  const ConductorVerdict v = ClassifyRoutingSegment(g, a, b, 0, 0, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(v.Code(), "SEGMENT_COLLIDES");
  EXPECT_EQ(v.obstacle_label, "pad H1:1");
  EXPECT_EQ(v.obstacle_net, 0);
  EXPECT_EQ(ClassifyRoutingPoint(g, {5 * kMm, 2 * kMm}, 0, 0, kReach).obstacle_label, "pad H1:1");
  // A keep-out (net -1) blocks a conductor of net -1 as well.
  EXPECT_EQ(ClassifyRoutingPoint(g, {1500000, 1500000}, 0, -1, kReach).Code(), "SEGMENT_ENTERS_KEEPOUT");
}

TEST(ClassifierTest, AnglePolicies) {
  struct Case {
    Point a, b;
    AnglePolicy policy;
    bool supported;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {5, 0}, AnglePolicy::orthogonal, true},  {{0, 0}, {5, 5}, AnglePolicy::orthogonal, true},
      {{0, 0}, {3, 1}, AnglePolicy::orthogonal, false}, {{0, 0}, {3, 1}, AnglePolicy::octilinear, false},
      {{0, 0}, {0, 0}, AnglePolicy::orthogonal, true},  {{0, 0}, {0, 0}, AnglePolicy::octilinear, true},
      {{0, 0}, {0, 0}, AnglePolicy::any_angle, false},  {{0, 0}, {3, 1}, AnglePolicy::any_angle, true},
      {{0, 0}, {5, 0}, static_cast<AnglePolicy>(3), false},
      // Differences beyond int64 are exact as well.
      {{INT64_MIN, INT64_MIN}, {INT64_MAX, INT64_MAX}, AnglePolicy::octilinear, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSupportedRouteSegment(c.a, c.b, c.policy), c.supported)
        << c.b.x << "," << c.b.y << " policy " << static_cast<int>(c.policy);
  }
  EXPECT_TRUE(IsSupportedRouteSegment({0, 0}, {7, -7}));
  EXPECT_FALSE(IsSupportedRouteSegment({0, 0}, {7, -6}));
}

TEST(ClassifierTest, ExactBoundaryOfPointsByShape) {
  // The pad's right edge is at x = 5.5 mm; a track point of net 7 keeps the
  // reach. A box obstacle is legal at exactly the reach, a polygon one is
  // refused there (its test adds one nanometre).
  const Board board = SmallBoard();
  const RoutingGeometry exact = Build(board, true);
  const RoutingGeometry boxes = Build(board, false);
  const int64_t edge = 5500000;
  auto at = [&](const RoutingGeometry& g, int64_t x) {
    return ClassifyRoutingPoint(g, {x, 5 * kMm}, 0, 7, kReach).Code();
  };
  EXPECT_EQ(at(boxes, edge + kReach), "");
  EXPECT_EQ(at(boxes, edge + kReach - 1), "SEGMENT_COLLIDES");
  EXPECT_EQ(at(exact, edge + kReach + 1), "");
  EXPECT_EQ(at(exact, edge + kReach), "SEGMENT_COLLIDES");
  EXPECT_TRUE(IsRoutingPointLegal(exact, {edge + kReach + 1, 5 * kMm}, 0, 7, kReach));
  // A track of net 6 is a capsule: legal at exactly its half width plus the
  // reach, refused one nanometre closer.
  EXPECT_EQ(ClassifyRoutingPoint(exact, {5 * kMm, 8 * kMm - 100000 - kReach}, 0, 7, kReach).Code(), "");
  EXPECT_EQ(ClassifyRoutingPoint(exact, {5 * kMm, 8 * kMm - 100000 - kReach + 1}, 0, 7, kReach).obstacle_label,
            "track");
}

TEST(ClassifierTest, ViaSitesSkipTrackOnlyKeepoutsAndTrackPointsSkipViaOnlyOnes) {
  Board board = SmallBoard();
  board.keepouts[0].no_vias = false;  // tracks only
  Keepout vias_only = board.keepouts[0];
  vias_only.name = "V";
  vias_only.no_tracks = false;
  vias_only.no_vias = true;
  vias_only.polygon = {{7 * kMm, kMm}, {8 * kMm, kMm}, {8 * kMm, 2 * kMm}, {7 * kMm, 2 * kMm}};
  board.keepouts.push_back(vias_only);
  const RoutingGeometry g = Build(board);
  EXPECT_EQ(ClassifyRoutingPoint(g, {1500000, 1500000}, 0, 7, kReach).obstacle_label, "keepout K");
  EXPECT_TRUE(ClassifyRoutingVia(g, {1500000, 1500000}, 0, 7, 600000).Legal());
  EXPECT_TRUE(ClassifyRoutingPoint(g, {7500000, 1500000}, 0, 7, kReach).Legal());
  const ConductorVerdict v = ClassifyRoutingVia(g, {7500000, 1500000}, 0, 7, 600000);
  EXPECT_EQ(v.Code(), "SEGMENT_ENTERS_KEEPOUT");
  EXPECT_EQ(v.obstacle_label, "keepout V");
  EXPECT_FALSE(IsRoutingViaLegal(g, {7500000, 1500000}, 0, 7, 600000));
}

TEST(ClassifierTest, EdgePadsHelpTracksButNotVias) {
  // A connector pad of net 5 hanging over the left edge, from x = -1 mm to 1 mm.
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  AddFootprint(board, "J1", {0, 5 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {2 * kMm, kMm}, 5)});
  const RoutingGeometry g = Build(board);
  ASSERT_EQ(g.edge_pads.size(), 1u);
  // A track of the pad's net overhanging the edge inside the pad is on the
  // board; one of another net, or a via site, is not.
  const Point inside_pad{-200000, 5 * kMm};
  EXPECT_TRUE(ClassifyRoutingSegment(g, inside_pad, {3 * kMm, 5 * kMm}, 0, 5, kReach, AnglePolicy::orthogonal)
                  .Legal());
  EXPECT_EQ(ClassifyRoutingPoint(g, inside_pad, 0, 5, kReach).Code(), "");
  EXPECT_EQ(ClassifyRoutingPoint(g, inside_pad, 0, 6, kReach).Code(), "SEGMENT_LEAVES_BOARD");
  EXPECT_EQ(ClassifyRoutingVia(g, inside_pad, 0, 5, 500000).Code(), "SEGMENT_LEAVES_BOARD");
  EXPECT_FALSE(SegmentLeavesBoard(g, inside_pad, {3 * kMm, 5 * kMm}, kReach, 0, 5));
  EXPECT_TRUE(SegmentLeavesBoard(g, inside_pad, {3 * kMm, 5 * kMm}, kReach, 0, 6));
  // Copper beyond the pad's own extent still leaves the board.
  EXPECT_EQ(ClassifyRoutingPoint(g, {-200000, 4 * kMm}, 0, 5, kReach).Code(), "SEGMENT_LEAVES_BOARD");
  // On the back layer the pad is not there.
  EXPECT_EQ(ClassifyRoutingPoint(g, inside_pad, 1, 5, kReach).Code(), "SEGMENT_LEAVES_BOARD");
}

TEST(ClassifierTest, ReachAtOrBelowTheLeastClearanceIsNotReducedForTheBoardProbe) {
  const RoutingGeometry g = Build(SmallBoard());
  // Reach 150000 <= least clearance 200000: the probe keeps 150000, so a
  // point 100000 from the edge is off the board; reach 250000 gives a probe
  // of 50000, which fits.
  EXPECT_EQ(ClassifyRoutingPoint(g, {9900000, 3 * kMm}, 0, 7, 150000).Code(), "SEGMENT_LEAVES_BOARD");
  EXPECT_EQ(ClassifyRoutingPoint(g, {9900000, 3 * kMm}, 0, 7, 250000).Code(), "");
}

TEST(ClassifierTest, ViaPlacementAndLanding) {
  Board board = SmallBoard();
  board.vias.push_back(MakeVia({7 * kMm, 3 * kMm}, 600000, 300000, 5));
  board.vias.push_back(MakeVia({2500000, 1500000}, 600000, 300000, 5));
  board.tracks.push_back(MakeTrack({6 * kMm, 3500000}, {9 * kMm, 3500000}, 200000, "F.Cu", 6));
  const RoutingGeometry g = Build(board);
  const uint64_t via = IndexOf(g, "via");
  ASSERT_NE(via, kNone);

  // Overlapping a via of its own net: named, also when a track of net 6 is
  // in reach as well.
  const ConductorVerdict over = ClassifyRoutingViaPlacement(g, {7500000, 3 * kMm}, 0, 5, 600000, kClearance);
  EXPECT_EQ(over.Code(), "ROUTING_VIA_BORDER_OVERLAP");
  EXPECT_EQ(over.obstacle_label, "via");
  EXPECT_EQ(over.obstacle_net, 5);
  EXPECT_EQ(over.obstacle, via);
  EXPECT_EQ(ClassifyRoutingVia(g, {7500000, 3 * kMm}, 0, 5, 500000).Code(), "SEGMENT_COLLIDES");
  // Discs that only touch do not overlap; this site is clear of the track.
  EXPECT_TRUE(ClassifyRoutingViaPlacement(g, {7 * kMm, 2400000}, 0, 5, 600000, kClearance).Legal());
  // A keep-out wins over the overlap.
  EXPECT_EQ(ClassifyRoutingViaPlacement(g, {2200000, 1500000}, 0, 5, 600000, kClearance).Code(),
            "SEGMENT_ENTERS_KEEPOUT");
  // Another net's via collides.
  EXPECT_EQ(ClassifyRoutingViaPlacement(g, {7 * kMm, 2300000}, 0, 6, 600000, kClearance).obstacle_label, "via");
  EXPECT_FALSE(IsRoutingViaPlacementLegal(g, {7 * kMm, 2300000}, 0, 6, 600000, kClearance));

  // Landing: the keep-out and the track are on F.Cu only; the vias are on
  // both layers. The refusing layer is reported.
  uint64_t layer = 99;
  EXPECT_EQ(ClassifyViaLanding(g, g.stackup, {7500000, 3 * kMm}, 5, 600000, kClearance, &layer).Code(),
            "ROUTING_VIA_BORDER_OVERLAP");
  EXPECT_EQ(layer, 0u);
  EXPECT_TRUE(ViaLandingIsLegal(g, g.stackup, {4 * kMm, 2 * kMm}, 5, 600000, kClearance));
}

TEST(ClassifierTest, LandingReportsTheRefusingLayer) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.layers = {Layer{0, "F.Cu", true}, Layer{1, "In1.Cu", true}, Layer{2, "In2.Cu", true},
                  Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.tracks.push_back(MakeTrack({2 * kMm, 5 * kMm}, {8 * kMm, 5 * kMm}, 200000, "In2.Cu", 6));
  const RoutingGeometry g = Build(board);
  uint64_t layer = 99;
  const ConductorVerdict v = ClassifyViaLanding(g, g.stackup, {5 * kMm, 5200000}, 3, 600000, kClearance, &layer);
  EXPECT_EQ(v.Code(), "SEGMENT_COLLIDES");
  EXPECT_EQ(v.obstacle_label, "track");
  EXPECT_EQ(layer, 2u);
}

TEST(ClassifierTest, LandingRefusedByHoleSpacingOnly) {
  Board board = SmallBoard();
  board.vias.push_back(MakeVia({7 * kMm, 3 * kMm}, 600000, 300000, 5));
  AddFootprint(board, "J1", {3 * kMm, 6 * kMm},
               {MakePad("1", "thru_hole", "circle", {0, 0}, {600000, 600000}, 4, {"*.Cu"})});
  board.footprints.back().pads[0].drill = 300000;
  RoutingConfig config = ConfigWithClearance(board, kClearance);
  config.spacing_rules = {HoleSpacing{false, false, 1000000}};
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  // 1.2 mm from the via: copper is clear (0.9 mm needed), holes need
  // 150000 + 200000 + 1 mm.
  uint64_t layer = 99;
  const ConductorVerdict v = ClassifyViaLanding(g, g.stackup, {8200000, 3 * kMm}, 8, 800000, kClearance, &layer);
  EXPECT_EQ(v.Code(), "ROUTING_HOLE_TO_HOLE");
  EXPECT_EQ(v.obstacle_label, "via hole");
  EXPECT_EQ(v.obstacle_net, 5);
  EXPECT_EQ(v.obstacle, kNone);
  EXPECT_EQ(v.obstacle_bounds, (Bounds{6850000, 2850000, 7150000, 3150000, true}));
  EXPECT_EQ(layer, 99u);  // not written for a hole refusal
  const ConductorVerdict p = ClassifyViaLanding(g, g.stackup, {3 * kMm, 7200000}, 8, 800000, kClearance, &layer);
  EXPECT_EQ(p.Code(), "ROUTING_HOLE_TO_HOLE");
  EXPECT_EQ(p.obstacle_label, "pad hole");
  EXPECT_EQ(p.obstacle_net, 4);
  EXPECT_TRUE(ViaLandingIsLegal(g, g.stackup, {8500000, 5 * kMm}, 8, 800000, kClearance));
}

TEST(ClassifierTest, EveryClassifierRefusesAnInvalidGeometry) {
  Board board = SmallBoard();
  board.graphics.clear();  // no Edge.Cuts
  const RoutingGeometry g = Build(board);
  ASSERT_FALSE(g.Valid());
  EXPECT_EQ(g.issues[0].code, "ROUTING_OUTLINE_NOT_SIMPLE_CLOSED");
  const Point p{5 * kMm, 3 * kMm};
  EXPECT_EQ(ClassifyRoutingPoint(g, p, 0, 7, kReach).Code(), "ROUTING_GEOMETRY_INVALID");
  EXPECT_EQ(ClassifyRoutingVia(g, p, 0, 7, kReach).Code(), "ROUTING_GEOMETRY_INVALID");
  EXPECT_EQ(ClassifyRoutingViaPlacement(g, p, 0, 7, 600000, kClearance).Code(), "ROUTING_GEOMETRY_INVALID");
  uint64_t layer = 99;
  EXPECT_EQ(ClassifyViaLanding(g, g.stackup, p, 7, 600000, kClearance, &layer).Code(), "ROUTING_GEOMETRY_INVALID");
  EXPECT_EQ(layer, 0u);
  // Also with an empty stack-up: no landing on an unusable geometry is legal.
  EXPECT_FALSE(ViaLandingIsLegal(g, RoutingStackup({}, {}), p, 7, 600000, kClearance));
  EXPECT_EQ(ClassifyRoutingSegment(g, p, {6 * kMm, 3 * kMm}, 0, 7, kReach, AnglePolicy::orthogonal).Code(),
            "ROUTING_GEOMETRY_INVALID");
  EXPECT_EQ(ClassifyRoutingSegment(g, p, {6 * kMm, 3100000}, 0, 7, kReach, AnglePolicy::orthogonal).Code(),
            "SEGMENT_ANGLE_NOT_SUPPORTED");
  EXPECT_TRUE(SegmentLeavesBoard(g, p, {6 * kMm, 3 * kMm}, kReach, 0, 7));
  EXPECT_FALSE(SegmentObeysHardRules(g, p, {6 * kMm, 3 * kMm}, 0, kReach, 7));
  EXPECT_EQ(ClassifyRoutingArc(g, {4 * kMm, 3 * kMm}, {5 * kMm, 4 * kMm}, {6 * kMm, 3 * kMm}, 0, 7, kReach),
            ArcLegality::OutsideOutline);
  // A geometry with an issue but a good outline is just as unusable.
  RoutingGeometry flagged = Build(SmallBoard());
  flagged.issues.push_back({"X", ""});
  EXPECT_EQ(ClassifyRoutingPoint(flagged, p, 0, 7, kReach).Code(), "ROUTING_GEOMETRY_INVALID");
}

TEST(ClassifierTest, HardRulesIgnoreCopperButNotKeepouts) {
  const RoutingGeometry g = Build(SmallBoard());
  EXPECT_TRUE(SegmentObeysHardRules(g, {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, kReach, 7));
  EXPECT_FALSE(SegmentObeysHardRules(g, {500000, 1500000}, {3 * kMm, 1500000}, 0, kReach, 7));
  EXPECT_FALSE(SegmentObeysHardRules(g, {9 * kMm, 3 * kMm}, {9950000, 3 * kMm}, 0, kReach, 7));
}

TEST(ClassifierTest, AnObstacleAppendedWithoutRebuildingIsStillFound) {
  RoutingGeometry g = Build(SmallBoard());
  const Point a{3 * kMm, 3 * kMm}, b{7 * kMm, 3 * kMm};
  ASSERT_TRUE(ClassifyRoutingSegment(g, a, b, 0, 7, kReach, AnglePolicy::orthogonal).Legal());
  RoutingObstacle blocker;
  blocker.bounds = Bounds{4900000, 2900000, 5100000, 3100000, true};
  blocker.layer = 0;
  blocker.net = 9;
  blocker.label = "blocker";
  g.obstacles.push_back(blocker);
  ASSERT_NE(g.index.box_count, g.obstacles.size());
  const ConductorVerdict v = ClassifyRoutingSegment(g, a, b, 0, 7, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(v.obstacle_label, "blocker");
  EXPECT_EQ(v.obstacle, g.obstacles.size() - 1);
  EXPECT_EQ(ClassifyRoutingPoint(g, {5 * kMm, 3 * kMm}, 0, 7, kReach).obstacle_label, "blocker");
  EXPECT_EQ(ClassifyViaLanding(g, g.stackup, {5 * kMm, 3 * kMm}, 7, 600000, kClearance).obstacle_label, "blocker");
  RebuildObstacleIndex(g);
  EXPECT_EQ(ClassifyRoutingSegment(g, a, b, 0, 7, kReach, AnglePolicy::orthogonal).obstacle_label, "blocker");
}

TEST(ClassifierTest, StaleScanAgreesWithRebuiltGeometriesOnRandomProbes) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> pos(500000, 9500000);
  std::uniform_int_distribution<int32_t> net(1, 6);
  const Board base = SmallBoard();
  Board full = base;
  for (int i = 0; i < 40; ++i) {
    const Point a{pos(rng), pos(rng)};
    const Point b = i % 2 ? Point{pos(rng), a.y} : Point{a.x, pos(rng)};
    full.tracks.push_back(MakeTrack(a, b, 150000, i % 3 ? "F.Cu" : "B.Cu", net(rng)));
  }
  for (int i = 0; i < 10; ++i) full.vias.push_back(MakeVia({pos(rng), pos(rng)}, 500000, 250000, net(rng)));
  const RoutingGeometry built = Build(full);
  // The same copper appended to the base geometry without an index rebuild,
  // and a copy of that with the index rebuilt.
  RoutingGeometry stale = Build(base);
  for (const RoutingObstacle& o : built.obstacles) {
    if (o.label == "track" || o.label == "via") stale.obstacles.push_back(o);
  }
  ASSERT_NE(stale.index.box_count, stale.obstacles.size());
  RoutingGeometry rebuilt = stale;
  RebuildObstacleIndex(rebuilt);
  ASSERT_EQ(rebuilt.index.box_count, rebuilt.obstacles.size());

  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    const Point a{pos(rng), pos(rng)};
    const Point b = i % 2 ? Point{pos(rng), a.y} : Point{pos(rng), pos(rng)};
    const int32_t n = net(rng);
    const RoutingLayer layer = static_cast<RoutingLayer>(i % 2);
    const bool point = IsRoutingPointLegal(built, a, layer, n, kReach);
    EXPECT_EQ(IsRoutingPointLegal(stale, a, layer, n, kReach), point);
    EXPECT_EQ(IsRoutingPointLegal(rebuilt, a, layer, n, kReach), point);
    const bool segment = IsRoutingSegmentLegal(built, a, b, layer, n, kReach, AnglePolicy::any_angle);
    EXPECT_EQ(IsRoutingSegmentLegal(stale, a, b, layer, n, kReach, AnglePolicy::any_angle), segment);
    EXPECT_EQ(IsRoutingSegmentLegal(rebuilt, a, b, layer, n, kReach, AnglePolicy::any_angle), segment);
    const bool landing = ViaLandingIsLegal(built, built.stackup, a, n, 600000, kClearance);
    EXPECT_EQ(ViaLandingIsLegal(stale, stale.stackup, a, n, 600000, kClearance), landing);
    EXPECT_EQ(ViaLandingIsLegal(rebuilt, rebuilt.stackup, a, n, 600000, kClearance), landing);
    refused += segment ? 0 : 1;
  }
  // Both outcomes were exercised.
  EXPECT_GT(refused, 100);
  EXPECT_LT(refused, 590);
}

TEST(ClassifierTest, ClassRulesCountWhenTheDefaultClearanceIsZero) {
  // A board whose default clearance is 0 but whose class asks 0.3 mm for
  // net 2: another net's copper 0.25 mm from net 2's track is refused.
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.tracks.push_back(MakeTrack({2 * kMm, 6 * kMm}, {8 * kMm, 6 * kMm}, 200000, "F.Cu", 2));
  AddFootprint(board, "R9", {5 * kMm, 2 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 4)});
  board.footprints[0].pads[0].clearance = 400000;
  RoutingConfig config = ConfigWithClearance(board, 0);
  config.net_rules.resize(3);
  config.net_rules[2].clearance = 300000;
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  const int64_t reach = 100000;  // half width, clearance 0
  EXPECT_EQ(ClassifyRoutingPoint(g, {5 * kMm, 6 * kMm + 100000 + 250000}, 0, 3, reach).obstacle_label, "track");
  EXPECT_TRUE(ClassifyRoutingPoint(g, {5 * kMm, 6 * kMm + 100000 + 400001}, 0, 3, reach).Legal());
  // The pad's own clearance as well.
  EXPECT_EQ(ClassifyRoutingPoint(g, {5 * kMm, 2500000 + 350000}, 0, 3, reach).obstacle_label, "pad R9:1");
  EXPECT_TRUE(ClassifyRoutingPoint(g, {5 * kMm, 2500000 + 500001}, 0, 3, reach).Legal());
}

TEST(ClassifierTest, PairAndAreaRulesWiden) {
  Board board = SmallBoard();
  RoutingConfig config = ConfigWithClearance(board, kClearance);
  config.pair_clearances.push_back({"hv", {6}, {7}, 500000});
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  // 400000 from the track's edge: enough for net 8, not for net 7.
  const Point p{5 * kMm, 8 * kMm - 100000 - 100000 - 400000};
  EXPECT_TRUE(ClassifyRoutingPoint(g, p, 0, 8, kReach).Legal());
  EXPECT_EQ(ClassifyRoutingPoint(g, p, 0, 7, kReach).obstacle_label, "track");

  RoutingConfig area_config = ConfigWithClearance(board, kClearance);
  AreaRule area;
  area.polygon = {{0, 6 * kMm}, {10 * kMm, 6 * kMm}, {10 * kMm, 10 * kMm}, {0, 10 * kMm}};
  area.clearance = 500000;
  area_config.area_rules.push_back(area);
  const RoutingGeometry ga = BuildRoutingGeometry(board, area_config);
  EXPECT_EQ(ClassifyRoutingPoint(ga, p, 0, 8, kReach).obstacle_label, "track");
}

TEST(ClassifierTest, VerdictLabelsSurviveAppendsCopiesAndMoves) {
  RoutingGeometry g = Build(SmallBoard());
  const ConductorVerdict v =
      ClassifyRoutingSegment(g, {4 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, 7, kReach, AnglePolicy::orthogonal);
  ASSERT_EQ(v.obstacle_label, "pad R1:1");
  // Routers append obstacles during a run: the obstacle records move, the
  // label text does not.
  for (int i = 0; i < 5000; ++i) {
    RoutingObstacle o;
    o.label = "extra " + std::to_string(i);
    g.obstacles.push_back(o);
  }
  g.obstacles.shrink_to_fit();
  EXPECT_EQ(v.obstacle_label, "pad R1:1");
  RoutingGeometry moved = std::move(g);
  RoutingGeometry copy = moved;
  moved = RoutingGeometry();
  EXPECT_EQ(v.obstacle_label, "pad R1:1");  // the copy still holds the text
  EXPECT_EQ(copy.obstacles[v.obstacle].label.View().data(), v.obstacle_label.data());
}

TEST(ClassifierTest, CodesAndSmallServices) {
  const std::vector<std::pair<int, std::string_view>> codes = {
      {0, ""},
      {1, "SEGMENT_ANGLE_NOT_SUPPORTED"},
      {2, "ROUTING_GEOMETRY_INVALID"},
      {3, "SEGMENT_LEAVES_BOARD"},
      {4, "SEGMENT_ENTERS_KEEPOUT"},
      {5, "SEGMENT_COLLIDES"},
      {6, "ROUTING_VIA_BORDER_OVERLAP"},
      {7, "ROUTING_HOLE_TO_HOLE"},
      {9, "SEGMENT_COLLIDES"},
  };
  for (const auto& [value, text] : codes) {
    EXPECT_EQ(ConductorLegalityCode(static_cast<ConductorLegality>(value)), text) << value;
  }
  const std::vector<std::pair<int, std::string_view>> arc_codes = {
      {0, ""},
      {1, "ROUTING_ARC_UNBOUNDED"},
      {2, "ROUTING_ARC_OUTSIDE_OUTLINE"},
      {3, "ROUTING_ARC_KEEPOUT_COLLISION"},
      {4, "ROUTING_ARC_COLLISION"},
      {9, "ROUTING_ARC_COLLISION"},
  };
  for (const auto& [value, text] : arc_codes) {
    EXPECT_EQ(ArcLegalityCode(static_cast<ArcLegality>(value)), text) << value;
  }

  // Discs that touch do not overlap; the test is exact at any distance.
  EXPECT_TRUE(ViaBordersOverlap({0, 0}, 600, {599, 0}, 600));
  EXPECT_FALSE(ViaBordersOverlap({0, 0}, 600, {600, 0}, 600));
  EXPECT_FALSE(ViaBordersOverlap({0, 0}, 0, {0, 0}, 0));
  EXPECT_FALSE(ViaBordersOverlap({INT64_MIN, INT64_MIN}, INT64_MAX, {INT64_MAX, INT64_MAX}, INT64_MAX));
  EXPECT_TRUE(ViaBordersOverlap({INT64_MAX - 1, 0}, INT64_MAX, {INT64_MAX, 0}, 1));

  const RoutingGeometry g = Build(SmallBoard());
  const uint64_t pad = IndexOf(g, "pad R1:1");
  const ConductorVerdict by = RefusedBy(g, pad);
  EXPECT_EQ(by.Code(), "SEGMENT_COLLIDES");
  EXPECT_EQ(by.obstacle, pad);
  EXPECT_EQ(RefusedBy(g, IndexOf(g, "keepout K")).Code(), "SEGMENT_ENTERS_KEEPOUT");
  EXPECT_FALSE(RefusedBy(g, g.obstacles.size()).Legal());

  RoutingGeometry costs = g;
  costs.via_cost_areas = {Bounds{0, 0, 100, 100, true}};
  RoutingConfig config;
  config.via_cost = 500;
  EXPECT_EQ(ViaCostAt(costs, config, {100, 100}), 500);  // escape cost off
  EXPECT_EQ(LeastViaCost(costs, config), 500);
  config.escape_via_cost = 200;
  EXPECT_EQ(ViaCostAt(costs, config, {100, 100}), 200);  // the border counts
  EXPECT_EQ(ViaCostAt(costs, config, {101, 100}), 500);
  EXPECT_EQ(LeastViaCost(costs, config), 200);
  config.escape_via_cost = -1;  // compared unsigned: never the least
  EXPECT_EQ(LeastViaCost(costs, config), 500);
  costs.via_cost_areas.clear();
  config.escape_via_cost = 200;
  EXPECT_EQ(LeastViaCost(costs, config), 500);
}

// ---------------------------------------------------------------------------
// Via and pad overlap, straight from the board

Board PadBoard() {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  AddFootprint(board, "R1", {2 * kMm, 2 * kMm},
               {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 5), MakePad("2", "smd", "circle", {2 * kMm, 0},
                                                                            {kMm, kMm}, 6, {"B.Cu"})});
  AddFootprint(board, "R2", {2 * kMm, 2 * kMm}, {MakePad("7", "smd", "rect", {0, 0}, {kMm, kMm}, 0)});
  board.RebuildDerivedData();
  return board;
}

TEST(ViaPadOverlapTest, FirstOverlappedPadInBoardOrder) {
  const Board board = PadBoard();
  struct Case {
    const char* what;
    Point centre;
    int64_t radius;
    std::optional<std::string> pad;
  };
  const std::vector<Case> cases = {
      {"centre on the border", {2500000, 2 * kMm}, 0, "R1:1"},
      {"two pads overlapped: the first", {2 * kMm, 2 * kMm}, 100, "R1:1"},
      {"disc touching the edge only", {2600000, 2 * kMm}, 100000, std::nullopt},
      {"one nanometre more", {2600000, 2 * kMm}, 100001, "R1:1"},
      {"radius 0 outside", {2600000, 2 * kMm}, 0, std::nullopt},
      // Circular pads count as their size rectangle, and every layer counts.
      {"corner of a circular pad", {4450000, 2450000}, 10, "R1:2"},
      {"far away", {8 * kMm, 8 * kMm}, 100000, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViaOverlappingPad(board, c.centre, c.radius), c.pad) << c.what;
    EXPECT_EQ(ViaOverlapsPadCopper(board, c.centre, c.radius), c.pad.has_value()) << c.what;
  }
}

TEST(ViaPadOverlapTest, MovedFootprintsAreMeasuredAfresh) {
  Board board = PadBoard();
  board.footprints[0].position = {7 * kMm, 7 * kMm};  // derived data not rebuilt
  board.footprints[1].position = {7 * kMm, 2 * kMm};
  EXPECT_EQ(ViaOverlappingPad(board, {7 * kMm, 7 * kMm}, 100), "R1:1");
  EXPECT_EQ(ViaOverlappingPad(board, {2 * kMm, 2 * kMm}, 100), std::nullopt);
  board.pad_outlines.clear();
  EXPECT_EQ(ViaOverlappingPad(board, {7 * kMm, 2 * kMm}, 100), "R2:7");
}

}  // namespace
}  // namespace router::routing
