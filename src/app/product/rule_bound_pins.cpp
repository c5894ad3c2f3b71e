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
  pins.unavoidable_connections = UnavoidableConnections(board, pins.dead_terminals);
  return pins;
}

uint64_t UnavoidableConnections(const Board& board, const std::vector<routing::DeadTerminal>& dead_terminals) {
  // Only findings the rules alone prove count. A net whose every pad is dead
  // needs one connection fewer than its dead pads: one of them is its start.
  std::map<int32_t, uint64_t> proven;
  for (const routing::DeadTerminal& terminal : dead_terminals) {
    if (terminal.proof_scope == routing::ProofScope::rule_model) ++proven[terminal.net_id];
  }
  uint64_t unavoidable = 0;
  for (const auto& [net, k] : proven) {
    uint64_t pads = 0;
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net == net && pad.type != "np_thru_hole") ++pads;
      }
    }
    unavoidable += pads > k ? k : k - 1;
  }
  return unavoidable;
}

std::string RuleBoundSummary(const RuleBoundPins& pins) {
  return std::to_string(pins.dead_terminals.size()) +
         " pin(s) have no exit found by the access search; restricted or sampled findings do not prove board "
         "infeasibility. Proven unavoidable connections: " +
         std::to_string(pins.unavoidable_connections);
}

}  // namespace router::app
