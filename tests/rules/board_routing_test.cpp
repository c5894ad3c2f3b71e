// The native routing configuration built from a board and its routing
// options, and the per-net rules of a project's net classes.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "kicad/kicad_project.h"
#include "rules/board_routing.h"
#include "rules/config_records.h"
#include "rules/rule_scripts.h"

namespace router::app {
namespace {

Board LayeredBoard(const std::vector<std::string>& copper) {
  Board board;
  int32_t number = 0;
  for (const std::string& name : copper) board.layers.push_back({number++, name, true});
  board.layers.push_back({number, "Edge.Cuts", false});
  board.nets = {{0, ""}, {1, "HV"}, {2, "LV"}, {7, "SEVEN"}};
  return board;
}

TEST(BoardRoutingTest, DefaultOptionsOnATwoLayerBoard) {
  const Board board = LayeredBoard({"F.Cu", "B.Cu"});
  const routing::RoutingConfig config = BuildNativeRoutingConfig(board, BoardRoutingOptions{});
  EXPECT_EQ(config.grid_step, 500000);
  EXPECT_EQ(config.trace_width, 250000);
  EXPECT_EQ(config.clearance, 250000);
  EXPECT_EQ(config.via_diameter, 800000);
  EXPECT_EQ(config.via_drill, 400000);
  EXPECT_EQ(config.stackup.Names(), (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_EQ(config.stackup.enabled, (std::vector<bool>{true, true}));
  EXPECT_TRUE(config.surface_pads_block_search);
  EXPECT_EQ(config.realisation_order, routing::RealisationOrder::longest_corridor_first);
  EXPECT_EQ(config.output_resolution, routing::RoutingConfig{}.output_resolution);
  EXPECT_EQ(config.exact_obstacle_shapes, routing::RoutingConfig{}.exact_obstacle_shapes);
}

TEST(BoardRoutingTest, OptionsReachTheirConfigurationFields) {
  const Board board = LayeredBoard({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"});
  BoardRoutingOptions options;
  options.grid_step = 0;  // no footprint with a package: the fallback step
  options.layers_enabled = {1, 0};
  options.cross_surface_pads = true;
  options.fewest_vias_first = true;
  options.output_quantum = 1000;
  options.hole_clearance = 150000;
  options.net_workers = 3;
  options.seed = 42;
  options.net_rules = {{}, {300000, 0, 0, 0, 0}};
  options.hole_spacings = {{false, true, 250000}};
  const routing::RoutingConfig config = BuildNativeRoutingConfig(board, options);
  EXPECT_EQ(config.grid_step, 500000);
  EXPECT_EQ(config.stackup.enabled, (std::vector<bool>{true, false, true, true}));
  EXPECT_FALSE(config.surface_pads_block_search);
  EXPECT_EQ(config.realisation_order, routing::RealisationOrder::fewest_vias_first);
  EXPECT_EQ(config.output_resolution, 1000);
  EXPECT_EQ(config.hole_clearance, 150000);
  EXPECT_EQ(config.net_workers, 3u);
  EXPECT_EQ(config.seed, 42u);
  EXPECT_EQ(config.net_rules, options.net_rules);
  EXPECT_EQ(config.spacing_rules, options.hole_spacings);

  const Board two = LayeredBoard({"F.Cu", "B.Cu"});
  BoardRoutingOptions front_off;
  front_off.layers_enabled = {0};
  EXPECT_EQ(BuildNativeRoutingConfig(two, front_off).stackup.enabled, (std::vector<bool>{false, true}));
}

// A 6 x 6 grid array of surface pads at the pitch.
Footprint GridArray(int64_t pitch) {
  Footprint footprint;
  footprint.reference = "U1";
  footprint.layer = "F.Cu";
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      Pad pad;
      pad.type = "smd";
      pad.shape = "rect";
      pad.offset = {c * pitch, r * pitch};
      pad.size = {pitch / 2, pitch / 2};
      pad.layers = {"F.Cu"};
      footprint.pads.push_back(pad);
    }
  }
  return footprint;
}

TEST(BoardRoutingTest, StepFromTheDensestPackage) {
  Board board = LayeredBoard({"F.Cu", "B.Cu"});
  board.footprints.push_back(GridArray(500000));
  BoardRoutingOptions options;
  options.grid_step = 0;
  EXPECT_EQ(BuildNativeRoutingConfig(board, options).grid_step, 125000);
  board.footprints[0] = GridArray(80000);  // a quarter would be 20000: held at the minimum
  EXPECT_EQ(BuildNativeRoutingConfig(board, options).grid_step, routing::RoutingConfig{}.minimum_grid_step);
  options.grid_step = 300000;
  EXPECT_EQ(BuildNativeRoutingConfig(board, options).grid_step, 300000);
}

TEST(BoardRoutingTest, WithoutDeclarationsTheRegistryPassStands) {
  const Board board = LayeredBoard({"F.Cu", "B.Cu"});
  BoardRoutingOptions options;
  options.trace_width = 123456;
  options.angle_policy = routing::AnglePolicy::octilinear;
  const routing::RoutingConfig built = BuildNativeRoutingConfig(board, options);
  const std::vector<rules::RuleRecord> once = rules::RecordsFromConfig(built, "x");
  const std::vector<rules::RuleRecord> twice = rules::RecordsFromConfig(rules::ThroughRegistry(built), "x");
  ASSERT_EQ(once.size(), twice.size());
  for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i].parameters, twice[i].parameters) << once[i].id;
  EXPECT_EQ(built.trace_width, 123456);
  EXPECT_EQ(built.angle_policy, routing::AnglePolicy::octilinear);
}

TEST(BoardRoutingTest, DeclarationsApplyLast) {
  const Board board = LayeredBoard({"F.Cu", "B.Cu"});
  std::string error;
  std::shared_ptr<rules::DeclarationSet> set = LoadRuleScriptText(
      "rule{id = 'geometry.clearance', set = {clearance = mm(0.3)}}\n"
      "rule{id = 'geometry.pair.hv', kernel = 'pair_clearance',"
      " set = {first = names{'HV', 'NOPE'}, second = names{'LV'}, clearance = mm(0.5)}}\n"
      "rule{id = 'geometry.pair.codes', kernel = 'pair_clearance',"
      " set = {first = names{'7'}, second = names{'2'}, clearance = mm(0.6)}}\n",
      "board.rules.lua", 0, error, ScriptLimits{});
  ASSERT_NE(set, nullptr) << error;
  BoardRoutingOptions options;
  options.declarations = set;
  const routing::RoutingConfig config = BuildNativeRoutingConfig(board, options);
  EXPECT_EQ(config.clearance, 300000);
  // A pair named by net names, not codes, is left out; the call returns.
  EXPECT_EQ(config.PairClearance(1, 2), 0);
  EXPECT_EQ(config.PairClearance(2, 7), 600000);
}

TEST(BoardRoutingTest, NetRulesFromClasses) {
  Board board = LayeredBoard({"F.Cu", "B.Cu"});
  kicad::ProjectRules rules;
  rules.net_classes = {{"Default", 200000}, {"Power", 500000, 300000}};
  EXPECT_TRUE(NetRulesFromClasses(board, rules).empty());

  rules.assignments = {{"SEVEN", "Power"}, {"HV", "Missing"}};
  const std::vector<routing::NetRule> net_rules = NetRulesFromClasses(board, rules);
  ASSERT_EQ(net_rules.size(), 8u);
  EXPECT_EQ(net_rules[7], (routing::NetRule{500000, 300000, 0, 0, 0}));
  EXPECT_EQ(net_rules[1], routing::NetRule{});
  EXPECT_EQ(NetsWithOwnRules(net_rules), 1u);
}

}  // namespace
}  // namespace router::app

