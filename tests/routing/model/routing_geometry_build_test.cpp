#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<const RoutingObstacle*> Labelled(const RoutingGeometry& g, std::string_view label) {
  std::vector<const RoutingObstacle*> found;
  for (const RoutingObstacle& o : g.obstacles) {
    if (o.label == label) found.push_back(&o);
  }
  return found;
}

std::vector<std::string> Codes(const RoutingGeometry& g) {
  std::vector<std::string> codes;
  for (const RoutingIssue& issue : g.issues) codes.push_back(issue.code);
  return codes;
}

TEST(RoutingGeometryBuildTest, TrackShapeAndBoxRoundTheirHalvesDifferently) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.tracks.push_back(MakeTrack({0, 0}, {100, 0}, 5, "F.Cu", 3));
  const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));
  const auto tracks = Labelled(g, "track");
  ASSERT_EQ(tracks.size(), 1u);
  const RoutingObstacle& t = *tracks[0];
  // The box takes the truncated half width (2), the shape the rounded-up one (3).
  EXPECT_EQ(t.bounds, (Bounds{-2, -2, 102, 2, true}));
  EXPECT_EQ(t.shape, ObstacleShape::Segment);
  EXPECT_EQ(t.a, (Point{0, 0}));
  EXPECT_EQ(t.b, (Point{100, 0}));
  EXPECT_EQ(t.radius, 3);
  EXPECT_EQ(t.layer, 0);
  EXPECT_EQ(t.net, 3);
  EXPECT_EQ(t.scope, ObstacleScope::Any);
  EXPECT_TRUE(t.footprint.empty());
}

TEST(RoutingGeometryBuildTest, PadShapesByShapeText) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm},
               {MakePad("1", "smd", "circle", {0, 0}, {1000001, 1000001}, 1),
                MakePad("2", "smd", "oval", {3 * kMm, 0}, {2000000, 1000000}, 2),
                MakePad("3", "smd", "oval", {-3 * kMm, 0}, {1000000, 2000000}, 3),
                MakePad("4", "smd", "rect", {0, 3 * kMm}, {1000000, 600000}, 4),
                MakePad("5", "smd", "oval", {0, -3 * kMm}, {0, 600000}, 5)});
  const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));

  const auto circle = Labelled(g, "pad U1:1");
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0]->shape, ObstacleShape::Circle);
  EXPECT_EQ(circle[0]->a, (Point{10 * kMm, 10 * kMm}));
  EXPECT_EQ(circle[0]->radius, 500001);
  EXPECT_EQ(circle[0]->footprint, "U1");

  // A capsule 1 mm long along the long side, radius half the short side + 1.
  const auto wide = Labelled(g, "pad U1:2");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0]->shape, ObstacleShape::Segment);
  EXPECT_EQ(wide[0]->a, (Point{12500000, 10 * kMm}));
  EXPECT_EQ(wide[0]->b, (Point{13500000, 10 * kMm}));
  EXPECT_EQ(wide[0]->radius, 500001);

  const auto tall = Labelled(g, "pad U1:3");
  ASSERT_EQ(tall.size(), 1u);
  EXPECT_EQ(tall[0]->shape, ObstacleShape::Segment);
  EXPECT_EQ(tall[0]->a.x, 7 * kMm);
  EXPECT_EQ(tall[0]->b.x, 7 * kMm);
  EXPECT_EQ(std::abs(tall[0]->b.y - tall[0]->a.y), 1000000);
  EXPECT_EQ(tall[0]->radius, 500001);

  const auto rect = Labelled(g, "pad U1:4");
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_EQ(rect[0]->shape, ObstacleShape::Polygon);
  EXPECT_EQ(rect[0]->polygon.size(), 4u);
  EXPECT_EQ(rect[0]->bounds, (Bounds{9500000, 12700000, 10500000, 13300000, true}));

  // An oval of zero width has no capsule: its four corners.
  const auto flat = Labelled(g, "pad U1:5");
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0]->shape, ObstacleShape::Polygon);
}

