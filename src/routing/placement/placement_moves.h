#pragma once

// Placement moves: the one record in which every move of a part travels.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/board.h"
#include "routing/placement/instance_analysis.h"

namespace router::routing {

enum class MoveClass : int32_t {
  Nudge = 0,   // the part slides to a new origin, keeping its rotation
  Rotate = 1,  // the part turns about its centre to a new absolute rotation
  Flip = 2,    // named, written and reported; no part is ever flipped
  Swap = 3,    // the part takes another part's place, and that part takes its
};

// "rotate", "flip", "swap", and "nudge" for every other value.
std::string_view MoveClassName(MoveClass move_class);

// One part move, absolute in origin and rotation. Parts are named by their
// index in the board's footprint list.
struct PlacementMove {
  MoveClass move_class = MoveClass::Nudge;
  uint64_t part = 0;
  Point to;              // the part's whole origin after the move, not an offset
  int64_t to_angle = 0;  // the part's rotation after the move, millidegrees
  std::optional<uint64_t> with;  // the other part of a swap
  PadGap gap;  // the gap the move is meant to widen; names its purpose only
};

}  // namespace router::routing
