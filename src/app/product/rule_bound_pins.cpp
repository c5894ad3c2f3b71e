#include "app/product/rule_bound_pins.h"

#include <map>

namespace router::app {

RuleBoundPins FindRuleBoundPins(const Board& board, const routing::RoutingConfig& config,
                                const kicad::ProjectRules* project_rules, routing::RoutingControl* control) {
  routing::DeadTerminalReport report = routing::FindDeadTerminals(board, config, control);
  if (routing::CancelRequested(control)) return {};
  RuleBoundPins pins;
  pins.dead_terminals = std::move(report.terminals);
  pins.terminals_checked = static_cast<int64_t>(report.bare_terminals);
  pins.narrow_pads = routing::FindNarrowPads(board, config);
  if (project_rules != nullptr) {
    for (routing::DeadTerminal& terminal : pins.dead_terminals) {
      terminal.net_class = kicad::ResolveNetClass(*project_rules, terminal.net_name);
      if (terminal.has_nearest && !terminal.clearance_net_name.empty()) {
        terminal.clearance_net_class = kicad::ResolveNetClass(*project_rules, terminal.clearance_net_name);
      }
    }
    for (routing::NarrowPad& pad : pins.narrow_pads) pad.net_class = kicad::ResolveNetClass(*project_rules, pad.net_name);
  }
  // Only findings the rules alone prove count. A net whose every pad is dead
  // needs one connection fewer than its dead pads: one of them is its start.
  std::map<int32_t, uint64_t> proven;
  for (const routing::DeadTerminal& terminal : pins.dead_terminals) {
    if (terminal.proof_scope == routing::ProofScope::rule_model) ++proven[terminal.net_id];
  }
  for (const auto& [net, k] : proven) {
    uint64_t pads = 0;
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net == net && pad.type != "np_thru_hole") ++pads;
      }
    }
    pins.unavoidable_connections += pads > k ? k : k - 1;
  }
  return pins;
}

std::string RuleBoundSummary(const RuleBoundPins& pins) {
  return std::to_string(pins.dead_terminals.size()) +
         " pin(s) have no exit found by the access search; restricted or sampled findings do not prove board "
         "infeasibility. Proven unavoidable connections: " +
         std::to_string(pins.unavoidable_connections);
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
