#pragma once

// Escape stubs of grid-array packages, and the form in which they are offered
// to a router as ready pad exits.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// A pad exit offered to a router: the stub from the pad centre outward.
struct OfferedPadExit {
  uint64_t footprint = 0;   // index in the board's footprints
  uint64_t pad = 0;         // index in that footprint's pads
  RoutingLayer layer = 0;
  std::vector<Point> path;  // the pad centre, then the end of every stub segment
  int64_t half_width = 0;   // the smallest half width of the stub's segments
};

}  // namespace router::routing
