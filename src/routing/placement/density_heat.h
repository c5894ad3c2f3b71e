#pragma once

// The routing-pressure heat map built on a density map: per cell, the wiring
// the open connections want there (each connection's length spread evenly
// over its bounding box) plus a weight per recorded refusal, against the
// traces that still fit through the cell on the enabled copper layers,
// blurred. A pressure of 1 means the cell is full. Relief classification
// tells, for each pressured cell, whether moving a part could relieve it.

#include <cstdint>
#include <set>
#include <vector>

#include "core/board.h"
#include "routing/placement/density_map.h"
#include "routing/placement/placement_rules.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct HeatParameters {
  int64_t blur_cells = 2;                 // box-blur radius in cells; 0: no blur
  int64_t refusal_weight_permille = 2000;  // wanted wiring per refusal, thousandths of a trace
  int64_t samples = 4;                    // room samples along each side of a cell
  int64_t least_room_permille = 500;      // least room a cell counts when dividing
  int64_t relief_from_permille = 750;     // pressure from which a cell is classed for relief
};

// Per-cell lists are row-major: row r, column c is entry r * columns + c.
struct HeatMap {
  int64_t origin_x_nm = 0;
  int64_t origin_y_nm = 0;
  int64_t cell_nm = 0;
  uint64_t columns = 0;
  uint64_t rows = 0;
  std::vector<double> demand;      // wanted wiring, in traces
  std::vector<double> room;        // traces that fit, summed over enabled layers
  std::vector<uint32_t> refusals;  // copied from the density map
  std::vector<double> heat;        // pressure after the blur
  double maximum = 0;              // largest heat, 0 when none is above 0
  uint64_t overfull_cells = 0;     // cells with heat above 1
};

enum class ReliefKind : uint8_t {
  None = 0,        // below the threshold, or past the density map's grid
  Relief = 1,      // the tightest gap lies between two parts, at most one locked
  SamePart = 2,    // the tightest gap lies between two pads of one part
  BothLocked = 3,  // the tightest gap lies between two locked parts
  NoGap = 4,       // no gap projected into the cell on any layer
};

struct ReliefCell {
  ReliefKind kind = ReliefKind::None;
  uint32_t gap = DensityMap::kNoGap;  // the cell's tightest gap in the density map's list
};

// The airwires of nets in `excluded_nets` are left out (the poured nets, as a rule).
HeatMap BuildHeat(const Board& board, const RoutingConfig& config, const DensityMap& density,
                  const std::set<int32_t>& excluded_nets, const HeatParameters& parameters);

// One cell per heat entry; cells whose heat reaches `threshold` are classed.
std::vector<ReliefCell> ClassifyRelief(const Board& board, const DensityMap& density, const HeatMap& heat,
                                       const PlacementRules& rules, double threshold);

}  // namespace router::routing
