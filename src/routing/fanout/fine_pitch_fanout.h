#pragma once

// Fine-pitch fanout: the per-pad record of a fanout via already placed, which
// a routing configuration hands to the grid stage so that a router may enter
// such a pad's terminal through its via.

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
