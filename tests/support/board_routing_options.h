#pragma once

// The routing options a real board's KiCad project asks for, filled as a
// loaded board fills them: the default class's width, clearance and via, the
// project's hole and edge clearances, and the rules its net classes and
// custom rules resolve to. Callers build the configuration from them with
// BuildNativeRoutingConfig and set the angle policy, poured nets and budgets
// their check needs.

#include <filesystem>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "rules/board_routing.h"
#include "rules/board_rules.h"

namespace router::testing {

// `project_board` names the board whose project file holds the rules (the
// unrouted board for a routed copy, which shares its project).
inline app::BoardRoutingOptions ProjectRoutingOptions(const Board& board,
                                                      const std::filesystem::path& project_board) {
  app::BoardRoutingOptions options;
  const kicad::ProjectReadResult project = kicad::ReadProjectRules(project_board);
  if (!project.Found()) return options;
  const kicad::ProjectRules& rules = *project.rules;
  options.trace_width = rules.track_width.value_or(options.trace_width);
  options.clearance = rules.clearance.value_or(options.clearance);
  options.via_diameter = rules.via_diameter.value_or(options.via_diameter);
  options.via_drill = rules.via_drill.value_or(options.via_drill);
  options.hole_clearance = rules.min_hole_clearance.value_or(options.hole_clearance);
  options.edge_clearance = rules.min_copper_edge_clearance.value_or(options.edge_clearance);
  const app::RuleDefaults defaults{options.trace_width, options.clearance, options.via_diameter, options.via_drill};
  const app::BoardRuleSet set = app::ResolveBoardRules(board, rules, defaults, false, false);
  options.net_rules = set.net_rules;
  options.pair_clearances = set.pair_clearances;
  options.hole_spacings = set.hole_spacings;
  options.area_rules = set.area_rules;
  options.keepouts = set.keepouts;
  return options;
}

// The routing configuration a real board's project gives it.
inline routing::RoutingConfig ProjectRoutingConfig(const Board& board, const std::filesystem::path& project_board) {
  return app::BuildNativeRoutingConfig(board, ProjectRoutingOptions(board, project_board));
}

}  // namespace router::testing
