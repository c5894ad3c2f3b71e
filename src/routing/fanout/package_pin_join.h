#pragma once

// Direct joins between pins of one package: a straight track from one pad's
// anchor to another pad's anchor of the same net on the same footprint.

#include <cstdint>

#include "core/board.h"

namespace router::routing {

// True when one footprint of the board (in board order) has a pad of `net`
// anchored exactly at `a` and a pad of `net` anchored exactly at `b`. False
// for a zero-length segment and for nets of 0 or below. Pad type, pitch and
// neighbourhood do not matter.
bool IsPackagePinJoin(const Board& board, Point a, Point b, int32_t net);

}  // namespace router::routing
