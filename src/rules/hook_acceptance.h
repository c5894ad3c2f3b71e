#pragma once

// Which rule changes a stage hook may make: per stage, the rules (and their
// parameters) a later stage still reads, and the judgement of one proposal.
// A proposal stands only when it changes a weighted rule the router already
// holds, board-wide, in parameters a later stage reads, in the kernel's units.

#include <string>
#include <string_view>
#include <vector>

#include "app/combined/stage_hooks.h"
#include "rules/rules_model.h"

namespace router::app {

struct HookParameters {
  std::string_view rule;
  std::vector<std::string_view> parameters;  // empty: every parameter
};

// The stage's list; built once for the process, safe from any thread.
const std::vector<HookParameters>& HookAccepts(HookStage stage);

// Empty when the proposal is accepted, else the reason (the first problem
// found; parameters are examined in name order).
std::string HookRefusal(HookStage stage, const rules::Declaration& proposal, const rules::Registry& registry);

}  // namespace router::app
