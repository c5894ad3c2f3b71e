#pragma once

// Exact helpers shared by the arc operations and the arc cover. Not part of
// the geometry area's public face.

#include <cstdint>
#include <optional>

#include "core/board.h"
#include "geometry/arc.h"
#include "geometry/int256.h"

namespace router::geometry::arc_detail {

inline constexpr int64_t kArcCoordinateLimit = 2147483647;

// A vector scaled by the circle's denominator, so that directions and
// distances from the exact centre are compared without division.
struct ScaledVector {
  __int128 x = 0;
  __int128 y = 0;
};

inline ScaledVector Widen(Point p) { return {p.x, p.y}; }

inline Int256 Cross(const ScaledVector& a, const ScaledVector& b) {
  return Int256::Product(a.x, b.y) - Int256::Product(a.y, b.x);
}

inline Int256 Dot(const ScaledVector& a, const ScaledVector& b) {
  return Int256::Product(a.x, b.x) + Int256::Product(a.y, b.y);
}

inline Int256 LengthSquared(const ScaledVector& v) { return Int256::Square(v.x) + Int256::Square(v.y); }

// denominator * (p - origin) - numerator; none when it does not fit in 127
// bits, which only happens for points far off the circle.
std::optional<ScaledVector> ScaledVectorTo(const ArcCircle& circle, Point p);

// The circle of a counter-clockwise test: the radius is at most `a`.
bool RadiusAtMost(const ArcCircle& circle, int64_t a);

// True when value >= 0 and value^2 >= target (target never negative).
bool SquareReaches(const Int256& value, const Int256& target);

// (k * denominator)^2 compared with `target`: -1, 0 or 1. k >= 0.
int CompareScaledSquare(__int128 denominator, int64_t k, const Int256& target);

// Exact floor of the Euclidean distance, saturated at the 64-bit maximum.
uint64_t ChordLengthFloor(Point p, Point q);

// Direction class counter-clockwise from ref: -1 (same direction or a zero
// vector), 0 (less than half a turn), 1 (half a turn), 2 (more).
int CounterClockwiseHalf(const ScaledVector& ref, const ScaledVector& v);

// Turning counter-clockwise from ref through [0, 2pi), a is reached no later than b.
bool CounterClockwiseAtMost(const ScaledVector& ref, const ScaledVector& a, const ScaledVector& b);

bool WithinArcDomain(Point p);

// Nearest integer, halves away from zero, saturated at the 64-bit limits
// (NaN gives 0). Only for vertex placement; never decides an answer.
int64_t NearestSaturated(double v);

}  // namespace router::geometry::arc_detail
