#pragma once

// Small fixture boards for the routing geometry's tests: a rectangular
// two-layer board with an Edge.Cuts outline, and builders for its pads,
// footprints, tracks and vias.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing::testing {

// A board of F.Cu, B.Cu and Edge.Cuts whose outline is the rectangle from
// (0, 0) to (width, height); no footprints or copper.
Board RectangleBoard(int64_t width, int64_t height);

// A pad with its anchor at `offset` in its footprint, on the given layers.
Pad MakePad(std::string number, std::string type, std::string shape, Point offset, Point size, int32_t net,
            std::vector<std::string> layers = {"F.Cu"});

// Appends a footprint (no rotation) holding the pads and returns its index.
uint64_t AddFootprint(Board& board, std::string reference, Point position, std::vector<Pad> pads,
                      std::string layer = "F.Cu");

Track MakeTrack(Point start, Point end, int64_t width, std::string layer, int32_t net);
Via MakeVia(Point at, int64_t diameter, int64_t drill, int32_t net);

// A configuration of that board's stack-up with the given clearance and the
// other values at their defaults.
RoutingConfig ConfigWithClearance(const Board& board, int64_t clearance);

}  // namespace router::routing::testing
