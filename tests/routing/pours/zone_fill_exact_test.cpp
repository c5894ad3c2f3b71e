#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/board_outline.h"
#include "routing/pours/pour_fixtures.h"
#include "routing/pours/zone_fill_exact.h"
#include "routing/pours/zone_fill_exact_internal.h"

namespace router::routing {
namespace {

using namespace pour_testing;

const ExactFillOptions kOptions{1000, 1, 45, true};

bool InFill(const ExactZoneLayerFill& fill, Point p) {
  for (const geometry::Region& piece : fill.pieces) {
    if (!geometry::PointInOrOnPolygon(p, piece.outer)) continue;
    bool in_hole = false;
    for (const auto& hole : piece.holes) in_hole = in_hole || geometry::PointInOrOnPolygon(p, hole);
    if (!in_hole) return true;
  }
  return false;
}

Point Polar(Point centre, double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {centre.x + std::llround(radius * std::cos(a)), centre.y + std::llround(radius * std::sin(a))};
}

TEST(ExactFillTest, PieceTouchingNoCopperIsAnIslandAndDropped) {
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 10 * kMm));
  AddPad(board, "A", {2 * kMm, 2 * kMm}, 1);
  AddPad(board, "B", {8 * kMm, 2 * kMm}, 1);
  AddTrack(board, {5 * kMm, 11 * kMm}, {11 * kMm, 5 * kMm}, 200000, 2);
  const ExactFillResult result = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
  ASSERT_EQ(result.fills.size(), 1u);
  EXPECT_EQ(result.fills[0].unjoined, 1u);
  EXPECT_EQ(result.fills[0].pieces.size(), 1u);
  EXPECT_FALSE(InFill(result.fills[0], {9900000, 9900000}));
  EXPECT_TRUE(InFill(result.fills[0], {5 * kMm, 5 * kMm}));
  ASSERT_EQ(result.estimate.nets.size(), 1u);
  EXPECT_EQ(result.estimate.nets[0].groups, 1u);
  EXPECT_EQ(result.estimate.missing, 0u);
  EXPECT_EQ(result.estimate.cells, 0u);
  EXPECT_GT(result.fills[0].area, 0.0);
}

TEST(ExactFillTest, RoundPadsGetDiagonalSpokesAndOthersAxisSpokes) {
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 10 * kMm));
  board.zones[0].thermal_gap = 300000;
  board.zones[0].thermal_bridge_width = 300000;
  const Point round{3 * kMm, 5 * kMm};
  const Point square{7 * kMm, 5 * kMm};
  AddPad(board, "R", round, 1, "circle", {1 * kMm, 1 * kMm}, "thru_hole", {"*.Cu"});
  AddPad(board, "S", square, 1, "rect", {1 * kMm, 1 * kMm}, "thru_hole", {"*.Cu"});
  const ExactFillResult result = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
  ASSERT_EQ(result.fills.size(), 1u);
  const ExactZoneLayerFill& fill = result.fills[0];
  // In the middle of the relief gap, 0.65 mm from the centre.
  for (const double angle : {45.0, 135.0, 225.0, 315.0}) EXPECT_TRUE(InFill(fill, Polar(round, 650000, angle))) << angle;
  for (const double angle : {0.0, 90.0, 180.0, 270.0}) EXPECT_FALSE(InFill(fill, Polar(round, 650000, angle))) << angle;
  for (const double angle : {0.0, 90.0, 180.0, 270.0}) EXPECT_TRUE(InFill(fill, Polar(square, 650000, angle))) << angle;
  EXPECT_FALSE(InFill(fill, Polar(square, 850000, 45)));
  EXPECT_EQ(result.estimate.nets[0].groups, 1u);
}

