#pragma once

// Two checks the combined stages put proposed copper through before it may
// stay on the working board: whether the copper survives snapping to the
// session grid, and which nets of a proposal can be kept on their own.
// Both are pure: they read their arguments, work on copies and return a value.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

struct NetSalvage {
  Board board;                    // the incoming board with the kept nets' copper, derived data current
  routing::RoutePreview preview;  // the kept nets' copper, net after net ascending
  uint64_t joined = 0;            // open connections the kept nets closed
  uint64_t kept = 0;
  uint64_t offered = 0;           // distinct nets in the proposal
};

// True when the board's copper, snapped to the configuration's output grid,
// adds no finding and no open connection; true at once below a 2 nm grid.
bool SessionCanHold(const Board& board, const routing::RoutingConfig& config);

// Tries the proposal's nets in ascending net number against the board
// carrying the nets kept before them; keeps a net that closes an open
// connection without passing the incoming board's hard findings, breaking
// the session grid or parting a pour beyond the pour-island policy.
NetSalvage SalvageByNet(const Board& board, const routing::RoutePreview& proposal,
                        const routing::RoutingConfig& config);

}  // namespace router::app
