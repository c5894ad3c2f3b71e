#pragma once

// Where a run's rule values come from: the command-line flags that set each
// rule, what the board's KiCad project says, and the run's rule registry with
// the source of every entry, the project's custom rules with their outcomes,
// the project declarations the run does not honour and the hole-to-hole
// minimum.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/model/routing_model.h"
#include "rules/board_rules.h"
#include "rules/rules_model.h"

namespace router::app {

// The flag words that set a rule, in attribution order; an empty list for an
// id not in the table (exact, case-sensitive).
const std::vector<std::string_view>& FlagsSetting(std::string_view rule_id);

// "flag:" and the rule's flags found among the words, comma-joined in the
// table's order; empty when none was given. Only whole words count.
std::string FlagSource(std::string_view rule_id, const std::vector<std::string>& arguments);

struct RuleAttribution {
  std::string project_file;  // file name of the project, UTF-8; empty: none attributed
  bool trace_width_flag = false;
  bool clearance_flag = false;
  bool via_diameter_flag = false;
  bool via_drill_flag = false;
  bool use_board_rules = true;
  bool project_hole_clearance = false;
  bool project_edge_clearance = false;
  bool project_track_width = false;
  std::vector<std::string> net_classes;  // by net code; empty: no class known
  std::vector<CustomRuleOutcome> custom_rule_outcomes;
  std::string custom_rules_file;
  std::vector<std::string> flags;  // the command line's words beginning "--"
  std::vector<routing::RoutingIssue> issues;  // reader findings the run does not honour
  std::optional<int64_t> hole_to_hole;
};

void AttributeProject(RuleAttribution& attribution, const Board& board, const std::filesystem::path& project,
                      const kicad::ProjectRules& rules, const std::vector<routing::RoutingIssue>& findings,
                      const std::vector<CustomRuleOutcome>& outcomes, bool ignore_net_classes,
                      bool ignore_custom_rules);

// The configuration's records, the caller's, the default placement, hotspot,
// heat and tuning records, the fitted move order, the custom rules, the
// unhonoured declarations and the hole spacing, each with its source.
rules::Registry RuleRegistryFor(const routing::RoutingConfig& config, const RuleAttribution& attribution,
                                std::vector<rules::RuleRecord> records);

}  // namespace router::app
