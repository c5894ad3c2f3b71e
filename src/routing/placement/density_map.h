#pragma once

// The density map: a coarse square grid over the board that holds, per
// copper layer, which pad gap sets each cell's room, and optionally per cell
// the routing demand and the refusals of unrouted connections.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/placement/instance_analysis.h"

namespace router::routing {

struct DensityMapParameters {
  int64_t cell_nm = 0;   // 0 or less: the routing configuration's grid step
  int64_t room_cap = 4;  // room of a cell no projected gap governs
};

// Cells are numbered row by row: column c of row r is r * columns + c.
struct DensityMap {
  // The room value of a cell that no gap governs.
  static constexpr uint32_t kNoGap = 4294967295U;

  // One net blocking an unrouted connection, placed at the cell where it blocks.
  struct Refusal {
    uint64_t cell = 0;
    int32_t net_id = 0;
    std::string from;
    std::string to;
    int32_t blocking_net = 0;
    std::string blocking_name;
    int64_t conductors = 0;
  };

  int64_t cell_nm = 0;
  int64_t room_cap = 0;
  int64_t trace_width_nm = 0;
  int64_t clearance_nm = 0;
  int64_t origin_x_nm = 0;  // the grid's corner of least x and least y
  int64_t origin_y_nm = 0;
  uint64_t columns = 0;
  uint64_t rows = 0;
  std::vector<std::string> layers;  // the board's copper layers, in board order
  std::vector<PadGap> gaps;         // narrowest first; a gap's index is its position
  // Per layer of `layers`, per cell: the index in `gaps` of the gap that sets
  // the cell's room, or kNoGap.
  std::vector<std::vector<uint32_t>> room;
  std::vector<uint32_t> demand;  // per cell; empty until demand is added
  uint64_t connections = 0;
  std::vector<uint32_t> refused;  // per cell, refusal records in it; empty until refusals are added
  std::vector<Refusal> refusals;
  uint64_t unplaced = 0;

  // The gap that governs the cell on the layer (an index into `room`); null
  // when either index is out of range or no gap governs the cell.
  const PadGap* GapAt(uint64_t layer, uint64_t cell) const;
  // Cells of the layer whose governing gap takes no trace; 0 for a layer
  // past `room`.
  uint64_t ClosedCells(uint64_t layer) const;
  // Cells of the layer whose governing gap takes exactly one trace.
  uint64_t SingleTraceCells(uint64_t layer) const;
  // Closed gaps that govern at least one cell of their corridor on their
  // own layer with a closed room.
  uint64_t ClosedGapsShown() const;
  // The cell's room summed over every layer: each governing gap's traces,
  // `room_cap` where no gap governs; 0 when the map has no room lists.
  uint64_t Capacity(uint64_t cell) const;
  // How far the cell's demand passes its capacity; 0 past `demand`.
  uint64_t Overflow(uint64_t cell) const;
  // Cells whose demand exceeds their room summed over the layers; 0 while
  // `demand` is empty.
  uint64_t OverflowCells() const;
  // The largest demand of any cell; 0 while `demand` is empty.
  uint32_t MaximumDemand() const;
};

// The most room entries (columns x rows x copper layers) a map may hold. A
// cell size far below the board's features (a 1 nm cell on a 100 mm board
// asks for 10^16 cells) would otherwise exhaust memory; such a map is built
// without a grid, as for a board without extent.
inline constexpr uint64_t kDensityGridLimit = uint64_t{1} << 26;

// The grid `BuildRoom` would lay for the board under the configuration and
// parameters, before any limit: the cell size used, the columns, the rows
// and the copper layers. All zero where no grid is laid for want of an
// extent, a cell size or a copper layer.
struct DensityGridSize {
  int64_t cell_nm = 0;
  uint64_t columns = 0;
  uint64_t rows = 0;
  uint64_t layers = 0;
  // columns x rows x layers passes `kDensityGridLimit` (or 64 bits).
  bool too_large = false;
};
DensityGridSize DensityGridFor(const Board& board, const RoutingConfig& config,
                               const DensityMapParameters& parameters);

// The room layer of a density map: per copper layer and cell, the pad gap of
// fewest traces (below the cap) whose corridor covers the cell. A board
// without a valid extent or copper layer, a cell size below 1, or a grid
// past `kDensityGridLimit` gives a map without grid (no columns, rows, gaps
// or room), its parameters, widths and layers still filled.
DensityMap BuildRoom(const Board& board, const RoutingConfig& config, const DensityMapParameters& parameters);

}  // namespace router::routing
