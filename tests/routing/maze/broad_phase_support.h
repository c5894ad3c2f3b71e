#pragma once

// Broad-phase requests for tests: a square lattice inside a square outline,
// and a scatter of obstacles of a few nets.

#include <cstdint>

#include "routing/maze/broad_phase.h"

namespace router::compute::testing {

// A lattice of `columns` x `rows` nodes `step` apart from (0, 0), on `layers`
// layers, with the standard eight directions, inside a square outline one
// step beyond the lattice on every side.
BroadPhaseRequest LatticeRequest(uint32_t columns, uint32_t rows, uint32_t layers, int64_t step, int64_t inflation);

// Adds `count` small obstacles spread over the lattice from a fixed seed;
// nets cycle through -1, 0, 5, 5, 6, 7 and layers through the request's.
void ScatterObstacles(BroadPhaseRequest& request, uint32_t count, uint64_t seed);

}  // namespace router::compute::testing
