// Router option records written as policy records and read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rules/declarations.h"
#include "rules/policy_records.h"
#include "rules/rule_scripts.h"

namespace router::app {
namespace {

using rules::Registry;
using rules::RuleRecord;
using routing::SketchRouterOptions;

Registry RegistryOf(const std::vector<RuleRecord>& records) {
  Registry registry;
  for (const RuleRecord& record : records) registry.Add(record);
  return registry;
}

// Sets one parameter of an entry, whatever its kernel says.
void Set(Registry& registry, const std::string& id, const std::string& name, rules::ParameterValue value) {
  for (rules::RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters[name] = std::move(value);
  }
}

std::shared_ptr<rules::DeclarationSet> Script(const std::string& text) {
  std::string error;
  auto set = LoadRuleScriptText(text, "test.rules.lua", 0, error, ScriptLimits{});
  EXPECT_NE(set, nullptr) << error;
  return set;
}

TEST(SketchPolicyTest, RecordFormAndRoundTrip) {
  const std::vector<RuleRecord> records = SketchPolicyRecords(SketchRouterOptions{}, "default");
  ASSERT_EQ(records.size(), 1u);
  const RuleRecord& record = records[0];
  EXPECT_EQ(record.id, "policy.sketch_router");
  EXPECT_EQ(record.zone, rules::RuleZone::policy);
  EXPECT_EQ(record.kind, rules::RuleKind::weighted);
  EXPECT_EQ(record.weight, 1.0);
  EXPECT_EQ(record.parameters.size(), 43u);
  EXPECT_EQ(record.parameters.begin()->first, "bundle_nets");
  EXPECT_EQ(record.parameters.rbegin()->first, "wall_feet");
  EXPECT_EQ(record.parameters.at("exit_reservation"), rules::NameValue("soft"));

  Registry registry;
  EXPECT_EQ(registry.Add(record), rules::RuleStatus::applied);
  SketchRouterOptions base;
  base.margin = 1;
  base.vias = false;
  base.reroute = 9;
  const SketchRouterOptions read = DeriveSketchPolicy(registry, base);
  EXPECT_EQ(read.margin, 5000);
  EXPECT_TRUE(read.vias);
  EXPECT_EQ(read.reroute, 9u);  // carried by no record: the base's
  // Absent record: the defaults, not the base.
  EXPECT_EQ(DeriveSketchPolicy(Registry{}, base).margin, 5000);
}

TEST(SketchPolicyTest, ReadingRule) {
  Registry registry = RegistryOf(SketchPolicyRecords(SketchRouterOptions{}, "default"));
  Set(registry, "policy.sketch_router", "vias", rules::CountValue(1));
  Set(registry, "policy.sketch_router", "margin", rules::FlagValue(true));
  Set(registry, "policy.sketch_router", "neck_reach", rules::LengthValue(-7));
  EXPECT_FALSE(DeriveSketchPolicy(registry, {}).vias);
  EXPECT_EQ(DeriveSketchPolicy(registry, {}).margin, 0);
  EXPECT_EQ(DeriveSketchPolicy(registry, {}).neck_reach, -7);
  using R = SketchRouterOptions::ExitReservation;
  struct Case {
    rules::ParameterValue value;
    R expected;
  };
  for (const Case& c : {Case{rules::NameValue("hard"), R::hard}, Case{rules::NameValue("Hard"), R::soft},
                        Case{rules::NameValue("none"), R::soft}, Case{rules::NameValue(""), R::soft},
                        Case{rules::CountValue(3), R::soft}, Case{rules::NameValue("off"), R::off}}) {
    Set(registry, "policy.sketch_router", "exit_reservation", c.value);
    EXPECT_EQ(DeriveSketchPolicy(registry, {}).exit_reservation, c.expected);
  }
  registry.Mark("policy.sketch_router", rules::RuleStatus::disabled, "");
  EXPECT_TRUE(DeriveSketchPolicy(registry, {}).vias);
}

TEST(SketchPolicyTest, FeasibilityDefaults) {
  routing::SketchFeasibilityOptions base;
  base.width = 9;
  base.negotiate_rounds = 2;
  const routing::SketchFeasibilityOptions read = DeriveSketchFeasibilityPolicy(Registry{}, base);
  EXPECT_EQ(read.width, 0);
  EXPECT_EQ(read.negotiate_rounds, 16u);
  EXPECT_EQ(SketchFeasibilityPolicyRecords(base, "x")[0].parameters.at("width"), rules::LengthValue(9));
}

TEST(NegotiatedPolicyTest, BoundsAndDefaults) {
  const routing::NegotiatedRouterOptions empty = DeriveNegotiatedPolicy(Registry{});
  EXPECT_EQ(empty.pitch, 100000);
  EXPECT_EQ(empty.present_growth_permille, 1600u);
  EXPECT_TRUE(DeriveNegotiatedPortfolio(Registry{}, empty).empty());

  Registry registry = RegistryOf(NegotiatedPolicyRecords(routing::NegotiatedRouterOptions{}, "default"));
  const auto read = [&](const char* name, rules::ParameterValue value) {
    Set(registry, "policy.negotiated_router", name, std::move(value));
    return DeriveNegotiatedPolicy(registry);
  };
  EXPECT_EQ(read("pitch", rules::LengthValue(5000)).pitch, 10000);
  EXPECT_EQ(read("pitch", rules::LengthValue(10000)).pitch, 10000);
  EXPECT_EQ(read("pitch", rules::FlagValue(true)).pitch, 10000);
  EXPECT_EQ(read("present_growth_permille", rules::CountValue(500)).present_growth_permille, 1000u);
  EXPECT_EQ(read("present_growth_permille", rules::CountValue(-1)).present_growth_permille, UINT64_MAX);
  EXPECT_EQ(read("history_decay_permille", rules::CountValue(1200)).history_decay_permille, 1000u);
  EXPECT_EQ(read("history_decay_permille", rules::CountValue(-1)).history_decay_permille, 1000u);
  EXPECT_EQ(read("history_decay_permille", rules::NameValue("x")).history_decay_permille, 0u);
}

TEST(NegotiatedPolicyTest, PortfolioRoundTripAndMembers) {
  const std::vector<routing::NegotiatedMember> builtin = routing::DefaultPortfolioMembers();
  const std::vector<RuleRecord> records = NegotiatedPortfolioRecords(builtin, "default");
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[1].id, "policy.negotiated_member.gentle");
  Registry registry = RegistryOf(records);
  const std::vector<routing::NegotiatedMember> read = DeriveNegotiatedPortfolio(registry, {});
  ASSERT_EQ(read.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(read[i].name, builtin[i].name);
    EXPECT_EQ(read[i].options.present_growth_permille, builtin[i].options.present_growth_permille);
    EXPECT_EQ(read[i].options.reroute_cap, builtin[i].options.reroute_cap);
    EXPECT_EQ(read[i].options.full_reroute_every, builtin[i].options.full_reroute_every);
  }
  registry.Mark("policy.negotiated_member.aggressor", rules::RuleStatus::disabled, "");
  EXPECT_EQ(DeriveNegotiatedPortfolio(registry, {}).size(), 5u);

