#pragma once

// The abstract broad phase that certifies lattice cells for the legality
// cache in bulk. A routing configuration only points at a backend (without
// owning it); the grid router's broad phase completes the interface.

namespace router::compute {

class BroadPhaseBackend;

}  // namespace router::compute
