#pragma once

// Route validation: the checks that judge a board, its configuration and the
// copper routers propose against the design rules.

#include "core/board.h"

namespace router::routing {

// True when the pad's own outline (at least three points) covers all four
// corners of its size rectangle around the anchor. Both are taken in the
// pad's own frame: no rotation, drill offset or placement is applied, and the
// half sizes truncate toward zero. The routing geometry adds a separate
// anchor obstacle for a pad whose outline does not cover its rectangle.
bool CustomPadPolygonCoversAnchor(const Pad& pad);

}  // namespace router::routing
