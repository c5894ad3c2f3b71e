#pragma once

// Wires laid straight across a built sketch for the tests and benchmarks of
// lifting, the cut rule and relayout: one per fixed pair of triangles of a
// layer, between their centroids, at place 0 on every cut crossed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch::testing {

inline Point Centroid(const LayerSketch& layer, uint64_t triangle) {
  const auto& t = layer.partition.triangles[triangle];
  const auto& p = layer.partition.points;
  return {(p[t.a].x + p[t.b].x + p[t.c].x) / 3, (p[t.a].y + p[t.b].y + p[t.c].y) / 3};
}

// `count` fixed pairs: the first triangle spread over the list, the second
// the one a few millimetres away that holds the offset centroid (or, for
// every tenth pair and where no triangle holds it, one anywhere).
inline std::vector<std::pair<uint64_t, uint64_t>> TrianglePairs(const LayerSketch& layer, uint64_t count) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  const uint64_t n = layer.partition.triangles.size();
  if (n == 0) return pairs;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t from = (i * 7919 + 13) % n;
    uint64_t to = (i * 104729 + 7) % n;
    if (i % 10 != 0) {
      const Point c = Centroid(layer, from);
      const int64_t step = 500000;
      const Point there{c.x + (static_cast<int64_t>(i % 21) - 10) * step,
                        c.y + (static_cast<int64_t>((i / 21) % 21) - 10) * step};
      if (const uint64_t found = layer.Locate(there); found != kNone) to = found;
    }
    pairs.emplace_back(from, to);
  }
  return pairs;
}

struct LaidWires {
  uint64_t lifted = 0;
  uint64_t failed = 0;
};

// Lays a wire of `width` for each pair that lifts, nets cycling through 1 to
// 5, its connection its own index in the wire list.
inline LaidWires LayWires(Sketch& sketch, uint64_t layer, uint64_t count, int64_t width) {
  LaidWires laid;
  const auto pairs = TrianglePairs(sketch.layers[layer], count);
  for (uint64_t i = 0; i < pairs.size(); ++i) {
    const Point from = Centroid(sketch.layers[layer], pairs[i].first);
    const Point to = Centroid(sketch.layers[layer], pairs[i].second);
    std::string why;
    const Sketch::Lifted lifted = Sketch::Lift(sketch.layers[layer], {from, to}, why);
    if (!lifted.ok) {
      ++laid.failed;
      continue;
    }
    ++laid.lifted;
    RouteGraphWire wire;
    wire.net = static_cast<int32_t>(i % 5) + 1;
    wire.width = width;
    wire.layer = layer;
    wire.start = wire.copper_start = from;
    wire.end = wire.copper_end = to;
    wire.triangles = lifted.triangles;
    wire.edges = lifted.edges;
    wire.connection = sketch.graph.wires.size();
    sketch.Insert(std::move(wire), std::vector<uint64_t>(lifted.edges.size(), 0));
  }
  return laid;
}

}  // namespace router::routing::sketch::testing
