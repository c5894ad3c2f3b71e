#pragma once

// Steps of the combined pipeline that only it uses, reachable from tests.

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/rejoin/component_rejoin.h"

namespace router::app::combined_detail {

// Removes the rejoin's floating tracks and vias (indices into the board as it
// was, highest first) and every via standing exactly on an idle-via point,
// appends its copper and rebuilds the derived data. Repeated indices and
// indices past the end of a list are ignored.
void ApplyRejoin(Board& board, const routing::RejoinResult& rejoin, const routing::RoutingStackup& stackup);

}  // namespace router::app::combined_detail
