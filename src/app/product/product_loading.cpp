#include <algorithm>

#include "app/config/settings_text.h"
#include "app/product/product_copper.h"
#include "app/product/product_state.h"

namespace router::app {
namespace {

void RemoveCode(std::vector<routing::RoutingIssue>& issues, std::string_view code) {
  std::erase_if(issues, [code](const routing::RoutingIssue& issue) { return issue.code == code; });
}

}  // namespace

void ProductState::ResetForNewSource() {
  record_lines.clear();
  changes.clear();
  undo_moves.clear();
  redo_moves.clear();
  hand_moved_nets.clear();
  Edited();

  // Whatever the settings text carries survives; run-time members and the
  // shared objects go back to their defaults. The four sizes come from the
  // next board's rules when it has any.
  ProductSettings rebuilt;
  ReadProductSettingsText(ProductSettingsText(settings), rebuilt);
  const ProductSettings defaults;
  rebuilt.trace_width_mm = defaults.trace_width_mm;
  rebuilt.clearance_mm = defaults.clearance_mm;
  rebuilt.via_diameter_mm = defaults.via_diameter_mm;
  rebuilt.via_drill_mm = defaults.via_drill_mm;
  settings = std::move(rebuilt);

  file_board.reset();
  board_rules = BoardRulesOrigin{};
  project_issues.clear();
  rule_script_path.clear();
  rule_script_error.clear();
  rule_script_is_the_windows = false;
  rule_set = BoardRuleSet{};
  board_has_net_classes = false;
  board_has_custom_rules = false;
  run.reset();
  running = false;
  save_requested = false;
  save_status.clear();
  error.clear();
  import_diagnostics.clear();
  import_context.reset();
  import_report.reset();
  unsaved_changes = false;
  zones_refilled = false;
}

void ProductState::LoadNative(Board loaded, std::filesystem::path board_path) {
  ResetForNewSource();
  source = 1;

  settings.poured_net_flags.assign(loaded.nets.size(), 0);
  for (const std::string& name : NetsWithFilledZones(loaded)) {
    for (size_t i = 0; i < loaded.nets.size(); ++i) {
      if (loaded.nets[i].name == name) settings.poured_net_flags[i] = 1;
    }
  }

  board = std::move(loaded);
  file_board = *board;
  file_footprints = board->footprints;
  path = std::move(board_path);

  kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
  board_rules.project_path = project.project_path;
  board_rules.read_issues = std::move(project.issues);
  if (!project.rules) return;
  board_rules.rules = std::move(project.rules);
  kicad::ProjectRules& rules = *board_rules.rules;
  project_issues = rules.unsupported;

  struct Size {
    const std::optional<int64_t>& project;
    double& setting;
    const char* name;
  };
  for (const Size& size : {Size{rules.track_width, settings.trace_width_mm, "trace_width"},
                           Size{rules.clearance, settings.clearance_mm, "clearance"},
                           Size{rules.via_diameter, settings.via_diameter_mm, "via_diameter"},
                           Size{rules.via_drill, settings.via_drill_mm, "via_drill"}}) {
    if (!size.project) continue;
    size.setting = static_cast<double>(*size.project) / 1000000.0;
    board_rules.settings_from_project.emplace_back(size.name);
  }

  RuleDefaults defaults;
  defaults.track_width = MillimetresToNanometres(settings.trace_width_mm);
  defaults.clearance = MillimetresToNanometres(settings.clearance_mm);
  defaults.via_diameter = MillimetresToNanometres(settings.via_diameter_mm);
  defaults.via_drill = MillimetresToNanometres(settings.via_drill_mm);
  rule_set = ResolveBoardRules(*board, rules, defaults, false, false);

  board_has_custom_rules = !rules.custom_rules.empty();
  // The product resolves net classes and custom rules itself: the reader's
  // notes that it would not are no longer true here.
  board_has_net_classes =
      std::any_of(rules.unsupported.begin(), rules.unsupported.end(), [](const routing::RoutingIssue& issue) {
        return issue.code == "PROJECT_NET_CLASSES_UNSUPPORTED";
      });
  RemoveCode(rules.unsupported, "PROJECT_NET_CLASSES_UNSUPPORTED");
  RemoveCode(rules.unsupported, "PROJECT_CUSTOM_RULES_UNSUPPORTED");
  for (const CustomRuleOutcome& outcome : rule_set.outcomes) {
    if (outcome.status != CustomRuleOutcome::Status::unsupported) continue;
    rules.unsupported.push_back(
        routing::RoutingIssue{"PROJECT_CUSTOM_RULE_UNSUPPORTED", outcome.rule + ": " + outcome.reason});
  }
}

void ProductState::Fail(std::filesystem::path failed_path, std::string message) {
  ResetForNewSource();
  source = 0;
  board.reset();
  path = std::move(failed_path);
  error = std::move(message);
}

}  // namespace router::app
