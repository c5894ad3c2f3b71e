#pragma once

// Polygon algebra over plain point lists in nanometres: booleans, the split
// of a union into polygons with holes, offsets of closed rings, buffers of
// open paths, and areas. A path standing for a polygon is implicitly closed;
// under NonZero a hole is a ring wound opposite to the ring around it.
// Results come back with outer rings counter-clockwise (positive
// SignedArea) and holes clockwise; nothing here re-orients anything else.

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace router::geometry {

using Path = std::vector<Point>;
using PathSet = std::vector<Path>;

enum class FillRule : int32_t {
  EvenOdd = 0,
  NonZero = 1,  // every value other than 0 behaves as NonZero
};

// One polygon with its holes; islands inside a hole are regions of their own.
struct Region {
  Path outer;
  PathSet holes;
};

enum class OffsetJoin : int32_t {
  Miter = 0,
  Round = 1,  // every value other than 0 and 2 behaves as Round
  Square = 2,
};

struct OffsetOptions {
  OffsetJoin join = OffsetJoin::Round;
  // A multiple of the offset distance; used only by Miter joins.
  double miter_limit = 2.0;
  // Greatest distance by which a round join may fall inside the true arc;
  // zero or less means 0.2 % of the offset distance.
  double arc_tolerance = 0;
};

// Whether an operation produced its result. A failed operation returns an
// empty result, which callers that would otherwise drop copper must tell
// apart from a genuinely empty one.
enum class PolygonStatus : int32_t {
  Ok = 0,
  OutOfRange = 1,  // a coordinate (or an offset of one) leaves the engine's range
  Failed = 2,      // the engine reported failure
};

// Every operation takes an optional status; it is always written when given.
PathSet Union(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status = nullptr);
PathSet Union(const PathSet& paths, FillRule rule, PolygonStatus* status = nullptr);
PathSet Difference(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status = nullptr);
PathSet Intersection(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status = nullptr);

// The union of the set arranged as polygons with holes, in pre-order: a
// region, then every region nested inside its holes, then the next sibling.
std::vector<Region> Regions(const PathSet& paths, FillRule rule, PolygonStatus* status = nullptr);

// Grows (positive) or shrinks (negative) every closed ring by the distance.
// A distance of 0 returns the input unchanged.
PathSet Offset(const PathSet& paths, int64_t distance_nm, const OffsetOptions& options,
               PolygonStatus* status = nullptr);

// The area within the distance of the open path: round joins and round caps.
// Empty for an empty path or a distance below 1.
PathSet BufferPath(const Path& path, int64_t distance_nm, double tolerance_nm, PolygonStatus* status = nullptr);

// Shoelace area in square nanometres: positive counter-clockwise.
double SignedArea(const Path& ring);

// |sum of SignedArea| over the set: holes wound opposite subtract.
double CoveredArea(const PathSet& paths);

}  // namespace router::geometry
