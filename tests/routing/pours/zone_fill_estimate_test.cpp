#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "routing/pours/pour_fixtures.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/pours/zone_fill_raster.h"

namespace router::routing {
namespace {

using namespace pour_testing;

// A 10 x 2 mm plane with a GND pad near each end.
Board StripBoard() {
  Board board = PlaneBoard(Rect(0, 0, 10 * kMm, 2 * kMm));
  AddPad(board, "L", {1 * kMm, 1 * kMm}, 1);
  AddPad(board, "R", {9 * kMm, 1 * kMm}, 1);
  return board;
}

// A 5 x 20 mm plane with a slot of another net's copper down its middle: an
// O-shaped fill whose two arms meet only at the bottom and at the top.
Board RingBoard() {
  Board board = PlaneBoard(Rect(0, 0, 5 * kMm, 20 * kMm));
  AddPad(board, "L", {800000, 10 * kMm}, 1);
  AddPad(board, "R", {4200000, 10 * kMm}, 1);
  AddTrack(board, {2500000, 2 * kMm}, {2500000, 18 * kMm}, 1 * kMm, 2);
  return board;
}

ZoneFillEstimate Estimate(const Board& board, const RoutingConfig& config) {
  return EstimatePouredConnectivity(board, config, config.poured_nets, ZoneFillParameters{50000});
}

TEST(RasterPourTest, CellCentreExactlyAtTheClearingDistanceIsCleared) {
  Board board = PlaneBoard(Rect(0, 0, 1 * kMm, 1 * kMm));
  // d = clearance 100000 + via radius 50000: the centre of cell (0, 0) at
  // (50000, 50000) lies exactly 150000 below the via, that of (0, 3) exactly above.
  AddVia(board, {50000, 200000}, 100000, 2);
  const auto state = pour_raster::Prepare(board, PlaneConfig(), {"GND"}, ZoneFillParameters{100000});
  ASSERT_EQ(state->planes.size(), 1u);
  const pour_raster::Plane& plane = state->planes[0];
  EXPECT_EQ(plane.columns, 11u);
  EXPECT_FALSE(plane.filled[0 * plane.columns + 0]);
  EXPECT_FALSE(plane.filled[3 * plane.columns + 0]);
  EXPECT_TRUE(plane.filled[0 * plane.columns + 1]);
  EXPECT_TRUE(plane.filled[4 * plane.columns + 0]);
}

TEST(RasterPourTest, NoNamesOrNoCellGiveAnEmptyState) {
  const Board board = StripBoard();
  for (const auto& [names, cell] : std::vector<std::pair<std::vector<std::string>, int64_t>>{
           {{}, 50000}, {{"GND"}, 0}, {{"GND"}, -5}}) {
    const auto state = pour_raster::Prepare(board, PlaneConfig(), names, ZoneFillParameters{cell});
    EXPECT_TRUE(state->nets.empty());
    EXPECT_TRUE(state->planes.empty());
    const ZoneFillEstimate estimate = state->Count({});
    EXPECT_TRUE(estimate.nets.empty());
    EXPECT_EQ(estimate.missing, 0u);
    EXPECT_EQ(estimate.cells, 0u);
  }
}

TEST(RasterPourTest, FillJoinsPadsUntilForeignCopperCutsIt) {
  Board board = StripBoard();
  const RoutingConfig config = PlaneConfig();
  ZoneFillEstimate estimate = Estimate(board, config);
  ASSERT_EQ(estimate.nets.size(), 1u);
  EXPECT_EQ(estimate.nets[0].pads, 2u);
  EXPECT_EQ(estimate.nets[0].groups, 1u);
  EXPECT_TRUE(estimate.nets[0].apart.empty());
  EXPECT_EQ(estimate.missing, 0u);
  EXPECT_EQ(estimate.cells, 201u * 41u);

  AddTrack(board, {5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2);
  estimate = Estimate(board, config);
  EXPECT_EQ(estimate.nets[0].groups, 2u);
  EXPECT_EQ(estimate.missing, 1u);
  ASSERT_EQ(estimate.nets[0].pad_groups.size(), 2u);
  EXPECT_EQ(estimate.nets[0].pad_groups[0], (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}}));
  EXPECT_EQ(estimate.nets[0].apart, std::vector<std::string>{"R:1"});