  // A missing Track A value is today's, not the member's own.
  for (rules::RuleEntry& entry : registry.entries) {
    if (entry.id == "policy.negotiated_member.branches") entry.parameters.erase("full_reroute_every");
  }
  routing::NegotiatedRouterOptions today;
  today.full_reroute_every = 11;
  EXPECT_EQ(DeriveNegotiatedPortfolio(registry, today).back().options.full_reroute_every, 11);

  Set(registry, "policy.negotiated_portfolio", "members", rules::NamesValue({"gentle", "ghost"}));
  const auto two = DeriveNegotiatedPortfolio(registry, {});
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].name, "gentle");
  Set(registry, "policy.negotiated_portfolio", "members", rules::NameValue("gentle"));
  EXPECT_TRUE(DeriveNegotiatedPortfolio(registry, {}).empty());
}

TEST(CombinedPolicyTest, DefaultRecords) {
  const std::vector<RuleRecord> records = CombinedPolicyRecords(CombinedRoutingOptions{}, "default");
  ASSERT_EQ(records.size(), 13u);
  const std::vector<std::string> ids = {"policy.grid_stage", "policy.stage_plan", "policy.rip_up_search",
                                        "policy.sketch_router", "policy.negotiated_router",
                                        "policy.negotiated_portfolio"};
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(records[i].id, ids[i]);
  EXPECT_EQ(records.back().id, "policy.sketch_feasibility");
  EXPECT_EQ(records[0].parameters.at("net_order"), rules::NameValue("most-terminals-first"));
  EXPECT_EQ(records[0].parameters.at("final_45_pass"), rules::FlagValue(true));
  EXPECT_EQ(records[1].parameters.size(), 21u);
  EXPECT_EQ(records[1].parameters.at("move_order"), rules::NameValue("today"));
  EXPECT_EQ(records[2].parameters.size(), 15u);
  // Every record passes the kernel table's checks.
  Registry registry;
  for (const RuleRecord& record : records) EXPECT_EQ(registry.Add(record), rules::RuleStatus::applied) << record.id;
}

