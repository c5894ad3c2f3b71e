#pragma once

// Net-tree routing: every multi-pin net of a board laid as a tree of
// two-terminal branches. This header holds the routing policy, the net
// orders it chooses between, and the records of a tree route and of the
// comparison between its orthogonal and 45-degree routes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_trace.h"
#include "routing/maze/refusal_history.h"
#include "routing/model/routing_model.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

// The order in which the nets of a board are routed.
enum class TreeNetOrder : int32_t {
  AscendingId = 0,
  DescendingId = 1,
  MostTerminalsFirst = 2,
  FewestTerminalsFirst = 3,
  BoundingBoxRules = 4,
  ShortestFirst = 5,
  SeededShuffle = 6,
};

// "ascending-id", "descending-id", "most-terminals-first",
// "fewest-terminals-first", "bounding-box-rules", "shortest-first",
// "seeded-shuffle"; "unknown" for any other value.
constexpr std::string_view TreeNetOrderName(TreeNetOrder order) {
  switch (order) {
    case TreeNetOrder::AscendingId:
      return "ascending-id";
    case TreeNetOrder::DescendingId:
      return "descending-id";
    case TreeNetOrder::MostTerminalsFirst:
      return "most-terminals-first";
    case TreeNetOrder::FewestTerminalsFirst:
      return "fewest-terminals-first";
    case TreeNetOrder::BoundingBoxRules:
      return "bounding-box-rules";
    case TreeNetOrder::ShortestFirst:
      return "shortest-first";
    case TreeNetOrder::SeededShuffle:
      return "seeded-shuffle";
  }
  return "unknown";
}

// The order whose name equals the text exactly (letter case and blanks
// count); none for any other text, "unknown" included.
std::optional<TreeNetOrder> TreeNetOrderFromName(std::string_view name);

// How a net-tree run routes. Callers set every field.
struct TreeRoutingPolicy {
  TreeNetOrder net_order = TreeNetOrder::AscendingId;
  // Cut the corners of each net's copper at 45 degrees while routing.
  bool cleanup_45 = false;
  // Nets routed before all others, in list order (the explicit order).
  std::vector<int32_t> priority_nets;
  // The tree's Prim-Dijkstra trade-off in thousandths: 0 a minimum spanning
  // tree, 1000 a shortest-path tree.
  uint32_t prim_dijkstra_gamma = 0;
  // When not empty, only these nets are considered.
  std::vector<int32_t> nets;
  // Remove each net's idle copper after it is routed.
  bool tidy = false;
  // Publish each accepted branch's copper on the run's control.
  bool publish_copper = false;
};

// One pad of a net's tree.
struct TreeTerminal {
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  Point position;  // the pad's position on the board
};

// A branch brings `second_terminal` into the tree from `first_terminal`.
struct TreeBranch {
  uint64_t first_terminal = 0;
  uint64_t second_terminal = 0;
};

// The planned tree of one net: terminal 0 is its root.
struct NetTreeIntent {
  int32_t net_id = 0;
  std::vector<TreeTerminal> terminals;
  std::vector<TreeBranch> branches;
};

// The net's pads as terminals (footprints, then pads, in board order) and
// the branches of a Prim-style tree over their Manhattan distances that joins
// every group of pads existing copper does not yet join. `gamma` bends the
// tree towards a shortest-path tree, in thousandths (0 to 1000). A net with
// fewer than two unjoined groups gets no branch.
NetTreeIntent BuildManhattanTreeIntent(const Board& board, int32_t net_id, uint32_t gamma);

// A branch the per-net worker failed to lay.
struct FailedBranch {
  uint64_t branch_index = 0;
  std::string code;
  std::vector<MazeRouteResult::BlockingNet> blocked_by;
  std::vector<RefusedCell> refused_frontier;
};

// A pad of another net whose every exit a net's tree closed.
struct Zugzwang {
  int32_t net_id = 0;
  int32_t victim_net_id = 0;
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  uint64_t exits_before = 0;
};

enum class NetOutcome : int32_t {
  routed = 0,
  not_routed_poured = 1,
  unrouted = 2,
};

// "routed", "not-routed-because-poured"; "unrouted" for any other value.
std::string_view NetOutcomeName(NetOutcome outcome);

