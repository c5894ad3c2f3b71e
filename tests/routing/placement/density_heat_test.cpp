#include "routing/placement/density_heat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

DensityMap Grid(uint64_t columns, uint64_t rows, int64_t cell = kMm) {
  DensityMap map;
  map.cell_nm = cell;
  map.columns = columns;
  map.rows = rows;
  return map;
}

Airwire Wire(Point from, Point to, int32_t net = 1) {
  Airwire w;
  w.from = from;
  w.to = to;
  w.net = net;
  return w;
}

RoutingConfig NoLayers() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {false, false});
  return config;
}

HeatParameters NoBlur() {
  HeatParameters p;
  p.blur_cells = 0;
  return p;
}

TEST(DensityHeatTest, EmptyLayersAndOneAirwire) {
  Board board;
  board.airwires.push_back(Wire({500000, 500000}, {3500000, 500000}));
  const HeatMap heat = BuildHeat(board, RoutingConfig{}, Grid(4, 1), {}, NoBlur());
  ASSERT_EQ(heat.room.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(heat.room[i], 4.0);  // two traces per layer
    EXPECT_DOUBLE_EQ(heat.demand[i], 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(heat.heat[i], 1.0 / 3.0);
  }
  EXPECT_DOUBLE_EQ(heat.maximum, 1.0 / 3.0);
  EXPECT_EQ(heat.overfull_cells, 0u);
  EXPECT_EQ(heat.columns, 4u);
  EXPECT_EQ(heat.rows, 1u);
  EXPECT_EQ(heat.cell_nm, kMm);

  // The same airwire on an excluded net adds nothing.
  EXPECT_DOUBLE_EQ(BuildHeat(board, RoutingConfig{}, Grid(4, 1), {1}, NoBlur()).demand[0], 0.0);
  // An airwire wholly left of the grid is charged to column 0.
  Board left;
  left.airwires.push_back(Wire({-5 * kMm, 200000}, {-2 * kMm, 300000}));
  const HeatMap charged = BuildHeat(left, RoutingConfig{}, Grid(4, 1), {}, NoBlur());
  EXPECT_GT(charged.demand[0], 0.0);
  EXPECT_EQ(charged.demand[1], 0.0);
}

TEST(DensityHeatTest, BlockedRoomDividesByTheFloor) {
  Board board;
  Footprint fp;
  fp.position = {kMm / 2, kMm / 2};
  Pad pad;
  pad.size = {kMm, kMm};
  pad.layers = {"*.Cu"};
  fp.pads.push_back(pad);
  board.footprints.push_back(fp);
  DensityMap map = Grid(1, 1);
  map.refused = {3};
  HeatParameters p = NoBlur();
  const HeatMap heat = BuildHeat(board, RoutingConfig{}, map, {}, p);
  EXPECT_DOUBLE_EQ(heat.room[0], 0.0);
  EXPECT_EQ(heat.refusals[0], 3u);
  EXPECT_DOUBLE_EQ(heat.heat[0], 6.0 / 0.5);  // 3 refusals of 2 traces each, over the least room
  p.least_room_permille = 5;
  EXPECT_DOUBLE_EQ(BuildHeat(board, RoutingConfig{}, map, {}, p).heat[0], 6.0 / 0.01);
  EXPECT_EQ(BuildHeat(board, RoutingConfig{}, map, {}, p).overfull_cells, 1u);
}

TEST(DensityHeatTest, BlurIsABoxMeanCutAtTheEdges) {
  DensityMap map = Grid(5, 1);
  map.refused = {0, 0, 9, 0, 0};
  HeatParameters p;
  p.refusal_weight_permille = 1000;
  p.least_room_permille = 1000;  // no room at all: divide by 1
  p.blur_cells = 1;
  const HeatMap blurred = BuildHeat(Board{}, NoLayers(), map, {}, p);
  EXPECT_EQ(blurred.heat, (std::vector<double>{0, 3, 3, 3, 0}));
  p.blur_cells = 0;
  EXPECT_EQ(BuildHeat(Board{}, NoLayers(), map, {}, p).heat, (std::vector<double>{0, 0, 9, 0, 0}));
  // Columns too: a 3 x 3 grid with the centre hot spreads to all nine cells.
  DensityMap square = Grid(3, 3);
  square.refused = {0, 0, 0, 0, 9, 0, 0, 0, 0};
  p.blur_cells = 1;
  const HeatMap spread = BuildHeat(Board{}, NoLayers(), square, {}, p);
  EXPECT_DOUBLE_EQ(spread.heat[4], 1.0);
  EXPECT_DOUBLE_EQ(spread.heat[0], 9.0 / 4.0);
  EXPECT_DOUBLE_EQ(spread.heat[1], 9.0 / 6.0);
  // A radius far beyond the grid averages everything.
  p.blur_cells = 1000000;
  EXPECT_DOUBLE_EQ(BuildHeat(Board{}, NoLayers(), square, {}, p).heat[8], 1.0);
}

TEST(DensityHeatTest, SamplesSitMidStep) {
  // Cell 1000001 with 4 samples: step 250000, sample points at 125000 + k * 250000.
  RoutingConfig config;
  config.trace_width = 0;
  config.clearance = 0;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, false});
  for (int64_t right : {int64_t{124999}, int64_t{125000}, int64_t{375000}}) {
    Board board;
    Footprint fp;
    Pad pad;
    pad.layers = {"F.Cu"};
    pad.size = {right, kMm};
    fp.position = {right / 2, kMm / 2};
    if (right % 2 != 0) {
      pad.size.x = right + 1;
      fp.position.x = (right + 1) / 2 - 1;  // box [-1, right]
    }
    fp.pads.push_back(pad);
    board.footprints.push_back(fp);
    const HeatMap heat = BuildHeat(board, config, Grid(1, 1, 1000001), {}, NoBlur());
    const double blocked_columns = right < 125000 ? 0 : (right < 375000 ? 1 : 2);
    EXPECT_DOUBLE_EQ(heat.room[0], (16 - 4 * blocked_columns) * 1000001.0 / 16.0) << right;
  }
}

