#pragma once

// The per-pad record of a fine-pitch fanout via already placed, which a
// routing configuration hands to the grid stage so that a router may enter
// such a pad's terminal through its via. Apart from the fanout itself so that
// the routing model can hold a list of them.

#include <cstdint>

#include "core/board.h"

namespace router::routing {

struct PadFanout {
  uint64_t footprint = 0;  // position in the board's footprint list
  uint64_t pad = 0;        // position in that footprint's pad list
  Point via;               // the fanout via's centre

  friend bool operator==(const PadFanout&, const PadFanout&) = default;
};

}  // namespace router::routing
