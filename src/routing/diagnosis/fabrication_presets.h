#pragma once

// Fabrication presets: what a board house states it will make.

#include <cstdint>
#include <string>

namespace router::routing {

// One fabrication process. A minimum of zero or less states nothing.
struct FabricationRules {
  std::string name;  // shown to the user and matched by name
  std::string note;  // where the numbers come from
  int64_t minimum_track_width = 0;
  int64_t minimum_clearance = 0;
  int64_t minimum_via_diameter = 0;
  int64_t minimum_via_drill = 0;
  int64_t minimum_annular_ring = 0;
  int64_t minimum_hole_to_hole = 0;  // between the edges of two drilled holes
  int64_t minimum_edge_clearance = 0;
};

}  // namespace router::routing
