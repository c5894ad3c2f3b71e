#include "routing/maze/broad_phase_support.h"

namespace router::compute::testing {

BroadPhaseRequest LatticeRequest(uint32_t columns, uint32_t rows, uint32_t layers, int64_t step, int64_t inflation) {
  BroadPhaseRequest request;
  request.origin = Point{0, 0};
  request.step = step;
  request.columns = columns;
  request.rows = rows;
  request.layers = layers;
  request.cell_offsets = {{{-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
  request.inflation = inflation;
  request.edge_clearance = 0;
  const int64_t lo = -step;
  const int64_t hi_x = static_cast<int64_t>(columns) * step;
  const int64_t hi_y = static_cast<int64_t>(rows) * step;
  request.outline = {lo, lo, hi_x, lo, hi_x, hi_y, lo, hi_y};
  return request;
}

void ScatterObstacles(BroadPhaseRequest& request, uint32_t count, uint64_t seed) {
  uint64_t state = seed * 0x9e3779b97f4a7c15ULL + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const int32_t nets[] = {-1, 0, 5, 5, 6, 7};
  const int64_t width = static_cast<int64_t>(request.columns) * request.step;
  const int64_t height = static_cast<int64_t>(request.rows) * request.step;
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t x = static_cast<int64_t>(next() % static_cast<uint64_t>(width));
    const int64_t y = static_cast<int64_t>(next() % static_cast<uint64_t>(height));
    const int64_t w = static_cast<int64_t>(next() % static_cast<uint64_t>(request.step * 2));
    const int64_t h = static_cast<int64_t>(next() % static_cast<uint64_t>(request.step * 2));
    request.obstacles.push_back(BroadPhaseObstacle{x, y, x + w, y + h, nets[i % 6],
                                                   static_cast<int32_t>(i % (request.layers == 0 ? 1 : request.layers))});
  }
}

}  // namespace router::compute::testing
