#pragma once

// Readable failure messages for the board value types in geometry tests.

#include <ostream>

#include "core/board.h"
#include "geometry/partition_mesh.h"
#include "geometry/triangulation.h"

namespace router {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

inline void PrintTo(const Bounds& b, std::ostream* os) {
  if (!b.valid) {
    *os << "Bounds{invalid}";
    return;
  }
  *os << "Bounds{" << b.min_x << ", " << b.min_y << " .. " << b.max_x << ", " << b.max_y << "}";
}

namespace geometry {

inline void PrintTo(const Triangle& t, std::ostream* os) { *os << "{" << t.a << "," << t.b << "," << t.c << "}"; }

inline void PrintTo(const PartitionEdge& e, std::ostream* os) { *os << "(" << e.first << "," << e.second << ")"; }

}  // namespace geometry

}  // namespace router
