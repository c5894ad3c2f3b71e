#pragma once

// What the copper sketch shares with the leg diagnosis: exact fractions, the
// bucket grid over the sketch's edges and the crossings of a straight piece.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "routing/diagnosis/copper_sketch.h"

namespace router::routing::copper_sketch {

// numerator / denominator, denominator positive. Compared through 256-bit
// products: numerators and denominators are differences of products of
// coordinate differences, which pass 64 bits for board-sized coordinates.
struct Fraction {
  __int128 numerator = 0;
  __int128 denominator = 1;
};

// -1, 0 or 1.
int CompareFractions(const Fraction& a, const Fraction& b);

// A uniform grid of cells over the sketch's edges: at most 256 cells per
// axis, each at least 0.1 mm.
class EdgeIndex {
 public:
  EdgeIndex(const std::vector<Point>& points, const std::vector<geometry::PartitionEdge>& edges);

  // The edge indices listed in the cells a box covers, ascending, once each.
  // Cell ranges are clamped to the grid: no bucket lies outside it.
  std::vector<uint64_t> Near(int64_t min_x, int64_t min_y, int64_t max_x, int64_t max_y) const;

  const std::vector<Point>& points;
  const std::vector<geometry::PartitionEdge>& edges;

 private:
  int64_t origin_x_ = 0;
  int64_t origin_y_ = 0;
  int64_t cell_ = 1;
  int64_t last_column_ = -1;  // no cells without points
  int64_t last_row_ = -1;
  std::map<uint64_t, std::vector<uint64_t>> buckets_;
};

// The edges the piece a-b properly crosses, each with its position along the
// piece and its crossing, ordered along the piece (ties by edge index).
std::vector<std::pair<Fraction, SketchCrossing>> PieceCrossings(const CopperSketch& sketch, const EdgeIndex& index,
                                                                Point a, Point b);

// a and b strictly on opposite sides of line pq, and p and q strictly on
// opposite sides of line ab.
bool ProperlyCross(Point a, Point b, Point p, Point q);

}  // namespace router::routing::copper_sketch
