#pragma once

// The records through which the rest of the system drives the negotiated-
// congestion router and reads what it did: one negotiation's settings, a
// named member of a portfolio, the built-in portfolio and the result.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "routing/fanout/grid_array_escape.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// Per-mille settings are integers where 1000 stands for a factor of 1.0.
struct NegotiatedRouterOptions {
  int64_t pitch = 100000;  // nm
  int64_t rounds = 150;
  int64_t present_permille = 500;
  uint64_t present_growth_permille = 1600;
  int64_t present_cap_permille = 1000000;
  int64_t history_permille = 2000;
  int64_t via_cost = 1500000;  // nm
  int64_t inner_layer_permille = 1600;
  int64_t margin = 10000;           // nm beyond every clearance
  int64_t search_margin = 20000000;  // nm past a net's pads
  int64_t heuristic_permille = 1500;
  int64_t all_nets_rounds = 5;
  int64_t feedback_passes = 8;
  int64_t feedback_rounds = 15;
  uint64_t history_decay_permille = 1000;
  bool history_by_overflow = false;
  int64_t present_cap_via_permille = 0;
  int64_t plateau_rounds = 5;
  bool plateau_ignores_routes = true;
  bool aggressor_victim = false;
  int64_t reroute_cap = 0;
  bool branch_reroute = false;
  int64_t full_reroute_every = 0;
  // Bytes the memoised legality verdicts may occupy; all ones: no limit.
  uint64_t cache_budget_bytes = std::numeric_limits<uint64_t>::max();
  std::vector<OfferedPadExit> offered_exits;
};

struct NegotiatedMember {
  std::string name;
  NegotiatedRouterOptions options;
};

// "gentle", "via_capped", "decaying", "overflow", "aggressor", "branches",
// each the defaults but for one or two settings. The first member is the one
// the portfolio judges the others against.
std::vector<NegotiatedMember> DefaultPortfolioMembers();

// Diagnostic: every reuse of a memoised verdict is checked against a fresh one.
struct NegotiatedCacheCheck {
  uint64_t checks = 0;
  uint64_t mismatches = 0;
};

struct NegotiationRound {
  uint64_t round = 0;
  uint64_t feedback_pass = 0;
  uint64_t nets_rerouted = 0;
  uint64_t identical_reroutes = 0;
  uint64_t repeated_reroutes = 0;
  uint64_t nets_laid = 0;
  uint64_t conflicting_nets = 0;
  uint64_t conflicting_points = 0;
  uint64_t conflicting_hash = 0;
  double present = 0.0;
  double history_max = 0.0;
  double history_mean = 0.0;
  uint64_t islanded_vias = 0;
  uint64_t pads_unreached = 0;
  uint64_t pops = 0;
  uint64_t stale_pops = 0;
  uint64_t search_ns = 0;
  bool plateau = false;
};

struct NegotiatedMemberResult {
  std::string name;
  uint64_t nets_kept = 0;
  uint64_t pads_unreached = 0;
  uint64_t vias = 0;
  double length = 0.0;  // nm, the summed straight length of the member's segments
  uint64_t rounds = 0;
  bool eligible = false;
  bool stopped = false;
};

// Counters of the shared preparation, one record per footprint.
struct NegotiatedPreparationMetrics {
  std::string name;
  uint64_t pads = 0;
  uint64_t pads_prepared = 0;
  uint64_t grid_site_visits = 0;
  uint64_t path_candidates = 0;
  uint64_t segment_checks = 0;
  uint64_t hard_rule_checks = 0;
  uint64_t via_contact_checks = 0;
  uint64_t grid_node_checks = 0;
  uint64_t access_validations = 0;
  uint64_t validator_ns = 0;
  uint64_t exits = 0;
  uint64_t total_ns = 0;
};

struct NegotiatedRouteResult {
  RoutePreview copper;
  uint64_t nets = 0;
  uint64_t nets_kept = 0;
  std::vector<std::string> dropped;
  uint64_t pads_unreached = 0;
  uint64_t pads_without_exit = 0;
  uint64_t rounds = 0;
  uint64_t feedback_passes = 0;
  std::vector<NegotiationRound> round_list;
  uint64_t conflict_points = 0;
  uint64_t islanded_vias = 0;
  uint64_t neck_segments_widened = 0;
  uint64_t non_monotonic_width_paths = 0;
  std::vector<NegotiatedPreparationMetrics> preparation;
  std::vector<NegotiatedMemberResult> members;
  uint64_t kept_member = 0;
  bool stopped = false;
};

}  // namespace router::routing
