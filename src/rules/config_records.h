#pragma once

// The routing configuration as rule records, and back.
//
// `RecordsFromConfig` states every rule field of a configuration as a record
// (hard geometry, connectivity, report and fabrication records, one record
// per per-item rule, then the weighted policy records), copying values as
// they stand. `DeriveConfig` reads a registry back into a configuration,
// bounding numbers and mapping names; only the execution fields come from
// its base. `ThroughRegistry` sends a configuration once through both.

#include <string>
#include <string_view>
#include <vector>

#include "routing/model/routing_model.h"
#include "rules/rules_model.h"

namespace router::rules {

std::vector<RuleRecord> RecordsFromConfig(const routing::RoutingConfig& config, const std::string& source);

routing::RoutingConfig DeriveConfig(const Registry& registry, const routing::RoutingConfig& base);

// The nine fields no record carries (workers, caches, event limit, per-pad
// fanouts, step preferences), in order; built once, kept to program end.
const std::vector<std::string_view>& ExecutionFields();

// Records written with the source "configuration", added to a fresh
// registry, derived back with the input as the base.
routing::RoutingConfig ThroughRegistry(const routing::RoutingConfig& config);

}  // namespace router::rules
