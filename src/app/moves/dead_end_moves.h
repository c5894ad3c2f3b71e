#pragma once

// Dead-end moves: the small placement transactions tried near open
// connections.

#include <cstdint>
#include <optional>
#include <string>

#include "routing/placement/placement_moves.h"

namespace router::app {

enum class DeadEndMoveKind : int32_t {
  Swap = 0,      // two parts declared equal exchange their places
  Reassign = 1,  // two swappable pads of one part exchange their nets
  Move = 2,      // one part is nudged or turned
};

// One candidate. It names parts and pads by index, so it holds only for the
// board it was made on or a copy with the same footprints and pads in order.
struct DeadEndMove {
  DeadEndMoveKind kind = DeadEndMoveKind::Swap;
  uint64_t part = 0;        // Swap: the lower index; otherwise the part concerned
  uint64_t other_part = 0;  // Swap: the higher index; otherwise equal to `part`
  uint64_t pad = 0;         // Reassign: the lower pad index of `part`; otherwise 0
  uint64_t other_pad = 0;   // Reassign: the higher pad index; otherwise 0
  std::optional<routing::PlacementMove> move;  // present exactly for Move
  int32_t net = 0;          // the open connection's net
  std::string from_pad;     // the connection's ends, "U1:4" or "?"
  std::string to_pad;
};

}  // namespace router::app
