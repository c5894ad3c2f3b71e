#pragma once

// Rule-bound pins: before a route, the pads no track can leave under the
// rules (dead terminals) and the pads narrower than their net's track, with
// the count of open connections the rules make unavoidable.

#include <cstdint>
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

// The open connections the rules alone prove unavoidable: per net, its dead
// terminals of proof scope rule_model, one fewer when every pad of the net
// (mounting holes left out) is among them.
uint64_t UnavoidableConnections(const Board& board, const std::vector<routing::DeadTerminal>& dead_terminals);

// "<n> pin(s) have no exit found by the access search; ... Proven unavoidable
// connections: <m>".
std::string RuleBoundSummary(const RuleBoundPins& pins);

}  // namespace router::app
