#pragma once

// The density map: a coarse square grid over the board that holds, per
// copper layer, which pad gap sets each cell's room, and optionally per cell
// the routing demand and the refusals of unrouted connections.

#include <cstdint>
#include <string>
#include <vector>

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

  // Cells whose demand exceeds their room summed over the layers; 0 while
  // `demand` is empty.
  uint64_t OverflowCells() const;
  // The largest demand of any cell; 0 while `demand` is empty.
  uint32_t MaximumDemand() const;
};

}  // namespace router::routing
