#pragma once

// Vias inside pads: the policy a routing configuration carries. Whether a via
// may sit in a given pad is decided by the via-in-pad checks built on it.

#include <cstdint>

namespace router::routing {

// Registry texts: "none", "filled_capped".
enum class ViaInPadMode : int32_t {
  none = 0,
  filled_capped = 1,
};

struct ViaInPadPolicy {
  ViaInPadMode mode = ViaInPadMode::none;
  bool grid_arrays = true;
  bool exposed_pads = true;
  bool leaded_and_no_lead = false;
  bool chips = false;
  int64_t fill_drill_min = 0;  // nm; smallest drill the board house fills
  int64_t fill_drill_max = 0;  // nm; largest drill the board house fills

  friend bool operator==(const ViaInPadPolicy&, const ViaInPadPolicy&) = default;
};

}  // namespace router::routing