TEST(ExactFillTest, ZoneConnectionValuesFollowTheBoardFile) {
  // A pad value of 0 is not connected; 3 is thermal only for through-hole pads,
  // so a surface pad with it connects solidly.
  for (const auto& [value, joined] : std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}, {2, true}, {3, true}}) {
    SCOPED_TRACE(value);
    Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 10 * kMm));
    board.zones[0].clearance = 300000;
    board.zones[0].thermal_gap = 300000;
    board.zones[0].thermal_bridge_width = 300000;
    AddPad(board, "A", {2 * kMm, 5 * kMm}, 1);
    AddPad(board, "B", {8 * kMm, 5 * kMm}, 1);
    board.footprints[1].pads[0].zone_connect = value;
    const ExactFillResult result = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
    EXPECT_EQ(result.estimate.nets[0].groups, joined ? 1u : 2u);
  }
}

TEST(ExactFillTest, GraphicsOfOtherNetsAndHolesCutThePourItsOwnGraphicsDoNot) {
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 10 * kMm));
  AddPad(board, "A", {2 * kMm, 5 * kMm}, 1);
  Graphic wall;
  wall.kind = GraphicKind::Line;
  wall.layer = "F.Cu";
  wall.width = 200000;
  wall.points = {{5 * kMm, -1 * kMm}, {5 * kMm, 11 * kMm}};
  board.graphics.push_back(wall);
  // A hole of the poured net itself: not one of its pads, and it still cuts.
  AddPad(board, "H", {8 * kMm, 5 * kMm}, 1, "circle", {1 * kMm, 1 * kMm}, "np_thru_hole", {"*.Cu"});
  const ExactFillResult cut = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
  ASSERT_EQ(cut.fills.size(), 1u);
  EXPECT_EQ(cut.estimate.nets[0].pads, 1u);
  EXPECT_EQ(cut.fills[0].unjoined, 1u);  // the half beyond the wall touches no copper
  board.graphics[0].net = 1;
  const ExactFillResult own = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
  EXPECT_EQ(own.fills[0].unjoined, 0u);
  EXPECT_TRUE(InFill(own.fills[0], {5 * kMm, 5 * kMm}));
  EXPECT_FALSE(InFill(own.fills[0], {8 * kMm, 5 * kMm}));
  EXPECT_TRUE(InFill(own.fills[0], {8 * kMm, 5 * kMm + 800000}));
}

TEST(ExactFillTest, EmptyNamesAndUnknownNamesGiveNothing) {
  const Board board = PlaneBoard(Rect(0, 0, kMm, kMm));
  EXPECT_TRUE(FillPoursExact(board, PlaneConfig(), {}, kOptions, nullptr).fills.empty());
  const ExactFillResult unknown = FillPoursExact(board, PlaneConfig(), {"NOPE"}, kOptions, nullptr);
  EXPECT_TRUE(unknown.fills.empty());
  EXPECT_TRUE(unknown.estimate.nets.empty());
}

TEST(ExactFillTest, CancelInTheSecondNetsThirdZoneKeepsTheFirstNetsGroups) {
  Board board = PlaneBoard(Rect(0, 0, 2 * kMm, 2 * kMm));
  AddPad(board, "A", {kMm, kMm}, 1);
  for (int i = 0; i < 3; ++i) {
    Zone zone = board.zones[0];
    zone.net = 3;
    zone.net_name = "PWR";
    zone.outline = Rect((3 + 3 * i) * kMm, 0, (5 + 3 * i) * kMm, 2 * kMm);
    board.zones.push_back(zone);
  }
  // Zone checks run over every zone of the board for each net: the first
  // net's four, then the second net's, whose fourth is its own third zone.
  int zone_checks = 0;
  const pour_exact::CancelPoll poll = [&](pour_exact::CancelPoint point) {
    if (point == pour_exact::CancelPoint::zone) ++zone_checks;
    return zone_checks >= 8;
  };
  const ExactFillResult result =
      pour_exact::BuildExact(board, PlaneConfig(), {"GND", "PWR"}, kOptions, nullptr, poll);
  ASSERT_EQ(result.fills.size(), 3u);
  EXPECT_EQ(result.fills[0].net, "GND");
  EXPECT_EQ(result.fills[1].zone, 1u);
  EXPECT_EQ(result.fills[2].zone, 2u);
  ASSERT_EQ(result.estimate.nets.size(), 1u);
  EXPECT_EQ(result.estimate.nets[0].net, "GND");

  std::atomic<bool> stop{true};
  EXPECT_TRUE(FillPoursExact(board, PlaneConfig(), {"GND", "PWR"}, kOptions, &stop).fills.empty());
}