TEST(RoutingGeometryBuildTest, WithoutExactShapesEverythingButCutoutsIsABox) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  Graphic hole;  // a cut-out inside the board
  hole.kind = GraphicKind::Rect;
  hole.points = {{8 * kMm, 8 * kMm}, {9 * kMm, 9 * kMm}};
  hole.layer = "Edge.Cuts";
  board.graphics.push_back(hole);
  AddFootprint(board, "R1", {5 * kMm, 5 * kMm}, {MakePad("1", "smd", "circle", {0, 0}, {1 * kMm, 1 * kMm}, 1)});
  board.tracks.push_back(MakeTrack({1 * kMm, 1 * kMm}, {3 * kMm, 1 * kMm}, 200000, "F.Cu", 1));
  board.vias.push_back(MakeVia({15 * kMm, 15 * kMm}, 600000, 300000, 2));
  RoutingConfig config = ConfigWithClearance(board, 200000);
  config.exact_obstacle_shapes = false;
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  ASSERT_TRUE(g.Valid());
  int cutouts = 0;
  for (const RoutingObstacle& o : g.obstacles) {
    if (o.label == "board cutout") {
      ++cutouts;
      EXPECT_EQ(o.shape, ObstacleShape::Polygon);
      EXPECT_TRUE(o.board_edge);
      EXPECT_EQ(o.own_clearance, g.outline_margin);
      EXPECT_EQ(o.net, -1);
    } else {
      EXPECT_EQ(o.shape, ObstacleShape::Box) << o.label;
    }
  }
  EXPECT_EQ(cutouts, 2);  // one per layer
  // The stack-up-only form: boxes, no hole obstacles, no tables, default
  // rule stack-up, no board edges.
  const RoutingGeometry plain = BuildRoutingGeometry(board, RoutingStackupForBoard(board));
  for (const RoutingObstacle& o : plain.obstacles) {
    EXPECT_FALSE(o.board_edge);
    if (o.label != "board cutout") {
      EXPECT_EQ(o.shape, ObstacleShape::Box);
    }
  }
  EXPECT_EQ(plain.default_clearance, 0);
  EXPECT_TRUE(Labelled(plain, "via hole").empty());
}

TEST(RoutingGeometryBuildTest, HoleObstaclesOnlyBeyondTheClearance) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.vias.push_back(MakeVia({5 * kMm, 5 * kMm}, 600000, 300000, 2));
  AddFootprint(board, "J1", {2 * kMm, 2 * kMm},
               {MakePad("1", "thru_hole", "circle", {0, 0}, {1 * kMm, 1 * kMm}, 4, {"*.Cu"}),
                MakePad("2", "np_thru_hole", "circle", {1 * kMm, 0}, {1 * kMm, 1 * kMm}, 0, {"*.Cu"})});
  board.footprints[0].pads[0].drill = 400001;
  board.footprints[0].pads[1].drill = 800000;
  RoutingConfig config = ConfigWithClearance(board, 200000);
  for (const int64_t hole_clearance : {int64_t{0}, int64_t{200000}}) {
    config.hole_clearance = hole_clearance;
    const RoutingGeometry g = BuildRoutingGeometry(board, config);
    EXPECT_TRUE(Labelled(g, "via hole").empty()) << hole_clearance;
    EXPECT_TRUE(Labelled(g, "hole of pad J1:1").empty()) << hole_clearance;
  }
  config.hole_clearance = 300000;
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  const auto via_holes = Labelled(g, "via hole");
  ASSERT_EQ(via_holes.size(), 2u);  // every layer
  EXPECT_EQ(via_holes[0]->shape, ObstacleShape::Circle);
  EXPECT_EQ(via_holes[0]->radius, 250000);  // 150000 + 100000
  EXPECT_EQ(via_holes[0]->bounds, (Bounds{4750000, 4750000, 5250000, 5250000, true}));
  EXPECT_EQ(via_holes[0]->net, 2);
  const auto pad_holes = Labelled(g, "hole of pad J1:1");
  ASSERT_EQ(pad_holes.size(), 2u);
  EXPECT_EQ(pad_holes[0]->radius, 200001 + 100000);
  EXPECT_EQ(pad_holes[0]->net, 4);
  EXPECT_TRUE(pad_holes[0]->footprint.empty());
  const auto np_holes = Labelled(g, "hole of pad J1:2");
  ASSERT_EQ(np_holes.size(), 2u);
  EXPECT_EQ(np_holes[0]->net, 0);
  // The via itself.
  const auto vias = Labelled(g, "via");
  ASSERT_EQ(vias.size(), 2u);
  EXPECT_EQ(vias[1]->layer, 1);
  EXPECT_EQ(vias[0]->radius, 300000);
  EXPECT_EQ(vias[0]->via_centre, (Point{5 * kMm, 5 * kMm}));
  EXPECT_EQ(vias[0]->via_diameter, 600000);
}

