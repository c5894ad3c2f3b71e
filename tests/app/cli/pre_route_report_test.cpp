#include "app/cli/pre_route_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "routing/diagnosis/unrouted_diagnosis_support.h"

namespace router::app {
namespace {

using namespace routing::diagnosis_testing;

TEST(PreRouteReportTest, InstanceLines) {
  routing::InstanceAnalysis analysis;
  std::ostringstream silent;
  WriteInstanceAnalysis(silent, analysis);  // a required width of 0 prints nothing
  EXPECT_EQ(silent.str(), "");
  analysis.required_nm = 750000;
  analysis.closed_gaps = 3;
  analysis.single_trace_gaps = 1;
  analysis.channel.found = true;
  analysis.channel.permutation = {1, 0, 3, 2};
  analysis.channel.planar_one_layer = 2;
  analysis.channel.planar_all_layers = 2;
  routing::PadGap gap;
  gap.gap_nm = 400000;
  gap.first_reference = "U1";
  gap.first_pad_number = "3";
  gap.second_reference = "C2";
  gap.second_pad_number = "1";
  gap.layer = "F.Cu";
  analysis.gaps = {gap};
  std::ostringstream out;
  WriteInstanceAnalysis(out, analysis);
  EXPECT_EQ(out.str(),
            "instance_required_nm: 750000\ninstance_closed_gaps: 3\ninstance_single_trace_gaps: 1\n"
            "instance_shape: crossing-channel\ninstance_channel_nets: 4\ninstance_channel_planar_one_layer: 2\n"
            "instance_channel_planar_all_layers: 2\ninstance_channel_nets_needing_a_via: 2\n"
            "instance_tightest_gap_nm: 400000\ninstance_tightest_traces: 0\n"
            "instance_tightest_between: U1:3 C2:1 on F.Cu\n");
}

TEST(PreRouteReportTest, DensityLinesAndTheTooLargeGrid) {
  Board board = OutlinedBoard(0, 0, kMm, 0);
  board.RebuildDerivedData();
  board.extent = Bounds{0, 0, kMm, 0, true};
  routing::DensityMapParameters parameters;
  parameters.cell_nm = kMm / 2;
  routing::RoutingConfig config;
  const routing::DensityMap map = routing::BuildRoom(board, config, parameters);
  std::ostringstream out;
  std::ostringstream err;
  WriteDensitySummary(out, err, map, routing::DensityGridFor(board, config, parameters));
  EXPECT_EQ(out.str(),
            "density: cell_nm=500000 columns=3 rows=1 cells=3 room_cap=4 gaps=0 closed_gaps_shown=0\n"
            "density: layer=F.Cu closed_cells=0 single_trace_cells=0\n"
            "density: layer=B.Cu closed_cells=0 single_trace_cells=0\n");
  EXPECT_EQ(err.str(), "");
  // A 100 mm board at 1 nm cells: no grid, and a warning instead of a crash.
  board.extent = Bounds{0, 0, 100 * kMm, 100 * kMm, true};
  parameters.cell_nm = 1;
  const routing::DensityGridSize grid = routing::DensityGridFor(board, config, parameters);
  std::ostringstream big_out;
  std::ostringstream big_err;
  WriteDensitySummary(big_out, big_err, routing::BuildRoom(board, config, parameters), grid);
  EXPECT_EQ(big_err.str(),
            "warning: DENSITY_GRID_TOO_LARGE: a grid of 100000001 x 100000001 cells of 1 nm on 2 copper layer(s) "
            "passes 67108864 cells; the density map has no grid (choose a larger --density-cell)\n");
  EXPECT_EQ(big_out.str().substr(0, 47), "density: cell_nm=1 columns=0 rows=0 cells=0 roo");
}

TEST(PreRouteReportTest, PreflightLines) {
  const Board board = PreflightBoard();
  const RuleBoundPins pins = FindRuleBoundPins(board, routing::RoutingConfig{}, nullptr, nullptr);
  std::ostringstream out;
  std::ostringstream err;
  WritePreflight(out, err, pins);
  EXPECT_EQ(out.str(), "preflight_rule_bound_pin: " + routing::DescribeDeadTerminal(pins.dead_terminals[0]) +
                           "\npreflight_rule_bound_pins: 1 (0 proven unavoidable connection(s); access warnings carry "
                           "restricted proof scope)\npreflight_narrow_pad: " +
                           routing::DescribeNarrowPad(pins.narrow_pads[0]) + "\npreflight_narrow_pads: 1\n");
  EXPECT_EQ(err.str(), "warning: BOARD_RULE_BOUND: " + RuleBoundSummary(pins) +
                           "\nwarning: BOARD_NARROW_PADS: 1 pad(s) are narrower than their net's track and need a "
                           "neck\n");
  std::ostringstream quiet_out;
  std::ostringstream quiet_err;
  WritePreflight(quiet_out, quiet_err, RuleBoundPins{});
  EXPECT_EQ(quiet_out.str(),
            "preflight_rule_bound_pins: 0 (0 proven unavoidable connection(s); access warnings carry restricted proof "
            "scope)\npreflight_narrow_pads: 0\n");
  EXPECT_EQ(quiet_err.str(), "");
}

}  // namespace
}  // namespace router::app