TEST(DensityHeatTest, TracksAndKeepoutsBlockTheirLayerOnly) {
  RoutingConfig config;
  config.trace_width = 100000;
  config.clearance = 100000;
  Board board;
  Track track;
  track.start = {0, 500000};
  track.end = {4 * kMm, 500000};
  track.width = 100000;
  track.layer = "F.Cu";
  board.tracks.push_back(track);
  Keepout keepout;
  keepout.layers = {"B.Cu"};
  keepout.polygon = {{3 * kMm, 0}, {4 * kMm, 0}, {4 * kMm, kMm}};
  board.keepouts.push_back(keepout);
  const HeatMap heat = BuildHeat(board, config, Grid(4, 1), {}, NoBlur());
  // Per layer and cell: 16 samples of 1 mm / 0.2 mm / 16 = 5 traces at most.
  EXPECT_LT(heat.room[0], 10.0);
  EXPECT_GT(heat.room[0], 5.0);  // B.Cu free in the first cell
  EXPECT_LT(heat.room[3], heat.room[0]);
  // A track thousands of kilometres long costs only its part near the grid.
  board.tracks[0].start = {-(int64_t{1} << 60), 500000};
  board.tracks[0].end = {int64_t{1} << 60, 500000};
  const HeatMap long_track = BuildHeat(board, config, Grid(4, 1), {}, NoBlur());
  EXPECT_LT(long_track.room[1], 10.0);
}

// Grids without cells and maps whose lists disagree with the cell count must
// neither read nor write out of bounds.
TEST(DensityHeatTest, DegenerateGridsStayInBounds) {
  Board board;
  board.airwires.push_back(Wire({0, 0}, {5 * kMm, 5 * kMm}));
  for (auto [columns, rows] : {std::pair<uint64_t, uint64_t>{0, 5}, {5, 0}, {0, 0}}) {
    const HeatMap heat = BuildHeat(board, RoutingConfig{}, Grid(columns, rows), {}, HeatParameters{});
    EXPECT_TRUE(heat.heat.empty());
    EXPECT_EQ(heat.maximum, 0.0);
  }
  const HeatMap zero = BuildHeat(board, RoutingConfig{}, Grid(3, 2, 0), {}, HeatParameters{});
  EXPECT_EQ(zero.heat, std::vector<double>(6, 0.0));
  EXPECT_EQ(zero.room, std::vector<double>(6, 0.0));
  EXPECT_EQ(zero.demand, std::vector<double>(6, 0.0));
  EXPECT_EQ(zero.refusals, std::vector<uint32_t>(6, 0));
  // More refusal counts than cells, and fewer.
  DensityMap longer = Grid(2, 1);
  longer.refused = {1, 2, 3, 4, 5};
  EXPECT_EQ(BuildHeat(board, RoutingConfig{}, longer, {}, HeatParameters{}).refusals, (std::vector<uint32_t>{1, 2}));
  DensityMap shorter = Grid(3, 1);
  shorter.refused = {7};
  EXPECT_EQ(BuildHeat(board, RoutingConfig{}, shorter, {}, HeatParameters{}).refusals,
            (std::vector<uint32_t>{7, 0, 0}));
}

