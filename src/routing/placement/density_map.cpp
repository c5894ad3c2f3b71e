#include "routing/placement/density_map.h"

#include <algorithm>

namespace router::routing {
namespace {

// A cell's room over every layer: the traces of the gap that governs it on
// each layer, the map's cap where none does (or the cell lies past a list).
// Negative rooms and caps count as none so that the sum never wraps.
uint64_t CellCapacity(const DensityMap& map, uint64_t cell) {
  uint64_t total = 0;
  const uint64_t cap = map.room_cap > 0 ? static_cast<uint64_t>(map.room_cap) : 0;
  for (const auto& layer : map.room) {
    if (cell >= layer.size() || layer[cell] == DensityMap::kNoGap || layer[cell] >= map.gaps.size()) {
      total += cap;
      continue;
    }
    const int64_t traces = map.gaps[layer[cell]].traces;
    total += traces > 0 ? static_cast<uint64_t>(traces) : 0;
  }
  return total;
}

}  // namespace

uint64_t DensityMap::OverflowCells() const {
  uint64_t count = 0;
  for (uint64_t cell = 0; cell < demand.size(); ++cell) {
    if (CellCapacity(*this, cell) < demand[cell]) ++count;
  }
  return count;
}

uint32_t DensityMap::MaximumDemand() const {
  return demand.empty() ? 0 : *std::max_element(demand.begin(), demand.end());
}

}  // namespace router::routing
