#include "routing/placement/density_map.h"

#include <algorithm>
#include <limits>

namespace router::routing {
namespace {

// The cell index along one axis of a coordinate: the offset from the origin
// divided by the cell side, truncated toward zero, then held to the grid.
// The offset is taken in 128 bits so that coordinates at the ends of the
// int64 range cannot wrap.
uint64_t CellAlong(int64_t coordinate, int64_t origin, int64_t cell, uint64_t count) {
  if (cell < 1 || count == 0) return 0;
  const __int128 index = (static_cast<__int128>(coordinate) - origin) / cell;
  if (index < 0) return 0;
  if (index >= static_cast<__int128>(count)) return count - 1;
  return static_cast<uint64_t>(index);
}

// The layer index of a layer name in the map's list, or the list's size.
uint64_t LayerIndexOf(const DensityMap& map, const std::string& name) {
  const auto it = std::find(map.layers.begin(), map.layers.end(), name);
  return static_cast<uint64_t>(it - map.layers.begin());
}

// The rectangle of cells a gap's corridor covers (both ends included).
struct CellSpan {
  uint64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

CellSpan SpanOf(const DensityMap& map, const Bounds& corridor) {
  CellSpan span;
  span.c0 = CellAlong(corridor.min_x, map.origin_x_nm, map.cell_nm, map.columns);
  span.c1 = CellAlong(corridor.max_x, map.origin_x_nm, map.cell_nm, map.columns);
  span.r0 = CellAlong(corridor.min_y, map.origin_y_nm, map.cell_nm, map.rows);
  span.r1 = CellAlong(corridor.max_y, map.origin_y_nm, map.cell_nm, map.rows);
  return span;
}

uint64_t CountCells(const DensityMap& map, uint64_t layer, int64_t traces) {
  const uint64_t n = map.columns * map.rows;
  if (n == 0 || layer >= map.room.size()) return 0;
  const auto& cells = map.room[layer];
  uint64_t count = 0;
  for (uint64_t i = 0; i < n && i < cells.size(); ++i) {
    if (cells[i] != DensityMap::kNoGap && cells[i] < map.gaps.size() && map.gaps[cells[i]].traces == traces) ++count;
  }
  return count;
}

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

const PadGap* DensityMap::GapAt(uint64_t layer, uint64_t cell) const {
  if (layer >= room.size() || cell >= room[layer].size()) return nullptr;
  const uint32_t gap = room[layer][cell];
  if (gap == kNoGap || gap >= gaps.size()) return nullptr;
  return &gaps[gap];
}

uint64_t DensityMap::ClosedCells(uint64_t layer) const { return CountCells(*this, layer, 0); }

uint64_t DensityMap::SingleTraceCells(uint64_t layer) const { return CountCells(*this, layer, 1); }

uint64_t DensityMap::ClosedGapsShown() const {
  uint64_t shown = 0;
  for (const PadGap& gap : gaps) {
    if (gap.traces != 0) continue;
    const uint64_t layer = LayerIndexOf(*this, gap.layer);
    if (layer >= room.size()) continue;
    const auto& cells = room[layer];
    const CellSpan span = SpanOf(*this, gap.corridor);
    bool shows = false;
    for (uint64_t r = span.r0; r <= span.r1 && !shows; ++r) {
      for (uint64_t c = span.c0; c <= span.c1 && !shows; ++c) {
        const uint64_t cell = r * columns + c;
        if (cell >= cells.size()) continue;
        const uint32_t held = cells[cell];
        shows = held != kNoGap && held < gaps.size() && gaps[held].traces == 0;
      }
    }
    if (shows) ++shown;
  }
  return shown;
}

uint64_t DensityMap::Capacity(uint64_t cell) const { return CellCapacity(*this, cell); }

uint64_t DensityMap::Overflow(uint64_t cell) const {
  if (cell >= demand.size()) return 0;
  const uint64_t capacity = CellCapacity(*this, cell);
  return demand[cell] > capacity ? demand[cell] - capacity : 0;
}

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

DensityGridSize DensityGridFor(const Board& board, const RoutingConfig& config,
                               const DensityMapParameters& parameters) {
  DensityGridSize size;
  size.cell_nm = parameters.cell_nm > 0 ? parameters.cell_nm : config.grid_step;
  for (const Layer& layer : board.layers) {
    if (layer.copper) ++size.layers;
  }
  const Bounds& extent = board.extent;
  if (!extent.valid || size.cell_nm < 1 || size.layers == 0) {
    size.layers = 0;
    return size;
  }
  // Widths in 128 bits: an extent spanning the whole int64 range must not wrap.
  const __int128 columns = (static_cast<__int128>(extent.max_x) - extent.min_x) / size.cell_nm + 1;
  const __int128 rows = (static_cast<__int128>(extent.max_y) - extent.min_y) / size.cell_nm + 1;
  constexpr __int128 kMost = std::numeric_limits<uint64_t>::max();
  size.columns = static_cast<uint64_t>(std::min(columns, kMost));
  size.rows = static_cast<uint64_t>(std::min(rows, kMost));
  uint64_t cells = 0;
  uint64_t entries = 0;
  size.too_large = columns > kMost || rows > kMost || __builtin_mul_overflow(size.columns, size.rows, &cells) ||
                   __builtin_mul_overflow(cells, size.layers, &entries) || entries > kDensityGridLimit;
  return size;
}

DensityMap BuildRoom(const Board& board, const RoutingConfig& config, const DensityMapParameters& parameters) {
  DensityMap map;
  const DensityGridSize grid = DensityGridFor(board, config, parameters);
  map.cell_nm = grid.cell_nm;
  map.room_cap = parameters.room_cap;
  map.trace_width_nm = config.trace_width;
  map.clearance_nm = config.clearance;
  for (const Layer& layer : board.layers) {
    if (layer.copper) map.layers.push_back(layer.name);
  }
  if (grid.layers == 0 || grid.too_large) return map;
  map.origin_x_nm = board.extent.min_x;
  map.origin_y_nm = board.extent.min_y;
  map.columns = grid.columns;
  map.rows = grid.rows;
  const uint64_t cells = map.columns * map.rows;
  map.room.assign(map.layers.size(), std::vector<uint32_t>(cells, DensityMap::kNoGap));
  // The gaps `FindPadGaps` gives, in its order, made whole only when kept.
  const PadGapScan scan = ScanPadGaps(board, config);
  for (const PadGapScan::Gap& found : scan.gaps) {
    if (scan.Traces(found) < map.room_cap) map.gaps.push_back(MakePadGap(board, scan, found));
  }
  // Projection in gap order: a cell keeps the gap of fewest traces, and of
  // equal traces the earliest, which `FindPadGaps` order makes the narrowest.
  for (uint64_t k = 0; k < map.gaps.size() && k < DensityMap::kNoGap; ++k) {
    const PadGap& gap = map.gaps[k];
    const uint64_t layer = LayerIndexOf(map, gap.layer);
    if (layer >= map.layers.size()) continue;
    auto& room = map.room[layer];
    const CellSpan span = SpanOf(map, gap.corridor);
    if (span.r1 < span.r0 || span.c1 < span.c0) continue;
    for (uint64_t r = span.r0; r <= span.r1; ++r) {
      for (uint64_t c = span.c0; c <= span.c1; ++c) {
        uint32_t& held = room[r * map.columns + c];
        if (held == DensityMap::kNoGap || gap.traces < map.gaps[held].traces) held = static_cast<uint32_t>(k);
      }
    }
  }
  return map;
}

}  // namespace router::routing
