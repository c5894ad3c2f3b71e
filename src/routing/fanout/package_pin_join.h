#pragma once

// Direct joins between pins of one package: a straight track from one pad's
// anchor to another pad's anchor of the same net on the same footprint.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct PackagePinJoinResult {
  RoutePreview preview;  // one segment per join, in the order laid
  uint64_t joined = 0;
  uint64_t not_legal = 0;

  friend bool operator==(const PackagePinJoinResult&, const PackagePinJoinResult&) = default;
};

// True when one footprint of the board (in board order) has a pad of `net`
// anchored exactly at `a` and a pad of `net` anchored exactly at `b`. False
// for a zero-length segment and for nets of 0 or below. Pad type, pitch and
// neighbourhood do not matter.
bool IsPackagePinJoin(const Board& board, Point a, Point b, int32_t net);

}  // namespace router::routing
