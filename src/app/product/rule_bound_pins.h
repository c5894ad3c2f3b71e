#pragma once

// Rule-bound pins: before a route, the pads no track can leave under the
// rules (dead terminals) and the pads narrower than their net's track, with
// the count of open connections the rules make unavoidable.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"

namespace router::app {

struct RuleBoundPins {
  std::vector<routing::DeadTerminal> dead_terminals;
  uint64_t unavoidable_connections = 0;  // proven by the rules alone
  int64_t terminals_checked = 0;         // terminals the access search examined
  std::vector<routing::NarrowPad> narrow_pads;
};

// Dead terminals and narrow pads of the board; with project rules, each
// record's net classes filled. A cancel during the dead-terminal search gives
// the empty result.
RuleBoundPins FindRuleBoundPins(const Board& board, const routing::RoutingConfig& config,
                                const kicad::ProjectRules* project_rules, routing::RoutingControl* control);

// "<n> pin(s) have no exit found by the access search; ... Proven unavoidable
// connections: <m>".
std::string RuleBoundSummary(const RuleBoundPins& pins);

// The pre-route check's report: one "preflight_rule_bound_pin: " line per pin
// and their count on `out`, with a "warning: BOARD_RULE_BOUND: " line on
// `err` when there is a pin; then the same for narrow pads
// ("preflight_narrow_pad: ", "warning: BOARD_NARROW_PADS: "). Warnings do not
// stop the route.
void WritePreflight(std::ostream& out, std::ostream& err, const RuleBoundPins& pins);

}  // namespace router::app
