#pragma once

// The triangulation sweep with a choice of enclosing triangle, for callers
// inside the geometry area.

#include <vector>

#include "core/board.h"
#include "geometry/triangulation.h"

namespace router::geometry::triangulation_detail {

// As Triangulate, with the enclosing corners 2^39 nm out when `far_corners`
// is set instead of eight times the points' extent. Far corners lie inside
// far fewer circumcircles, so flat triangles along the hull are kept unless
// their circles are hundreds of metres wide.
TriangulationResult TriangulateEnclosed(std::vector<Point> points, bool far_corners);

}  // namespace router::geometry::triangulation_detail
