#include "routing/maze/maze_router_kicad_support.h"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "kicad/kicad_reader.h"
#include "routing/maze/maze_router_support.h"

namespace router::routing::maze_testing {

namespace fs = std::filesystem;
using ::router::testing::KicadCheckResult;

std::string FixtureProjectText(const FixtureRules& rules) {
  return fmt::format(
      R"({{
  "board": {{
    "design_settings": {{
      "rules": {{
        "min_clearance": 0.0,
        "min_copper_edge_clearance": {},
        "min_hole_clearance": {},
        "min_hole_to_hole": 0.0,
        "min_track_width": 0.1,
        "min_via_annular_width": 0.05,
        "min_via_diameter": 0.3,
        "min_through_hole_diameter": 0.2
      }}
    }}
  }},
  "meta": {{ "filename": "fixture.kicad_pro", "version": 1 }},
  "net_settings": {{
    "classes": [
      {{ "name": "Default", "clearance": {}, "track_width": {}, "via_diameter": {}, "via_drill": {},
         "microvia_diameter": 0.3, "microvia_drill": 0.1, "diff_pair_gap": 0.25, "diff_pair_width": 0.2,
         "diff_pair_via_gap": 0.25, "bus_width": 12.0, "line_style": 0, "wire_width": 6.0 }}
    ],
    "meta": {{ "version": 2 }}
  }}
}}
)",
      rules.min_copper_edge_clearance, rules.min_hole_clearance, rules.clearance, rules.track_width,
      rules.via_diameter, rules.via_drill);
}

std::string FixtureBoardText(std::string_view items) {
  std::string text = R"((kicad_pcb (version 20211014) (generator pcbnew)
  (general (thickness 1.6))
  (paper "A4")
  (layers (0 "F.Cu" signal) (31 "B.Cu" signal) (36 "B.SilkS" user) (37 "F.SilkS" user) (38 "B.Mask" user)
    (39 "F.Mask" user) (44 "Edge.Cuts" user) (45 "Margin" user) (46 "B.CrtYd" user) (47 "F.CrtYd" user))
  (setup (pad_to_mask_clearance 0))
  (net 0 "")
  (net 1 "A")
  (net 2 "B")
  (gr_rect (start 0 0) (end 20 10) (layer "Edge.Cuts") (width 0.1) (fill none))
)";
  text += items;
  text += ")\n";
  return text;
}

std::string FixtureFootprint(std::string_view reference, double x_mm, double y_mm, std::string_view pads,
                             std::string_view layer) {
  const bool back = layer == "B.Cu";
  return fmt::format(
      "  (footprint \"Fixture:{0}\" (layer \"{1}\") (at {2} {3})\n"
      "    (fp_text reference \"{0}\" (at 0 -1.5) (layer \"{4}\") (effects (font (size 0.5 0.5) (thickness "
      "0.1)){5}))\n"
      "{6}  )\n",
      reference, layer, x_mm, y_mm, back ? "B.SilkS" : "F.SilkS", back ? " (justify mirror)" : "", pads);
}

std::string FixtureSmdPad(int32_t net, std::string_view layer, std::string_view extra) {
  const std::string mask = layer == "B.Cu" ? "B.Mask" : "F.Mask";
  const std::string named = net == 1 ? "(net 1 \"A\")" : net == 2 ? "(net 2 \"B\")" : "";
  return fmt::format("    (pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"{}\" \"{}\") {} {})\n", layer, mask, named,
                     extra);
}

fs::path WriteFixture(const fs::path& folder, std::string_view name, std::string_view board_text,
                      const FixtureRules& rules) {
  const fs::path board = folder / (std::string(name) + ".kicad_pcb");
  std::ofstream(board, std::ios::binary) << board_text;
  std::ofstream(folder / (std::string(name) + ".kicad_pro"), std::ios::binary) << FixtureProjectText(rules);
  return board;
}

KicadCheckResult JudgeCopper(const fs::path& input, const fs::path& output, const Board& board,
                             const RoutingConfig& config, const RoutePreview& preview) {
  const kicad::RoutedCopyResult copy = kicad::WriteRoutedCopy(input, output, board, preview, config.stackup, {}, false);
  if (!copy.written) {
    KicadCheckResult failed;
    failed.error = copy.code + ": " + copy.detail;
    return failed;
  }
  return ::router::testing::RunKicadCheck(output);
}

KicadJudgedRoute RouteAndJudge(const fs::path& input, const fs::path& output, const std::vector<int32_t>& nets,
                               const std::function<void(RoutingConfig&)>& adjust, bool check_input) {
  KicadJudgedRoute judged;
  judged.board = kicad::KicadReader().Read(input);
  judged.config = ConfigFromProjectRules(judged.board, input);
  if (adjust) adjust(judged.config);
  const RoutingScope scope = ScopeOf(nets);
  judged.result = RouteSelectedNets(judged.board, scope, judged.config);
  judged.validation = ValidateRoutePreview(judged.board, scope, judged.config, judged.result.preview);
  judged.copy = kicad::WriteRoutedCopy(input, output, judged.board, judged.result.preview, judged.config.stackup, {},
                                       false);
  if (!judged.copy.written) return judged;
  if (check_input) judged.on_input = ::router::testing::RunKicadCheck(input);
  judged.on_copy = ::router::testing::RunKicadCheck(output);
  return judged;
}

std::vector<std::string> NewFindingTypes(const KicadCheckResult& input, const KicadCheckResult& copy) {
  const std::vector<std::string> before = ::router::testing::FindingTypes(input);
  std::vector<std::string> added;
  for (const std::string& type : ::router::testing::FindingTypes(copy)) {
    if (!std::binary_search(before.begin(), before.end(), type)) added.push_back(type);
  }
  return added;
}

std::vector<std::string> FindingsOfType(const KicadCheckResult& check, std::string_view type) {
  std::vector<std::string> lines;
  for (const std::string& line : ::router::testing::FindingLines(check)) {
    if (line.size() > type.size() && line.compare(0, type.size(), type) == 0 && line[type.size()] == ':') {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> ViolationCodes(const RouteValidationReport& report) {
  std::vector<std::string> codes;
  for (const RoutingIssue& issue : report.issues) {
    if (issue.code != "ROUTING_TERMINALS_DISCONNECTED") codes.push_back(issue.code);
  }
  return codes;
}

}  // namespace router::routing::maze_testing
