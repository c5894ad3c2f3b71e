#pragma once

// Free functions of the pad and copper geometry. The placement transform and
// the per-pad tests are members of router::Board (see board.h).

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace router {

// A generous box radius around the copper centre outside which no copper of
// the pad lies: the largest of the pad's width, height and |x| + |y| over
// every outline and padstack point (saturating at the int64 maximum).
int64_t PadCopperReach(const Pad& pad);

// Whether a pad's copper joins on every copper layer it lists: true for
// plated through-holes. Surface pads, edge connector pads and holes without
// copper count, for connectivity, on the first of their copper layers in the
// board's order only.
bool PadSpansItsLayers(const Pad& pad);

// A piece of copper: its core (one point, a segment, or a polygon of three
// or more points in order, convex or not) grown by `radius`. A piece of
// radius 0 is its core's area with the edges included.
struct CopperPiece {
  std::vector<Point> core;
  int64_t radius = 0;
};

// The pad's copper as pieces, shaped the way the board's design tool shapes
// it for connectivity: a circle; an oval as a segment grown by half its
// width; a rectangle by its placed corners; a rounded rectangle as the inner
// rectangle grown by the corner radius (min(size) x ratio, rounded, 0.25
// when unstated); a chamfered rectangle as its octagon; a trapezoid or custom
// pad as its outline plus the anchor disc of half the smaller size (the disc
// alone without an outline). Empty for a hole without copper, for padstack
// forms (whose copper differs by layer) and for shapes it does not know.
std::vector<CopperPiece> PadCopperPieces(const Board& board, const Footprint& footprint, const Pad& pad);

// The two pieces' copper meets: with radius sum 0 the cores intersect or
// touch; otherwise the cores lie strictly closer than the radius sum (a
// tangent pair of discs does not meet). Exact; pieces farther apart than
// 2^60 nm on an axis, or grown by radii of 2^60 nm or more, never meet.
bool CopperPiecesMeet(const CopperPiece& a, const CopperPiece& b);

// p lies on the closed segment a-b (ends included; a degenerate segment holds
// its one point). Exact for any int64 input.
bool PointOnSegment(Point p, Point a, Point b);

// The copper end lies strictly closer than width / 2 to the track's centre
// line. A track of width 1 or less contains no end; tracks longer than
// 4294967295 nm on an axis contain none either.
bool CopperEndInsideTrack(Point end, Point a, Point b, int64_t width);

// The end lies strictly inside the via's copper disc (the rim is outside).
bool CopperEndInsideVia(Point end, const Via& via);

// A copy of the points sorted by x, then y.
std::vector<Point> SortedByX(const std::vector<Point>& points);

// Even-odd containment of a point in a zone fill polygon.
bool PointInFill(Point p, const std::vector<Point>& fill);

namespace detail {

// Shared by the board model's own sources; other areas use their own
// polygon tests.

// A difference of two int64 values as a double, formed without wrapping.
inline double DifferenceAsDouble(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return static_cast<double>(difference);
  return static_cast<double>(static_cast<__int128>(a) - b);
}

// One edge's part in the even-odd test: the edge prev -> cur spans p's y and
// crosses the horizontal through p strictly right of p.
inline bool EdgeCrossesRightOf(Point p, Point prev, Point cur) {
  if ((p.y < cur.y) == (p.y < prev.y)) return false;
  const double crossing = DifferenceAsDouble(prev.x, cur.x) * DifferenceAsDouble(p.y, cur.y) /
                              DifferenceAsDouble(prev.y, cur.y) +
                          static_cast<double>(cur.x);
  return crossing > static_cast<double>(p.x);
}

// Even-odd containment; polygons of fewer than three points contain nothing.
bool PointInPolygon(Point p, const std::vector<Point>& polygon);

// Even-odd containment of (x, y) that also stays at least `margin` away from
// every edge (a point exactly at the margin passes). Computed in double.
bool InsidePolygonBy(double x, double y, const std::vector<Point>& polygon, double margin);

// p lies strictly closer than r to the closed segment a-b, decided exactly.
// False for r above 4294967295, for r <= 0 and when a coordinate difference
// leaves [-4294967295, 4294967295].
bool PointWithinTrack(Point p, int64_t r, Point a, Point b);

}  // namespace detail

}  // namespace router
