#include "rules/tuning_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "rules/rules_support.h"

namespace router::rules {
namespace {

using testing::ParameterOf;

struct Settings {
  routing::DensityMapParameters density;
  routing::ReliefOptions relief;
  RemedySizes remedies;
  routing::ZoneFillParameters zone_fill;
  routing::RouteOptimisationPolicy optimisation;
  routing::ManufacturingProfile manufacturing;
  routing::RouteQualityParameters quality;
  routing::RouteReviewPolicy review;
  routing::RelayWorstNetsPolicy relay;
  routing::MoveFeatureParameters features;
  app::LearnMovesPolicy learn;
  HandMoveRules hand;
  routing::AutoPlacePolicy auto_place;

  std::vector<RuleRecord> Records(const std::string& source = "default") const {
    return TuningRecords(density, relief, remedies, source, zone_fill, optimisation, manufacturing, quality, review,
                         relay, features, learn, hand, auto_place);
  }
};

Registry RegistryOf(const Settings& settings) {
  Registry registry;
  for (RuleRecord& record : settings.Records()) registry.Add(std::move(record));
  return registry;
}

void Set(Registry& registry, const std::string& id, const std::string& name, ParameterValue value) {
  for (RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters[name] = std::move(value);
  }
}

const RuleRecord& ById(const std::vector<RuleRecord>& records, const std::string& id) {
  for (const RuleRecord& r : records) {
    if (r.id == id) return r;
  }
  throw std::out_of_range(id);
}

TEST(TuningRecordsTest, DefaultSettingsGiveFourteenRecords) {
  const std::vector<RuleRecord> records = Settings{}.Records();
  const std::vector<std::string> ids{"report.density_map",     "placement.relief",      "policy.remedies",
                                     "report.zone_fill",       "policy.route_optimisation", "report.manufacturing",
                                     "report.route_quality",   "policy.review",         "policy.relay_worst_nets",
                                     "policy.move_features",   "policy.learn_moves",    "policy.hand_moves",
                                     "policy.auto_place",      "policy.move_order"};
  ASSERT_EQ(records.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(records[i].id, ids[i]);
    EXPECT_EQ(records[i].kind, RuleKind::weighted);
    EXPECT_EQ(records[i].weight, 1.0);
    EXPECT_EQ(records[i].source, "default");
  }
  EXPECT_EQ(records[0].ref, "implementation list 2.11, 2026-10-01");
  EXPECT_EQ(records[5].ref, "IPC-2221A; Q17");
  EXPECT_EQ(records[1].zone, RuleZone::placement);
  EXPECT_EQ(records[0].parameters, (ParameterMap{{"room_cap", CountValue(4)}}));
  EXPECT_EQ(ParameterOf(records[1], "airwire_permille"), CountValue(20));
  EXPECT_EQ(ParameterOf(records[1], "move_budget"), CountValue(20));
  EXPECT_EQ(records[1].parameters.size(), 2u);
  EXPECT_EQ(ParameterOf(records[2], "grid_divisor"), CountValue(2));
  EXPECT_EQ(ParameterOf(records[3], "cell"), LengthValue(50000));
  EXPECT_EQ(ParameterOf(records[4], "tree_searches"), CountValue(4096));
  EXPECT_EQ(ParameterOf(records[4], "neck_repair_growth"), LengthValue(15000000));
  EXPECT_EQ(records[4].parameters.size(), 15u);
  EXPECT_EQ(ParameterOf(records[5], "level"), NameValue("B"));
  EXPECT_EQ(ParameterOf(records[6], "excursion_reach"), LengthValue(10000000));
  EXPECT_EQ(ParameterOf(records[7], "keep"), NameValue("quality"));
  EXPECT_EQ(ParameterOf(records[8], "engine"), NameValue("both"));
  EXPECT_EQ(ParameterOf(records[9], "nets_edges"), CoordsValue({2, 3}));
  EXPECT_EQ(ParameterOf(records[9], "backtrack_edges"), CoordsValue({0, 3000000, 10000000}));
  EXPECT_EQ(ParameterOf(records[11], "turn_step"), CountValue(90));
  EXPECT_EQ(ParameterOf(records[11], "fine_turn_step"), CountValue(45));
  EXPECT_EQ(ParameterOf(records[11], "cap"), FlagValue(false));
  EXPECT_EQ(ParameterOf(records[12], "angle_step"), CountValue(0));
  EXPECT_EQ(ParameterOf(records[12], "keep"), NamesValue({}));
  EXPECT_EQ(ParameterOf(records[12], "stop_when_flat"), FlagValue(true));
  std::vector<std::string> order_names;
  for (const auto& [name, value] : records[13].parameters) order_names.push_back(name);
  EXPECT_EQ(order_names, (std::vector<std::string>{"alpha_permille", "boards", "format", "iterations", "l2_ppm",
                                                   "learning_rate_permille", "model", "moves", "priors", "targets",
                                                   "weights"}));
  EXPECT_EQ(ParameterOf(records[13], "model"), NameValue("naive_bayes"));
  EXPECT_EQ(ParameterOf(records[13], "format"), CountValue(1));
}

TEST(TuningRecordsTest, ConvertsOnTheWayOutOnly) {
  Settings s;
  s.density.room_cap = 100;
  s.relief.airwire_growth = 0.0205;
  s.hand.turn_step = 1500;
  s.hand.fine_turn_step = -1500;
  s.auto_place.angle_step = 44999;
  s.manufacturing.level = 'Z';
  const auto records = s.Records("x");
  EXPECT_EQ(ParameterOf(ById(records, "report.density_map"), "room_cap"), CountValue(100));
  EXPECT_EQ(ParameterOf(ById(records, "placement.relief"), "airwire_permille"), CountValue(20));
  EXPECT_EQ(ParameterOf(ById(records, "policy.hand_moves"), "turn_step"), CountValue(1));
  EXPECT_EQ(ParameterOf(ById(records, "policy.hand_moves"), "fine_turn_step"), CountValue(-1));
  EXPECT_EQ(ParameterOf(ById(records, "policy.auto_place"), "angle_step"), CountValue(44));
  EXPECT_EQ(ParameterOf(ById(records, "report.manufacturing"), "level"), NameValue("Z"));
  s.relief.airwire_growth = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ParameterOf(ById(s.Records(), "placement.relief"), "airwire_permille"), CountValue(0));
  s.relief.airwire_growth = -1e300;
  EXPECT_EQ(ParameterOf(ById(s.Records(), "placement.relief"), "airwire_permille"), CountValue(INT64_MIN));
  EXPECT_EQ(ById(s.Records(), "policy.move_order").parameters, ById(Settings{}.Records(), "policy.move_order").parameters);

