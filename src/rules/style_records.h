#pragma once

// The finishing settings as the six style records, and back: the style chain,
// the pad-neck protection, the curve shape, arc output, the tangent search and
// the copper tidy before finishing.

#include <string>
#include <vector>

#include "routing/finishing/finishing_policy.h"
#include "rules/rules_model.h"

namespace router::rules {

struct StyleSettings {
  routing::FinishingPolicy finishing;
  bool tidy = true;  // copper that joins nothing is removed before finishing
};

// style.finishing, style.pad_neck_protection, style.curve, style.arc_output,
// style.tangent, style.tidy; values written unbounded.
std::vector<RuleRecord> StyleRecords(const StyleSettings& settings, const std::string& source);

// The built-in defaults where a record or parameter is missing or disabled;
// the tangent search settings held to their bounds.
StyleSettings DeriveStyle(const Registry& registry);

// The settings as "configuration" records, the declarations applied (no scope
// resolved to nets), derived again.
StyleSettings StyleThroughRegistry(const StyleSettings& settings, const DeclarationSet* declarations);

}  // namespace router::rules
