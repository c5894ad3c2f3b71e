#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "routing/fanout/package_rules.h"
#include "routing/fanout/package_shape.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Pad MakePad(Point offset, Point size, const std::string& shape = "circle", const std::string& type = "smd") {
  Pad pad;
  pad.number = "1";
  pad.type = type;
  pad.shape = shape;
  pad.offset = offset;
  pad.size = size;
  pad.layers = {"F.Cu"};
  pad.net = 1;
  return pad;
}

Footprint Grid(int64_t pitch, int64_t ball, int n) {
  Footprint footprint;
  footprint.reference = "U1";
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) footprint.pads.push_back(MakePad({c * pitch, r * pitch}, {ball, ball}));
  }
  return footprint;
}

PackageRuleInputs Rules() { return PackageRuleInputs{100000, 100000, 450000, 200000, 100000, {}}; }

TEST(TracesThroughGapTest, CountsTracesAndClearancesThatFit) {
  const std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> cases{
      {299999, 100000, 100000, 0}, {300000, 100000, 100000, 1}, {499999, 100000, 100000, 1},
      {500000, 100000, 100000, 2}, {500000, 0, 0, 0},           {500000, 100000, -100000, 0},
      {-5, 100000, 100000, 0},     {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), 1, 0}};
  for (const auto& [gap, width, clearance, expected] : cases) {
    EXPECT_EQ(TracesThroughGap(gap, width, clearance), expected) << gap << " " << width << " " << clearance;
  }
}

TEST(EvaluateGridArrayTest, ChannelTracesOfOneMillimetreAndPointEightPitch) {
  for (const auto& [pitch, ball, mount, via] :
       std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>>{{1 * kMm, 500000, 2, 2}, {800000, 400000, 1, 1}}) {
    Board board;
    board.footprints.push_back(Grid(pitch, ball, 4));
    const PackageShape shape = ClassifyPackage(board.footprints[0]);
    ASSERT_EQ(shape.family, PackageFamily::GridArray);
    const GridArrayCheck check = EvaluateGridArray(board, 0, shape, Rules());
    EXPECT_EQ(check.pitch, pitch);
    EXPECT_EQ(check.ball, ball);
    EXPECT_EQ(check.mount_channel_traces, mount);
    EXPECT_EQ(check.via_channel_traces, via);
    EXPECT_EQ(check.land_in_ball_margin, ball - 450000);
    EXPECT_EQ(check.dogbone_via_margin, pitch - 450000 - 100000);
  }
}

TEST(EvaluateGridArrayTest, ThermalCentreBallIsLeftOutOfTheMedian) {
  Board board;
  Footprint footprint = Grid(1 * kMm, 500000, 3);
  footprint.pads[4].size = {2 * kMm, 2 * kMm};
  board.footprints.push_back(footprint);
  PackageShape shape;
  shape.family = PackageFamily::GridArray;
  shape.pitch = 1 * kMm;
  EXPECT_EQ(EvaluateGridArray(board, 0, shape, Rules()).ball, 500000);
  shape.pitch = 0;
  EXPECT_EQ(EvaluateGridArray(board, 0, shape, Rules()).ball, 0);
}

TEST(EvaluateChannelsTest, NarrowestGapBetweenNeighbouringPins) {
  Board board;
  Footprint soic;
  for (int i = 0; i < 4; ++i) {
    soic.pads.push_back(MakePad({i * 1270000, -2700000}, {600000, 1500000}, "rect"));
    soic.pads.push_back(MakePad({i * 1270000, 2700000}, {600000, 1500000}, "rect"));
  }
  board.footprints.push_back(soic);
  const PackageShape shape = ClassifyPackage(soic);
  ASSERT_EQ(shape.family, PackageFamily::SmallOutline);
  const ChannelCheck check = EvaluateChannels(board, 0, shape, Rules());
  EXPECT_EQ(check.pitch, 1270000);
  EXPECT_EQ(check.gap, 670000);
  EXPECT_EQ(check.traces, 2);
  // Turned by 90 degrees in the footprint, the pads swap their extents.
  for (Pad& pad : board.footprints[0].pads) pad.rotation = 90000;
  EXPECT_EQ(EvaluateChannels(board, 0, shape, Rules()).gap, 1270000 - 1500000);

  Board chip;
  chip.footprints.push_back(Footprint{});
  chip.footprints[0].pads = {MakePad({0, 0}, {500000, 500000}, "rect"), MakePad({1 * kMm, 0}, {500000, 500000}, "rect")};
  const ChannelCheck unmeasured = EvaluateChannels(chip, 0, ClassifyPackage(chip.footprints[0]), Rules());
  EXPECT_EQ(unmeasured.pitch, 0);
  EXPECT_EQ(unmeasured.gap, 0);
}

TEST(MeasurePadEntriesTest, SquareObliqueAndAcuteEntries) {
  Board board;
  Footprint footprint;
  footprint.position = {10 * kMm, 10 * kMm};
  footprint.pads.push_back(MakePad({0, 0}, {1 * kMm, 1 * kMm}, "rect"));
  board.footprints.push_back(footprint);
  auto add = [&](Point a, Point b) {
    board.tracks.push_back(Track{{a.x + 10 * kMm, a.y + 10 * kMm}, {b.x + 10 * kMm, b.y + 10 * kMm}, 100000, "F.Cu", 1, ""});
  };
  add({0, 0}, {2 * kMm, 0});            // square
  add({0, 0}, {3 * kMm, 1 * kMm});      // 71.6 degrees: oblique
  add({-450000, 450000}, {3 * kMm, 800000});  // grazes the top edge: acute
  add({100, 100}, {200, 200});          // both ends inside: no entry
  const PadEntries entries = MeasurePadEntries(board, PackageThresholds{});
  EXPECT_EQ(entries.entries, 3u);
  EXPECT_EQ(entries.oblique, 2u);
  ASSERT_EQ(entries.acute.size(), 1u);
  EXPECT_NEAR(entries.acute[0].angle, 5.8, 0.1);
}

TEST(MeasureBoardDensityTest, PinsPerSquareInchOfOutline) {
  Board board;
  const int64_t inch = 25400000;
  const std::vector<Point> corners{{0, 0}, {inch, 0}, {inch, inch}, {0, inch}};
  for (size_t i = 0; i < 4; ++i) {
    Graphic line;
    line.kind = GraphicKind::Line;
    line.layer = "Edge.Cuts";
    line.width = 100000;
    line.points = {corners[i], corners[(i + 1) % 4]};
    board.graphics.push_back(line);
  }
  board.footprints.push_back(Grid(1 * kMm, 500000, 3));
  board.footprints[0].pads.push_back(MakePad({0, 0}, {1, 1}, "circle", "np_thru_hole"));
  BoardDensity density = MeasureBoardDensity(board);
  EXPECT_EQ(density.pins, 9u);
  EXPECT_NEAR(density.square_inches, 1.0, 1e-9);
  EXPECT_NEAR(density.pins_per_square_inch, 9.0, 1e-6);
  board.graphics.clear();
  density = MeasureBoardDensity(board);
  EXPECT_EQ(density.pins, 9u);
  EXPECT_EQ(density.square_inches, 0.0);
  EXPECT_EQ(density.pins_per_square_inch, 0.0);
}

}  // namespace
}  // namespace router::routing
