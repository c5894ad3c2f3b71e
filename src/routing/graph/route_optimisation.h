#pragma once

// The route optimiser's settings.

#include <cstdint>

namespace router::routing {

// The operator switches and limits of the route optimiser. The integer
// limits are filled from the rule record "policy.route_optimisation"; the
// switches and the two frontier limits are set by the commands that run it.
struct RouteOptimisationPolicy {
  bool shortcuts = true;
  bool duplicate_vias = true;
  bool idle_copper = true;
  bool acute_corner_floor = true;
  bool collapse_layer_excursions = true;
  bool via_cluster_flips = true;
  bool spread_close_vias = true;
  bool via_relays = true;
  bool via_rejoins = true;
  uint64_t rounds = 8;
  uint64_t sweeps = 4;
  uint64_t layer_excursions = 512;
  uint64_t via_spreads = 512;
  uint64_t relay_proposals = 32768;
  uint64_t rejoin_searches = 32768;
  uint64_t rejoin_places = 8;
  uint64_t tree_searches = 4096;
  uint64_t region_pairs = 0;
  uint64_t region_nodes = 16;
  // The pad-entry repair limits, in nanometres; these three stay together
  // and in this order.
  uint64_t repair_growth = 1000000;
  uint64_t neck_repair_growth = 15000000;
  uint64_t neck_bend_reach = 1000000;
  uint64_t via_spread_steps = 8;
  uint64_t via_spread_fraction = 4;
  bool allow_incomplete = false;
  bool via_frontier = false;
  uint64_t frontier_proposals = 4096;
  uint64_t frontier_points = 256;
};

}  // namespace router::routing
