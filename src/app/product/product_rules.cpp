#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/config/app_config.h"
#include "app/config/settings_text.h"
#include "app/product/product_state.h"
#include "rules/declarations.h"
#include "rules/placement_records.h"
#include "rules/policy_records.h"
#include "rules/rule_scripts.h"
#include "rules/style_records.h"
#include "rules/window_rule_script.h"

namespace router::app {
namespace {

// Any kind of entry counts; one whose status cannot be read counts as absent.
bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Key to value of the settings text; a key's first line wins.
std::map<std::string, std::string> SettingsTable(const ProductSettings& settings) {
  std::map<std::string, std::string> table;
  std::istringstream lines(ProductSettingsText(settings));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() <= 2 || line.front() == '#') continue;
    const size_t separator = line.find(" = ");
    if (separator == std::string::npos) continue;
    table.emplace(line.substr(0, separator), line.substr(separator + 3));
  }
  return table;
}

}  // namespace

std::filesystem::path BoardRuleScriptPath(const std::filesystem::path& board_path) {
  std::filesystem::path script = board_path;
  script.replace_extension(".rules.lua");
  return script;
}

rules::Registry ProductState::RuleRegistry(RuleAttribution attribution) const {
  if (!board || source != 1) return rules::Registry{};
  BoardRoutingOptions options = NativeRoutingOptions();
  options.declarations.reset();
  const routing::RoutingConfig config = BuildNativeRoutingConfig(*board, options);
  if (board_rules.rules) {
    AttributeProject(attribution, *board, board_rules.project_path, *board_rules.rules, project_issues,
                     rule_set.outcomes, settings.ignore_net_classes, settings.ignore_custom_rules);
  }
  rules::StyleSettings style;
  style.finishing.chain = settings.finish_style;
  style.finishing.curve = settings.curve;
  // Finishing tries curves whatever the curve stage's own mode says.
  style.finishing.curve.mode = static_cast<routing::CurveMode>(1);
  style.finishing.taut = settings.finish_taut;
  style.finishing.features = settings.finish_features;
  std::vector<rules::RuleRecord> records = rules::StyleRecords(style, "default");
  std::vector<rules::RuleRecord> policy = CombinedPolicyRecords(CombinedStagesBeforeScripts(options), "default");
  records.insert(records.end(), std::make_move_iterator(policy.begin()), std::make_move_iterator(policy.end()));
  rules::Registry registry = RuleRegistryFor(config, attribution, std::move(records));
  if (settings.declarations) {
    rules::ApplyDeclarations(registry, *settings.declarations,
                             rules::NetResolverFor(*board, settings.declarations->net_classes));
  }
  rules::CheckPlacementRecords(registry, *board);
  return registry;
}

void ProductState::LoadBoardRuleScript() {
  settings.declarations.reset();
  rule_script_error.clear();
  rule_script_path.clear();
  rule_script_is_the_windows = false;
  if (!board || source != 1 || path.empty()) return;

  std::vector<std::filesystem::path> scripts;
  const std::filesystem::path own = BoardRuleScriptPath(path);
  if (settings.use_board_rules && Exists(own)) {
    rule_script_path = own;
    rule_script_is_the_windows = WrittenByTheWindow(ReadWhole(own));
    scripts.push_back(own);
  }
  const std::string& more = settings.rule_scripts;
  size_t start = 0;
  while (start <= more.size()) {
    size_t end = more.find(';', start);
    if (end == std::string::npos) end = more.size();
    // Pieces are paths as written: untrimmed.
    if (end > start) scripts.emplace_back(more.substr(start, end - start));
    start = end + 1;
  }
  if (scripts.empty()) return;

  std::string error;
  std::shared_ptr<rules::DeclarationSet> set = LoadRuleScripts(scripts, settings.seed, error, ScriptLimits{});
  if (!set) {
    rule_script_error = error.empty() ? "the script does not load" : error;
    return;
  }
  if (board_rules.rules && !settings.ignore_net_classes) {
    // The project's classes win over the scripts' own net-to-class entries.
    for (const Net& net : board->nets) {
      if (net.code > 0) set->net_classes[net.name] = kicad::ResolveNetClass(*board_rules.rules, net.name);
    }
  }
  settings.declarations = std::move(set);
}

CombinedRoutingOptions ProductState::CombinedStages(BoardRoutingOptions options) const {
  CombinedRoutingOptions combined =
      CombinedPolicyThroughRegistry(CombinedStagesBeforeScripts(std::move(options)), settings.declarations.get());
  if (combined.move_order == "learned") {
    throw std::logic_error("internal error: the learned move order (LearnedMoveOrderFor) is not built yet");
  }
  if (settings.declarations) {
    throw std::logic_error("internal error: the rule scripts' stage hooks (MakeStageHooks) are not built yet");
  }
  return combined;
}

routing::FinishingPolicy ProductState::FinishingPolicyFromSettings() const {
  rules::StyleSettings style;
  routing::FinishingPolicy& policy = style.finishing;
  policy.chain = settings.finish_style;
  policy.curve = settings.curve;
  policy.curve.mode = static_cast<routing::CurveMode>(1);
  policy.merge_collinear = settings.finish_merge;
  policy.taut = settings.finish_taut;
  policy.wrap = settings.finish_wrap;
  policy.features = settings.finish_features;
  policy.tessellate = settings.finish_segments;
  policy.chord_error = settings.finish_chord_error_nm;
  policy.fit_tolerance = settings.finish_fit_tolerance_nm;
  style.tidy = true;
  return rules::StyleThroughRegistry(style, settings.declarations.get()).finishing;
}

routing::FinishingResult ProductState::Finish(const Board&, const routing::MazeTreeRouteResult&, ProductRun&,
                                              const routing::RoutingTraceContext&) const {
  throw std::logic_error("internal error: finishing a run for output (FinishForOutput) is not built yet");
}

std::string ProductState::FinishOnto(const Board&, Board&) const {
  throw std::logic_error("internal error: finishing copper onto a board (FinishOnto) is not built yet");
}

CombinedRoutingOptions ProductState::RouteStages() const { return CombinedStages(NativeRoutingOptions()); }

std::vector<std::string> ProductState::ApplyBestSettings() {
  ProductSettings best = BuiltInProductSettings();
  const ProductSettings& now = settings;
  best.trace_width_mm = now.trace_width_mm;
  best.clearance_mm = now.clearance_mm;
  best.via_diameter_mm = now.via_diameter_mm;
  best.via_drill_mm = now.via_drill_mm;
  best.fabrication_preset = now.fabrication_preset;
  best.enabled_layers = now.enabled_layers;
  best.poured_net_flags = now.poured_net_flags;
  best.cluster = now.cluster;
  best.view = now.view;
  best.declarations = now.declarations;
  best.registry = now.registry;
  best.density_map = now.density_map;
  best.relief = now.relief;
  best.trace_writer = now.trace_writer;
  best.routing_control = now.routing_control;
  best.broad_phase_backend = now.broad_phase_backend;
  best.trace_path = now.trace_path;
  best.trace_level = now.trace_level;

  const std::map<std::string, std::string> current = SettingsTable(now);
  std::vector<std::string> lines;
  for (const auto& [key, value] : SettingsTable(best)) {
    const auto found = current.find(key);
    if (found != current.end() && found->second != value) lines.push_back(key + ": " + found->second + " -> " + value);
  }
  settings = std::move(best);
  return lines;
}

}  // namespace router::app
