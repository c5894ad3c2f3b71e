#pragma once

// Steps of the combined pipeline that only it uses, reachable from tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/rejoin/component_rejoin.h"
#include "routing/validation/routing_validator.h"

namespace router::app {

// The hard findings of the board's copper, in validation order.
std::vector<routing::RoutingIssue> HardFindingIssues(const Board& board, const routing::RoutingConfig& config,
                                                     const routing::ValidationFocus& focus);

// (vias of the board, largest node degree, chains) of its route graph.
struct GlobalGraphScore {
  uint64_t vias = 0;
  uint64_t largest_degree = 0;
  uint64_t chains = 0;

  friend auto operator<=>(const GlobalGraphScore&, const GlobalGraphScore&) = default;
};

// Absent for copper on a layer the stack-up lacks and for a cancelled build.
std::optional<GlobalGraphScore> GlobalGraphScoreFor(const Board& board, const routing::RoutingConfig& config,
                                                    routing::RoutingControl* control);

}  // namespace router::app

namespace router::app::combined_detail {

// A stage whose engine is not built yet is never skipped: reaching it raises
// an internal error (std::logic_error) naming it.
[[noreturn]] void StageNotBuilt(std::string_view stage);

// Removes the rejoin's floating tracks and vias (indices into the board as it
// was, highest first) and every via standing exactly on an idle-via point,
// appends its copper and rebuilds the derived data. Repeated indices and
// indices past the end of a list are ignored.
void ApplyRejoin(Board& board, const routing::RejoinResult& rejoin, const routing::RoutingStackup& stackup);

// A board's copper laid as a proposal onto the board without it: the checks
// that judge a whole board's copper validate it this way.
struct CopperAsProposal {
  Board bare;                     // the board without tracks, arcs and vias, derived data rebuilt
  routing::RoutePreview copper;   // tracks and arcs on known layers; every via front to back
  routing::RoutingScope scope;    // every net above 0, resolved on the bare board
};

// The neck escape's copper is kept on the working board unless it adds a
// surface-pad entry finding; then the whole proposal is dropped (the record
// emptied) with a note naming the findings it added. Other added findings do
// not refuse it.
void JudgeNeckEscape(Board& working, std::optional<routing::PadNeckEscapeResult>& neck,
                     const routing::RoutingConfig& config, std::vector<std::string>& notes);

CopperAsProposal CopperOf(const Board& board, const routing::RoutingConfig& config);

}  // namespace router::app::combined_detail
