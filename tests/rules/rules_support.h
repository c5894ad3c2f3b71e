#pragma once

// Small builders for rule records in tests.

#include <string>

#include "rules/rules_model.h"

namespace router::rules::testing {

inline RuleRecord Record(std::string id, std::string kernel, RuleKind kind, ParameterMap parameters,
                         std::string source = "default") {
  RuleRecord record;
  record.id = std::move(id);
  record.kernel = std::move(kernel);
  record.kind = kind;
  if (kind == RuleKind::weighted) record.weight = 1.0;
  record.parameters = std::move(parameters);
  record.source = std::move(source);
  return record;
}

inline const ParameterValue& ParameterOf(const RuleRecord& record, const std::string& name) {
  return record.parameters.at(name);
}

}  // namespace router::rules::testing
