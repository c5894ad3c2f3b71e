#pragma once

// Route quality measurement.

#include <cstdint>

namespace router::routing {

// What route quality measures copper by; filled from the rule record
// "report.route_quality".
struct RouteQualityParameters {
  int64_t excursion_reach = 10000000;  // nm: longest run between two vias that is an excursion
  int64_t corner_degrees = 10;         // a turn of more than this is a corner
  int64_t region = 10000000;           // nm: side of a layer-balance cell
  int64_t worse_margin_permille = 100; // how much worse than a reference counts as worse
};

}  // namespace router::routing
