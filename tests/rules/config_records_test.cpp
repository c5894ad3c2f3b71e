#include "rules/config_records.h"

#include <gtest/gtest.h>

#include "rules/rules_support.h"

namespace router::rules {
namespace {

using routing::RoutingConfig;
using testing::ParameterOf;

std::vector<std::string> Ids(const std::vector<RuleRecord>& records) {
  std::vector<std::string> ids;
  for (const RuleRecord& r : records) ids.push_back(r.id);
  return ids;
}

const RuleRecord& ById(const std::vector<RuleRecord>& records, const std::string& id) {
  for (const RuleRecord& r : records) {
    if (r.id == id) return r;
  }
  throw std::out_of_range("no record " + id);
}

TEST(ConfigRecordsTest, DefaultConfigurationWritesFortyNineRecordsInOrder) {
  const std::vector<RuleRecord> records = RecordsFromConfig(RoutingConfig{}, "default");
  const std::vector<std::string> expected{
      "geometry.trace_width", "geometry.clearance", "geometry.hole_clearance", "geometry.edge_clearance",
      "geometry.neck_down", "geometry.via", "geometry.smd_neck", "geometry.via_on_pad", "geometry.via_in_pad",
      "geometry.angle", "geometry.obstacle_shapes", "geometry.layers", "geometry.via_contact", "geometry.via_span",
      "geometry.pad_shapes", "geometry.mask_openings", "geometry.curve_bounds", "geometry.zone_outline",
      "geometry.board_outline", "connectivity.terminals_joined", "report.routing_scope", "connectivity.poured_nets",
      "connectivity.package_pin_join", "fabrication.output_resolution", "policy.search_grid", "policy.search_box",
      "policy.via_cost", "policy.escape_via", "policy.refusal_history", "policy.search_budget",
      "policy.terminal_access", "policy.commit_with_violations", "policy.surface_pads_block_search",
      "policy.allow_pad_crossings", "policy.gap_capacity", "policy.path_cost", "policy.via_spreading",
      "policy.zugzwang_reservation", "policy.join_net_copper", "policy.pattern_routing", "policy.obstacle_detour",
      "policy.realisation_order", "policy.realisation_reach", "policy.plane_fanout", "policy.fine_pitch_fanout",
      "policy.grid_array_escape", "policy.layer_assignment", "policy.pour_islands", "policy.seed"};
  EXPECT_EQ(Ids(records), expected);
  for (size_t i = 0; i < records.size(); ++i) {
    const RuleRecord& r = records[i];
    EXPECT_EQ(r.source, "default");
    EXPECT_TRUE(r.ref.empty());
    EXPECT_FALSE(r.doc.empty()) << r.id;
    if (i < 24) {
      EXPECT_EQ(r.kind, RuleKind::hard) << r.id;
      EXPECT_FALSE(r.weight.has_value()) << r.id;
    } else {
      EXPECT_EQ(r.kind, RuleKind::weighted) << r.id;
      EXPECT_EQ(r.zone, RuleZone::policy) << r.id;
      EXPECT_EQ(r.weight, 1.0) << r.id;
      EXPECT_EQ(r.scope, RuleScope{}) << r.id;
    }
  }
  EXPECT_EQ(ById(records, "report.routing_scope").zone, RuleZone::report);
  EXPECT_EQ(ById(records, "fabrication.output_resolution").zone, RuleZone::fabrication);
  EXPECT_EQ(ParameterOf(ById(records, "connectivity.poured_nets"), "nets"), NamesValue({}));
  EXPECT_EQ(ParameterOf(ById(records, "policy.via_cost"), "ladder"),
            CoordsValue({500000, 2000000, 5000000, 10000000, 25000000, 60000000}));
  EXPECT_EQ(ById(records, "geometry.via").doc, "Every via is this diameter and drill, for nets without a class.");
}

TEST(ConfigRecordsTest, SourceChangesOnlySources) {
  const auto a = RecordsFromConfig(RoutingConfig{}, "a");
  const auto b = RecordsFromConfig(RoutingConfig{}, "b");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].source, "a");
    EXPECT_EQ(b[i].source, "b");
    EXPECT_EQ(a[i].parameters, b[i].parameters);
    EXPECT_EQ(a[i].id, b[i].id);
  }
}

