#pragma once

// The run's lattice legality cache. A routing configuration only points at
// one (without owning it); the grid router completes and owns the type.

namespace router::routing {

class LegalityCache;

}  // namespace router::routing
