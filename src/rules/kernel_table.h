#pragma once

// The rule kernel table: the fixed vocabulary of the 100 kernels a rule may
// name, each with its kind, its parameters (unit and strictness) and the
// ROUTING_ codes its findings carry. Built once on first use and read from
// every thread without a lock; the returned pointers live to program end.

#include <string_view>
#include <vector>

#include "rules/rules_model.h"

namespace router::rules {

struct ParameterSchema {
  std::string_view name;
  ParameterUnit unit = ParameterUnit::Length;
  Strictness strictness = Strictness::Exact;
};

struct KernelSchema {
  std::string_view name;
  RuleKind kind = RuleKind::hard;
  std::vector<ParameterSchema> parameters;
  std::vector<std::string_view> codes;
};

// The 100 kernels in table order: the 33 hard ones first.
const std::vector<KernelSchema>& Kernels();
// Exact byte comparison, first match; null when none (an empty name finds none).
const KernelSchema* FindKernel(std::string_view name);
// The kernel whose code list holds the code, or null.
const KernelSchema* FindKernelForCode(std::string_view code);
const ParameterSchema* FindParameter(const KernelSchema& kernel, std::string_view name);

std::string_view ParameterUnitName(ParameterUnit unit);
std::string_view StrictnessName(Strictness strictness);

}  // namespace router::rules
