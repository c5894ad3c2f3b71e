#pragma once

// Copper a routing session file (.ses) can state exactly: every coordinate on the
// session's grid. A proposal is snapped to the grid and handed back only
// when snapping made nothing worse than the copper as proposed.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"

namespace router::app {

struct SessionSnap {
  bool held = false;              // `preview` is the copper to write
  routing::RoutePreview preview;  // empty when not held
  std::vector<routing::RoutingIssue> notes;
  uint64_t rules_broken = 0;        // when not held: findings snapping added
  uint64_t connections_parted = 0;  // when not held: open connections snapping added
};

// `board` is the board without the copper; the scope is the one the copper
// was routed for. Pure: nothing is written back.
SessionSnap SnapForSession(const Board& board, const routing::RoutingScope& scope,
                           const routing::RoutingConfig& config, const routing::RoutePreview& preview);

}  // namespace router::app