TEST(ExactFillTest, HugeSizesFromAFileNeitherOverflowNorCrash) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 10 * kMm));
  board.zones[0].clearance = big;
  board.zones[0].thermal_gap = big;
  board.zones[0].thermal_bridge_width = big;
  board.zones[0].min_thickness = big;
  AddPad(board, "A", {2 * kMm, 2 * kMm}, 1, "circle", {big, big}, "thru_hole", {"*.Cu"});
  AddPad(board, "B", {8 * kMm, 2 * kMm}, 2, "oval", {big, big / 2});
  AddTrack(board, {0, 0}, {kMm, kMm}, big, 2);
  AddVia(board, {5 * kMm, 5 * kMm}, big, 3);
  const ExactFillResult result = FillPoursExact(board, PlaneConfig(), {"GND"}, kOptions, nullptr);
  EXPECT_EQ(result.estimate.nets.size(), 1u);
  ExactPourGuard guard(board, PlaneConfig(), {"GND"}, kOptions);
  guard.Judge(Segment({0, 0}, {kMm, 0}, big, 2));
}

TEST(ExactFillShapesTest, PadPolygonsCoverTheTrueShapeWithinTheTolerance) {
  const int64_t t = 1000;
  Board board;
  struct Case {
    std::string shape;
    Point size;
    std::optional<uint32_t> ratio;
    int64_t rotation;
  };
  const std::vector<Case> cases{{"circle", {1500000, 1500000}, {}, 0},
                                {"oval", {800000, 2000000}, {}, 30000},
                                {"oval", {2000000, 800000}, {}, 0},
                                {"roundrect", {1200000, 600000}, 250000, 45000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    Footprint footprint;
    footprint.position = {5 * kMm, 7 * kMm};
    footprint.rotation = c.rotation;
    Pad pad;
    pad.shape = c.shape;
    pad.size = c.size;
    pad.roundrect_ratio = c.ratio;
    const auto polygon = pour_exact::PadCopper(board, footprint, pad, t);
    // The true shape's boundary, sampled: a rectangle of half sides (hx, hy)
    // rounded by radius r, placed as the pad is placed.
    const double hx = static_cast<double>(c.size.x) / 2;
    const double hy = static_cast<double>(c.size.y) / 2;
    double r = std::min(hx, hy);
    if (c.shape == "roundrect") r = std::llround(std::min(c.size.x, c.size.y) * (*c.ratio / 1e6));
    const double a = static_cast<double>(c.rotation) * std::numbers::pi / 180000.0;
    for (int i = 0; i < 720; ++i) {
      const double phi = i * std::numbers::pi / 360;
      double x = std::cos(phi) * r;
      double y = std::sin(phi) * r;
      x += (x >= 0 ? 1 : -1) * (hx - r);
      y += (y >= 0 ? 1 : -1) * (hy - r);
      const Point p{footprint.position.x + std::llround(std::cos(a) * x + std::sin(a) * y),
                    footprint.position.y + std::llround(std::cos(a) * y - std::sin(a) * x)};
      EXPECT_TRUE(geometry::PointInOrOnPolygon(p, polygon)) << i;
    }
  }
}

TEST(ExactFillShapesTest, SampledArcsAndGrownShapesCoverTheCurve) {
  const int64_t t = 1000;
  TrackArc arc;
  arc.start = {0, 0};
  arc.mid = {5 * kMm, 5 * kMm};
  arc.end = {10 * kMm, 0};
  const auto path = pour_exact::SampleArc(arc, t);
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.front(), arc.start);
  EXPECT_EQ(path.back(), arc.end);
  const int64_t half = 100000;
  const auto buffer = geometry::BufferPath(path, half + t + 2, static_cast<double>(t));
  // Points of the true copper: the arc's circle (centre (5, 0) mm, radius
  // 5 mm) thickened by the half width, on both sides.
  for (int i = 0; i <= 180; ++i) {
    for (const double radius : {5.0 * kMm - half, 5.0 * kMm, 5.0 * kMm + half}) {
      const Point p = Polar({5 * kMm, 0}, radius, i);
      bool inside = false;
      for (const auto& ring : buffer) inside = inside || geometry::PointInOrOnPolygon(p, ring);
      EXPECT_TRUE(inside) << i << " " << radius;
    }
  }
  TrackArc line;
  line.start = {0, 0};
  line.mid = {1, 1};
  line.end = {2, 2};
  EXPECT_EQ(pour_exact::SampleArc(line, t).size(), 2u);
  EXPECT_EQ(pour_exact::Grown({{0, 0}, {1, 0}, {1, 1}}, 0, t), (pour_exact::PolygonList{{{0, 0}, {1, 0}, {1, 1}}}));
  EXPECT_GT(pour_exact::BoxOf({}).min_x, pour_exact::BoxOf({}).max_x);
}

