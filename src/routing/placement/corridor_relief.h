#pragma once

// Corridor relief: placement moves made before routing to open up tight gaps.

#include <cstdint>

namespace router::routing {

// The settings of one relief run, filled from the rule records
// "placement.relief" and "report.density_map".
struct ReliefOptions {
  uint64_t move_budget = 20;      // the most moves a run keeps
  double airwire_growth = 0.02;   // largest open-length growth of one kept move, as a fraction
  uint64_t room_cap = 4;          // a gap with this many traces or more counts as roomy
};

}  // namespace router::routing
