#include "rules/hook_acceptance.h"

#include <algorithm>
#include <array>

#include "rules/kernel_table.h"

namespace router::app {

namespace {

using Lists = std::array<std::vector<HookParameters>, 4>;

Lists BuildLists() {
  const std::vector<std::string_view> plan_all = {"optimise_length", "shove", "rip_up", "hand_over_residue",
                                                  "topological_iterations"};
  Lists lists;
  lists[0] = {{"policy.stage_plan", plan_all},
              {"policy.rip_up_search", {}},
              {"policy.grid_stage", {}},
              {"policy.seed", {}},
              {"policy.search_grid", {}},
              {"policy.search_budget", {}},
              {"policy.via_cost", {}},
              {"policy.escape_via", {}},
              {"policy.terminal_access", {}},
              {"policy.zugzwang_reservation", {}},
              {"policy.join_net_copper", {}},
              {"policy.pattern_routing", {}},
              {"policy.refusal_history", {}}};
  lists[1] = {{"policy.stage_plan", plan_all}, {"policy.rip_up_search", {}}};
  lists[2] = {{"policy.stage_plan", {"optimise_length", "shove", "rip_up"}}, {"policy.rip_up_search", {}}};
  lists[3] = {{"policy.stage_plan", {"optimise_length"}}};
  return lists;
}

size_t StageIndex(HookStage stage) {
  const auto index = static_cast<int32_t>(stage);
  return index >= 1 && index <= 3 ? static_cast<size_t>(index) : 0;
}

// "policy.stage_plan: optimise_length shove rip_up; policy.rip_up_search"
std::string TakesText(const std::vector<HookParameters>& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += "; ";
    text += list[i].rule;
    if (!list[i].parameters.empty()) {
      text += ":";
      for (const std::string_view parameter : list[i].parameters) {
        text += " ";
        text += parameter;
      }
    }
  }
  return text;
}

}  // namespace

const std::vector<HookParameters>& HookAccepts(HookStage stage) {
  static const Lists lists = BuildLists();  // a function-local static: one safe first build
  return lists[StageIndex(stage)];
}

std::string HookRefusal(HookStage stage, const rules::Declaration& proposal, const rules::Registry& registry) {
  if (proposal.zone || proposal.kind || proposal.kernel) {
    return "a hook changes the values of a rule the router holds; it declares no zone, kind or kernel";
  }
  if (proposal.scope.kind != rules::RuleScope::Kind::everything) {
    return "a hook proposes board-wide values; a scope is declared at the top of a script";
  }
  const rules::RuleEntry* held = registry.Find(proposal.id);
  if (held == nullptr) return "the router holds no rule " + proposal.id;
  if (held->kind == rules::RuleKind::hard) return "a hook proposes preferences only; " + proposal.id + " is a hard rule";
  const std::string name(HookStageName(stage));
  const std::vector<HookParameters>& list = HookAccepts(stage);
  const auto entry =
      std::find_if(list.begin(), list.end(), [&](const HookParameters& item) { return item.rule == proposal.id; });
  if (entry == list.end()) {
    return "no stage after " + name + " reads " + proposal.id + "; " + name + " takes " + TakesText(list);
  }
  if (proposal.disable) {
    if (entry->parameters.empty()) return "";
    return "only part of " + proposal.id + " is read after " + name + ", so it is not disabled whole";
  }
  const rules::KernelSchema* kernel = rules::FindKernel(held->kernel);
  // The parameter map is ordered by name, so the first faulty one by name wins.
  for (const auto& [parameter, value] : proposal.parameters) {
    if (!entry->parameters.empty() &&
        std::find(entry->parameters.begin(), entry->parameters.end(), parameter) == entry->parameters.end()) {
      return "no stage after " + name + " reads " + proposal.id + "." + parameter + "; " + name + " takes " +
             TakesText(list);
    }
    const rules::ParameterSchema* schema = kernel != nullptr ? rules::FindParameter(*kernel, parameter) : nullptr;
    if (schema == nullptr) return proposal.id + " has no parameter " + parameter;
    if (schema->unit != value.unit) {
      std::string text = proposal.id + "." + parameter + " is in the wrong unit";
      if (schema->unit == rules::ParameterUnit::Length) text += ": a length is written mm(), um(), mil() or nm()";
      return text;
    }
  }
  return "";
}

}  // namespace router::app
