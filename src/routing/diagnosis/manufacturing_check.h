#pragma once

// Producibility checks by IPC-2221A.

#include <cstdint>

namespace router::routing {

// The thresholds of the producibility check; filled from the rule record
// "report.manufacturing". All lengths in nanometres.
struct ManufacturingProfile {
  char level = 'B';                   // 'A' and 'C' choose their own allowance; anything else is B
  int64_t annular_ring = 50000;       // least plated annular ring
  int64_t hole_web = 500000;          // least web between two drilled holes' walls
  int64_t allowance_a = 400000;
  int64_t allowance_b = 250000;
  int64_t allowance_c = 200000;
  int64_t many_layers = 8;            // more copper layers than this add the extra
  int64_t many_layers_extra = 50000;
};

}  // namespace router::routing
