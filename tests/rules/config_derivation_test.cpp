#include <gtest/gtest.h>

#include <functional>

#include "rules/config_records.h"
#include "rules/config_support.h"
#include "rules/rules_support.h"

namespace router::rules {
namespace {

using routing::RoutingConfig;
using testing::Record;
using testing::SameConfig;

// A registry holding the records of a configuration, as the round trip
// builds it.
Registry RegistryOf(const RoutingConfig& config) {
  Registry registry;
  for (RuleRecord& record : RecordsFromConfig(config, "configuration")) registry.Add(std::move(record));
  return registry;
}

// One record's parameter replaced (added when missing) in place.
void Set(Registry& registry, const std::string& id, const std::string& name, ParameterValue value) {
  for (RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters[name] = std::move(value);
  }
}

void Erase(Registry& registry, const std::string& id, const std::string& name) {
  for (RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters.erase(name);
  }
}

TEST(DeriveConfigTest, EmptyRegistryGivesDefaultsAndTheBasesExecutionFields) {
  RoutingConfig base;
  base.trace_width = 1;
  base.clearance = 2;
  base.seed = 9;
  base.net_workers = 8;
  base.maximum_events = 3;
  base.use_legality_cache = false;
  base.prefill_threads = -1;
  base.pad_fanouts.push_back({1, 2, {3, 4}});
  int anything = 0;
  base.legality_cache = reinterpret_cast<routing::LegalityCache*>(&anything);
  base.broad_phase = reinterpret_cast<compute::BroadPhaseBackend*>(&anything);
  base.refusal_history = reinterpret_cast<routing::RefusalHistory*>(&anything);
  base.step_preferences = reinterpret_cast<routing::StepPreferences*>(&anything);
  const RoutingConfig derived = DeriveConfig(Registry{}, base);
  EXPECT_EQ(derived.trace_width, 250000);
  EXPECT_EQ(derived.clearance, 250000);
  EXPECT_EQ(derived.seed, 0u);
  RoutingConfig expected;
  expected.net_workers = 8;
  expected.maximum_events = 3;
  expected.use_legality_cache = false;
  expected.prefill_threads = -1;
  expected.pad_fanouts = base.pad_fanouts;
  expected.legality_cache = base.legality_cache;
  expected.broad_phase = base.broad_phase;
  expected.refusal_history = base.refusal_history;
  expected.step_preferences = base.step_preferences;
  EXPECT_TRUE(SameConfig(derived, expected));
}

TEST(DeriveConfigTest, DisabledRulesGiveDefaultsAndOtherStatusesStillCount) {
  RoutingConfig config;
  config.seed = 77;
  for (RuleStatus status : {RuleStatus::inert, RuleStatus::refused, RuleStatus::overridden, RuleStatus::unsupported,
                            RuleStatus::disabled}) {
    Registry registry = RegistryOf(config);
    registry.Mark("policy.seed", status, "");
    EXPECT_EQ(DeriveConfig(registry, config).seed, status == RuleStatus::disabled ? 0u : 77u)
        << RuleStatusName(status);
  }
}

TEST(DeriveConfigTest, ReadersBoundAndMap) {
  struct Case {
    const char* id;
    const char* parameter;
    ParameterValue value;
    std::function<bool(const RoutingConfig&)> holds;
    const char* what;
  };
  using routing::AnglePolicy;
  const Case cases[] = {
      {"geometry.trace_width", "width", NameValue("0.3"), [](auto& c) { return c.trace_width == 0; }, "text gives 0"},
      {"policy.realisation_reach", "nudge_step", FlagValue(true),
       [](auto& c) { return c.realisation_nudge_step == 1; }, "flag gives the floor"},
      {"policy.realisation_reach", "nudge_step", LengthValue(-5), [](auto& c) { return c.realisation_nudge_step == 1; },
       "raised to 1"},
      {"policy.realisation_reach", "via_sites", CountValue(250000),
       [](auto& c) { return c.realisation_via_sites == 100000u; }, "lowered to 100000"},
      {"policy.layer_assignment", "rounds", CountValue(0), [](auto& c) { return c.layer_assignment_rounds == 1u; },
       "raised to 1"},
      {"policy.plane_fanout", "step", LengthValue(10), [](auto& c) { return c.plane_fanout_step == 1000; },
       "raised to 1000"},
      {"policy.search_budget", "alternate_partners", CountValue(5000),
       [](auto& c) { return c.search_alternate_partners == 1000u; }, "lowered to 1000"},
      {"policy.search_budget", "expansions", CountValue(-3), [](auto& c) { return c.search_expansions == 0u; },
       "an unsigned budget never wraps"},
      {"geometry.angle", "policy", NameValue("any-angle"),
       [](auto& c) { return c.angle_policy == AnglePolicy::orthogonal; }, "hyphen is not a name"},
      {"geometry.angle", "policy", NameValue("any_angle"),
       [](auto& c) { return c.angle_policy == AnglePolicy::any_angle; }, "any_angle"},
      {"policy.pour_islands", "mode", NameValue("Cost"),
       [](auto& c) { return c.pour_islands_mode == routing::PourIslandsMode::refuse; }, "case counts"},
      {"policy.pour_islands", "mode", NameValue("off"),
       [](auto& c) { return c.pour_islands_mode == routing::PourIslandsMode::off; }, "off"},
      {"policy.pour_islands", "fill", NameValue("exact"), [](auto& c) { return c.pour_islands_exact_fill; }, "exact"},
      {"policy.realisation_order", "order", NameValue("anything"),
       [](auto& c) { return c.realisation_order == routing::RealisationOrder::fewest_vias_first; }, "other order"},
      {"policy.realisation_order", "order", NameValue(""),
       [](auto& c) { return c.realisation_order == routing::RealisationOrder::longest_corridor_first; }, "empty"},
      {"geometry.via_in_pad", "mode", NameValue("filled_capped"),
       [](auto& c) { return c.via_in_pad.mode == routing::ViaInPadMode::filled_capped; }, "filled_capped"},
      {"policy.seed", "value", CountValue(-1), [](auto& c) { return c.seed == UINT64_MAX; }, "seed bit for bit"},
  };
  for (const Case& c : cases) {
    Registry registry = RegistryOf(RoutingConfig{});
    Set(registry, c.id, c.parameter, c.value);
    EXPECT_TRUE(c.holds(DeriveConfig(registry, RoutingConfig{}))) << c.id << " " << c.parameter << ": " << c.what;
  }
  Registry registry = RegistryOf(RoutingConfig{});
  Erase(registry, "policy.via_spreading", "hop_step");
  Erase(registry, "geometry.angle", "policy");
  const RoutingConfig derived = DeriveConfig(registry, RoutingConfig{});
  EXPECT_EQ(derived.via_spreading_hop_step, 50000);
  EXPECT_EQ(derived.angle_policy, routing::AnglePolicy::orthogonal);
}

TEST(DeriveConfigTest, Stackup) {
  Registry registry = RegistryOf(RoutingConfig{});
  Set(registry, "geometry.layers", "names", NamesValue({"F.Cu", "In1.Cu", "B.Cu"}));
  Set(registry, "geometry.layers", "enabled", NamesValue({"B.Cu", "F.Cu"}));
  RoutingConfig c = DeriveConfig(registry, RoutingConfig{});
  EXPECT_EQ(c.stackup.Names(), (std::vector<std::string>{"F.Cu", "In1.Cu", "B.Cu"}));
  EXPECT_EQ(c.stackup.enabled, (std::vector<bool>{true, false, true}));
  Erase(registry, "geometry.layers", "enabled");
  EXPECT_EQ(DeriveConfig(registry, RoutingConfig{}).stackup.enabled, (std::vector<bool>{true, true, true}));
  Set(registry, "geometry.layers", "enabled", FlagValue(true));
  EXPECT_EQ(DeriveConfig(registry, RoutingConfig{}).stackup.enabled, (std::vector<bool>{false, false, false}));
}

TEST(DeriveConfigTest, PerItemRecordsAreReadByKernel) {
  Registry registry;
  auto net = [](int32_t code, int64_t width) {
    RuleRecord r = Record("geometry.net." + std::to_string(code), "net_class", RuleKind::hard,
                          {{"width", LengthValue(width)}});
    r.scope = RuleScope{RuleScope::Kind::nets, {}, {code}, {}};
    return r;
  };
  registry.Add(net(5, 500));
  registry.Add(net(2, 200));
  registry.Add(Record("geometry.net.x", "net_class", RuleKind::hard, {{"width", LengthValue(1)}}));  // no codes
  registry.Add(net(-4, 400));  // names no board net: passed over
  RuleRecord pair = Record("geometry.pair.0", "pair_clearance", RuleKind::hard,
                           {{"first", NamesValue({"9", " 3", "+3x"})}, {"second", NamesValue({"-1"})}});
  pair.scope.names = {"P"};
  registry.Add(pair);
  registry.Add(Record("x.holes", "hole_spacing", RuleKind::hard, {{"minimum", LengthValue(7)}}));
  registry.Add(Record("x.area", "area_rule", RuleKind::hard,
                      {{"polygon", CoordsValue({0, 0, 10, 0, 10, 10, 7})},
                       {"pad_footprint", NamesValue({"U1", "U2"})},
                       {"track_width_min", NameValue("x")}}));
  registry.Add(Record("custom.keepout", "keepout", RuleKind::hard, {{"vias_forbidden", NameValue("yes")}}));
  registry.Add(Record("geometry.keepout.9", "clearance", RuleKind::hard, {}));
  const RoutingConfig c = DeriveConfig(registry, RoutingConfig{});
  ASSERT_EQ(c.net_rules.size(), 6u);
  EXPECT_EQ(c.net_rules[5].width, 500);
  EXPECT_EQ(c.net_rules[2].width, 200);
  EXPECT_EQ(c.net_rules[4], routing::NetRule{});
  ASSERT_EQ(c.pair_clearances.size(), 1u);
  EXPECT_EQ(c.pair_clearances[0].first, (std::vector<int32_t>{3, 3, 9}));
  EXPECT_EQ(c.pair_clearances[0].second, (std::vector<int32_t>{-1}));
  EXPECT_EQ(c.pair_clearances[0].name, "P");
  EXPECT_EQ(c.pair_clearances[0].clearance, 0);
  ASSERT_EQ(c.spacing_rules.size(), 1u);
  EXPECT_EQ(c.spacing_rules[0].minimum, 7);
  ASSERT_EQ(c.area_rules.size(), 1u);
  EXPECT_EQ(c.area_rules[0].polygon.size(), 3u);
  EXPECT_FALSE(c.area_rules[0].clearance.has_value());
  EXPECT_EQ(c.area_rules[0].track_width_min, 0);
  EXPECT_TRUE(c.area_rules[0].pad_footprint.empty());
  ASSERT_EQ(c.keepouts.size(), 1u);
  EXPECT_TRUE(c.keepouts[0].no_tracks);
  EXPECT_FALSE(c.keepouts[0].no_vias);
}

// Rule scripts can write any text where net codes are expected; such a pair
// or area record is passed over, never thrown on.
TEST(DeriveConfigTest, PassesOverRecordsWhoseNetCodesAreNotNumbers) {
  for (const char* text : {"GND", "", "-", "99999999999", "2147483648", "-2147483649"}) {
    Registry registry = RegistryOf(RoutingConfig{});
    registry.Add(Record("geometry.pair.0", "pair_clearance", RuleKind::hard,
                        {{"first", NamesValue({text})}, {"second", NamesValue({"1"})}}));
    registry.Add(Record("geometry.area.0", "area_rule", RuleKind::hard, {{"nets", NamesValue({"1", text})}}));
    RoutingConfig c;
    EXPECT_NO_THROW(c = DeriveConfig(registry, RoutingConfig{})) << text;
    EXPECT_TRUE(c.pair_clearances.empty()) << text;
    EXPECT_TRUE(c.area_rules.empty()) << text;
  }
  Registry registry;
  registry.Add(Record("p", "pair_clearance", RuleKind::hard,
                      {{"first", NamesValue({"2147483647", "-2147483648"})}, {"second", NamesValue({})}}));
  EXPECT_EQ(DeriveConfig(registry, RoutingConfig{}).pair_clearances.at(0).first,
            (std::vector<int32_t>{-2147483648, 2147483647}));
}

TEST(ThroughRegistryTest, ExecutionFieldsAreNamedOnce) {
  const std::vector<std::string_view>& fields = ExecutionFields();
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields.front(), "net_workers");
  EXPECT_EQ(fields.back(), "step_preferences");
  EXPECT_EQ(&fields, &ExecutionFields());
}

TEST(ThroughRegistryTest, DefaultConfigurationComesBackUnchanged) {
  const RoutingConfig back = ThroughRegistry(RoutingConfig{});
  EXPECT_TRUE(SameConfig(back, RoutingConfig{}));
  EXPECT_EQ(back.stackup.Names(), RoutingConfig{}.stackup.Names());
  EXPECT_EQ(back.via_cost_ladder, RoutingConfig{}.via_cost_ladder);
}

TEST(ThroughRegistryTest, ChangesOnlyWhatTheReaderBoundsOrNormalises) {
  RoutingConfig config;
  int anything = 0;
  config.legality_cache = reinterpret_cast<routing::LegalityCache*>(&anything);
  config.broad_phase = reinterpret_cast<compute::BroadPhaseBackend*>(&anything);
  config.net_workers = 8;
  config.search_alternate_partners = 5000;
  config.layer_assignment_rounds = 0;
  config.plane_fanout_step = 10;
  config.pour_islands_mode = static_cast<routing::PourIslandsMode>(3);
  config.angle_policy = static_cast<routing::AnglePolicy>(5);
  config.realisation_order = static_cast<routing::RealisationOrder>(2);
  config.net_rules.resize(5);
  config.net_rules[1].clearance = 100;
  config.pair_clearances.push_back({"P", {7, 2, 7}, {5}, 1});
  config.area_rules.push_back({"A", {{0, 0}}, 5, std::nullopt, std::nullopt, {}, {9, 3}, ""});
  Keepout keepout;
  keepout.name = "K";
  keepout.no_footprints = true;
  keepout.exempt_reference = "U1";
  config.keepouts.push_back(keepout);
  config.stackup = routing::RoutingStackup({"F.Cu", "F.Cu"}, {false, true});
  config.seed = UINT64_MAX;
  const RoutingConfig back = ThroughRegistry(config);
  EXPECT_EQ(back.legality_cache, config.legality_cache);
  EXPECT_EQ(back.broad_phase, config.broad_phase);
  EXPECT_EQ(back.net_workers, 8u);
  EXPECT_EQ(back.search_alternate_partners, 1000u);
  EXPECT_EQ(back.layer_assignment_rounds, 1u);
  EXPECT_EQ(back.plane_fanout_step, 1000);
  EXPECT_EQ(back.pour_islands_mode, routing::PourIslandsMode::off);
  EXPECT_EQ(back.angle_policy, routing::AnglePolicy::orthogonal);
  EXPECT_EQ(back.realisation_order, routing::RealisationOrder::fewest_vias_first);
  ASSERT_EQ(back.net_rules.size(), 2u);
  EXPECT_EQ(back.net_rules[0], routing::NetRule{});
  EXPECT_EQ(back.net_rules[1].clearance, 100);
  EXPECT_EQ(back.pair_clearances.at(0).first, (std::vector<int32_t>{2, 7, 7}));
  EXPECT_EQ(back.area_rules.at(0).nets, (std::vector<int32_t>{3, 9}));
  EXPECT_EQ(back.area_rules.at(0).clearance, 5);
  EXPECT_EQ(back.keepouts.at(0).name, "K");
  EXPECT_FALSE(back.keepouts.at(0).no_footprints);
  EXPECT_TRUE(back.keepouts.at(0).exempt_reference.empty());
  EXPECT_EQ(back.stackup.enabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(back.seed, UINT64_MAX);
  EXPECT_TRUE(SameConfig(ThroughRegistry(back), back));

  RoutingConfig empty_rules;
  empty_rules.net_rules.resize(4);
  EXPECT_TRUE(ThroughRegistry(empty_rules).net_rules.empty());
}

}  // namespace
}  // namespace router::rules