TEST(ConfigRecordsTest, NamesEnumerationsWithFallbacks) {
  struct Case {
    routing::AnglePolicy angle;
    const char* text;
  };
  for (const Case& c : {Case{routing::AnglePolicy::orthogonal, "orthogonal"},
                        Case{routing::AnglePolicy::octilinear, "octilinear"},
                        Case{routing::AnglePolicy::any_angle, "any_angle"},
                        Case{static_cast<routing::AnglePolicy>(5), "orthogonal"}}) {
    RoutingConfig config;
    config.angle_policy = c.angle;
    EXPECT_EQ(ParameterOf(ById(RecordsFromConfig(config, "s"), "geometry.angle"), "policy"), NameValue(c.text));
  }
  RoutingConfig config;
  EXPECT_EQ(ParameterOf(ById(RecordsFromConfig(config, "s"), "geometry.via_in_pad"), "mode"), NameValue("none"));
  config.via_in_pad.mode = routing::ViaInPadMode::filled_capped;
  config.realisation_order = static_cast<routing::RealisationOrder>(2);
  config.pour_islands_mode = routing::PourIslandsMode::cost;
  config.pour_islands_exact_fill = true;
  const auto records = RecordsFromConfig(config, "s");
  EXPECT_EQ(ParameterOf(ById(records, "geometry.via_in_pad"), "mode"), NameValue("filled_capped"));
  EXPECT_EQ(ParameterOf(ById(records, "policy.realisation_order"), "order"), NameValue("fewest_vias_first"));
  EXPECT_EQ(ParameterOf(ById(records, "policy.pour_islands"), "mode"), NameValue("cost"));
  EXPECT_EQ(ParameterOf(ById(records, "policy.pour_islands"), "fill"), NameValue("exact"));
  config.pour_islands_mode = static_cast<routing::PourIslandsMode>(7);
  EXPECT_EQ(ParameterOf(ById(RecordsFromConfig(config, "s"), "policy.pour_islands"), "mode"), NameValue("off"));
}

TEST(ConfigRecordsTest, WritesFlagsAndNegativesAsTheyStand) {
  RoutingConfig config;
  config.diagonal_search = false;
  config.pour_islands_repair = false;
  config.grid_step = -5;
  config.seed = 42;
  config.via_cost_ladder.clear();
  const auto records = RecordsFromConfig(config, "s");
  EXPECT_EQ(ParameterOf(ById(records, "policy.search_grid"), "diagonal"), FlagValue(false));
  EXPECT_EQ(ParameterOf(ById(records, "policy.search_grid"), "step"), LengthValue(-5));
  EXPECT_EQ(ParameterOf(ById(records, "policy.pour_islands"), "repair"), FlagValue(false));
  EXPECT_EQ(ParameterOf(ById(records, "policy.via_cost"), "ladder"), CoordsValue({}));
  EXPECT_EQ(ParameterOf(ById(records, "policy.seed"), "value"), CountValue(42));
  EXPECT_EQ(ById(records, "policy.via_spreading").parameters.size(), 5u);
}

TEST(ConfigRecordsTest, StackupNamesAndEnabledLayers) {
  RoutingConfig config;
  config.stackup = routing::RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, false, false, true});
  const std::vector<RuleRecord> records = RecordsFromConfig(config, "s");
  const RuleRecord& layers = ById(records, "geometry.layers");
  EXPECT_EQ(ParameterOf(layers, "names"), NamesValue({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}));
  EXPECT_EQ(ParameterOf(layers, "enabled"), NamesValue({"F.Cu", "B.Cu"}));
  EXPECT_EQ(layers.scope.kind, RuleScope::Kind::layers);
  EXPECT_TRUE(layers.scope.names.empty());
}

