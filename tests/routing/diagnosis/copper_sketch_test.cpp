#include "routing/diagnosis/copper_sketch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/diagnosis/copper_sketch_internal.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;
using testing::MakeTrack;

constexpr int64_t kMm = 1000000;

// A 30 mm board with two 2 x 10 mm pads, net 1 at x 8..10 mm and net 2 at
// x 11..13 mm, y 12..22 mm: a 1 mm channel whose mouth is the cut from
// (10, 12) to (11, 12) mm.
Board ChannelBoard() {
  Board board = testing::RectangleBoard(30 * kMm, 30 * kMm);
  AddFootprint(board, "A", {9 * kMm, 17 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {2 * kMm, 10 * kMm}, 1)});
  AddFootprint(board, "B", {12 * kMm, 17 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {2 * kMm, 10 * kMm}, 2)});
  return board;
}

RoutingConfig Config(const Board& board) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.clearance = 250000;
  return config;
}

const std::vector<Point> kLeg{{10 * kMm + 300000, 6 * kMm}, {10 * kMm + 300000, 12 * kMm + 500000}};

TEST(CopperSketchTest, WorkedExampleOfACutOverCapacity) {
  Board board = ChannelBoard();
  const RoutingConfig config = Config(board);
  const CopperSketch bare = BuildCopperSketch(board, config, 0);
  ASSERT_TRUE(bare.Valid());
  const LegDiagnosis alone = DiagnoseLeg(bare, config, 3, 200000, kLeg);
  EXPECT_EQ(alone.verdict, RelaxVerdict::relaxable);
  EXPECT_EQ(alone.explanation, "every edge it crosses has room");
  EXPECT_GE(alone.cuts_crossed, 1);

  board.tracks.push_back(MakeTrack({10 * kMm + 700000, 6 * kMm}, {10 * kMm + 700000, 12 * kMm + 500000}, 250000,
                                   "F.Cu", 4));
  const CopperSketch sketch = BuildCopperSketch(board, config, 0);
  ASSERT_EQ(sketch.wires.size(), 1u);
  const LegDiagnosis full = DiagnoseLeg(sketch, config, 3, 200000, kLeg);
  EXPECT_EQ(full.verdict, RelaxVerdict::cut_over_capacity);
  EXPECT_EQ(full.needed_nm, 1200000);
  EXPECT_EQ(full.room_nm, 1000000);
  EXPECT_EQ(full.runs, 1u);
  EXPECT_EQ(full.explanation, "a cut needs 1200000 nm and has 1000000 nm, with 1 run(s) through it");
  EXPECT_EQ(RelaxVerdictName(full.verdict), "cut-over-capacity");
}

TEST(CopperSketchTest, CrossedRunsObstaclesAndOwnNet) {
  Board board = ChannelBoard();
  board.tracks.push_back(MakeTrack({5 * kMm, 8 * kMm}, {20 * kMm, 8 * kMm}, 200000, "F.Cu", 7));
  const RoutingConfig config = Config(board);
  const CopperSketch sketch = BuildCopperSketch(board, config, 0);
  const LegDiagnosis wire = DiagnoseLeg(sketch, config, 3, 200000, kLeg);
  EXPECT_EQ(wire.verdict, RelaxVerdict::crosses_wire);
  EXPECT_EQ(wire.blocker, 7);
  EXPECT_EQ(wire.explanation, "crosses net 7's run on F.Cu");
  // Its own net's run is no crossed run.
  EXPECT_NE(DiagnoseLeg(sketch, config, 7, 200000, kLeg).verdict, RelaxVerdict::crosses_wire);
  // Into net 1's pad from outside: a side of another net's pad.
  const std::vector<Point> into{{7 * kMm, 15 * kMm}, {9 * kMm, 15 * kMm}};
  const LegDiagnosis pad = DiagnoseLeg(sketch, config, 3, 200000, into);
  EXPECT_EQ(pad.verdict, RelaxVerdict::crosses_obstacle);
  EXPECT_EQ(pad.blocker, 1);
  EXPECT_EQ(pad.explanation, "crosses net 1's pad or via");
  EXPECT_EQ(DiagnoseLeg(sketch, config, 1, 200000, into).verdict, RelaxVerdict::relaxable);
  const LegDiagnosis none = DiagnoseLeg(sketch, config, 3, 200000, {{kMm, kMm}});
  EXPECT_EQ(none.verdict, RelaxVerdict::relaxable);
  EXPECT_EQ(none.cuts_crossed, 0);
}

