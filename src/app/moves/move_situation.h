#pragma once

// Candidate moves and the features of their situation.

#include <cstdint>
#include <vector>

namespace router::routing {

// The band edges of the move features, each list ascending; filled from the
// rule record "policy.move_features".
struct MoveFeatureParameters {
  std::vector<int64_t> nets_edges{2, 3};
  std::vector<int64_t> pads_edges{3, 5};
  std::vector<int64_t> detour_edges_permille{1200, 2000, 4000};
  std::vector<int64_t> backtrack_edges{0, 3000000, 10000000};  // nm
  std::vector<int64_t> blame_edges{1, 2, 4};
  int64_t fine_pitch = 500000;  // nm
};

}  // namespace router::routing