TEST(ConfigRecordsTest, PerItemRecords) {
  RoutingConfig config;
  config.net_rules.resize(3);
  config.net_rules[2].clearance = 300000;
  config.pair_clearances.push_back({"P", {3, 1}, {3}, 400000});
  config.spacing_rules.push_back({true, false, 200000});
  routing::AreaRule plain{"A0", {{0, 0}, {10, 0}, {10, 10}}, std::nullopt, std::nullopt, std::nullopt, {}, {}, ""};
  routing::AreaRule courtyard = plain;
  courtyard.name = "A1";
  courtyard.pad_footprint = "U1";
  courtyard.clearance = 100;
  courtyard.nets = {7, 9};
  courtyard.layers = {"F.Cu"};
  config.area_rules = {plain, courtyard, plain};
  Keepout keepout;
  keepout.name = "K";
  keepout.label = "rule area K";
  keepout.polygon = {{1, 2}, {3, 4}};
  config.keepouts.push_back(keepout);
  const auto records = RecordsFromConfig(config, "s");
  ASSERT_EQ(records.size(), 49u + 1 + 1 + 1 + 3 + 1);
  EXPECT_EQ(records[12].id, "geometry.net.2");
  EXPECT_EQ(records[13].id, "geometry.pair.0");
  EXPECT_EQ(records[14].id, "geometry.holes.0");
  EXPECT_EQ(records[15].id, "geometry.area.0");
  EXPECT_EQ(records[17].id, "geometry.area.2");
  EXPECT_EQ(records[18].id, "geometry.keepout.0");
  EXPECT_EQ(records[19].id, "geometry.via_contact");

  const RuleRecord& net = records[12];
  EXPECT_EQ(net.scope.kind, RuleScope::Kind::nets);
  EXPECT_EQ(net.scope.net_codes, std::vector<int32_t>{2});
  EXPECT_TRUE(net.scope.names.empty());
  EXPECT_EQ(ParameterOf(net, "clearance"), LengthValue(300000));
  EXPECT_EQ(ParameterOf(net, "width"), LengthValue(0));
  EXPECT_EQ(net.parameters.size(), 5u);

  const RuleRecord& pair = records[13];
  EXPECT_EQ(pair.scope.net_codes, (std::vector<int32_t>{3, 1, 3}));
  EXPECT_EQ(pair.scope.names, std::vector<std::string>{"P"});
  EXPECT_EQ(ParameterOf(pair, "first"), NamesValue({"3", "1"}));
  EXPECT_EQ(ParameterOf(pair, "second"), NamesValue({"3"}));

  const RuleRecord& area0 = records[15];
  EXPECT_EQ(area0.parameters.size(), 1u);
  EXPECT_EQ(ParameterOf(area0, "polygon"), CoordsValue({0, 0, 10, 0, 10, 10}));
  EXPECT_EQ(area0.doc, "Inside this area copper keeps this clearance, is at least this wide, and its vias at most this large.");
  EXPECT_TRUE(area0.scope.net_codes.empty());
  const RuleRecord& area1 = records[16];
  EXPECT_EQ(area1.scope.kind, RuleScope::Kind::inside_area);
  EXPECT_EQ(area1.scope.net_codes, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(ParameterOf(area1, "nets"), NamesValue({"7", "9"}));
  EXPECT_EQ(ParameterOf(area1, "pad_footprint"), NamesValue({"U1"}));
  EXPECT_EQ(ParameterOf(area1, "layers"), NamesValue({"F.Cu"}));
  EXPECT_EQ(area1.doc,
            "Track copper intersecting this courtyard uses the declared clearance against this footprint's pads.");

  const RuleRecord& keep = records[18];
  EXPECT_EQ(ParameterOf(keep, "layers"), NamesValue({}));
  EXPECT_EQ(ParameterOf(keep, "origin"), NameValue("rule area K"));
  EXPECT_EQ(ParameterOf(keep, "tracks_forbidden"), FlagValue(true));
  EXPECT_EQ(keep.scope.names, std::vector<std::string>{"K"});
}

}  // namespace
}  // namespace router::rules
