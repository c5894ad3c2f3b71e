#include "routing/placement/density_map.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

TEST(DensityMapTest, ValueInitialisedMapIsEmpty) {
  const DensityMap map{};
  EXPECT_EQ(map.cell_nm, 0);
  EXPECT_EQ(map.room_cap, 0);
  EXPECT_EQ(map.columns, 0u);
  EXPECT_EQ(map.rows, 0u);
  EXPECT_TRUE(map.layers.empty() && map.gaps.empty() && map.room.empty() && map.demand.empty() &&
              map.refused.empty() && map.refusals.empty());
  EXPECT_EQ(map.connections, 0u);
  EXPECT_EQ(map.unplaced, 0u);
  EXPECT_EQ(DensityMap::kNoGap, 4294967295U);
  const DensityMapParameters parameters;
  EXPECT_EQ(parameters.cell_nm, 0);
  EXPECT_EQ(parameters.room_cap, 4);
}

TEST(DensityMapTest, CopiesShareNothing) {
  DensityMap map;
  map.columns = 2;
  map.rows = 1;
  map.layers = {"F.Cu"};
  PadGap gap;
  gap.first_reference = "U1";
  gap.traces = 1;
  map.gaps = {gap};
  map.room = {{0, DensityMap::kNoGap}};
  map.refusals = {{1, 3, "U1:1", "U2:2", 4, "GND", 2}};
  DensityMap copy = map;
  copy.gaps[0].first_reference = "U9";
  copy.room[0][1] = 0;
  copy.refusals[0].blocking_name = "VCC";
  EXPECT_EQ(map.gaps[0].first_reference, "U1");
  EXPECT_EQ(map.room[0][1], DensityMap::kNoGap);
  EXPECT_EQ(map.refusals[0].blocking_name, "GND");
  EXPECT_EQ(copy.columns, 2u);
}

}  // namespace
}  // namespace router::routing

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

// A board with two copper layers and the given extent; pads are added by the tests.
Board ExtentBoard(Bounds extent) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.extent = extent;
  return board;
}

