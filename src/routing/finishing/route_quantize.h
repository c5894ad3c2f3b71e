#pragma once

// Route quantisation: copper written to a session must sit on its grid.
// Snapping a coordinate or a whole route to a quantum, deciding whether an
// arc is already exact on it, and splitting segments where other copper of
// their layer and net ends on them.

#include <cstdint>

#include "routing/model/routing_model.h"

namespace router::routing {

struct QuantizedRoute {
  RoutePreview route;              // snapped segments (collapsed ones left out), arcs as given, snapped vias
  uint64_t points_moved = 0;       // segment ends and via positions that moved
  int64_t largest_move_nm = 0;     // longest move, rounded up to a whole nanometre
  uint64_t segments_dropped = 0;   // segments whose snapped ends coincide
  uint64_t arcs_kept = 0;
};

// The nearest multiple of q, halves away from zero; q < 2 changes nothing.
// Saturates at the int64 limits instead of overflowing.
int64_t SnapToQuantum(int64_t value, int64_t quantum);

QuantizedRoute QuantizeRoute(const RoutePreview& route, int64_t quantum_nm);

// Ends and centre on the quantum, the centre a lattice point, and a sweep of
// less than half a turn.
bool ArcExactOnQuantum(const RouteArc& arc, int64_t quantum_nm);

// Splits every segment at the segment and arc ends of its layer and net that
// lie strictly inside it; returns the number of extra segments made.
uint64_t SplitAtJunctions(RoutePreview& route);

}  // namespace router::routing
