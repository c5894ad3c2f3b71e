#pragma once

// The auto-place search.

#include <cstdint>
#include <string>
#include <vector>

namespace router::routing {

// The auto-place settings; filled from the rule record "policy.auto_place".
struct AutoPlacePolicy {
  int64_t overflow_weight_permille = 1000;
  int64_t airwire_weight_permille = 100;
  int64_t crossing_weight_permille = 1000;
  int64_t bound = 5000000;   // nm a part may travel from where the designer put it
  int64_t move_step = 50000; // nm
  int64_t angle_step = 0;    // millidegrees; 0: any angle
  std::vector<std::string> keep;  // references the search leaves alone
  int64_t candidates = 8;
  int64_t rounds = 5;
  int64_t budget_minutes = 0;  // 0: no limit
  bool stop_when_flat = true;
};

}  // namespace router::routing
