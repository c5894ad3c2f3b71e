#pragma once

// The working parts of net-tree routing that its files share and its tests
// reach: the copper bookkeeping between the working board and the run's
// preview, the per-net worker and what it shares with the driver, the net
// order, the parallel batches' merge, the attempts' plan and the verdict of
// the 45-degree comparison. Nothing outside routing/trees includes this.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/rejoin/copper_tidy.h"
#include "routing/trees/net_tree_router.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::trees {

// ---------------------------------------------------------------------------
// Copper bookkeeping

// Puts an accepted branch's segments and vias at the end of the preview and
// onto the board (each via through every stack-up layer); arcs are not
// copied and the board's derived data is not rebuilt.
void AppendAcceptedRoute(const RoutingStackup& stackup, Board& board, RoutePreview& preview,
                         const RoutePreview& route);

// Takes out of the preview the net's segments and vias that the tidy removed
// from the board; copper before the fixed counts does not count as present.
// A segment the tidy cut into pieces is replaced by the pieces still on the
// board, in order along it.
void DropTidiedCopper(RoutePreview& preview, const Board& board, int32_t net, const FixedCopper& fixed,
                      const RoutingStackup& stackup);

// The items of `before` missing from `after`, which holds the rest in order.
RoutePreview RemovedCopper(const RoutePreview& before, const RoutePreview& after);

// The net's segments and vias, in order; no arcs.
RoutePreview PreviewForNet(const RoutePreview& preview, int32_t net);

// A copy of the board without other nets' tracks and arcs; derived data is
// copied, not rebuilt.
Board WithoutOtherNetTraces(const Board& board, int32_t net);

// ---------------------------------------------------------------------------
// The per-net worker

// A bare pad of a net the run does not route, kept free by the reservation.
struct ProtectedPad {
  TreeTerminal terminal;
  int32_t net = 0;
};

// What the driver shares with every worker call of one run.
struct NetTreeRun {
  RoutingControl* control = nullptr;
  const RoutingConfig* config = nullptr;  // the run configuration
  const std::vector<NetTreeRouteRecord>* records = nullptr;
  const std::vector<ProtectedPad>* protected_pads = nullptr;
  const RoutingTraceContext* trace = nullptr;
  uint64_t total_branches = 0;
  const TreeRoutingPolicy* policy = nullptr;
  PourIslandGuard* guard = nullptr;
  bool guard_active = false;
  const Board* working_board = nullptr;  // the driver's own; the guard is consulted only there
  FixedCopper fixed;
  const Board* input_board = nullptr;
  // The input board's obstacle model and capability report, for the per-net
  // validations on the calling thread only: the model's verdict memo is not
  // shared between threads. Null: each validation builds its own.
  const RoutingGeometry* input_geometry = nullptr;
  const RoutingCapabilityReport* capabilities = nullptr;
};

// Routes one net's tree onto `working`, recording into `result` and
// `record`. True when the run was cancelled while this net was routed.
// `touched` (parallel batches only) receives every area the routing read.
bool RouteNetTree(const NetTreeRun& run, Board& working, MazeTreeRouteResult& result, NetTreeRouteRecord& record,
                  uint64_t record_index, const RoutingConfig& worker_config, uint64_t& branches_attempted,
                  bool publish, std::vector<Bounds>* touched);

// "net " + net + ", branch " + branch, then ": " + message when it is not
// empty.
std::string BranchIssueMessage(int32_t net, uint64_t branch, std::string_view message);

enum class PourSplitDecision { none, tolerated, refused };

// What the pour-island mode makes of a branch that parts `parted` pour
// connections.
PourSplitDecision JudgePourSplit(PourIslandsMode mode, int64_t weight_permille, uint64_t parted);

// The grid steps the finer-grid retries use, in order: the step halved,
// quartered, ... for at most `fine_grid_retries` tries, ending before a step
// that is not positive or lies below the minimum step.
std::vector<int64_t> FinerGridSteps(const RoutingConfig& config);

