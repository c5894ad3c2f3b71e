#pragma once

// Cuts a polygon with holes open into one ring covering the same area, by
// joining every hole to the ring through a bridge: a pair of coincident
// edges from an existing ring vertex to a hole vertex and back. No vertex is
// moved and no coordinate is made; every test is exact.

#include <vector>

#include "core/board.h"
#include "geometry/polygon_ops.h"

namespace router::geometry {

// The ring starts at the outer ring's first vertex and follows its
// direction; each hole stands in it in its own stored direction, so the
// ring covers the region under the non-zero rule when holes are wound
// opposite to the outer ring (as Regions delivers them). Throws
// std::runtime_error("no visible bridge for a fill hole") when a non-empty
// hole cannot be joined; the input is never changed.
std::vector<Point> BridgeRegionHoles(const Region& region);

}  // namespace router::geometry
