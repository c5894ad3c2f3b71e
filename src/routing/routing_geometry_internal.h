#pragma once

// Building blocks of the routing geometry's predicates, shared by the
// legality classifiers, the arc checks and the pad tests of the same module.
// Nothing outside the routing geometry's own sources includes this header.
//
// Distances are decided exactly: for coordinates inside +-2^62 with 128-bit
// differences and products and one 256-bit comparison; beyond that range the
// same decisions are taken with wider integers, so no input overflows.

#include <cstdint>
#include <span>
#include <vector>

#include "core/board.h"
#include "routing/routing_geometry.h"

namespace router::routing {

// distance(p, segment a-b) < d; false for d <= 0.
bool PointCloserThanToSegment(Point p, Point a, Point b, int64_t d);
// distance(segment a-b, segment c-e) < d; touching or crossing is distance 0;
// false for d <= 0.
bool SegmentsCloserThan(Point a, Point b, Point c, Point e, int64_t d);
// An end inside the closed box, or closer than d to one of its edges; false
// for d <= 0 or an invalid box.
bool SegmentCloserThanToBox(Point a, Point b, const Bounds& box, int64_t d);
// Circle and Segment: closer than d + radius. Polygon: an end in or on it, or
// closer than d + 1 to an edge (so exactly d counts). Box, and polygons of
// fewer than three points: the obstacle's bounds.
bool SegmentCloserThanToObstacle(Point a, Point b, const RoutingObstacle& obstacle, int64_t d);

// The convex hull of the squares of half side w around a and b, from its
// least point (least x, then y), positively oriented, with no collinear
// vertex. One or two points when w is 0. Corners beyond the int64 range are
// clamped to it.
std::vector<Point> SweptSquareSegment(Point a, Point b, int64_t w);
// The box of the points; an empty list gives an invalid box of zeros.
Bounds BoundsOfPolygon(std::span<const Point> points);
// Separating-axis test of a convex polygon P (at least one point) and a
// four-corner polygon Q: true when their interiors overlap. Projections that
// only touch separate.
bool ConvexPolygonsOverlapInterior(std::span<const Point> p, std::span<const Point> q);

// a + b and a - b, held at the int64 limits instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

}  // namespace router::routing
