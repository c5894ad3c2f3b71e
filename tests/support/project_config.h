#pragma once

// The routing configuration a real board's KiCad project asks for, as far as
// the engine's tests and benchmarks need it: the stack-up, the default class's
// width, clearance and via, the hole, edge and hole-to-hole clearances, and one
// net rule per net from its class. Callers set the angle policy, poured nets
// and budgets their check needs.

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/model/routing_model.h"

namespace router::testing {

// `project_board` names the board whose project file holds the rules (the
// unrouted board for a routed copy, which shares its project).
inline routing::RoutingConfig ConfigFromProjectRules(const Board& board,
                                                     const std::filesystem::path& project_board) {
  routing::RoutingConfig config;
  config.stackup = routing::RoutingStackupForBoard(board);
  const kicad::ProjectReadResult project = kicad::ReadProjectRules(project_board);
  if (!project.Found()) return config;
  const kicad::ProjectRules& rules = *project.rules;
  config.trace_width = rules.track_width.value_or(config.trace_width);
  config.clearance = rules.clearance.value_or(config.clearance);
  config.via_diameter = rules.via_diameter.value_or(config.via_diameter);
  config.via_drill = rules.via_drill.value_or(config.via_drill);
  config.hole_clearance = rules.min_hole_clearance.value_or(config.hole_clearance);
  config.edge_clearance = rules.min_copper_edge_clearance.value_or(config.edge_clearance);
  if (rules.min_hole_to_hole && *rules.min_hole_to_hole > 0) {
    config.spacing_rules.push_back(routing::HoleSpacing{false, false, *rules.min_hole_to_hole});
  }
  for (const Net& net : board.nets) {
    if (net.code < 1) continue;
    const std::string cls = kicad::ResolveNetClass(rules, net.name);
    const auto it = std::find_if(rules.net_classes.begin(), rules.net_classes.end(),
                                 [&](const kicad::NetClassRules& c) { return c.name == cls; });
    if (it == rules.net_classes.end()) continue;
    if (config.net_rules.size() <= static_cast<size_t>(net.code)) config.net_rules.resize(net.code + 1);
    routing::NetRule& rule = config.net_rules[static_cast<size_t>(net.code)];
    rule.width = it->track_width.value_or(0);
    rule.clearance = it->clearance.value_or(0);
    rule.via_diameter = it->via_diameter.value_or(0);
    rule.via_drill = it->via_drill.value_or(0);
  }
  return config;
}

}  // namespace router::testing
