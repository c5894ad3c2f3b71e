#pragma once

// Exact operations on a circular arc stored as three lattice points: start, a
// point on the arc (mid) and end. Every yes-or-no answer is decided in
// integers; doubles only give first estimates that an exact step corrects.
// The circle-building operations accept coordinates within +-2147483647 nm;
// an arc outside that range is treated like a degenerate one.

#include <cstdint>
#include <optional>
#include <utility>

#include "core/board.h"
#include "geometry/int256.h"

namespace router::geometry {

// The exact circle of an arc: centre = origin + (numerator_x, numerator_y) /
// denominator, radius = |numerator| / denominator, denominator > 0.
struct ArcCircle {
  Point origin;
  __int128 numerator_x = 0;
  __int128 numerator_y = 0;
  __int128 denominator = 1;

  // numerator_x^2 + numerator_y^2, i.e. (radius * denominator)^2; never negative.
  Int256 ScaledRadiusSquared() const;
};

enum class ArcSweep : int32_t { Minor = 0, Half = 1, Major = 2 };

// None when the points are collinear or coincide, or a coordinate lies
// outside +-2147483647.
std::optional<ArcCircle> CircleThrough(Point start, Point mid, Point end);

// True when start, mid, end turn counter-clockwise.
bool ArcOrientationOf(Point start, Point mid, Point end);

ArcSweep ArcSweepOf(Point start, Point mid, Point end);

// True when the ray from the exact centre in `direction` meets the arc, both
// ends included. False for degenerate arcs and the zero direction.
bool DirectionWithinSweep(Point start, Point mid, Point end, Point direction);

// True when p lies exactly on the arc (ends included).
bool PointOnArc(Point start, Point mid, Point end, Point p);

// The exact bounding box, rounded outward to whole nanometres and saturated
// at the 64-bit limits. A degenerate arc gives the box of its three points.
Bounds ArcBounds(Point start, Point mid, Point end);

// (lower, upper) bounds on the arc's length in nanometres.
std::pair<uint64_t, uint64_t> ArcLengthBoundsNm(Point start, Point mid, Point end);

// The directions of travel at the start and at the end, not normalised but
// reduced so both components fit in 32 bits; zero for degenerate arcs.
std::pair<Point, Point> ArcEndpointTangents(Point start, Point mid, Point end);

// The centre when it is a lattice point within +-2147483647; never rounded.
std::optional<Point> IntegerCentre(Point start, Point mid, Point end);

}  // namespace router::geometry