uint64_t SaturatingProduct(uint64_t a, uint64_t b);

// The alternate terminal pairs (i < j) of different sets, without (a, b) in
// either order: least Manhattan distance first, equal distances from the
// higher i, then the higher j; at most `limit` of them. `set_of` gives each
// terminal's set.
std::vector<std::pair<uint64_t, uint64_t>> AlternatePairs(const std::vector<TreeTerminal>& terminals,
                                                          const std::vector<uint64_t>& set_of, uint64_t a,
                                                          uint64_t b, uint64_t limit);

// The reservation discs of one exit: a trace disc at every point and evenly
// between points, then a via disc at the last point. An exit without points
// gets none, and no disc goes between points when the trace width plus
// clearance is not positive.
void AppendExitDiscs(const TerminalExit& exit, const RoutingConfig& config, std::vector<SkeletonDisc>& discs);

// ---------------------------------------------------------------------------
// Net order

// Sorts `values` by the comparator with an introspective sort: median-of-
// three quicksort to a depth of 2 floor(log2 n), then heap sort, and an
// insertion sort over runs of at most 16. Every loop is bounded by its range,
// so a comparator that is not a strict weak order gives some permutation,
// never a read out of range.
void IntroSortIndices(std::vector<uint64_t>& values, const std::function<bool(uint64_t, uint64_t)>& less);

// The seeded-shuffle key of a net: SplitMix64's finaliser of
// seed + net x 0x9E3779B97F4A7C15.
uint64_t ShuffleKey(uint64_t seed, int32_t net);

// Puts the records into routing order.
void SortNetRecords(std::vector<NetTreeRouteRecord>& records, const TreeRoutingPolicy& policy,
                    const RoutingConfig& config);

// ---------------------------------------------------------------------------
// Parallel batches

// How far apart two nets' touched areas must lie for their routes not to
// interact.
int64_t InteractionMargin(const RoutingConfig& config);

// Boxes meet, edges included.
bool BoundsOverlap(const Bounds& a, const Bounds& b);

// A run's touched areas, grown by the margin, meet a claimed box.
bool RunConflicts(const std::vector<Bounds>& touched, int64_t margin, const std::vector<Bounds>& claimed);

// Adds a worker's result to the run's.
void MergeNetRun(MazeTreeRouteResult& into, MazeTreeRouteResult&& run);

// ---------------------------------------------------------------------------
// Net-order attempts

// 1, 2, 4 for attempts 0, 1, 2, then 8.
uint64_t AttemptMultiplier(uint64_t index);

// Fisher-Yates with SplitMix64 draws from the seed.
void SeededShuffle(std::vector<int32_t>& ids, uint64_t seed);

struct AttemptJob {
  std::vector<int32_t> priority;
  uint64_t seed = 0;
  TreeNetOrder order = TreeNetOrder::AscendingId;
  MazeTreeRouteResult result;
};

// The parallel jobs after `done` sequential attempts of `count`.
std::vector<AttemptJob> PlanAttemptJobs(uint64_t caller_seed, uint64_t done, uint64_t count, TreeNetOrder net_order,
                                        const std::vector<int32_t>& last_unrouted);

// ---------------------------------------------------------------------------
// The 45-degree comparison's verdict

struct CleanupVerdict {
  bool same_completion = false;
  bool no_via_regression = false;
  bool improved = false;
  bool accepted = false;

  friend bool operator==(const CleanupVerdict&, const CleanupVerdict&) = default;
};

CleanupVerdict JudgeCleanup(const MazeTreeRouteResult& baseline, const MazeTreeRouteResult& candidate);

// ---------------------------------------------------------------------------
// The net-order optimiser's selection

// The candidate is strictly better than the selected result: complete before
// incomplete, then more routed nets, more routed connections, fewer
// validation findings, fewer vias, shorter copper, fewer segments, fewer
// expansions.
bool BetterOrderCandidate(const MazeTreeRouteResult& candidate, const MazeTreeRouteResult& selected);

}  // namespace router::routing::trees
