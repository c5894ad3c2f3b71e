#pragma once

// Copper tidy: removes, in place, the routed tracks, arcs and vias of a board
// that join nothing, while the board's fixed copper stays and no pad join the
// board had on entry is lost.

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace router::routing {

// The board's leading tracks, arcs and vias that predate routing: copper
// whose index is below the matching count is never cut or removed. A count
// larger than its list fixes the whole list; zeros fix nothing.
struct FixedCopper {
  uint64_t tracks = 0;
  uint64_t arcs = 0;
  uint64_t vias = 0;
};

struct CopperTidyResult {
  uint64_t tracks_removed = 0;  // pieces of the junction-split track list
  uint64_t arcs_removed = 0;
  uint64_t vias_removed = 0;
};

// Tidies the listed nets (codes below 1 ignored; empty: every net carrying
// copper). When the joins cannot be kept the board comes back exactly as it
// was, with zero counts.
CopperTidyResult TidyCopper(Board& board, const std::vector<int32_t>& nets, const FixedCopper& fixed);

}  // namespace router::routing