TEST(CombinedPolicyTest, RegistryPass) {
  CombinedRoutingOptions options;
  options.board.routing_passes = 4;
  options.board.net_order = static_cast<routing::TreeNetOrder>(9);
  options.board.prim_dijkstra_gamma = 4294967295u;
  options.rip_up = true;
  options.queue_depth = 3;
  options.move_order = "learned";
  options.negotiated.cache_budget_bytes = 5;
  options.sketch.fanout_only_where_needed = true;
  CombinedRoutingOptions back = CombinedPolicyThroughRegistry(options, nullptr);
  EXPECT_EQ(back.board.routing_passes, 4);
  EXPECT_EQ(back.board.net_order, routing::TreeNetOrder::MostTerminalsFirst);
  EXPECT_EQ(back.board.prim_dijkstra_gamma, 4294967295u);
  EXPECT_TRUE(back.rip_up);
  EXPECT_EQ(back.queue_depth, 3u);
  EXPECT_EQ(back.move_order, "learned");
  EXPECT_EQ(back.negotiated.cache_budget_bytes, UINT64_MAX);
  EXPECT_TRUE(back.sketch.fanout_only_where_needed);
  EXPECT_EQ(back.portfolio.size(), 6u);

  const auto declared = [&](const std::string& text) {
    return CombinedPolicyThroughRegistry(options, Script(text).get());
  };
  EXPECT_EQ(declared("rule{id = 'policy.grid_stage', set = {tree_gamma = 4294967301}}").board.prim_dijkstra_gamma, 5u);
  EXPECT_EQ(declared("rule{id = 'policy.grid_stage', set = {net_order = 'shortest-first'}}").board.net_order,
            routing::TreeNetOrder::ShortestFirst);
  EXPECT_EQ(declared("rule{id = 'policy.grid_stage', set = {net_order = 'Shortest-first'}}").board.net_order,
            routing::TreeNetOrder::MostTerminalsFirst);
  EXPECT_EQ(declared("rule{id = 'policy.stage_plan', set = {move_order = 'random'}}").move_order, "learned");

  const CombinedRoutingOptions disabled = declared("disable 'policy.grid_stage'\ndisable 'policy.stage_plan'");
  EXPECT_EQ(disabled.board.routing_passes, 1);
  EXPECT_FALSE(disabled.rip_up);
  EXPECT_TRUE(disabled.sketch.fanout_only_where_needed);
  EXPECT_EQ(disabled.move_order, "learned");

  // The stage plan's copy of order_by_room is read last.
  EXPECT_FALSE(declared("rule{id = 'policy.sketch_router', set = {order_by_room = true}}").sketch.order_by_room);
  EXPECT_TRUE(declared("rule{id = 'policy.stage_plan', set = {sketch_order_by_room = true}}").sketch.order_by_room);
  EXPECT_EQ(declared("rule{id = 'geometry.clearance', set = {clearance = mm(1)}}").queue_depth, 3u);
}

}  // namespace
}  // namespace router::app
