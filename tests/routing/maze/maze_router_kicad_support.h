#pragma once

// The grid router judged by KiCad: a board file is read, the chosen nets are
// routed under the board's project rules, the copy carrying the route is
// written beside the input, and KiCad's design-rule check (zones refilled)
// runs on the input and on the copy. Fixture boards are KiCad 6 texts that
// the tests write into a scratch folder together with a project file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_writer.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_validator.h"
#include "support/kicad_check.h"

namespace router::routing::maze_testing {

// A KiCad 6 project file holding the board rules and a Default net class
// (lengths in millimetres).
struct FixtureRules {
  double clearance = 0.2;
  double track_width = 0.25;
  double via_diameter = 0.8;
  double via_drill = 0.4;
  double min_hole_clearance = 0.0;
  double min_copper_edge_clearance = 0.0;
};
std::string FixtureProjectText(const FixtureRules& rules);

// A KiCad 6 board text: two copper layers, nets 1 "A" and 2 "B", a 20 x 10
// mm outline on Edge.Cuts from (0, 0), and `items` (footprints, drawings,
// copper) inside the board list.
std::string FixtureBoardText(std::string_view items);

// A footprint text on F.Cu at (x, y) mm holding `pads` (and anything else
// given), with a reference text.
std::string FixtureFootprint(std::string_view reference, double x_mm, double y_mm, std::string_view pads,
                             std::string_view layer = "F.Cu");

// A 1 x 1 mm surface pad "1" at the footprint's origin on `layer`.
std::string FixtureSmdPad(int32_t net, std::string_view layer = "F.Cu", std::string_view extra = "");

// Writes `NAME.kicad_pcb` and `NAME.kicad_pro` into the folder and returns
// the board's path.
std::filesystem::path WriteFixture(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view board_text, const FixtureRules& rules);

struct KicadJudgedRoute {
  Board board;
  RoutingConfig config;
  MazeRouteResult result;
  RouteValidationReport validation;  // of the route against the input board
  kicad::RoutedCopyResult copy;
  ::router::testing::KicadCheckResult on_input;
  ::router::testing::KicadCheckResult on_copy;
};

// Reads `input`, builds its configuration from its project rules, lets
// `adjust` change it, routes `nets` with the grid router, validates the
// route, writes the copy to `output` and runs KiCad's check on both boards
// (the input's check is skipped when `check_input` is false).
KicadJudgedRoute RouteAndJudge(const std::filesystem::path& input, const std::filesystem::path& output,
                               const std::vector<int32_t>& nets,
                               const std::function<void(RoutingConfig&)>& adjust = {}, bool check_input = true);

// Writes the given copper as the copy of `input` and runs KiCad's check on it.
::router::testing::KicadCheckResult JudgeCopper(const std::filesystem::path& input,
                                                const std::filesystem::path& output, const Board& board,
                                                const RoutingConfig& config, const RoutePreview& preview);

// Finding types KiCad reports on the copy that it does not report on the
// input, sorted.
std::vector<std::string> NewFindingTypes(const ::router::testing::KicadCheckResult& input,
                                         const ::router::testing::KicadCheckResult& copy);

// The findings of one type, as "type: text | item | item" lines.
std::vector<std::string> FindingsOfType(const ::router::testing::KicadCheckResult& check, std::string_view type);

// The codes of the validator's findings, in order, without disconnected
// terminals.
std::vector<std::string> ViolationCodes(const RouteValidationReport& report);

}  // namespace router::routing::maze_testing