void AddPad(Board& board, Point at, Point size, const std::string& layer = "F.Cu") {
  Footprint footprint;
  footprint.reference = "U" + std::to_string(board.footprints.size() + 1);
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.size = size;
  pad.layers = {layer};
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

DensityMapParameters Cells(int64_t cell_nm, int64_t room_cap = 4) {
  DensityMapParameters parameters;
  parameters.cell_nm = cell_nm;
  parameters.room_cap = room_cap;
  return parameters;
}

TEST(BuildRoomTest, GridOfAFlatExtentAndTheCapacityOfAnEmptyMap) {
  const Board board = ExtentBoard({0, 0, kMm, 0, true});
  const DensityMap map = BuildRoom(board, RoutingConfig{}, Cells(kMm / 2));
  EXPECT_EQ(map.columns, 3u);
  EXPECT_EQ(map.rows, 1u);
  EXPECT_EQ(map.layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  ASSERT_EQ(map.room.size(), 2u);
  EXPECT_EQ(map.room[0].size(), 3u);
  for (uint64_t cell = 0; cell < 3; ++cell) EXPECT_EQ(map.Capacity(cell), 8u);
  EXPECT_EQ(map.Capacity(99), 8u);  // past the lists: the cap on every layer
  EXPECT_EQ(map.trace_width_nm, 250000);
  EXPECT_EQ(map.clearance_nm, 250000);
  EXPECT_EQ(map.ClosedGapsShown(), 0u);
}

TEST(BuildRoomTest, MapsWithoutAGrid) {
  RoutingConfig no_step;
  no_step.grid_step = 0;
  struct Case {
    const char* name;
    Board board;
    RoutingConfig config;
    DensityMapParameters parameters;
  };
  Board no_copper = ExtentBoard({0, 0, kMm, kMm, true});
  no_copper.layers = {Layer{44, "Edge.Cuts", false}};
  const Case cases[] = {
      {"no extent", ExtentBoard(Bounds{}), RoutingConfig{}, Cells(0)},
      {"no copper layer", no_copper, RoutingConfig{}, Cells(0)},
      {"grid step 0 as the cell", ExtentBoard({0, 0, kMm, kMm, true}), no_step, Cells(0)},
      // 100 mm square at 1 nm cells: 10^16 cells; the grid is refused, not allocated.
      {"grid too large", ExtentBoard({0, 0, 100 * kMm, 100 * kMm, true}), RoutingConfig{}, Cells(1)},
      {"grid past 64 bits", ExtentBoard({INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX, true}), RoutingConfig{},
       Cells(1)},
  };
  for (const Case& c : cases) {
    const DensityMap map = BuildRoom(c.board, c.config, c.parameters);
    EXPECT_EQ(map.columns, 0u) << c.name;
    EXPECT_EQ(map.rows, 0u) << c.name;
    EXPECT_TRUE(map.room.empty() && map.gaps.empty()) << c.name;
    EXPECT_EQ(map.room_cap, 4) << c.name;
    EXPECT_EQ(map.Capacity(0), 0u) << c.name;
  }
  // The too-large grid is told apart from a board without extent.
  EXPECT_TRUE(DensityGridFor(cases[3].board, RoutingConfig{}, Cells(1)).too_large);
  EXPECT_TRUE(DensityGridFor(cases[4].board, RoutingConfig{}, Cells(1)).too_large);
  EXPECT_FALSE(DensityGridFor(cases[0].board, RoutingConfig{}, Cells(1)).too_large);
  // The limit counts every copper layer: 2^25 cells on two layers still fit, one more row does not.
  const Board exact = ExtentBoard({0, 0, 8191, 4095, true});  // 8192 x 4096 cells of 1 nm
  EXPECT_FALSE(DensityGridFor(exact, RoutingConfig{}, Cells(1)).too_large);
  const Board over = ExtentBoard({0, 0, 8191, 4096, true});
  const DensityGridSize size = DensityGridFor(over, RoutingConfig{}, Cells(1));
  EXPECT_TRUE(size.too_large);
  EXPECT_EQ(size.columns, 8192u);
  EXPECT_EQ(size.rows, 4097u);
  EXPECT_EQ(size.layers, 2u);
}

TEST(BuildRoomTest, CellSizeFallsBackToTheGridStep) {
  const Board board = ExtentBoard({0, 0, 2 * kMm, kMm, true});
  const DensityMap map = BuildRoom(board, RoutingConfig{}, Cells(0));
  EXPECT_EQ(map.cell_nm, 500000);
  EXPECT_EQ(map.columns, 5u);
  EXPECT_EQ(map.rows, 3u);
}

TEST(BuildRoomTest, FewestTracesGovernsAndRoomyGapsAreLeftOut) {
  Board board = ExtentBoard({0, 0, 10 * kMm, 10 * kMm, true});
  // Three pads in a row on F.Cu: gaps of 0.4 mm (closed), 0.4 mm (closed) and
  // 1.8 mm (four traces) at width 200000 and clearance 150000.
  AddPad(board, {kMm, 5 * kMm}, {kMm, kMm});
  AddPad(board, {2400000, 5 * kMm}, {kMm, kMm});
  AddPad(board, {3800000, 5 * kMm}, {kMm, kMm});
  RoutingConfig config;
  config.trace_width = 200000;
  config.clearance = 150000;
  const DensityMap map = BuildRoom(board, config, Cells(kMm));
  ASSERT_EQ(map.gaps.size(), 2u);  // the 4-trace gap reaches the cap
  EXPECT_EQ(map.gaps[0].traces, 0);
  // The closed corridors: x 1.5..1.9 mm (column 1) and 2.9..3.3 mm (columns 2
  // and 3), y 4.5..5.5 mm (rows 4 and 5); a corridor edge on a cell boundary
  // takes the cell beyond it.
  for (uint64_t row : {4u, 5u}) {
    EXPECT_EQ(map.room[0][row * map.columns + 1], 0u);
    EXPECT_EQ(map.room[0][row * map.columns + 2], 1u);
    EXPECT_EQ(map.room[0][row * map.columns + 3], 1u);
    EXPECT_EQ(map.GapAt(0, row * map.columns + 4), nullptr);
  }
  EXPECT_EQ(map.GapAt(0, 5 * map.columns + 2), &map.gaps[1]);
  EXPECT_EQ(map.GapAt(1, 5 * map.columns + 1), nullptr);  // nothing on B.Cu
  EXPECT_EQ(map.GapAt(2, 0), nullptr);                    // past the layers
  EXPECT_EQ(map.GapAt(0, 1000), nullptr);                 // past the cells
  EXPECT_EQ(map.ClosedCells(0), 6u);
  EXPECT_EQ(map.ClosedCells(1), 0u);
  EXPECT_EQ(map.ClosedCells(7), 0u);
  EXPECT_EQ(map.SingleTraceCells(0), 0u);
  EXPECT_EQ(map.ClosedGapsShown(), 2u);
  EXPECT_EQ(map.Capacity(5 * map.columns + 1), 4u);  // 0 on F.Cu, the cap on B.Cu
  EXPECT_EQ(map.Capacity(0), 8u);

  // With a cap of 5 the outer four-trace gap is projected too, but the closed
  // gaps keep every cell it shares with them.
  const DensityMap wider = BuildRoom(board, config, Cells(kMm, 5));
  ASSERT_EQ(wider.gaps.size(), 3u);
  EXPECT_EQ(wider.gaps[2].traces, 4);
  EXPECT_EQ(wider.ClosedCells(0), 6u);
  EXPECT_EQ(wider.Capacity(5 * map.columns + 1), 5u);
}

TEST(DensityMapTest, CountsGuardTheirIndices) {
  DensityMap map;
  map.cell_nm = kMm;
  map.room_cap = 4;
  map.columns = 2;
  map.rows = 1;
  map.layers = {"F.Cu"};
  PadGap closed;
  closed.layer = "In9.Cu";  // not among the map's layers: it governs nothing and does not show
  closed.traces = 0;
  closed.corridor = Bounds{0, 0, 10, 10, true};
  map.gaps = {closed};
  map.room = {{DensityMap::kNoGap, DensityMap::kNoGap}};
  EXPECT_EQ(map.ClosedGapsShown(), 0u);
  EXPECT_EQ(map.Overflow(0), 0u);  // no demand yet
  EXPECT_EQ(map.OverflowCells(), 0u);
  EXPECT_EQ(map.MaximumDemand(), 0u);
  map.demand = {6, 3};
  EXPECT_EQ(map.Overflow(0), 2u);
  EXPECT_EQ(map.Overflow(1), 0u);
  EXPECT_EQ(map.Overflow(2), 0u);
  EXPECT_EQ(map.OverflowCells(), 1u);
  EXPECT_EQ(map.MaximumDemand(), 6u);
  map.room.clear();
  EXPECT_EQ(map.Capacity(0), 0u);
  EXPECT_EQ(map.OverflowCells(), 2u);  // no room lists: every cell with demand
}

}  // namespace
}  // namespace router::routing