struct NetTreeRouteRecord {
  NetTreeIntent intent;
  uint64_t routed_branches = 0;
  uint64_t unrouted_branches = 0;
  std::vector<FailedBranch> failed_branches;
  bool connected = false;
  NetOutcome outcome = NetOutcome::unrouted;
  std::vector<RoutingIssue> issues;
};

// One tree route over a whole board.
struct MazeTreeRouteResult {
  uint64_t poured_branches = 0;
  uint64_t reserved_exits = 0;
  std::vector<Zugzwang> zugzwangs;
  uint64_t pour_splits_refused = 0;
  uint64_t pour_splits_tolerated = 0;
  double pour_measure_seconds = 0.0;
  std::vector<std::string> poured_net_names;
  RouteRunStatus status = RouteRunStatus::blocked;
  RoutingScope scope;
  RoutePreview preview;
  RouteMetrics branch_metrics;
  RouteCleanupMetrics cleanup_metrics;
  uint64_t tidied_tracks = 0;
  uint64_t cache_step_hits = 0;
  uint64_t cache_step_fills = 0;
  uint64_t cache_via_hits = 0;
  uint64_t cache_via_fills = 0;
  uint64_t cache_raster_hits = 0;
  uint64_t tidied_vias = 0;
  uint64_t net_rounds = 0;
  uint64_t net_rounds_used = 0;
  uint64_t net_rounds_recomputed = 0;
  uint64_t routed_nets = 0;
  uint64_t unrouted_nets = 0;
  std::vector<NetTreeRouteRecord> nets;
  RouteValidationReport validation;
  std::vector<RoutingIssue> issues;
  uint64_t seed = 0;

  // Status complete, no issue and a valid validation report.
  bool Complete() const;
};

// How good a tree route is: what is open first, then validity, vias, length.
struct RouteScore {
  uint64_t unrouted_connections = 0;
  bool valid = false;
  uint64_t via_count = 0;
  uint64_t length_nm = 0;

  // Strictly better by the board evaluation's order; equal scores give false.
  bool BetterThan(const RouteScore& other) const;

  friend bool operator==(const RouteScore&, const RouteScore&) = default;
};

RouteScore ScoreRoute(const MazeTreeRouteResult& result);

// The refused grid cells of the failed branches: of the records of `net`
// when it is positive, else of every record; in record order, then failed
// branch order, then each branch's stored order.
std::vector<RefusedCell> RefusedFrontier(const MazeTreeRouteResult& result, int net);

// Routes every multi-pin net of the board as a tree of two-terminal branches
// with the grid maze router, in the policy's net order, on a working copy of
// the board; the board itself is only read. Worker threads it starts are
// joined before it returns.
MazeTreeRouteResult RouteAllNetTrees(const Board& board, const RoutingConfig& config,
                                     const TreeRoutingPolicy& policy, const RoutingTraceContext& trace,
                                     RoutingControl* control);

// The orthogonal route and the 45-degree candidate of one grid-stage run,
// and whether the candidate replaced it.
struct TreeCleanupComparison {
  MazeTreeRouteResult baseline;
  MazeTreeRouteResult cleaned_candidate;
  bool accepted = false;
  int64_t runtime = 0;  // steady-clock nanoseconds
  std::vector<uint64_t> unrouted_per_pass;
  uint64_t passes = 1;
  std::vector<TreeNetOrder> order_per_pass;
  uint64_t best_pass = 0;
  uint64_t best_seed = 0;
  std::string smoothing_refusal;
  uint64_t vias_before = 0;
  uint64_t vias_after = 0;
  std::string via_refusal;

  const MazeTreeRouteResult& Selected() const { return accepted ? cleaned_candidate : baseline; }
};

// The grid stage's whole-board route: net-order attempts when more than one
// routing pass is asked for (at most 32), then the orthogonal baseline and
// the 45-degree candidate (cut per net while routing, or by smoothing the
// finished board after optional via minimisation), and the verdict between
// them. `attempt_workers` 0 means as many as the machine has.
TreeCleanupComparison CompareTree45Cleanup(const Board& board, const RoutingConfig& config,
                                           const RoutingTraceContext& trace, RoutingControl* control,
                                           uint64_t routing_passes, TreeNetOrder net_order,
                                           uint32_t prim_dijkstra_gamma, bool final_45_pass, bool minimise_vias,
                                           uint64_t attempt_workers);

}  // namespace router::routing