TEST(RoutingGeometryBuildTest, ObstaclesFollowTheRowOrderAndLayersAscend) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.tracks.push_back(MakeTrack({1 * kMm, 1 * kMm}, {2 * kMm, 1 * kMm}, 100000, "B.Cu", 1));
  board.vias.push_back(MakeVia({5 * kMm, 5 * kMm}, 600000, 300000, 2));
  Pad custom = MakePad("1", "smd", "custom", {0, 0}, {1 * kMm, 1 * kMm}, 3, {"*.Cu"});
  custom.outline = {{-100000, -100000}, {100000, -100000}, {0, 100000}};  // does not cover the anchor
  AddFootprint(board, "R1", {3 * kMm, 3 * kMm}, {custom});
  Keepout keepout;
  keepout.name = "K";
  keepout.layers = {"B.Cu", "F.Cu", "F.Cu"};
  keepout.polygon = {{6 * kMm, 6 * kMm}, {7 * kMm, 6 * kMm}, {7 * kMm, 7 * kMm}};
  board.keepouts.push_back(keepout);
  const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));
  std::vector<std::pair<std::string, int>> order;
  for (const RoutingObstacle& o : g.obstacles) order.emplace_back(std::string(o.label.View()), o.layer);
  const std::vector<std::pair<std::string, int>> expected = {
      {"pad R1:1", 0}, {"pad R1:1 anchor", 0}, {"pad R1:1", 1}, {"pad R1:1 anchor", 1},
      {"track", 1},    {"keepout K", 0},       {"keepout K", 1}, {"via", 0},
      {"via", 1}};
  EXPECT_EQ(order, expected);
  const auto anchors = Labelled(g, "pad R1:1 anchor");
  EXPECT_EQ(anchors[0]->shape, ObstacleShape::Polygon);
  EXPECT_EQ(anchors[0]->bounds, (Bounds{2500000, 2500000, 3500000, 3500000, true}));
  EXPECT_EQ(anchors[0]->footprint, "R1");
  // The index covers every obstacle, and the pads are listed by net.
  EXPECT_EQ(g.index.box_count, g.obstacles.size());
  ASSERT_EQ(g.pads_by_net.count(3), 1u);
  EXPECT_EQ(g.pads_by_net.at(3), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
}

TEST(RoutingGeometryBuildTest, KeepoutScopesFollowTheirFlags) {
  struct Case {
    bool tracks, vias;
    std::optional<ObstacleScope> scope;
  };
  const std::vector<Case> cases = {{true, true, ObstacleScope::Any},
                                   {true, false, ObstacleScope::Track},
                                   {false, true, ObstacleScope::Via},
                                   {false, false, std::nullopt}};
  for (const Case& c : cases) {
    Board board = RectangleBoard(10 * kMm, 10 * kMm);
    Keepout keepout;
    keepout.name = "area";
    keepout.layers = {"F.Cu", "In7.Cu"};
    keepout.polygon = {{1, 1}, {kMm, 1}, {kMm, kMm}};
    keepout.no_tracks = c.tracks;
    keepout.no_vias = c.vias;
    board.keepouts.push_back(keepout);
    const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));
    const auto found = Labelled(g, "keepout area");
    if (!c.scope) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);  // In7.Cu is not in the stack-up
    EXPECT_EQ(found[0]->scope, *c.scope);
    EXPECT_EQ(found[0]->net, -1);
    EXPECT_EQ(found[0]->shape, ObstacleShape::Box);
    EXPECT_EQ(found[0]->bounds, (Bounds{1, 1, kMm, kMm, true}));
  }
}