TEST(CopperSketchTest, WiresJoinOnlyWhereTwoPiecesOfOneNetAndWidthMeet) {
  Board board = ChannelBoard();
  const Point hub{20 * kMm, 5 * kMm};
  board.tracks = {MakeTrack(hub, {25 * kMm, 5 * kMm}, 200000, "F.Cu", 5),
                  MakeTrack(hub, {20 * kMm, 2 * kMm}, 200000, "F.Cu", 5),
                  MakeTrack(hub, {15 * kMm, 5 * kMm}, 200000, "F.Cu", 5),
                  // Two pieces of one net meeting with different widths.
                  MakeTrack({2 * kMm, 25 * kMm}, {4 * kMm, 25 * kMm}, 200000, "F.Cu", 6),
                  MakeTrack({4 * kMm, 25 * kMm}, {6 * kMm, 25 * kMm}, 300000, "F.Cu", 6),
                  // A closed triangle.
                  MakeTrack({20 * kMm, 25 * kMm}, {25 * kMm, 25 * kMm}, 200000, "F.Cu", 8),
                  MakeTrack({25 * kMm, 25 * kMm}, {25 * kMm, 28 * kMm}, 200000, "F.Cu", 8),
                  MakeTrack({25 * kMm, 28 * kMm}, {20 * kMm, 25 * kMm}, 200000, "F.Cu", 8),
                  MakeTrack({1 * kMm, 1 * kMm}, {1 * kMm, 1 * kMm}, 200000, "F.Cu", 9)};
  TrackArc arc;
  arc.start = {3 * kMm, 3 * kMm};
  arc.mid = {3 * kMm, 3 * kMm};
  arc.end = {5 * kMm, 3 * kMm};
  arc.width = 200000;
  arc.layer = "F.Cu";
  arc.net = 9;
  board.arcs.push_back(arc);
  const CopperSketch sketch = BuildCopperSketch(board, Config(board), 0);
  ASSERT_TRUE(sketch.Valid());
  EXPECT_EQ(sketch.arcs, 1u);
  std::vector<int32_t> nets;
  for (const SketchWire& w : sketch.wires) nets.push_back(w.net_id);
  EXPECT_EQ(std::count(nets.begin(), nets.end(), 5), 3);
  EXPECT_EQ(std::count(nets.begin(), nets.end(), 6), 2);
  EXPECT_EQ(std::count(nets.begin(), nets.end(), 8), 1);
  EXPECT_EQ(std::count(nets.begin(), nets.end(), 9), 1);  // the zero-length track is ignored
  for (const SketchWire& w : sketch.wires) {
    if (w.net_id == 8) {
      EXPECT_EQ(w.points.size(), 4u);
      EXPECT_EQ(w.points.front(), w.points.back());
    }
    if (w.net_id == 9) {
      EXPECT_EQ(w.points.size(), 2u);
    }
  }
}

TEST(CopperSketchTest, CrossingAnEdgeAndStraightBackRecordsNeither) {
  Board board = ChannelBoard();
  // Into the channel and straight back out through its mouth.
  board.tracks = {MakeTrack({10 * kMm + 500000, 10 * kMm}, {10 * kMm + 500000, 13 * kMm}, 200000, "F.Cu", 5),
                  MakeTrack({10 * kMm + 500000, 13 * kMm}, {10 * kMm + 600000, 10 * kMm}, 200000, "F.Cu", 5)};
  const CopperSketch sketch = BuildCopperSketch(board, Config(board), 0);
  ASSERT_EQ(sketch.wires.size(), 1u);
  EXPECT_TRUE(sketch.wires[0].crossings.empty());
}