TEST(ExactFillShapesTest, NarrowestRemovesOnlyStripsBelowTheWidth) {
  // An odd width opens by (w - 1) / 2: a strip exactly w wide keeps a
  // 1 nm core and survives; a narrower one disappears.
  const pour_exact::PolygonList strips{Rect(0, 0, 400001, 10 * kMm), Rect(2 * kMm, 0, 2 * kMm + 399000, 10 * kMm)};
  const auto opened = pour_exact::Narrowest(strips, 400001, 1, 1000);
  const pour_exact::Box box = pour_exact::BoxOf(opened);
  EXPECT_GE(box.min_x, 0);
  EXPECT_LE(box.max_x, 400001);
  // Round joins take off the square ends' corners, no more than w^2 in all.
  EXPECT_NEAR(geometry::CoveredArea(opened), 400001.0 * 10 * kMm, 400001.0 * 400001.0);
  EXPECT_EQ(pour_exact::Narrowest(strips, 0, 1, 1000), strips);
}

TEST(ExactGuardTest, JudgesCutsLikeAFreshFill) {
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 2 * kMm));
  AddPad(board, "L", {1 * kMm, 1 * kMm}, 1);
  AddPad(board, "R", {9 * kMm, 1 * kMm}, 1);
  const RoutingConfig config = PlaneConfig();
  ExactPourGuard guard(board, config, {"GND"}, kOptions);
  ASSERT_TRUE(guard.Active());
  EXPECT_EQ(guard.Missing(), 0u);
  const RoutePreview cut = Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2);
  const RoutePreview nick = Segment({5 * kMm, -1 * kMm}, {5 * kMm, 300000}, 200000, 2);
  RoutePreview own = cut;
  own.segments[0].net = 1;
  EXPECT_EQ(guard.Judge(cut), (PourIslandVerdict{0, 1}));
  EXPECT_EQ(guard.Judge(nick), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Judge(own), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Measured().unchanged, 1u);
  EXPECT_EQ(guard.Measured().recounted, 2u);
  for (const RoutePreview* candidate : {&cut, &nick}) {
    EXPECT_EQ(guard.Judge(*candidate).missing_after,
              FillPoursExact(WithCopper(board, *candidate, config.stackup), config, {"GND"}, kOptions, nullptr)
                  .estimate.missing);
  }
  guard.Commit(nick);
  EXPECT_EQ(guard.Missing(), 0u);
  guard.Commit(cut);
  EXPECT_EQ(guard.Missing(), 1u);
  ExactPourGuard moved(std::move(guard));
  EXPECT_FALSE(guard.Active());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(guard.Measured().applied, 0u);
  EXPECT_EQ(moved.Missing(), 1u);
}

}  // namespace
}  // namespace router::routing
