#include <gtest/gtest.h>

#include <string>

#include "rules/config_records.h"
#include "rules/hook_acceptance.h"
#include "rules/policy_records.h"
#include "rules_support.h"

namespace router::app {
namespace {

using rules::Declaration;

// The registry a route holds: the configuration's and the combined policy's records.
rules::Registry RunRegistry() {
  rules::Registry registry;
  for (rules::RuleRecord& record : rules::RecordsFromConfig(routing::RoutingConfig{}, "current")) {
    registry.Add(std::move(record));
  }
  for (rules::RuleRecord& record : CombinedPolicyRecords(CombinedRoutingOptions{}, "current")) {
    registry.Add(std::move(record));
  }
  return registry;
}

Declaration Setting(std::string id, std::string parameter, rules::ParameterValue value) {
  Declaration declaration;
  declaration.id = std::move(id);
  declaration.parameters[std::move(parameter)] = std::move(value);
  return declaration;
}

Declaration Disable(std::string id) {
  Declaration declaration;
  declaration.id = std::move(id);
  declaration.disable = true;
  return declaration;
}

TEST(HookAcceptsTest, ListSizesPerStage) {
  EXPECT_EQ(HookAccepts(HookStage::after_fanout).size(), 13u);
  EXPECT_EQ(HookAccepts(HookStage::after_grid).size(), 2u);
  EXPECT_EQ(HookAccepts(HookStage::after_hand_off).size(), 2u);
  EXPECT_EQ(HookAccepts(HookStage::after_rip_up).size(), 1u);
  EXPECT_EQ(&HookAccepts(static_cast<HookStage>(9)), &HookAccepts(HookStage::after_fanout));
}

TEST(HookRefusalTest, Cases) {
  const rules::Registry registry = RunRegistry();
  Declaration with_kind = Setting("no.such_rule", "x", rules::CountValue(1));
  with_kind.kind = rules::RuleKind::weighted;
  Declaration scoped = Setting("policy.stage_plan", "shove", rules::FlagValue(false));
  scoped.scope.kind = rules::RuleScope::Kind::nets;
  Declaration weight_only;
  weight_only.id = "policy.stage_plan";
  weight_only.weight = 2.0;
  Declaration two_faults = Setting("policy.stage_plan", "zzz", rules::CountValue(1));
  two_faults.parameters["optimise_length"] = rules::CountValue(1);
  const std::string grid_takes =
      "policy.stage_plan: optimise_length shove rip_up hand_over_residue topological_iterations; policy.rip_up_search";
  struct Case {
    HookStage stage;
    Declaration proposal;
    std::string refusal;
  } cases[] = {
      {HookStage::after_rip_up, Setting("policy.stage_plan", "shove", rules::FlagValue(false)),
       "no stage after after_rip_up reads policy.stage_plan.shove; after_rip_up takes policy.stage_plan: "
       "optimise_length"},
      {HookStage::after_fanout, Setting("policy.stage_plan", "optimise_length", rules::FlagValue(false)), ""},
      {HookStage::after_grid, Disable("policy.stage_plan"),
       "only part of policy.stage_plan is read after after_grid, so it is not disabled whole"},
      {HookStage::after_grid, Disable("policy.rip_up_search"), ""},
      {HookStage::after_fanout, Setting("policy.seed", "value", rules::CountValue(5)), ""},
      {HookStage::after_grid, Setting("policy.seed", "value", rules::CountValue(5)),
       "no stage after after_grid reads policy.seed; after_grid takes " + grid_takes},
      {HookStage::after_rip_up, Setting("no.such_rule", "x", rules::CountValue(1)), "the router holds no rule no.such_rule"},
      {HookStage::after_fanout, with_kind,
       "a hook changes the values of a rule the router holds; it declares no zone, kind or kernel"},
      {HookStage::after_fanout, scoped, "a hook proposes board-wide values; a scope is declared at the top of a script"},
      {HookStage::after_rip_up, Setting("geometry.clearance", "clearance", rules::LengthValue(1)),
       "a hook proposes preferences only; geometry.clearance is a hard rule"},
      {HookStage::after_rip_up, weight_only, ""},
      {HookStage::after_hand_off, weight_only, ""},
      {HookStage::after_fanout, Setting("policy.stage_plan", "optimise_length", rules::CountValue(1)),
       "policy.stage_plan.optimise_length is in the wrong unit"},
      {HookStage::after_fanout, Setting("policy.search_grid", "step", rules::CountValue(1)),
       "policy.search_grid.step is in the wrong unit: a length is written mm(), um(), mil() or nm()"},
      {HookStage::after_fanout, Setting("policy.seed", "nothing", rules::CountValue(1)),
       "policy.seed has no parameter nothing"},
      {HookStage::after_fanout, two_faults, "policy.stage_plan.optimise_length is in the wrong unit"},
      {HookStage::after_hand_off, Setting("policy.rip_up_search", "budget", rules::CountValue(3)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposal.id + " at " + std::string(HookStageName(c.stage)));
    EXPECT_EQ(HookRefusal(c.stage, c.proposal, registry), c.refusal);
  }
}

}  // namespace
}  // namespace router::app
