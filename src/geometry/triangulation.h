#pragma once

// Delaunay triangulation of a point set by a Bowyer-Watson sweep in x order,
// with every in-circle decision exact (a floating filter only answers where
// it provably agrees with the exact test).

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/predicates.h"

namespace router::geometry {

// Three point indices. In a triangulation's output a < b < c, so the
// triangle carries no orientation; ask Orientation of its points for that.
struct Triangle {
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;

  friend bool operator==(const Triangle&, const Triangle&) = default;
};

struct TriangulationResult {
  // The input points sorted by x then y, without duplicates; every triangle
  // index refers to this list.
  std::vector<Point> points;
  // Ascending indices per triangle; sorted lexicographically, no duplicates.
  std::vector<Triangle> triangles;
  // At most one code: "TRIANGULATION_COORDINATE_OUT_OF_RANGE",
  // "TRIANGULATION_TOO_FEW_POINTS", "TRIANGULATION_ALL_COLLINEAR" or
  // "TRIANGULATION_EMPTY".
  std::vector<std::string> issues;

  bool Valid() const { return issues.empty() && !triangles.empty(); }
};

// Coordinates must lie within -2147483647 .. 2147483647. Among cocircular
// points the triangles formed first in sweep order stay; near-flat triangles
// along the hull whose circle holds an enclosing corner are not produced.
TriangulationResult Triangulate(std::vector<Point> points);

}  // namespace router::geometry
