#include "routing/fanout/grid_array_fanout.h"

#include "routing/model/routing_geometry.h"

namespace router::routing {

const AreaRule* AreaRuleCovering(const Board& board, const RoutingConfig& config, const Footprint& footprint,
                                 int32_t net) {
  Bounds box;
  for (const Pad& pad : footprint.pads) box.Include(board.PadBoardPosition(footprint, pad));
  // A footprint without pads has no place on the board to be covered at.
  if (!box.valid) return nullptr;
  const AreaRule* found = nullptr;
  for (const AreaRule& rule : config.area_rules) {
    if (!rule.clearance.has_value() && !rule.track_width_min.has_value()) continue;
    if (!AreaRuleForNet(rule, net)) continue;
    if (!BoxTouchesPolygon(box, rule.polygon)) continue;
    found = &rule;
  }
  return found;
}

}  // namespace router::routing
