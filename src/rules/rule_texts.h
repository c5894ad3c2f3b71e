#pragma once

// The text forms of the rules model that people and tools read: one
// parameter value, one scope, and a whole registry as listing lines. All
// three are pure.

#include <optional>
#include <string>
#include <vector>

#include "rules/rules_model.h"

namespace router::rules {

// By the alternative held, never the unit: an integer bare, a flag as
// true/false, a string unquoted, an integer list as "[<pairs> point(s)]",
// a name list as "[a,b]".
std::string ParameterText(const ParameterValue& value);

// "nets:GND,VCC", "all_of(a;b)", "not(courtyard:U1)"; net codes never print.
std::string RuleScopeText(const RuleScope& scope);

// A weight as the listings print it: the general form with six significant
// digits (1, 0.5, 1.23457e+06, 1e-05).
std::string WeightText(double weight);

// One "rule: " line per entry, in registry order, each followed by one line
// per note. No line ends.
std::vector<std::string> ListRules(const Registry& registry);

}  // namespace router::rules
