#pragma once

// The tangent strategy of the curving stage: runs of straight copper replaced
// by tangent lines and arcs that wrap the obstacles.

#include <cstdint>
#include <vector>

namespace router::routing {

struct TangentRealisationOptions {
  int64_t margin_nm = 2000;  // obstacles are grown by margin_nm x each multiplier in turn
  std::vector<int64_t> margin_multipliers{1, 4, 16};
  uint64_t iteration_budget = 256;  // chain changes of one run
  uint64_t maximum_runs = 4096;
};

}  // namespace router::routing
