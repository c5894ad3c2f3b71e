#pragma once

// A small board for the combined stages' tests: a 20 mm square outline, front
// and back copper, nets A, B and C, and two footprints facing each other with
// one surface pad of each net, so that each net wants one straight track.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app::testing {

inline constexpr int64_t kMm = 1000000;

// Pads of net n (1 A, 2 B, 3 C) at (2 mm, 5n mm) and (18 mm, 5n mm).
Board PairBoard();

// The configuration of the pair board: its stack-up, defaults otherwise.
routing::RoutingConfig PairConfig();

// A front-layer track of width 250 um.
Track FrontTrack(Point a, Point b, int32_t net);

// The straight track joining net n's two pads.
Track StraightTrack(int32_t net);

}  // namespace router::app::testing
