#pragma once

// Building blocks of the routing geometry's predicates, shared by the
// legality classifiers, the arc checks and the pad tests of the same module.
// Nothing outside the routing geometry's own sources includes this header.
//
// Distances are decided exactly: for coordinates inside +-2^62 with 128-bit
// differences and products and one 256-bit comparison; beyond that range the
// same decisions are taken with wider integers, so no input overflows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/board.h"
#include "geometry/arc_cover.h"
#include "routing/model/routing_geometry.h"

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
// The same hull written into `out` (cleared first), so that a caller reusing
// one list allocates nothing once it has grown.
void SweptSquareInto(Point a, Point b, int64_t w, std::vector<Point>& out);
// The box of the points; an empty list gives an invalid box of zeros.
Bounds BoundsOfPolygon(std::span<const Point> points);
// Separating-axis test of a convex polygon P (at least one point) and a
// four-corner polygon Q: true when their interiors overlap. Projections that
// only touch separate.
bool ConvexPolygonsOverlapInterior(std::span<const Point> p, std::span<const Point> q);

// `geometry::PolygonContainsPolygon`(outline, polygon, margin), answered
// without the edge-by-edge distances when no outline edge comes near the
// polygon: the same answer, in time linear in the outline.
bool PolygonInsideOutline(const std::vector<Point>& outline, const std::vector<Point>& polygon, int64_t margin);

// a + b and a - b, held at the int64 limits instead of overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

// ---- Pad tests

// `RoutingGeometry::TrackPadExtraClearance` with a cover slot held by the
// caller: an arc tested against many pads covers itself at most once.
int64_t TrackPadExtraClearanceWithCover(const RoutingGeometry& geometry, Point a, Point b,
                                        std::optional<Point> mid, int64_t half_width, int32_t net,
                                        const RoutingObstacle& obstacle, int64_t clearance,
                                        std::optional<geometry::ArcCover>& cover);

// ---- Surface-pad escape

struct SiblingSides {
  bool positive = false;
  bool negative = false;
  uint64_t like_count = 0;
};

// The rotation matrix (cos, -sin, sin, cos) of the pad's rotation within its
// footprint; quarter turns exact.
struct PadAxes {
  double xx = 1.0;
  double xy = 0.0;
  double yx = 0.0;
  double yy = 1.0;
};

PadAxes PadAxesInFootprint(const Pad& pad);
// Which sides of the pad, along its local x axis (or y), other pads of the
// footprint lie on, and how many of them have the pad's own size.
SiblingSides SiblingsBeyond(const Footprint& footprint, const Pad& pad, bool along_x);
SmdEscapeAxes SmdPadEscapeAxes(const Footprint& footprint, const Pad& pad, Point centre,
                               std::span<const Point> corners);
// The point `beyond` + 1 past the polygon's edge on the ray from `start`
// along (dx, dy), snapped outward onto the grid.
std::optional<Point> EscapePointAlong(__int128 dx, __int128 dy, Point start, std::span<const Point> polygon,
                                      int64_t beyond, int64_t grid);

}  // namespace router::routing
