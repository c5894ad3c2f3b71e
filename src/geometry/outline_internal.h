#pragma once

// Exact polygon helpers shared inside the geometry area.

#include <vector>

#include "core/board.h"

namespace router::geometry::outline_detail {

// The midpoint of a and b lies inside the polygon or on its boundary,
// decided exactly (on doubled coordinates, wide enough for any 64-bit input).
bool MidpointInOrOnPolygon(Point a, Point b, const std::vector<Point>& polygon);

}  // namespace router::geometry::outline_detail
