#pragma once

// One move of a part made by hand: which footprint, where its origin goes and
// its new angle.

#include <cstdint>

#include "core/board.h"

namespace router::app {

struct HandMove {
  uint64_t footprint = 0;  // index in the board's footprints
  Point position;          // the new origin, nm
  int64_t angle = 0;       // millidegrees, not normalised

  friend bool operator==(const HandMove&, const HandMove&) = default;
};

}  // namespace router::app
