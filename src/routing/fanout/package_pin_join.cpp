#include "routing/fanout/package_pin_join.h"

namespace router::routing {

bool IsPackagePinJoin(const Board& board, Point a, Point b, int32_t net) {
  if (a == b || net <= 0) return false;
  for (const Footprint& footprint : board.footprints) {
    bool seen_a = false;
    bool seen_b = false;
    for (const Pad& pad : footprint.pads) {
      if (pad.net != net) continue;
      const Point at = board.PadBoardPosition(footprint, pad);
      seen_a = seen_a || at == a;
      seen_b = seen_b || at == b;
    }
    if (seen_a && seen_b) return true;
  }
  return false;
}

}  // namespace router::routing
