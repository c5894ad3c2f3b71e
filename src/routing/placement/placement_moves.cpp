#include "routing/placement/placement_moves.h"

namespace router::routing {

std::string_view MoveClassName(MoveClass move_class) {
  switch (move_class) {
    case MoveClass::Rotate:
      return "rotate";
    case MoveClass::Flip:
      return "flip";
    case MoveClass::Swap:
      return "swap";
    default:
      return "nudge";
  }
}

}  // namespace router::routing
