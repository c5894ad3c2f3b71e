#pragma once

// The join-routing frame with its maze searches passed in, so that tests
// can drive the escalation and the budget with searches of their own.

#include <functional>
#include <span>

#include "routing/rejoin/component_rejoin.h"

namespace router::routing::component_join_detail {

// One maze search between two pads under a (possibly finer) configuration.
using TwoTerminalSearch = std::function<MazeRouteResult(const RoutingConfig& config)>;

// A maze search retried on halved grid steps while it fails for want of a
// path and budget remains; the metrics carry the totals of all searches.
MazeRouteResult RouteComponentQueryWith(const RoutingConfig& config, const RoutingControl* control,
                                        const TwoTerminalSearch& search);

// One join query from `a` to `b`, ending on `goals`.
using JoinQuery = std::function<MazeRouteResult(MazeTerminalRef a, MazeTerminalRef b,
                                                std::span<const CopperGoal> goals)>;

MazeRouteResult RouteComponentJoinWith(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                       RoutingControl* control, const JoinQuery& query);

}  // namespace router::routing::component_join_detail
