#pragma once

// Hotspots: where a finished route is stuck on the density map.

#include <cstdint>

namespace router::routing {

// The thresholds of the hotspot finder, filled from the rule record
// "report.hotspots".
struct HotspotParameters {
  // Refused cells at most this many empty cells apart belong to one hotspot.
  int64_t join_cells = 1;
  // Cells by which every refused cell's square is grown to make the box.
  int64_t margin_cells = 1;
  // A pad gap is listed when it holds this many traces or fewer.
  int64_t tight_traces = 1;
  // How many hotspots a report names; the finder itself ignores it.
  int64_t top = 5;
};

}  // namespace router::routing