  Registry registry = RegistryOf(Settings{});
  Set(registry, "policy.hand_moves", "turn_step", CountValue(1));
  EXPECT_EQ(DeriveHandMoveRules(registry).turn_step, 1000);
}

TEST(TuningPoliciesTest, EmptyRegistryGivesDefaults) {
  const Registry empty;
  EXPECT_EQ(DeriveDensityMapParameters(empty).cell_nm, 0);
  EXPECT_EQ(DeriveDensityMapParameters(empty).room_cap, 4);
  EXPECT_EQ(DeriveReliefOptions(empty).airwire_growth, 0.02);
  EXPECT_EQ(DeriveReliefOptions(empty).move_budget, 20u);
  EXPECT_EQ(DeriveRemedySizes(empty).rounds_limit, 6);
  EXPECT_EQ(DeriveZoneFillParameters(empty).cell_nm, 50000);
  const routing::RouteOptimisationPolicy o = DeriveRouteOptimisationPolicy(empty);
  EXPECT_TRUE(o.shortcuts && o.via_rejoins && !o.allow_incomplete && !o.via_frontier);
  EXPECT_EQ(o.frontier_proposals, 4096u);
  EXPECT_EQ(o.frontier_points, 256u);
  EXPECT_EQ(o.rejoin_searches, 32768u);
  EXPECT_EQ(DeriveManufacturingProfile(empty).level, 'B');
  EXPECT_EQ(DeriveRouteReviewPolicy(empty).keep, "quality");
  EXPECT_EQ(DeriveRelayWorstNetsPolicy(empty).engine, "both");
  EXPECT_EQ(DeriveMoveFeatureParameters(empty).detour_edges_permille, (std::vector<int64_t>{1200, 2000, 4000}));
  EXPECT_EQ(DeriveLearnMovesPolicy(empty).most_open_moves, 96);
  EXPECT_EQ(DeriveHandMoveRules(empty).turn_step, 90000);
  EXPECT_EQ(DeriveHandMoveRules(empty).fine_turn_step, 45000);
  EXPECT_FALSE(DeriveHandMoveRules(empty).cap);
  EXPECT_TRUE(DeriveAutoPlacePolicy(empty).stop_when_flat);
  EXPECT_TRUE(DeriveAutoPlacePolicy(empty).keep.empty());
}

TEST(TuningPoliciesTest, WrittenDefaultsReadBackAndDisabledRecordsGiveDefaults) {
  Registry registry = RegistryOf(Settings{});
  EXPECT_EQ(DeriveReliefOptions(registry).airwire_growth, 0.02);
  EXPECT_EQ(DeriveRouteQualityParameters(registry).region, 10000000);
  EXPECT_EQ(DeriveAutoPlacePolicy(registry).move_step, 50000);
  Set(registry, "report.zone_fill", "cell", LengthValue(5000));
  registry.Mark("report.zone_fill", RuleStatus::unsupported, "");
  EXPECT_EQ(DeriveZoneFillParameters(registry).cell_nm, 10000);
  registry.Mark("report.zone_fill", RuleStatus::disabled, "");
  EXPECT_EQ(DeriveZoneFillParameters(registry).cell_nm, 50000);
}

TEST(TuningPoliciesTest, BoundsIntegers) {
  struct Case {
    const char* id;
    const char* parameter;
    ParameterValue value;
    std::function<int64_t(const Registry&)> read;
    int64_t expected;
  };
  auto room = [](const Registry& r) { return DeriveDensityMapParameters(r).room_cap; };
  auto relief_room = [](const Registry& r) { return static_cast<int64_t>(DeriveReliefOptions(r).room_cap); };
  auto cell = [](const Registry& r) { return DeriveZoneFillParameters(r).cell_nm; };
  auto region = [](const Registry& r) { return DeriveRouteQualityParameters(r).region; };
  auto detour = [](const Registry& r) { return DeriveRelayWorstNetsPolicy(r).detour_permille; };
  auto most_pads = [](const Registry& r) { return DeriveRelayWorstNetsPolicy(r).most_pads; };
  auto spread = [](const Registry& r) { return static_cast<int64_t>(DeriveRouteOptimisationPolicy(r).via_spread_steps); };
  auto turn = [](const Registry& r) { return DeriveHandMoveRules(r).turn_step; };
  auto angle = [](const Registry& r) { return DeriveAutoPlacePolicy(r).angle_step; };
  auto divisor = [](const Registry& r) { return DeriveRemedySizes(r).grid_divisor; };
  const Case cases[] = {
      {"report.density_map", "room_cap", CountValue(0), room, 1},
      {"report.density_map", "room_cap", CountValue(100), room, 64},
      {"report.density_map", "room_cap", NameValue("4"), room, 1},
      {"report.density_map", "room_cap", CountValue(9), relief_room, 9},
      {"placement.relief", "room_cap", CountValue(9), relief_room, 4},
      {"report.zone_fill", "cell", LengthValue(5000), cell, 10000},
      {"report.zone_fill", "cell", LengthValue(2000000), cell, 1000000},
      {"report.zone_fill", "cell", FlagValue(true), cell, 10000},
      {"report.route_quality", "region", LengthValue(50), region, 100000},
      {"report.route_quality", "region", NameValue("x"), region, 100000},
      {"policy.relay_worst_nets", "detour_permille", CountValue(500), detour, 1000},
      {"policy.relay_worst_nets", "most_pads", CountValue(1), most_pads, 2},
      {"policy.route_optimisation", "via_spread_steps", CountValue(0), spread, 1},
      {"policy.hand_moves", "turn_step", CountValue(0), turn, 1000},
      {"policy.hand_moves", "turn_step", CountValue(720), turn, 360000},
      {"policy.auto_place", "angle_step", CountValue(-90), angle, 0},
      {"policy.remedies", "grid_divisor", CountValue(100), divisor, 16},
  };
  for (const Case& c : cases) {
    Registry registry = RegistryOf(Settings{});
    Set(registry, c.id, c.parameter, c.value);
    EXPECT_EQ(c.read(registry), c.expected) << c.id << " " << c.parameter;
  }
}

TEST(TuningPoliciesTest, ReliefFraction) {
  for (auto [permille, fraction] : {std::pair{1500, 1.0}, {-5, 0.0}, {25, 0.025}}) {
    Registry registry = RegistryOf(Settings{});
    Set(registry, "placement.relief", "airwire_permille", CountValue(permille));
    EXPECT_EQ(DeriveReliefOptions(registry).airwire_growth, fraction) << permille;
  }
}

TEST(TuningPoliciesTest, WordsAreTakenOnlyWhenAccepted) {
  for (auto [value, level] : {std::pair{NameValue("b"), 'B'}, {NameValue("D"), 'B'}, {NameValue("AB"), 'B'},
                              {CountValue(65), 'B'}, {NameValue("C"), 'C'}, {NameValue("A"), 'A'}}) {
    Registry registry = RegistryOf(Settings{});
    Set(registry, "report.manufacturing", "level", value);
    EXPECT_EQ(DeriveManufacturingProfile(registry).level, level);
  }
  Registry registry = RegistryOf(Settings{});
  Set(registry, "policy.review", "keep", NameValue("Strict"));
  Set(registry, "policy.relay_worst_nets", "engine", NameValue("by_pads"));
  EXPECT_EQ(DeriveRouteReviewPolicy(registry).keep, "quality");
  EXPECT_EQ(DeriveRelayWorstNetsPolicy(registry).engine, "by_pads");
  Set(registry, "policy.review", "keep", NameValue("strict"));
  Set(registry, "policy.relay_worst_nets", "engine", NameValue("sketch"));
  EXPECT_EQ(DeriveRouteReviewPolicy(registry).keep, "strict");
  EXPECT_EQ(DeriveRelayWorstNetsPolicy(registry).engine, "both");
}

TEST(TuningPoliciesTest, EdgeLists) {
  const std::vector<int64_t> defaults{2, 3};
  struct Case {
    ParameterValue value;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {CoordsValue({}), defaults},
      {CoordsValue({3, 2}), defaults},
      {CoordsValue({5, 5}), defaults},
      {CoordsValue({-1, 2}), defaults},
      {CoordsValue({1, 2, 3, 4, 5, 6, 7, 8, 9}), defaults},
      {NamesValue({"1", "2"}), defaults},
      {CoordsValue({0}), {0}},
      {CoordsValue({1, 4, 9}), {1, 4, 9}},
  };
  for (const Case& c : cases) {
    Registry registry = RegistryOf(Settings{});
    Set(registry, "policy.move_features", "nets_edges", c.value);
    EXPECT_EQ(DeriveMoveFeatureParameters(registry).nets_edges, c.expected);
  }
}

TEST(TuningPoliciesTest, FlagsAndKeepList) {
  Registry registry = RegistryOf(Settings{});
  Set(registry, "policy.hand_moves", "cap", CountValue(1));
  Set(registry, "policy.auto_place", "stop_when_flat", CountValue(1));
  Set(registry, "policy.auto_place", "keep", NameValue("U1"));
  EXPECT_FALSE(DeriveHandMoveRules(registry).cap);
  EXPECT_FALSE(DeriveAutoPlacePolicy(registry).stop_when_flat);
  EXPECT_TRUE(DeriveAutoPlacePolicy(registry).keep.empty());
  Set(registry, "policy.hand_moves", "cap", FlagValue(true));
  Set(registry, "policy.auto_place", "keep", NamesValue({"U1", "U2"}));
  EXPECT_TRUE(DeriveHandMoveRules(registry).cap);
  EXPECT_EQ(DeriveAutoPlacePolicy(registry).keep, (std::vector<std::string>{"U1", "U2"}));
  registry.entries[12].parameters.erase("stop_when_flat");
  EXPECT_TRUE(DeriveAutoPlacePolicy(registry).stop_when_flat);
}

}  // namespace
}  // namespace router::rules
