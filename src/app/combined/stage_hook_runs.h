#pragma once

// Running a rule script's stage hooks between two stages of a combined
// route: the view a hook sees, the judgement of its proposals and what the
// admitted ones change in the rest of the route.

#include <string>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "app/combined/stage_hooks.h"
#include "core/board.h"

namespace router::app {

// The counts a hook sees of the board; `stage` and `hand_off` are left at
// their defaults and `rules` null. The board's derived data must be current.
StageView StageViewOf(const Board& board, const CombinedRoutingResult& result);

// Runs the session's hooks of the stage on a view of the board, judges every
// proposal against the rules in force, applies the admitted ones to the
// options (a new declaration set; the combined policy derived again), traces
// and records the calls. Nothing at all happens without a session or when no
// hook waits for the stage.
void RunStageHooks(HookStage stage, StageHookSession* session, CombinedRoutingOptions& options,
                   CombinedRoutingResult& result, const Board& board, std::string hand_off);

}  // namespace router::app
