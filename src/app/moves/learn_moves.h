#pragma once

// Learning which candidate moves pay off.

#include <cstdint>

namespace router::app {

// The candidate moves of learning; filled from the rule record
// "policy.learn_moves".
struct LearnMovesPolicy {
  int64_t relay_detour_permille = 1100;
  int64_t relay_backtrack = 500000;  // nm
  int64_t most_relay_nets = 30;
  int64_t blockers_per_connection = 4;
  int64_t most_open_moves = 96;
};

}  // namespace router::app
