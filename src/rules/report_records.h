#pragma once

// The package thresholds, the hotspot thresholds and the heat-map settings as
// weighted rule records, and their readers.

#include <string>
#include <vector>

#include "routing/fanout/package_rules.h"
#include "routing/placement/density_heat.h"
#include "routing/placement/hotspots.h"
#include "rules/rules_model.h"

namespace router::rules {

// package.pad_entry, package.density, package.exposed_pad; the angles and the
// density are written as whole numbers, halves away from zero.
std::vector<RuleRecord> PackageRecords(const routing::PackageThresholds& thresholds, const std::string& source);
// Unbounded: a record that is not active leaves the default.
routing::PackageThresholds DerivePackageThresholds(const Registry& registry);

std::vector<RuleRecord> HotspotRecords(const routing::HotspotParameters& parameters, const std::string& source);
std::vector<RuleRecord> HeatRecords(const routing::HeatParameters& parameters, const std::string& source);
routing::HotspotParameters DeriveHotspotParameters(const Registry& registry);
routing::HeatParameters DeriveHeatParameters(const Registry& registry);

}  // namespace router::rules