PadGap Gap(uint64_t first, uint64_t second, int64_t traces) {
  PadGap gap;
  gap.first_footprint_index = first;
  gap.second_footprint_index = second;
  gap.traces = traces;
  return gap;
}

HeatMap HeatOf(std::vector<double> values) {
  HeatMap heat;
  heat.columns = values.size();
  heat.rows = 1;
  heat.heat = std::move(values);
  return heat;
}

TEST(ClassifyReliefTest, ThresholdAndTightestGap) {
  Board board;
  board.footprints.resize(4);
  board.footprints[2].locked = true;
  board.footprints[3].locked = true;
  DensityMap density = Grid(6, 1);
  density.gaps = {Gap(0, 1, 3), Gap(0, 1, 1), Gap(0, 0, 0), Gap(2, 3, 1), Gap(1, 2, 1)};
  const uint32_t none = DensityMap::kNoGap;
  density.room = {{0, 0, 2, 3, none, 4}, {1, none, none, none, none, none}};
  const HeatMap heat = HeatOf({0.75, 0.8, 1.0, 2.0, 5.0, 0.7499});
  const std::vector<ReliefCell> cells = ClassifyRelief(board, density, heat, PlacementRules{}, 0.75);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[0].kind, ReliefKind::Relief);
  EXPECT_EQ(cells[0].gap, 1u);  // the 1-trace gap of the second layer beats 3 traces
  EXPECT_EQ(cells[1].gap, 0u);
  EXPECT_EQ(cells[2].kind, ReliefKind::SamePart);
  EXPECT_EQ(cells[3].kind, ReliefKind::BothLocked);
  EXPECT_EQ(cells[4].kind, ReliefKind::NoGap);
  EXPECT_EQ(cells[4].gap, none);
  EXPECT_EQ(cells[5].kind, ReliefKind::None);  // 0.7499 is below the threshold
  EXPECT_EQ(cells[5].gap, none);
  // Equal traces: the first layer's gap stays.
  density.room = {{4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 1}};
  EXPECT_EQ(ClassifyRelief(board, density, heat, PlacementRules{}, 0.75)[0].gap, 4u);
  // One locked part of the two still allows relief.
  EXPECT_EQ(ClassifyRelief(board, density, heat, PlacementRules{}, 0.75)[0].kind, ReliefKind::Relief);
  // Rules can lock too.
  PlacementRules rules;
  board.footprints[1].reference = "U2";
  rules.locked_parts = {"U2"};
  EXPECT_EQ(ClassifyRelief(board, density, heat, rules, 0.75)[0].kind, ReliefKind::BothLocked);
}

TEST(ClassifyReliefTest, MismatchedListsStayInBounds) {
  Board board;
  board.footprints.resize(2);
  const HeatMap heat = HeatOf({1, 1, 1, 1});
  DensityMap density = Grid(3, 1);  // fewer cells than heat entries
  density.gaps = {Gap(0, 1, 0)};
  density.room = {{0}, {}};  // shorter than the cell count
  const std::vector<ReliefCell> cells = ClassifyRelief(board, density, heat, PlacementRules{}, 0.5);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].kind, ReliefKind::Relief);
  EXPECT_EQ(cells[1].kind, ReliefKind::NoGap);
  EXPECT_EQ(cells[3].kind, ReliefKind::None);  // past the density map's grid
  // A gap index past the gap list names no gap.
  density.room = {{7, 7, 7}};
  EXPECT_EQ(ClassifyRelief(board, density, heat, PlacementRules{}, 0.5)[0].kind, ReliefKind::NoGap);
  // No gap grids at all.
  density.room.clear();
  EXPECT_EQ(ClassifyRelief(board, density, heat, PlacementRules{}, 0.5)[2].kind, ReliefKind::NoGap);
  EXPECT_TRUE(ClassifyRelief(board, Grid(0, 0), HeatMap{}, PlacementRules{}, 0.5).empty());
}

}  // namespace
}  // namespace router::routing