TEST(CopperSketchTest, OwnersKeepoutsAndViaLayers) {
  Board board = ChannelBoard();
  board.vias.push_back(testing::MakeVia({20 * kMm, 20 * kMm}, 600000, 300000, 5));  // F.Cu and B.Cu
  Via front_only = testing::MakeVia({25 * kMm, 10 * kMm}, 600000, 300000, 6);
  front_only.layers = {"F.Cu"};  // one resolved layer: every layer
  board.vias.push_back(front_only);
  Keepout vias_only;
  vias_only.layers = {"*.Cu"};
  vias_only.no_tracks = false;
  vias_only.polygon = {{2 * kMm, 2 * kMm}, {4 * kMm, 2 * kMm}, {4 * kMm, 4 * kMm}};
  board.keepouts.push_back(vias_only);
  Keepout tracks = vias_only;
  tracks.no_tracks = true;
  tracks.polygon = {{2 * kMm, 26 * kMm}, {4 * kMm, 26 * kMm}, {4 * kMm, 28 * kMm}};
  board.keepouts.push_back(tracks);
  const RoutingConfig config = Config(board);
  for (RoutingLayer layer : {RoutingLayer{0}, RoutingLayer{1}}) {
    const CopperSketch sketch = BuildCopperSketch(board, config, layer);
    ASSERT_TRUE(sketch.Valid());
    int keepout_points = 0, via_points = 0, outline_points = 0;
    for (const int32_t owner : sketch.point_owner) {
      keepout_points += owner == kSketchKeepout ? 1 : 0;
      via_points += owner == 5 || owner == 6 ? 1 : 0;
      outline_points += owner == -1 ? 1 : 0;
    }
    EXPECT_EQ(keepout_points, 3);
    EXPECT_EQ(via_points, 16);
    EXPECT_EQ(outline_points, 4);
  }
  // A leg through the track keep-out's side.
  const CopperSketch sketch = BuildCopperSketch(board, config, 0);
  const LegDiagnosis d = DiagnoseLeg(sketch, config, 3, 100000, {{kMm, 27 * kMm}, {3 * kMm + 600000, 27 * kMm}});
  EXPECT_EQ(d.verdict, RelaxVerdict::crosses_obstacle);
  EXPECT_EQ(d.explanation, "crosses a keepout");
}

// A stray track far off the outline: its cell range is clamped to the grid,
// so it costs nothing and crosses nothing.
TEST(CopperSketchTest, AStrayTrackFarOffTheBoardIsCheap) {
  Board board = ChannelBoard();
  board.tracks.push_back(MakeTrack({100 * kMm, 100 * kMm}, {2000 * kMm, 2000 * kMm}, 200000, "F.Cu", 5));
  const CopperSketch sketch = BuildCopperSketch(board, Config(board), 0);
  ASSERT_EQ(sketch.wires.size(), 1u);
  EXPECT_TRUE(sketch.wires[0].crossings.empty());
  const LegDiagnosis d = DiagnoseLeg(sketch, Config(board), 3, 200000, {{-2000 * kMm, 5 * kMm}, {-100 * kMm, 5 * kMm}});
  EXPECT_EQ(d.verdict, RelaxVerdict::relaxable);
  EXPECT_EQ(d.cuts_crossed, 0);
}

TEST(CopperSketchTest, FractionsCompareExactlyBeyondHundredTwentyEightBits) {
  using copper_sketch::CompareFractions;
  using copper_sketch::Fraction;
  const __int128 big = __int128{1} << 100;
  EXPECT_EQ(CompareFractions(Fraction{big, big + 1}, Fraction{big - 1, big}), 1);
  EXPECT_EQ(CompareFractions(Fraction{big - 1, big}, Fraction{big, big + 1}), -1);
  EXPECT_EQ(CompareFractions(Fraction{3 * big, 4 * big}, Fraction{3, 4}), 0);
}

}  // namespace
}  // namespace router::routing
