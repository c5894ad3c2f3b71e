#pragma once

// Routed copper as the product keeps it: the copper one board holds beyond
// another, turned into engine copper.

#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

struct AddedCopperResult {
  routing::RoutePreview copper;
  std::vector<routing::RoutingIssue> issues;
};

// The board's tracks, arcs and vias that no item of the base matches exactly
// (each base item takes the first equal unmatched board item), in board
// order, with all fields copied and each layer's index in the stack-up. Base
// copper the board lacks and added tracks or arcs on a layer the stack-up
// does not name are reported (issues of tracks, then arcs, then vias; a
// kind's missing copper before its unknown layers). Added vias span the
// stack-up from front to back whatever layers they name.
AddedCopperResult AddedCopper(const Board& board, const Board& base, const routing::RoutingStackup& stackup);

}  // namespace router::app
