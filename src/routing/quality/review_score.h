#pragma once

// The review score of a net and the nets a finishing pass lays again.

#include <cstdint>
#include <string>

namespace router::routing {

// Which reviewed changes are kept; filled from the rule record "policy.review".
struct RouteReviewPolicy {
  std::string keep = "quality";  // "quality" or "strict"
  int64_t backtrack_weight_permille = 1000;
  int64_t detour_weight_permille = 1000;
  int64_t minimum_gain = 100000;  // nm
  int64_t via_cost = 10000000;    // nm
  int64_t off_layer_cost_permille = 1000;
  int64_t avoid_cost_permille = 10000;
};

// Which nets are taken out and laid again; filled from the rule record
// "policy.relay_worst_nets".
struct RelayWorstNetsPolicy {
  int64_t detour_permille = 2000;
  int64_t backtrack = 3000000;  // nm
  int64_t most_pads = 4;
  int64_t most_nets = 12;
  std::string engine = "both";  // "both" or "by_pads"
  int64_t sketch_most_pads = 2;
};

}  // namespace router::routing
