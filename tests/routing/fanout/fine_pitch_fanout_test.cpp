// Fine-pitch fanout: a neck and a via per eligible pad of a fine-pitch
// package, and a note for every pad left without one.

#include "routing/fanout/fine_pitch_fanout.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "routing/fanout/fine_pitch_fanout_internal.h"
#include "routing/fanout/package_shape.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Line;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

Pad SmdPad(const std::string& number, Point offset, Point size, int32_t net, const std::string& net_name) {
  Pad pad;
  pad.number = number;
  pad.type = "smd";
  pad.shape = "rect";
  pad.offset = offset;
  pad.size = size;
  pad.layers = {"F.Cu"};
  pad.net = net;
  pad.net_name = net_name;
  return pad;
}

// A 16-pin small-outline package at 0.5 mm pitch in the middle of a 30 mm
// board, rows 5.6 mm apart, and a row of through-hole pins far below that
// gives every package net a second pad. `nets[i]` is pin i + 1's net.
Board PackageBoard(const std::vector<int32_t>& nets) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  for (int32_t n = 1; n <= 16; ++n) board.nets.push_back(Net{n, "N" + std::to_string(n)});
  const Point a{0, 0}, b{30 * kMm, 0}, c{30 * kMm, 30 * kMm}, d{0, 30 * kMm};
  board.graphics = {EdgeLine(a, b), EdgeLine(b, c), EdgeLine(c, d), EdgeLine(d, a)};
  Footprint chip;
  chip.reference = "U1";
  chip.layer = "F.Cu";
  chip.position = {15 * kMm, 10 * kMm};
  for (int i = 0; i < 16; ++i) {
    const bool bottom = i < 8;
    const int64_t x = bottom ? -1750000 + i * 500000 : 1750000 - (i - 8) * 500000;
    const int64_t y = bottom ? 2800000 : -2800000;
    const int32_t net = nets[static_cast<size_t>(i)];
    chip.pads.push_back(SmdPad(std::to_string(i + 1), {x, y}, {300000, 1200000}, net,
                               net > 0 ? "N" + std::to_string(net) : ""));
  }
  Footprint header;
  header.reference = "J1";
  header.layer = "F.Cu";
  header.position = {5 * kMm, 25 * kMm};
  for (int32_t n = 1; n <= 16; ++n) {
    Pad pad;
    pad.number = std::to_string(n);
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.offset = {(n - 1) * 1270000, 0};
    pad.size = {900000, 900000};
    pad.drill = 500000;
    pad.layers = {"*.Cu"};
    pad.net = n;
    pad.net_name = "N" + std::to_string(n);
    header.pads.push_back(pad);
  }
  board.footprints = {chip, header};
  board.RebuildDerivedData();
  return board;
}

std::vector<int32_t> OwnNets() {
  std::vector<int32_t> nets;
  for (int32_t n = 1; n <= 16; ++n) nets.push_back(n);
  return nets;
}

// Fine enough for 0.5 mm pitch: necks pass between the pads.
RoutingConfig Config() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = AnglePolicy::any_angle;
  config.trace_width = 150000;
  config.clearance = 100000;
  config.via_diameter = 400000;
  config.via_drill = 200000;
  return config;
}

TEST(FinePitchPackageTest, Table) {
  struct Case {
    PackageFamily family;
    int64_t pitch;
    bool fine;
  };
  const std::vector<Case> cases = {{PackageFamily::SmallOutline, 500000, true},
                                   {PackageFamily::QuadFlat, 400000, true},
                                   {PackageFamily::QuadNoLead, 500001, false},
                                   {PackageFamily::QuadFlat, 0, false},
                                   {PackageFamily::GridArray, 400000, false},
                                   {PackageFamily::Chip, 400000, false}};
  for (const Case& c : cases) {
    PackageShape shape;
    shape.family = c.family;
    shape.pitch = c.pitch;
    EXPECT_EQ(IsFinePitchPackage(shape, 500000), c.fine) << static_cast<int>(c.family) << " " << c.pitch;
  }
}

TEST(FinePitchSitesTest, GridModeStartsHalfAViaPastTheExitThenEveryHalfStep) {
  // Axis along +x from an exit at the origin: raw distances 400000, 650000,
  // 900000, ... snap to the 500000 grid; repeats are kept once.
  const std::vector<Point> grid =
      fine_pitch_detail::SiteCandidates({-100000, 0}, {0, 0}, 800000, 1500000, 500000, true, 500000);
  EXPECT_EQ(grid, (std::vector<Point>{{500000, 0}, {1000000, 0}, {1500000, 0}}));
  const std::vector<Point> free =
      fine_pitch_detail::SiteCandidates({-100000, 0}, {0, 0}, 800000, 1200000, 250000, false, 500000);
  EXPECT_EQ(free, (std::vector<Point>{{400000, 0}, {650000, 0}, {900000, 0}, {1150000, 0}}));
  // A site that snaps level with the exit point is dropped.
  const std::vector<Point> behind =
      fine_pitch_detail::SiteCandidates({0, -100000}, {0, 0}, 400000, 240000, 500000, true, 500000);
  EXPECT_TRUE(behind.empty());
  EXPECT_TRUE(fine_pitch_detail::SiteCandidates({0, 0}, {0, 0}, 800000, 2500000, 500000, true, 500000).empty());
}