TEST(RoutingGeometryBuildTest, FindingsInTheOrderMet) {
  Board board;  // no Edge.Cuts at all
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
  AddFootprint(board, "R1", {kMm, kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 1)});
  board.tracks.push_back(MakeTrack({0, 0}, {kMm, 0}, 100000, "F.Cu", 2));
  Keepout degenerate;
  degenerate.name = "thin";
  degenerate.layers = {"F.Cu"};
  degenerate.polygon = {{0, 0}, {1, 1}};
  degenerate.no_tracks = degenerate.no_vias = false;  // degenerate is found before the flags
  board.keepouts.push_back(degenerate);
  Zone quiet;  // forbids nothing: no finding however degenerate
  quiet.label = "quiet";
  quiet.outline = {{0, 0}, {1, 1}};
  board.zones.push_back(quiet);
  Zone no_route = quiet;
  no_route.label = "unnamed zone";
  no_route.keep_vias_out = true;
  board.zones.push_back(no_route);
  RoutingConfig config = ConfigWithClearance(board, 200000);
  Keepout extra = degenerate;
  extra.name = "extra";
  config.keepouts = {extra};
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  ASSERT_EQ(g.issues.size(), 4u);
  EXPECT_EQ(g.issues[0].code, "ROUTING_OUTLINE_NOT_SIMPLE_CLOSED");
  EXPECT_EQ(g.issues[0].message, "no Edge.Cuts graphics");
  EXPECT_EQ(g.issues[1], (RoutingIssue{"ROUTING_KEEPOUT_DEGENERATE", "thin"}));
  EXPECT_EQ(g.issues[2], (RoutingIssue{"ROUTING_KEEPOUT_DEGENERATE", "extra"}));
  EXPECT_EQ(g.issues[3], (RoutingIssue{"ROUTING_ZONE_DEGENERATE", "unnamed zone"}));
  EXPECT_FALSE(g.Valid());
  // The obstacles are there all the same.
  EXPECT_EQ(Labelled(g, "pad R1:1").size(), 1u);
  EXPECT_EQ(Labelled(g, "track").size(), 1u);
  EXPECT_TRUE(g.edge_pads.empty());
}

TEST(RoutingGeometryBuildTest, OversizedAndInvalidStackups) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.tracks.push_back(MakeTrack({kMm, kMm}, {2 * kMm, kMm}, 100000, "L64", 1));
  board.vias.push_back(MakeVia({5 * kMm, 5 * kMm}, 600000, 300000, 2));
  std::vector<std::string> names;
  for (int i = 0; i < 65; ++i) names.push_back("L" + std::to_string(i));
  RoutingConfig config = ConfigWithClearance(board, 200000);
  config.stackup = RoutingStackup(names, {});
  const RoutingGeometry big = BuildRoutingGeometry(board, config);
  EXPECT_EQ(Codes(big), (std::vector<std::string>{"ROUTING_STACKUP_TOO_MANY_LAYERS"}));
  EXPECT_EQ(big.issues[0].message, "65 layers; a routing layer index names at most 64");
  // Per-layer work stops at the 64 layers an index names: the 65th layer's
  // track is left out, the via stands on 64 layers.
  EXPECT_TRUE(Labelled(big, "track").empty());
  EXPECT_EQ(Labelled(big, "via").size(), 64u);

  names.pop_back();
  config.stackup = RoutingStackup(names, {});
  EXPECT_TRUE(BuildRoutingGeometry(board, config).issues.empty());

  config.stackup = RoutingStackup({"F.Cu", "B.Cu", "F.Cu"}, {});
  const RoutingGeometry repeated = BuildRoutingGeometry(board, config);
  ASSERT_EQ(Codes(repeated), (std::vector<std::string>{"ROUTING_STACKUP_INVALID"}));
  EXPECT_EQ(repeated.issues[0].message, "the routing stackup names no usable signal layer, or repeats a name");
}

