#pragma once

// Steps of the fine-pitch fanout reachable from tests.

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace router::routing::fine_pitch_detail {

// The via sites along the axis from pad centre `c` through exit point `e`,
// nearest first: from half the via diameter past the exit point up to
// `reach`, every `site_step`, or in grid mode every half grid step with each
// site moved to the nearest grid point; only sites strictly ahead of the
// exit point, each once.
std::vector<Point> SiteCandidates(Point c, Point e, int64_t via_diameter, int64_t reach, int64_t site_step,
                                  bool grid_mode, int64_t grid_step);

}  // namespace router::routing::fine_pitch_detail
