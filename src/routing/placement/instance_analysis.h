#pragma once

// Pad gaps: the free strips between copper pads that face each other on a
// common copper layer, and how many traces fit through each.

#include <cstdint>
#include <string>

#include "core/board.h"

namespace router::routing {

// One gap between two facing pads. The first pad comes before the second in
// board order (footprint, then pad); both may belong to one footprint.
struct PadGap {
  uint64_t first_footprint_index = 0;
  uint64_t first_pad_index = 0;
  uint64_t second_footprint_index = 0;
  uint64_t second_pad_index = 0;
  std::string layer;     // copper layer the gap is measured on
  int64_t gap_nm = 0;    // distance between the facing sides of the two pad boxes
  int64_t traces = 0;    // traces that fit through the gap; 0 closed, 1 single-trace
  Bounds corridor;       // the free rectangle between the two pads
  std::string first_reference;
  std::string first_pad_number;
  std::string second_reference;
  std::string second_pad_number;
};

}  // namespace router::routing
