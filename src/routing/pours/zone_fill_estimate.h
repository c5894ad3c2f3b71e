#pragma once

// Pour connectivity by raster estimate.

#include <cstdint>

namespace router::routing {

struct ZoneFillParameters {
  int64_t cell_nm = 50000;  // edge of a raster cell
};

}  // namespace router::routing
