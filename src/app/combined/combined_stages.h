#pragma once

// The staged pipeline under the combined entry: preparation, the grid stage,
// the hand-off and the closing stages, one board at a time.

#include <cstdint>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "core/board.h"

namespace router::app {

// Net ids above 0 of the board's open connections, ascending, once each.
std::vector<int32_t> NetsStillMissing(const Board& board);

// One board through the stages; the input board is never changed. Stages
// whose engines are not built raise an internal error when reached.
CombinedRoutingResult RouteCombinedStages(const Board& board, const CombinedRoutingOptions& options);

}  // namespace router::app
