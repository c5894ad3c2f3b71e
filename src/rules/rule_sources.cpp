#include "rules/rule_sources.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <utility>

#include "rules/config_records.h"
#include "rules/placement_records.h"
#include "rules/report_records.h"
#include "rules/rule_scripts.h"
#include "rules/tuning_records.h"

namespace router::app {

namespace {

using FlagTable = std::map<std::string_view, std::vector<std::string_view>, std::less<>>;

const FlagTable& Flags() {
  static const FlagTable table = {
      {"geometry.trace_width", {"--trace-width"}},
      {"geometry.clearance", {"--clearance"}},
      {"geometry.via", {"--via-diameter", "--via-drill"}},
      {"geometry.hole_clearance", {"--hole-clearance"}},
      {"geometry.edge_clearance", {"--edge-clearance"}},
      {"geometry.smd_neck", {"--smd-neck-either-end", "--smd-neck-outward-only"}},
      {"geometry.via_on_pad", {"--allow-vias-on-pads"}},
      {"geometry.via_in_pad", {"--via-in-pad", "--via-in-pad-families", "--via-fill-drill"}},
      {"geometry.angle", {"--angle-policy"}},
      {"geometry.obstacle_shapes", {"--obstacle-model"}},
      {"geometry.layers", {"--no-route-layer"}},
      {"connectivity.poured_nets", {"--poured"}},
      {"connectivity.package_pin_join", {"--join-package-pins"}},
      {"policy.search_grid",
       {"--grid-step", "--fine-grid-retries", "--fine-grid-retry-expansions", "--no-diagonal-search"}},
      {"policy.search_box", {"--search-box-margin"}},
      {"policy.escape_via", {"--escape-via-cost"}},
      {"policy.search_budget", {"--max-expansions", "--budget-retry"}},
      {"policy.terminal_access", {"--access-rings"}},
      {"policy.commit_with_violations", {"--commit-with-violations"}},
      {"policy.surface_pads_block_search", {"--cross-surface-pads"}},
      {"policy.gap_capacity", {"--gap-capacity-per-layer"}},
      {"policy.path_cost", {"--topological-crossing-cost"}},
      {"policy.via_spreading",
       {"--spread-layer-change-vias", "--spread-layer-change-vias-across-portals", "--widen-via-hops"}},
      {"policy.zugzwang_reservation", {"--reserve-last-exits"}},
      {"policy.join_net_copper", {"--join-net-copper"}},
      {"policy.pattern_routing", {"--pattern-routing"}},
      {"policy.realisation_order", {"--fewest-vias-first"}},
      {"policy.seed", {"--seed"}},
      {"policy.grid_stage",
       {"--passes", "--net-order", "--tree-gamma", "--minimise-vias", "--minimize-vias", "--per-branch-45-cleanup"}},
      {"policy.stage_plan",
       {"--hand-over-residue", "--topological-iterations", "--skip-shove", "--shove-fixed-vias", "--skip-roar",
        "--rip-up-completion", "--rip-up-only", "--fanout-poured", "--fanout-bga", "--escape-bga", "--bga-dogbone",
        "--fanout-fine-pitch", "--breakout-first"}},
      {"style.finishing", {"--style", "--no-merge", "--taut", "--no-taut", "--no-wrap", "--features", "--no-features"}},
      {"style.curve", {"--curves", "--curve-strategy", "--curve-radius", "--curve-min-radius", "--fit-tolerance"}},
      {"style.arc_output", {"--output-mode", "--chord-error"}},
      {"style.tidy", {"--no-tidy"}},
      {"policy.rip_up_search",
       {"--rip-up-local-runs", "--rip-up-whole-net", "--no-rip-up-history", "--rip-up-whole-net-limit",
        "--rip-up-cut-runs", "--rip-up-clear-terminals", "--rip-up-path-cut", "--rip-up-joint",
        "--rip-up-blocker-rank", "--rip-up-victim-count", "--rip-up-queue-depth", "--rip-up-queue-branching",
        "--rip-up-queue-capacity", "--rip-up-deepening", "--rip-up-history", "--rip-up-victim-nets"}},
  };
  return table;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

rules::RuleRecord Unhonoured(std::string id, std::string kernel, std::string source, std::string doc) {
  rules::RuleRecord record;
  record.id = std::move(id);
  record.zone = rules::RuleZone::geometry;
  record.kind = rules::RuleKind::hard;
  record.kernel = std::move(kernel);
  record.source = std::move(source);
  record.doc = std::move(doc);
  return record;
}

// Ids that arrive more than once in one call are numbered from their second
// arrival on (NAME, NAME.2, NAME.3), so that no entry merges into another.
struct Numbering {
  std::map<std::string, uint64_t> seen;

  std::string Next(const std::string& id) {
    const uint64_t count = ++seen[id];
    return count == 1 ? id : id + "." + std::to_string(count);
  }
};

std::string Source(const rules::RuleRecord& record, const RuleAttribution& attribution,
                   const std::string& project_source, const std::string& value_source) {
  const std::string& id = record.id;
  if (id == "geometry.trace_width") return attribution.trace_width_flag ? "flag:--trace-width" : value_source;
  if (id == "geometry.clearance") return attribution.clearance_flag ? "flag:--clearance" : value_source;
  if (id == "geometry.via") {
    return attribution.via_diameter_flag || attribution.via_drill_flag ? "flag:--via" : value_source;
  }
  std::string flagged = FlagSource(id, attribution.flags);
  if (!flagged.empty()) return flagged;
  if ((id == "geometry.hole_clearance" && attribution.project_hole_clearance) ||
      (id == "geometry.edge_clearance" && attribution.project_edge_clearance) ||
      (id == "geometry.neck_down" && attribution.project_track_width)) {
    return project_source;
  }
  if (StartsWith(id, "geometry.net.") && !record.scope.net_codes.empty()) {
    const int64_t code = record.scope.net_codes.front();
    if (code >= 0 && static_cast<uint64_t>(code) < attribution.net_classes.size() &&
        !attribution.net_classes[static_cast<size_t>(code)].empty()) {
      return "netclass:" + attribution.net_classes[static_cast<size_t>(code)];
    }
    return project_source;
  }
  const std::string first_name = record.scope.names.empty() ? std::string() : record.scope.names.front();
  if (StartsWith(id, "geometry.area.")) return "kicad_dru:" + first_name;
  if (StartsWith(id, "geometry.keepout.")) return "board:" + first_name;
  if (record.zone == rules::RuleZone::policy) return "default";
  return record.source;
}

const std::optional<rules::RuleRecord>& Fitted() {
  // Computed once per process; a failure is final and never throws out of
  // the static's initialisation.
  static const std::optional<rules::RuleRecord> fitted = []() -> std::optional<rules::RuleRecord> {
    try {
      std::string error;
      return FittedMoveOrderRecord(error);
    } catch (...) {
      return std::nullopt;
    }
  }();
  return fitted;
}

}  // namespace

const std::vector<std::string_view>& FlagsSetting(std::string_view rule_id) {
  static const std::vector<std::string_view> none;
  const FlagTable& table = Flags();
  const auto found = table.find(rule_id);
  return found == table.end() ? none : found->second;
}

std::string FlagSource(std::string_view rule_id, const std::vector<std::string>& arguments) {
  std::string result;
  for (std::string_view flag : FlagsSetting(rule_id)) {
    if (std::find(arguments.begin(), arguments.end(), flag) == arguments.end()) continue;
    result += result.empty() ? "flag:" : ",";
    result += flag;
  }
  return result;
}

void AttributeProject(RuleAttribution& attribution, const Board& board, const std::filesystem::path& project,
                      const kicad::ProjectRules& rules, const std::vector<routing::RoutingIssue>& findings,
                      const std::vector<CustomRuleOutcome>& outcomes, bool ignore_net_classes,
                      bool ignore_custom_rules) {
  attribution.project_file = project.filename().string();
  if (!ignore_net_classes) {
    for (const Net& net : board.nets) {
      if (net.code <= 0) continue;
      const size_t index = static_cast<size_t>(net.code);
      if (attribution.net_classes.size() <= index) attribution.net_classes.resize(index + 1);
      attribution.net_classes[index] = kicad::ResolveNetClass(rules, net.name);
    }
  }
  if (!ignore_custom_rules && !rules.custom_rules.empty()) attribution.custom_rule_outcomes = outcomes;
  for (const routing::RoutingIssue& issue : findings) {
    if (issue.code == "PROJECT_NET_CLASSES_UNSUPPORTED" && !ignore_net_classes) continue;
    if (issue.code == "PROJECT_CUSTOM_RULES_UNSUPPORTED" && !ignore_custom_rules) continue;
    attribution.issues.push_back(issue);
  }
  attribution.custom_rules_file = rules.custom_rules_file;
  attribution.hole_to_hole = rules.min_hole_to_hole;
  attribution.project_hole_clearance = rules.min_hole_clearance.has_value();
  attribution.project_edge_clearance = rules.min_copper_edge_clearance.has_value();
  attribution.project_track_width = rules.min_track_width.has_value();
}

rules::Registry RuleRegistryFor(const routing::RoutingConfig& config, const RuleAttribution& attribution,
                                std::vector<rules::RuleRecord> records) {
  const std::string project_source =
      attribution.project_file.empty() ? "default" : "project:" + attribution.project_file;
  const std::string value_source = attribution.use_board_rules ? project_source : "default";

  std::vector<rules::RuleRecord> collected = rules::RecordsFromConfig(config, "default");
  for (rules::RuleRecord& record : records) collected.push_back(std::move(record));
  const auto append = [&collected](std::vector<rules::RuleRecord> more) {
    for (rules::RuleRecord& record : more) collected.push_back(std::move(record));
  };
  append(rules::PlacementRecords(routing::PlacementRules{}, "default"));
  append(rules::HotspotRecords(routing::HotspotParameters{}, "default"));
  append(rules::HeatRecords(routing::HeatParameters{}, "default"));
  append(rules::TuningRecords(routing::DensityMapParameters{}, routing::ReliefOptions{}, rules::RemedySizes{},
                              "default", routing::ZoneFillParameters{}, routing::RouteOptimisationPolicy{},
                              routing::ManufacturingProfile{}, routing::RouteQualityParameters{},
                              routing::RouteReviewPolicy{}, routing::RelayWorstNetsPolicy{},
                              routing::MoveFeatureParameters{}, LearnMovesPolicy{}, rules::HandMoveRules{},
                              routing::AutoPlacePolicy{}));

  rules::Registry registry;
  for (rules::RuleRecord& record : collected) {
    record.source = Source(record, attribution, project_source, value_source);
    registry.Add(std::move(record));
  }
  if (const std::optional<rules::RuleRecord>& fitted = Fitted()) registry.Add(*fitted);

  Numbering custom;
  for (const CustomRuleOutcome& outcome : attribution.custom_rule_outcomes) {
    const std::string id = custom.Next("kicad_dru." + outcome.rule);
    registry.Add(Unhonoured(id, "kicad_custom_rule", "kicad_dru:" + outcome.rule,
                            "A custom rule of the project's .kicad_dru, as the router read it."));
    const rules::RuleStatus status = outcome.status == CustomRuleOutcome::Status::applied ? rules::RuleStatus::applied
                                     : outcome.status == CustomRuleOutcome::Status::inert
                                         ? rules::RuleStatus::inert
                                         : rules::RuleStatus::unsupported;
    registry.Mark(id, status, outcome.reason);
  }

  Numbering declarations;
  for (const routing::RoutingIssue& issue : attribution.issues) {
    std::string name = issue.code;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (StartsWith(name, "project_")) name.erase(0, 8);
    if (EndsWith(name, "_unsupported")) name.erase(name.size() - 12);
    const std::string id = declarations.Next("project." + name);
    const bool custom_rule_code = StartsWith(issue.code, "PROJECT_CUSTOM_RULE");
    registry.Add(Unhonoured(
        id, issue.code == "PROJECT_NET_CLASSES_UNSUPPORTED" ? "net_class" : "kicad_custom_rule",
        custom_rule_code && !attribution.custom_rules_file.empty() ? "kicad_dru:" + attribution.custom_rules_file
                                                                   : project_source,
        "A declaration of the project this run does not honour, as the reader reported it."));
    registry.Mark(id, rules::RuleStatus::unsupported, issue.code + ": " + issue.message);
  }

  if (attribution.hole_to_hole) {
    rules::RuleRecord hole;
    hole.id = "project.hole_to_hole";
    hole.zone = rules::RuleZone::fabrication;
    hole.kind = rules::RuleKind::hard;
    hole.kernel = "hole_to_hole";
    hole.parameters = {{"minimum", rules::LengthValue(*attribution.hole_to_hole)}};
    hole.source = project_source;
    hole.doc = "Between the edges of two drilled holes, as the project states it.";
    registry.Add(std::move(hole));
    registry.Mark("project.hole_to_hole", rules::RuleStatus::applied,
                  "held while routing as a hole spacing (geometry.holes)");
  }
  return registry;
}

}  // namespace router::app
