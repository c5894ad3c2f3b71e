#pragma once

// The run's record of refused lattice cells. A routing configuration only
// points at one (without owning it); the grid router completes the type.

namespace router::routing {

class RefusalHistory;

}  // namespace router::routing
