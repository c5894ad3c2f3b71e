#pragma once

// Making room for one new conductor on one copper layer by pushing other
// nets' conductors aside: the new path is found as if every track could
// move, laid, and each conductor it (or a conductor re-laid before it) now
// crowds is laid again elsewhere, nearest first. Vias of other nets move
// too when allowed. A shove that cannot settle puts the board's tracks and
// vias back exactly as they were and says why in one sentence; it never
// throws for a refused shove.

#include <cstdint>
#include <string>

#include "core/board.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct ShoveRequest {
  int32_t net = 0;
  Point from;
  Point to;
  std::string layer;  // as the stack-up names it
  int64_t width = 0;
};

struct ShoveOptions {
  uint64_t max_pushes = 0;  // largest push count a conductor taken from the work list may have
  uint64_t max_moved = 0;   // conductors the call may re-lay in all
  bool move_vias = false;   // vias of other nets may move
};

struct ShoveResult {
  bool settled = false;
  uint64_t moved = 0;        // conductors re-laid, each time it is re-laid
  uint64_t vias_moved = 0;
  uint64_t most_pushes = 0;  // largest push count taken from the work list; 0 when none
  std::string message;       // empty on success; otherwise the reason
};

// Changes the board in place: on success it keeps the new copper, the
// re-laid conductors and moved vias, derived data rebuilt; on any failure
// its track and via lists equal what they were, derived data rebuilt.
// Serves the any-angle policy only. Runs on the caller's thread.
ShoveResult ShoveRoute(Board& board, const RoutingConfig& config, const ShoveRequest& request,
                       const ShoveOptions& options);

// Empty for a search that was not bounded; otherwise a sentence, beginning
// with a space, saying that the missing path is not proof.
std::string BoundedBy(const FreeSpacePathResult& result);

}  // namespace router::routing