TEST(RoutingGeometryBuildTest, CopperDrawings) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  Graphic line;
  line.kind = GraphicKind::Line;
  line.points = {{kMm, kMm}, {2 * kMm, kMm}};
  line.width = 0;
  line.layer = "*.Cu";
  board.graphics.push_back(line);
  Graphic ring;
  ring.kind = GraphicKind::Circle;
  ring.points = {{10 * kMm, 10 * kMm}, {11 * kMm, 10 * kMm}};
  ring.width = 200000;
  ring.layer = "B.Cu";
  ring.label = "logo";
  board.graphics.push_back(ring);
  Graphic disc = ring;
  disc.filled = true;
  disc.label.clear();
  disc.layer = "F.Cu";
  board.graphics.push_back(disc);
  Graphic silk = line;
  silk.layer = "F.SilkS";
  board.graphics.push_back(silk);
  AddFootprint(board, "U2", {5 * kMm, 5 * kMm}, {});
  Graphic filled_rect;
  filled_rect.kind = GraphicKind::Rect;
  filled_rect.points = {{0, 0}, {kMm, 2 * kMm}};
  filled_rect.filled = true;
  filled_rect.width = 100000;
  filled_rect.layer = "F.Cu";
  board.footprints[0].graphics.push_back(filled_rect);
  const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));

  const auto copper = Labelled(g, "copper graphic");
  // The line on every layer (width 0: half width 1), then the filled disc.
  ASSERT_EQ(copper.size(), 3u);
  EXPECT_EQ(copper[0]->layer, 0);
  EXPECT_EQ(copper[1]->layer, 1);
  EXPECT_EQ(copper[0]->radius, 1);
  EXPECT_EQ(copper[0]->bounds, (Bounds{kMm - 1, kMm - 1, 2 * kMm + 1, kMm + 1, true}));
  EXPECT_EQ(copper[2]->shape, ObstacleShape::Circle);
  EXPECT_EQ(copper[2]->radius, 1000000 + 100000);
  // The unfilled ring: one widened segment per polygon edge.
  const auto logo = Labelled(g, "logo");
  ASSERT_GE(logo.size(), 8u);
  for (const RoutingObstacle* o : logo) {
    EXPECT_EQ(o->shape, ObstacleShape::Segment);
    EXPECT_EQ(o->radius, 100000 + 10002);
    EXPECT_EQ(o->layer, 1);
  }
  // A footprint drawing: moved onto the board, named after its footprint;
  // filled with a width, so the area and its four edges.
  const auto drawn = Labelled(g, "U2 copper graphic");
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0]->shape, ObstacleShape::Polygon);
  EXPECT_EQ(drawn[0]->bounds, (Bounds{5 * kMm, 5 * kMm, 6 * kMm, 7 * kMm, true}));
  EXPECT_EQ(drawn[1]->shape, ObstacleShape::Segment);
  EXPECT_EQ(drawn[1]->radius, 50000);
}

TEST(RoutingGeometryBuildTest, HolesSortByXWithPadsBeforeViasOnTies) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.vias.push_back(MakeVia({3 * kMm, 1 * kMm}, 600000, 301, 7));
  board.vias.push_back(MakeVia({1 * kMm, 1 * kMm}, 600000, 300000, 8));
  AddFootprint(board, "J1", {3 * kMm, 5 * kMm},
               {MakePad("1", "thru_hole", "circle", {0, 0}, {kMm, kMm}, 4, {"*.Cu"})});
  board.footprints[0].pads[0].drill = 500000;
  RoutingConfig config = ConfigWithClearance(board, 200000);
  EXPECT_TRUE(BuildRoutingGeometry(board, config).holes.empty());  // no spacing rule, no holes
  config.spacing_rules = {HoleSpacing{false, false, 250000}};
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  const std::vector<DrilledHole> expected = {{{1 * kMm, 1 * kMm}, 150000, 8, true},
                                             {{3 * kMm, 5 * kMm}, 250000, 4, false},
                                             {{3 * kMm, 1 * kMm}, 151, 7, true}};
  EXPECT_EQ(g.holes, expected);
}

