#pragma once

// A KiCad custom-rule condition as a rule scope. A condition speaks of a
// pair of items, A and B; a rule in a script applies to one item, so only the
// tests on A that a scope can express are taken.

#include <optional>
#include <string>

#include "kicad/kicad_project.h"
#include "rules/rules_model.h"

namespace router::rules {

// The scope, or nothing with one of the five refusal reasons in `reason`.
std::optional<RuleScope> ScopeFromCondition(const kicad::RuleCondition& condition, std::string& reason);

// How many scopes nest in the tree, the scope itself counted: 1 for a leaf.
int ScopeHeight(const RuleScope& scope);

}  // namespace router::rules
