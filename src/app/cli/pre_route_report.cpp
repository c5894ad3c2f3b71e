#include "app/cli/pre_route_report.h"

namespace router::app {

void WriteInstanceAnalysis(std::ostream& out, const routing::InstanceAnalysis& analysis) {
  if (analysis.required_nm <= 0) return;
  out << "instance_required_nm: " << analysis.required_nm << "\n";
  out << "instance_closed_gaps: " << analysis.closed_gaps << "\n";
  out << "instance_single_trace_gaps: " << analysis.single_trace_gaps << "\n";
  const routing::ChannelInstance& channel = analysis.channel;
  if (channel.found) {
    const uint64_t nets = channel.permutation.size();
    out << "instance_shape: crossing-channel\n";
    out << "instance_channel_nets: " << nets << "\n";
    out << "instance_channel_planar_one_layer: " << channel.planar_one_layer << "\n";
    out << "instance_channel_planar_all_layers: " << channel.planar_all_layers << "\n";
    out << "instance_channel_nets_needing_a_via: "
        << (nets > channel.planar_all_layers ? nets - channel.planar_all_layers : 0) << "\n";
  }
  if (!analysis.gaps.empty()) {
    const routing::PadGap& tightest = analysis.gaps.front();
    out << "instance_tightest_gap_nm: " << tightest.gap_nm << "\n";
    out << "instance_tightest_traces: " << tightest.traces << "\n";
    out << "instance_tightest_between: " << tightest.first_reference << ":" << tightest.first_pad_number << " "
        << tightest.second_reference << ":" << tightest.second_pad_number << " on " << tightest.layer << "\n";
  }
}

void WriteDensitySummary(std::ostream& out, std::ostream& err, const routing::DensityMap& map,
                         const routing::DensityGridSize& grid) {
  if (grid.too_large) {
    err << "warning: DENSITY_GRID_TOO_LARGE: a grid of " << grid.columns << " x " << grid.rows << " cells of "
        << grid.cell_nm << " nm on " << grid.layers << " copper layer(s) passes " << routing::kDensityGridLimit
        << " cells; the density map has no grid (choose a larger --density-cell)\n";
  }
  out << "density: cell_nm=" << map.cell_nm << " columns=" << map.columns << " rows=" << map.rows
      << " cells=" << map.columns * map.rows << " room_cap=" << map.room_cap << " gaps=" << map.gaps.size()
      << " closed_gaps_shown=" << map.ClosedGapsShown() << "\n";
  for (uint64_t layer = 0; layer < map.layers.size(); ++layer) {
    out << "density: layer=" << map.layers[layer] << " closed_cells=" << map.ClosedCells(layer)
        << " single_trace_cells=" << map.SingleTraceCells(layer) << "\n";
  }
}

void WritePreflight(std::ostream& out, std::ostream& err, const RuleBoundPins& pins) {
  for (const routing::DeadTerminal& terminal : pins.dead_terminals) {
    out << "preflight_rule_bound_pin: " << routing::DescribeDeadTerminal(terminal) << "\n";
  }
  out << "preflight_rule_bound_pins: " << pins.dead_terminals.size() << " (" << pins.unavoidable_connections
      << " proven unavoidable connection(s); access warnings carry restricted proof scope)\n";
  if (!pins.dead_terminals.empty()) err << "warning: BOARD_RULE_BOUND: " << RuleBoundSummary(pins) << "\n";
  for (const routing::NarrowPad& pad : pins.narrow_pads) {
    out << "preflight_narrow_pad: " << routing::DescribeNarrowPad(pad) << "\n";
  }
  out << "preflight_narrow_pads: " << pins.narrow_pads.size() << "\n";
  if (!pins.narrow_pads.empty()) {
    err << "warning: BOARD_NARROW_PADS: " << pins.narrow_pads.size()
        << " pad(s) are narrower than their net's track and need a neck\n";
  }
}

}  // namespace router::app
