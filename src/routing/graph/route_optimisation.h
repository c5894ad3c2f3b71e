#pragma once

// The route optimiser's settings, and the measure and order of routes that
// every stage accepting or refusing a changed route asks.

#include <cstdint>

#include "routing/model/routing_model.h"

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

// A whole route in six numbers. Copper length is an interval because an
// arc's length is only known between two bounds; both bounds saturate at
// 2^64 - 1 instead of wrapping.
struct RouteQuality {
  uint64_t vias = 0;
  uint64_t overlapping_via_pairs = 0;  // same-net via pairs whose discs overlap
  uint64_t length_lower_nm = 0;
  uint64_t length_upper_nm = 0;
  uint64_t sharp_joins = 0;
  uint64_t primitives = 0;  // segments plus arcs
};

// Tested by value: a candidate is taken on 0.
enum class RouteComparison : int32_t {
  Better = 0,
  Equal = 1,
  Worse = 2,
  // Vias and overlapping pairs agree and the length intervals overlap
  // without being identical.
  Incomparable = 3,
};

RouteQuality MeasureRouteQuality(const RoutePreview& route);
// Lexicographic: fewer vias, fewer overlapping via pairs, certainly shorter
// copper, fewer sharp joins, fewer primitives.
RouteComparison CompareRouteQuality(const RouteQuality& first, const RouteQuality& second);
// The first is certainly no longer than the second (touching intervals and
// identical ones count).
bool RouteIsNoLonger(const RouteQuality& first, const RouteQuality& second);
// As `CompareRouteQuality`, with copper length measured only over the
// segments and arcs the two routes do not share.
RouteComparison CompareRoutePreviews(const RoutePreview& first, const RoutePreview& second);
// The same with both routes already measured: each quality must be
// `MeasureRouteQuality` of its route. Lets a caller that compares many
// candidates against one route measure that route once.
RouteComparison CompareRoutePreviews(const RoutePreview& first, const RoutePreview& second,
                                     const RouteQuality& first_quality, const RouteQuality& second_quality);

}  // namespace router::routing
