#pragma once

// The lines the route-board flow prints before the route: the instance
// analysis, the density map's counts and the rule-bound pin preflight.

#include <ostream>

#include "app/product/rule_bound_pins.h"
#include "routing/placement/density_map.h"
#include "routing/placement/instance_analysis.h"

namespace router::app {

// The "instance_" lines; nothing when the required width is 0 or less.
void WriteInstanceAnalysis(std::ostream& out, const routing::InstanceAnalysis& analysis);

// The "density: " lines of a map built by `BuildRoom`; when `grid` (the
// grid asked for) was too large to build, first a warning on `err`.
void WriteDensitySummary(std::ostream& out, std::ostream& err, const routing::DensityMap& map,
                         const routing::DensityGridSize& grid);

// One "preflight_rule_bound_pin: " line per pin and their count on `out`,
// with a "warning: BOARD_RULE_BOUND: " line on `err` when there is a pin;
// then the same for narrow pads ("preflight_narrow_pad: ",
// "warning: BOARD_NARROW_PADS: "). Warnings do not stop the route.
void WritePreflight(std::ostream& out, std::ostream& err, const RuleBoundPins& pins);

}  // namespace router::app