TEST(RoutingGeometryBuildTest, ClearanceTables) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  RoutingConfig config = ConfigWithClearance(board, 200000);
  config.net_rules.resize(4);
  config.net_rules[2].clearance = 300000;
  config.net_rules[3].clearance = 150000;
  config.net_rules[3].via_drill = 250000;
  AreaRule area;
  area.polygon = {{0, 0}, {kMm, 0}, {kMm, kMm}};
  area.clearance = 120000;
  config.area_rules.push_back(area);
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  EXPECT_EQ(g.default_clearance, 200000);
  EXPECT_EQ(g.least_clearance, 120000);
  EXPECT_EQ(g.net_clearances, (std::vector<int64_t>{0, 0, 300000, 150000}));
  EXPECT_EQ(g.max_extra_clearance, 100000);
  EXPECT_EQ(g.net_via_drills, (std::vector<int64_t>{0, 0, 0, 250000}));
  EXPECT_EQ(g.default_via_drill, config.via_drill);
  EXPECT_EQ(g.area_rule_bounds, (std::vector<Bounds>{Bounds{0, 0, kMm, kMm, true}}));

  // Net rules that only restate the default need no table.
  RoutingConfig plain = ConfigWithClearance(board, 200000);
  plain.net_rules.resize(3);
  plain.net_rules[1].clearance = 200000;
  EXPECT_TRUE(BuildRoutingGeometry(board, plain).net_clearances.empty());
}

TEST(RoutingGeometryBuildTest, OnlyTheFirst64PairRulesCount) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  RoutingConfig config = ConfigWithClearance(board, 200000);
  for (int i = 0; i < 64; ++i) config.pair_clearances.push_back({"p", {1}, {2}, 210000});
  config.pair_clearances.push_back({"late", {3}, {4}, 900000});
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  EXPECT_EQ(g.pair_rule_clearances.size(), 64u);
  EXPECT_EQ(g.PairClearanceOf(1, 2), 210000);
  EXPECT_EQ(g.PairClearanceOf(3, 4), 0);
  EXPECT_EQ(g.max_extra_clearance, 10000);
}

TEST(RoutingGeometryBuildTest, PadCrossingsRemovePadObstaclesButKeepTheirHoles) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  Pad custom = MakePad("1", "thru_hole", "custom", {0, 0}, {kMm, kMm}, 3, {"*.Cu"});
  custom.outline = {{0, 0}, {100000, 0}, {0, 100000}};
  custom.drill = 300000;
  AddFootprint(board, "J1", {5 * kMm, 5 * kMm}, {custom});
  board.tracks.push_back(MakeTrack({kMm, kMm}, {2 * kMm, kMm}, 100000, "F.Cu", 1));
  RoutingConfig config = ConfigWithClearance(board, 200000);
  config.hole_clearance = 300000;
  config.allow_pad_crossings = true;
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  for (const RoutingObstacle& o : g.obstacles) EXPECT_TRUE(o.footprint.empty()) << o.label;
  EXPECT_EQ(Labelled(g, "hole of pad J1:1").size(), 2u);
  EXPECT_EQ(Labelled(g, "track").size(), 1u);
  EXPECT_EQ(g.obstacles.size(), 3u);
  EXPECT_EQ(g.index.box_count, 3u);
}