TEST(FinePitchFanoutTest, EveryConsideredPadEndsInOneList) {
  const Board board = PackageBoard(OwnNets());
  ASSERT_EQ(ClassifyPackage(board.footprints[0]).family, PackageFamily::SmallOutline);
  const FinePitchFanoutResult result = FanoutFinePitchPackages(board, Config());
  EXPECT_EQ(result.packages, 1u);
  EXPECT_EQ(result.pads, 16u);
  EXPECT_EQ(result.pads, result.fanouts.size() + result.not_needed + result.refused.size());
  EXPECT_EQ(result.under_body + result.outward, result.fanouts.size());
  EXPECT_GT(result.fanouts.size(), 0u);
  for (const FinePitchPadFanout& fanout : result.fanouts) {
    ASSERT_FALSE(fanout.neck.empty());
    EXPECT_EQ(fanout.neck.front().start,
              board.PadBoardPosition(board.footprints[0], board.footprints[0].pads[fanout.pad]));
    EXPECT_EQ(fanout.neck.back().end, fanout.site);
    EXPECT_EQ(fanout.via.position, fanout.site);
    EXPECT_EQ(fanout.layer_name, "F.Cu");
  }
  const std::vector<PadFanout> list = PadFanoutsOf(result);
  ASSERT_EQ(list.size(), result.fanouts.size());
  EXPECT_EQ(list[0].via, result.fanouts[0].site);
  for (const std::string& note : result.refused) {
    EXPECT_NE(note.find(": no legal via site along the pad's axis within 2500 um ("), std::string::npos) << note;
  }
  // The board handed in is never changed.
  EXPECT_TRUE(board.tracks.empty());
}

TEST(FinePitchFanoutTest, PadsLeftAloneAreNotCounted) {
  std::vector<int32_t> nets = OwnNets();
  nets[0] = 0;  // no net
  Board board = PackageBoard(nets);
  board.footprints[1].pads[1].net = 0;  // net 2 keeps a single pad
  board.footprints[1].pads[1].net_name = "";
  // Pin 4 is already joined to a track of its net.
  const Point pin4 = board.PadBoardPosition(board.footprints[0], board.footprints[0].pads[3]);
  board.tracks = {Track{pin4, {pin4.x, pin4.y + 2 * kMm}, 250000, "F.Cu", 4, "N4"}};
  board.RebuildDerivedData();
  RoutingConfig config = Config();
  config.poured_nets = {"N3"};
  const FinePitchFanoutResult result = FanoutFinePitchPackages(board, config);
  EXPECT_EQ(result.pads, 12u);
}

TEST(FinePitchFanoutTest, NoStepAndUnknownLayersGiveNothing) {
  const Board board = PackageBoard(OwnNets());
  RoutingConfig config = Config();
  config.grid_step = 0;
  config.fine_pitch_step = 0;
  EXPECT_EQ(FanoutFinePitchPackages(board, config), FinePitchFanoutResult{});
  Board back = board;
  back.footprints[0].layer = "In5.Cu";
  const FinePitchFanoutResult result = FanoutFinePitchPackages(back, Config());
  EXPECT_EQ(result.packages, 0u);
}

TEST(FinePitchFanoutTest, ASecondPadSeesTheFirstFanoutAsItsNetsCopper) {
  // Pins 1 and 2 share net 1, whose wide necks (0.7 mm at 0.5 mm pitch)
  // reach across: every site pin 2 tries lies at pin 1's neck or its own
  // neck would run into it.
  std::vector<int32_t> nets = OwnNets();
  nets[1] = 1;
  const Board board = PackageBoard(nets);
  RoutingConfig config = Config();
  config.net_rules.resize(2);
  config.net_rules[1].width = 700000;
  config.smd_neck_either_end = false;
  config.fine_pitch_reach = 1000000;
  config.fine_pitch_step = 250000;
  const FinePitchFanoutResult result = FanoutFinePitchPackages(board, config);
  ASSERT_FALSE(result.fanouts.empty());
  EXPECT_EQ(result.fanouts[0].pad, 0u);
  bool seen = false;
  for (const std::string& note : result.refused) {
    if (note.rfind("U1:2 N1: ", 0) == 0) {
      seen = true;
      EXPECT_NE(note.find("its net's copper"), std::string::npos) << note;
      EXPECT_NE(note.find("(outward: "), std::string::npos) << note;
    }
  }
  EXPECT_TRUE(seen);
}

TEST(FinePitchFanoutTest, OnlyWhereNeededNamesTheMissingSketchSession) {
  RoutingConfig config = Config();
  config.fine_pitch_only_where_needed = true;
  try {
    FanoutFinePitchPackages(PackageBoard(OwnNets()), config);
    FAIL() << "the room check ran without its engine";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("sketch session"), std::string::npos);
  }
}

}  // namespace
}  // namespace router::routing
