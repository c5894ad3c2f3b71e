#pragma once

#include <vector>

#include "core/board.h"

namespace router::geometry {

// The convex hull by a monotone chain over the exact orientation test:
// counter-clockwise, starting at the smallest point (by x, then y), without
// collinear or repeated points. Fewer than three distinct points come back
// sorted and de-duplicated.
std::vector<Point> ConvexHull(std::vector<Point> points);

}  // namespace router::geometry