TEST(RoutingGeometryBuildTest, EdgePadsOnlyWithoutAnEdgeClearance) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  // A connector pad hanging over the left edge, and a pad without a net.
  AddFootprint(board, "J1", {0, 5 * kMm},
               {MakePad("1", "smd", "rect", {0, 0}, {2 * kMm, kMm}, 5, {"F.Cu", "B.Cu"}),
                MakePad("2", "smd", "rect", {0, 2 * kMm}, {2 * kMm, kMm}, 0)});
  RoutingConfig config = ConfigWithClearance(board, 200000);
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  ASSERT_EQ(g.edge_pads.size(), 2u);
  EXPECT_EQ(g.edge_pads[0].net, 5);
  EXPECT_EQ(g.edge_pads[0].layer, 0);
  EXPECT_EQ(g.edge_pads[1].layer, 1);
  EXPECT_EQ(g.edge_pads[0].bounds, (Bounds{-kMm, 4500000, kMm, 5500000, true}));
  config.edge_clearance = 1;
  EXPECT_TRUE(BuildRoutingGeometry(board, config).edge_pads.empty());
  config.edge_clearance = 0;
  config.edge_within_own_pad = false;
  EXPECT_TRUE(BuildRoutingGeometry(board, config).edge_pads.empty());
}

TEST(RoutingGeometryBuildTest, AreaAndMaskClearancesRaiseTheQueryGrowth) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  AddFootprint(board, "R1", {2 * kMm, 2 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 1)});
  AddFootprint(board, "R2", {8 * kMm, 8 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 2)});
  board.footprints[1].pads[0].clearance = 450000;
  RoutingConfig config = ConfigWithClearance(board, 200000);
  AreaRule area;
  area.polygon = {{0, 0}, {3 * kMm, 0}, {3 * kMm, 3 * kMm}, {0, 3 * kMm}};
  area.clearance = 350000;
  area.nets = {1};
  config.area_rules.push_back(area);
  AreaRule other = area;
  other.clearance = 300000;
  config.area_rules.push_back(other);
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  const auto r1 = Labelled(g, "pad R1:1");
  const auto r2 = Labelled(g, "pad R2:1");
  EXPECT_EQ(r1[0]->area_clearance, 350000);  // the larger of the two rules
  EXPECT_EQ(r2[0]->area_clearance, 0);       // outside the area
  EXPECT_EQ(r2[0]->own_clearance, 450000);
  EXPECT_EQ(g.max_extra_clearance, 250000);
}

TEST(RoutingGeometryBuildTest, ViaCostAreasCoverGridArrays) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  std::vector<Pad> balls;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      balls.push_back(MakePad(std::string(1, static_cast<char>('A' + r)) + std::to_string(c + 1), "smd", "circle",
                              {c * 800000, r * 800000}, {400000, 400000}, 1));
    }
  }
  AddFootprint(board, "U1", {5 * kMm, 5 * kMm}, balls);
  RoutingConfig config = ConfigWithClearance(board, 200000);
  EXPECT_TRUE(BuildRoutingGeometry(board, config).via_cost_areas.empty());  // escape cost off
  config.escape_via_cost = 1000;
  config.escape_via_margin = 100000;
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  // The balls' anchors grown by the pitch, then by the margin.
  ASSERT_EQ(g.via_cost_areas.size(), 1u);
  EXPECT_EQ(g.via_cost_areas[0], (Bounds{4100000, 4100000, 8300000, 8300000, true}));
}

TEST(RoutingGeometryBuildTest, LabelsOfOneTextShareStorage) {
  Board board = RectangleBoard(10 * kMm, 10 * kMm);
  board.tracks.push_back(MakeTrack({kMm, kMm}, {2 * kMm, kMm}, 100000, "F.Cu", 1));
  board.tracks.push_back(MakeTrack({kMm, 2 * kMm}, {2 * kMm, 2 * kMm}, 100000, "F.Cu", 1));
  const RoutingGeometry g = BuildRoutingGeometry(board, ConfigWithClearance(board, 200000));
  const auto tracks = Labelled(g, "track");
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0]->label.View().data(), tracks[1]->label.View().data());
}

}  // namespace
}  // namespace router::routing