namespace router::app {
namespace {

TEST(RouteNativeBoardTest, RefusedBoardsReportCodesAndMethods) {
  Board board = LayeredBoard({"F.Cu", "B.Cu"});  // no outline
  board.poured_nets = {"NOPE"};
  BoardRoutingOptions options;
  options.grid_step = 0;
  options.poured_nets = {"MISSING", "ALSO_MISSING"};
  options.routing_passes = 4;
  const BoardRoutingResult result = RouteNativeBoard(board, options);
  EXPECT_FALSE(result.Routed());
  EXPECT_EQ(result.Selected(), nullptr);
  ASSERT_FALSE(result.capabilities.issues.empty());
  std::vector<std::string> codes;
  for (const routing::RoutingIssue& issue : result.capabilities.issues) codes.push_back(issue.code);
  EXPECT_EQ(result.refusals, codes);
  EXPECT_EQ(result.config.grid_step, 500000);
  EXPECT_EQ(result.config.poured_nets, options.poured_nets);
  routing::TreeRoutingPolicy policy;
  policy.net_order = options.net_order;
  EXPECT_EQ(result.stage_selection,
            routing::SelectStages(result.config, policy, routing::StageSelectionInputs{0, false, true, 4}));
  EXPECT_FALSE(BoardRoutingResult{}.Routed());
}

TEST(RouteNativeBoardTest, AnAllowedBoardIsRoutedThroughTheComparison) {
  Board board = LayeredBoard({"F.Cu", "B.Cu"});
  for (const auto& [a, b] : std::vector<std::pair<Point, Point>>{{{0, 0}, {20000000, 0}},
                                                                {{20000000, 0}, {20000000, 20000000}},
                                                                {{20000000, 20000000}, {0, 20000000}},
                                                                {{0, 20000000}, {0, 0}}}) {
    Graphic edge;
    edge.kind = GraphicKind::Line;
    edge.layer = "Edge.Cuts";
    edge.points = {a, b};
    edge.width = 100000;
    board.graphics.push_back(edge);
  }
  board.nets = {{0, ""}, {1, "A"}};
  for (const Point at : {Point{4000000, 10000000}, Point{16000000, 10000000}}) {
    Footprint footprint;
    footprint.reference = "R" + std::to_string(board.footprints.size() + 1);
    footprint.layer = "F.Cu";
    footprint.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {1000000, 1000000};
    pad.layers = {"F.Cu"};
    pad.net = 1;
    pad.net_name = "A";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  board.RebuildDerivedData();
  // The orthogonal and per-net 45-degree strategies; the final smoothing is
  // another engine's.
  BoardRoutingOptions options;
  options.final_45_pass = false;
  const routing::RoutingConfig config = BuildNativeRoutingConfig(board, options);
  if (!routing::EvaluateRoutingCapabilities(board, config).Allowed()) GTEST_SKIP() << "fixture refused";
  const BoardRoutingResult result = RouteNativeBoard(board, options);
  ASSERT_TRUE(result.Routed());
  const routing::MazeTreeRouteResult& selected = *result.Selected();
  EXPECT_EQ(selected.status, routing::RouteRunStatus::complete);
  EXPECT_EQ(selected.branch_metrics.routed_connections, 1u);
  EXPECT_FALSE(selected.preview.segments.empty());
  EXPECT_EQ(result.comparison->passes, 1u);
}

}  // namespace
}  // namespace router::app
