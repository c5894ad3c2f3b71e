#pragma once

// Pad-neck escape: which pads a narrower neck of track may leave, shared by
// the neck escape stage, the saddle necks, the grid router's count of bare
// pad exits and the diagnosis of unrouted connections.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/fanout/grid_array_escape.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct PadNeckEscapeResult {
  RoutePreview preview;  // three segments per pad escaped, in the order laid
  uint64_t narrow_pads = 0;
  uint64_t escaped = 0;
  std::vector<std::string> refusals;
  std::vector<GridArrayEscapeStub> stubs;  // one per neck laid, side "outward"

  friend bool operator==(const PadNeckEscapeResult&, const PadNeckEscapeResult&) = default;
};

// The limits of one saddle-neck generation; a limit of 0 refuses the whole
// call. Component-join routing lowers them by what it uses, so one record
// passed to several calls bounds them all together.
struct PadSaddleNeckBounds {
  int64_t pair_limit = 0;       // foreign-pad pairs examined, over all pads
  int64_t target_limit = 0;     // targets kept per pad; the path search's vertex limit
  int64_t corner_limit = 0;     // the path search's corner limit
  int64_t query_limit = 0;      // path searches
  int64_t candidate_limit = 0;  // candidates returned
  int64_t state_limit = 0;      // settled states over all searches; -1 never binds
};

// True exactly when the pad is a surface pad ("smd") of a footprint that is
// not classified as a grid array; the pad's size and net play no part.
bool NeckDownMayLeave(const Footprint& footprint, const Pad& pad);

// For every surface pad its net's full track width cannot leave but a neck
// may (the neck-down rule, or an area rule's narrower track width): a neck
// from the pad centre to a grid point beyond the pad, then one grid step at
// full width. Pads later in board order see the necks laid before them. The
// board is read only; the caller applies `preview`.
PadNeckEscapeResult EscapeNeckedPads(const Board& board, const RoutingConfig& config);

}  // namespace router::routing