  // A track of the net itself joins the pads again, fill or no fill.
  AddTrack(board, {1 * kMm, 1 * kMm}, {9 * kMm, 1 * kMm}, 200000, 1, "B.Cu");
  AddVia(board, {1 * kMm, 1 * kMm}, 300000, 1);
  AddVia(board, {9 * kMm, 1 * kMm}, 300000, 1);
  EXPECT_EQ(Estimate(board, config).missing, 0u);
}

TEST(RasterPourTest, PadsReachTheFillWithinOneCellOrTheThermalGapMore) {
  // A ring of other-net copper keeps the fill 0.3 mm (plus clearance) off
  // the pad; one cell of reach bridges it only when the pad connects solidly.
  for (const auto& [connection, gap, joined] :
       std::vector<std::tuple<uint8_t, int64_t, bool>>{{1, 0, false}, {0, 0, false}, {0, 400000, true}}) {
    Board board = StripBoard();
    board.zones[0].pad_connection = connection;
    board.zones[0].thermal_gap = gap;
    const Point centre{9 * kMm, 1 * kMm};
    AddVia(board, {centre.x - 450000, centre.y}, 100000, 2);
    AddVia(board, {centre.x + 450000, centre.y}, 100000, 2);
    AddVia(board, {centre.x, centre.y - 450000}, 100000, 2);
    AddVia(board, {centre.x, centre.y + 450000}, 100000, 2);
    AddTrack(board, {centre.x - 450000, centre.y - 450000}, {centre.x + 450000, centre.y - 450000}, 100000, 2);
    AddTrack(board, {centre.x + 450000, centre.y - 450000}, {centre.x + 450000, centre.y + 450000}, 100000, 2);
    AddTrack(board, {centre.x + 450000, centre.y + 450000}, {centre.x - 450000, centre.y + 450000}, 100000, 2);
    AddTrack(board, {centre.x - 450000, centre.y + 450000}, {centre.x - 450000, centre.y - 450000}, 100000, 2);
    EXPECT_EQ(Estimate(board, PlaneConfig()).missing, joined ? 0u : 1u) << int(connection) << " " << gap;
  }
}

TEST(RasterPourTest, NetWithoutUsableZoneIsGroupedByCopperAlone) {
  Board board = StripBoard();
  board.zones[0].layers = {"In7.Cu"};
  const ZoneFillEstimate estimate = Estimate(board, PlaneConfig());
  ASSERT_EQ(estimate.nets.size(), 1u);
  EXPECT_EQ(estimate.nets[0].groups, 2u);
  EXPECT_EQ(estimate.missing, 1u);
  PourIslandGuard guard(board, PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  EXPECT_FALSE(guard.Active());
  EXPECT_EQ(guard.Judge(Segment({0, 0}, {kMm, kMm}, 100000, 2)), (PourIslandVerdict{0, 0}));
}

TEST(RasterPourTest, UnknownNameGivesNoRecordAndPadlessNetNoGroups) {
  Board board = PlaneBoard(Rect(0, 0, kMm, kMm));
  const RoutingConfig config = PlaneConfig();
  const ZoneFillEstimate estimate =
      EstimatePouredConnectivity(board, config, {"NOPE", "GND"}, ZoneFillParameters{50000});
  ASSERT_EQ(estimate.nets.size(), 1u);
  EXPECT_EQ(estimate.nets[0].net, "GND");
  EXPECT_EQ(estimate.nets[0].pads, 0u);
  EXPECT_EQ(estimate.nets[0].groups, 0u);
  EXPECT_EQ(estimate.missing, 0u);
}

TEST(RasterPourTest, PlaneTooLargeToNumberIsSkippedLikeAnUnknownLayer) {
  const int64_t far = std::numeric_limits<int64_t>::max() / 2;
  Board board = PlaneBoard({{-far, -far}, {far, -far}, {far, far}, {-far, far}});
  AddPad(board, "L", {0, 0}, 1);
  AddPad(board, "R", {kMm, 0}, 1);
  const auto state = pour_raster::Prepare(board, PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  EXPECT_TRUE(state->planes.empty());
  ASSERT_EQ(state->nets.size(), 1u);
  EXPECT_EQ(state->Count({}).missing, 1u);
}

TEST(RasterPourTest, HugeClearingDistanceClampsItsWindow) {
  Board board = StripBoard();
  AddTrack(board, {5 * kMm, kMm}, {5 * kMm, kMm}, std::numeric_limits<int64_t>::max() / 4, 2);
  AddTrack(board, {std::numeric_limits<int64_t>::max() - 10, 0}, {std::numeric_limits<int64_t>::max(), 0}, 1000, 2);
  const auto state = pour_raster::Prepare(board, PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  ASSERT_EQ(state->planes.size(), 1u);
  for (const bool bit : state->planes[0].filled) EXPECT_FALSE(bit);
  EXPECT_EQ(state->Count({}).missing, 1u);
}

TEST(RasterGuardTest, CutWithPadsOnBothSidesRefloodsAndPartsThePour) {
  const Board board = StripBoard();
  const RoutingConfig config = PlaneConfig();
  PourIslandGuard guard(board, config, {"GND"}, ZoneFillParameters{50000});
  ASSERT_TRUE(guard.Active());
  EXPECT_EQ(guard.Missing(), 0u);
  const RoutePreview cut = Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2);
  EXPECT_EQ(guard.Judge(cut), (PourIslandVerdict{0, 1}));
  EXPECT_EQ(guard.Measured().reflooded, 1u);
  EXPECT_EQ(guard.Judge(cut), (PourIslandVerdict{0, 1}));
  EXPECT_EQ(guard.Missing(), 0u);
  guard.Commit(cut);
  EXPECT_EQ(guard.Missing(), 1u);
  const uint64_t unchanged = guard.Measured().unchanged;
  EXPECT_EQ(guard.Judge(cut), (PourIslandVerdict{1, 1}));
  EXPECT_EQ(guard.Measured().unchanged, unchanged + 1);
}

TEST(RasterGuardTest, NickSettlesLocally) {
  PourIslandGuard guard(StripBoard(), PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  EXPECT_EQ(guard.Judge(Segment({5 * kMm, -1 * kMm}, {5 * kMm, 300000}, 200000, 2)), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Measured().settled, 1u);
  EXPECT_EQ(guard.Measured().reflooded, 0u);
}

TEST(RasterGuardTest, CutRejoinedOutsideTheWindowChangesNothing) {
  PourIslandGuard guard(RingBoard(), PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  EXPECT_EQ(guard.Missing(), 0u);
  // Cutting the bottom of the ring splits it locally; the arms still meet at the top.
  const RoutePreview bottom = Segment({2500000, -1 * kMm}, {2500000, 2 * kMm}, 200000, 2);
  EXPECT_EQ(guard.Judge(bottom), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Measured().reflooded, 1u);
  guard.Commit(bottom);
  const RoutePreview top = Segment({2500000, 18 * kMm}, {2500000, 21 * kMm}, 200000, 3);
  EXPECT_EQ(guard.Judge(top), (PourIslandVerdict{0, 1}));
}

TEST(RasterGuardTest, OwnCopperAndCopperAwayFromPlanesChangeNothing) {
  PourIslandGuard guard(StripBoard(), PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  RoutePreview own = Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 1);
  own.vias.push_back(RouteVia{{5 * kMm, kMm}, 600000, 300000, 1, 0, 1});
  EXPECT_EQ(guard.Judge(own), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Judge(Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2, 1)), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Judge(RoutePreview{}), (PourIslandVerdict{0, 0}));
  EXPECT_EQ(guard.Measured().unchanged, 3u);
  EXPECT_EQ(guard.Measured().applied, 3u);
}

TEST(RasterGuardTest, JudgeEqualsAFreshEstimateOfTheBoardWithTheCopper) {
  const RoutingConfig config = PlaneConfig();
  struct Case {
    Board board;
    RoutePreview candidate;
  };
  RoutePreview via_cut = Segment({5 * kMm, -1 * kMm}, {5 * kMm, 900000}, 200000, 2);
  via_cut.vias.push_back(RouteVia{{5 * kMm, 1300000}, 800000, 400000, 3, 0, 1});
  RoutePreview arc_cut;
  arc_cut.arcs.push_back(RouteArc{{4 * kMm, -500000}, {5 * kMm, 2500000}, {6 * kMm, -500000}, 0, 150000, 2});
  const std::vector<Case> cases{
      {StripBoard(), Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2)},
      {StripBoard(), Segment({5 * kMm, -1 * kMm}, {5 * kMm, 300000}, 200000, 2)},
      {StripBoard(), via_cut},
      {StripBoard(), arc_cut},
      {RingBoard(), Segment({2500000, -1 * kMm}, {2500000, 2 * kMm}, 200000, 2)},
      {RingBoard(), Segment({0, 10 * kMm}, {5 * kMm, 10 * kMm}, 100000, 3)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    PourIslandGuard guard(cases[i].board, config, {"GND"}, ZoneFillParameters{50000});
    const PourIslandVerdict verdict = guard.Judge(cases[i].candidate);
    EXPECT_EQ(verdict.missing_before, Estimate(cases[i].board, config).missing);
    EXPECT_EQ(verdict.missing_after,
              Estimate(WithCopper(cases[i].board, cases[i].candidate, config.stackup), config).missing);
  }
}

TEST(RasterGuardTest, MovedFromGuardIsInactive) {
  PourIslandGuard guard(StripBoard(), PlaneConfig(), {"GND"}, ZoneFillParameters{50000});
  guard.Commit(Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2));
  PourIslandGuard moved(std::move(guard));
  EXPECT_TRUE(moved.Active());
  EXPECT_EQ(moved.Missing(), 1u);
  EXPECT_FALSE(guard.Active());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(guard.Missing(), 0u);
  EXPECT_EQ(guard.Measured().applied, 0u);
  EXPECT_EQ(guard.Judge(Segment({1, 1}, {2, 2}, 1, 2)), (PourIslandVerdict{0, 0}));
}

TEST(JudgePourIslandsTest, OffModeOrNoPouredNetAsksNothing) {
  Board after = StripBoard();
  AddTrack(after, {5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 200000, 2);
  RoutingConfig config = PlaneConfig();
  EXPECT_EQ(JudgePourIslands(StripBoard(), after, config), (PourIslandVerdict{0, 1}));
  config.pour_islands_mode = PourIslandsMode::off;
  EXPECT_EQ(JudgePourIslands(StripBoard(), after, config), (PourIslandVerdict{0, 0}));
  config = PlaneConfig();
  config.poured_nets.clear();
  EXPECT_EQ(JudgePourIslands(StripBoard(), after, config), (PourIslandVerdict{0, 0}));
  config = PlaneConfig();
  config.pour_islands_exact_fill = true;
  EXPECT_EQ(JudgePourIslands(StripBoard(), after, config), (PourIslandVerdict{0, 1}));
}

}  // namespace
}  // namespace router::routing
