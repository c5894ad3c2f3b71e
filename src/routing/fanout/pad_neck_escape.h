#pragma once

// Pad-neck escape: which pads a narrower neck of track may leave, shared by
// the neck escape stage, the saddle necks, the grid router's count of bare
// pad exits and the diagnosis of unrouted connections.

#include "core/board.h"

namespace router::routing {

// True exactly when the pad is a surface pad ("smd") of a footprint that is
// not classified as a grid array; the pad's size and net play no part.
bool NeckDownMayLeave(const Footprint& footprint, const Pad& pad);

}  // namespace router::routing
