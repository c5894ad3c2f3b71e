#pragma once

// How a rip-up transaction takes other nets' copper out of an open
// connection's way on its own working copy of the board: along the path the
// connection would take if other nets' tracks were not there, in a corridor
// or at the very items the failed search named, whole runs at a time, or
// whole nets. None of these rebuilds the board's derived data: the caller
// does before it routes on the cut board.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"

namespace router::app {

struct RelaxedPathCut {
  std::vector<int32_t> nets;          // nets that lost copper, ascending, once each
  std::vector<Track> removed_tracks;  // copies, in board order
};

// Lays the connection as if no other net's tracks and arcs (and, with
// local_runs, vias) were there, then removes every other net's copper that
// path comes too close to. Nothing is cut when the path cannot be laid.
RelaxedPathCut CutAlongRelaxedPath(Board& board, const routing::UnroutedConnection& connection,
                                   const routing::RoutingConfig& config, bool local_runs,
                                   routing::RoutingControl* control);

// Removes the blocker nets' copper that the failed search named (by its
// item box) or that lies within the corridor width of the refusal point or of
// the straight pad-to-pad segment; returns the removed tracks in board order.
std::vector<Track> RemoveBlockingCorridorCopper(Board& board, const std::vector<int32_t>& blocker_nets,
                                                const routing::UnroutedConnection& connection,
                                                int64_t corridor_width, bool clear_terminals);

// Widens a cut so that every run of copper (a chain of the route graph of
// `before`) that lost a piece goes whole; removed tracks are appended.
void ExtendCutToRuns(const Board& before, Board& after, const routing::RoutingConfig& config,
                     std::vector<Track>& removed_tracks, routing::RoutingControl* control);

// Removes every track, arc and via of exactly this net (0: netless copper).
void RemoveNetCopper(Board& board, int32_t net);

// Twice the via diameter, at least 1 mm: the corridor in which open
// connections are diagnosed.
int64_t RipUpDiagnosticCorridor(const routing::RoutingConfig& config);

// Why copper cannot stay: it cannot be put on the session's grid.
std::string SessionRefusal(const routing::RoutingConfig& config);

}  // namespace router::app
