#pragma once

// The judgement of one shortening candidate against the route it would
// replace, shared by every pass, and the parts of the final smoothing that
// its passes plug into; exposed here for the tests.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::cleanup_detail {

// The first finding of `after` (code and message both) that `after` holds
// more often than `before`, in `after`'s order.
std::optional<RoutingIssue> FirstIntroducedFinding(const RouteValidationReport& before,
                                                   const RouteValidationReport& after);
bool IntroducesFindings(const RouteValidationReport& before, const RouteValidationReport& after);

// The segments, arcs and vias of one net, each kind in route order.
RoutePreview NetCopper(const RoutePreview& route, int32_t net);

// A copy of the board with the route's copper added as its own records and
// its derived data rebuilt.
Board BoardWithRoutedCopper(const Board& board, const RoutingConfig& config, const RoutePreview& route);

// Points where a surface pad's copper must be left along its escape
// direction (and against it when necks may leave either end), sorted by x
// then y, without duplicates.
std::vector<Point> ProtectedSmdEscapePoints(const Board& board, const RoutingConfig& config);

// Appends to `out` the run rebuilt greedily from its start: from each anchor
// the farthest run point that the angle policy, the clearances, same-net vias
// (crossed at their centre or not touched) and the protected points allow.
void CleanupRun(const RoutingGeometry& geometry, const RoutingConfig& config, const std::vector<RouteSegment>& run,
                std::span<const Point> protected_points, std::span<const RouteVia> vias, RoutePreview& out,
                RouteCleanupMetrics& metrics);

// Shows a watcher the candidate a pass is trying; nothing without a control.
void PublishShorteningCandidate(const RoutingControl* control, const RoutingConfig& config, int32_t net,
                                std::span<const RouteSegment> segments, uint64_t candidate);

// The judgement of candidates against one fixed baseline route: findings,
// then joins, then poured connections. The baseline's board and missing
// pour count are measured once, by the first candidate that needs them.
class CandidateRejection {
 public:
  CandidateRejection(const RouteValidationReport& baseline_report, const Board& board, const RoutingScope& scope,
                     const RoutingConfig& config, const RoutePreview& baseline);
  // The reason to refuse the candidate, or nothing when it may be kept.
  std::optional<std::string> operator()(const RoutePreview& candidate);

 private:
  const RouteValidationReport& baseline_report_;
  const Board& board_;
  const RoutingScope& scope_;
  const RoutingConfig& config_;
  std::optional<Board> baseline_board_;
  const RoutePreview& baseline_;
  std::optional<uint64_t> baseline_missing_;
};

// Whether one net's copper keeps the joins it made, judged on boards that
// carry no other net's copper. The baseline board of a net is made on the
// first question about it; an owner whose baseline changes calls
// `BaselineChanged` before asking again.
class NetJoinCheck {
 public:
  NetJoinCheck(const Board& board, const RoutingConfig& config);
  bool Kept(int32_t net, const RoutePreview& before, const RoutePreview& after);
  void BaselineChanged() { before_boards_.clear(); }

 private:
  const Board& board_;
  const RoutingConfig& config_;
  std::map<int32_t, Board> net_boards_;
  std::map<int32_t, Board> before_boards_;
};

// Segment lengths plus each arc's lower length bound, saturating: the one
// route length of every shortening.
int64_t PreviewLength(const RoutePreview& route);

// `first`'s copper of the nets in `nets` and `other`'s copper of every other
// net: for segments, arcs and vias alike, `other`'s records first, each kind
// in stored order.
RoutePreview SpliceNetCopper(const RoutePreview& first, const RoutePreview& other, const std::set<int32_t>& nets);

// The nets whose copper comes too close to other copper of the net that the
// route graph does not join to it, so that no shortening can tell whether
// the two touch on purpose.
std::set<int32_t> UnsupportedPhysicalContacts(const Board& board, const RoutingConfig& config,
                                              const RoutePreview& route);

// One net's share of the lines pass, written only by the thread that claimed
// the net and read by the driver after every worker has been joined.
struct NetLinesSlot {
  std::vector<std::vector<RouteSegment>> runs;  // one entry per run of the route; this net's runs rebuilt
  RouteCleanupMetrics metrics;
  std::vector<RoutingIssue> issues;
  bool changed = false;
};

// Runs `work` once for each index below `count`, dealing the indices out one
// at a time in ascending order. With `threads` below 2 the calling thread
// does the work; otherwise that many placed workers do, and the calling
// thread only joins them. No index is claimed once `control` asks to stop or
// a work item has thrown; after every worker is joined, the exception of the
// lowest failed index is raised again on the calling thread. Every index
// below a claimed one was claimed too, so the exception raised is the one a
// single thread would have met first.
void ForEachNetOnWorkers(uint64_t count, uint64_t threads, const RoutingControl* control,
                         const std::function<void(uint64_t index)>& work);

// What the frame of every pass shares with the smoothing call that runs it.
struct ShorteningFrame {
  const Board& board;
  const RoutingScope& scope;
  const RoutingConfig& config;
  RoutingControl* control;
  RoutePreview& route;             // the working route the bodies edit
  std::set<int32_t>& changed_nets;  // every net some pass or the lines pass changed
  FinalSmoothingResult& result;
  std::string& first_refusal;  // "<pass> introduced <reason>" of the first refused pass
};

// Runs one pass body on the frame's working route and lets its change stand,
// stand for the nets whose new copper passes the candidate judgement alone
// and together, or undoes it; a cancelled pass is undone whole. Its time is
// added to `elapsed`.
void RunShorteningPass(ShorteningFrame& frame, std::string_view name, int64_t& elapsed,
                       const std::function<void()>& body);

// What each framed pass body receives besides its limits. A body edits
// `route` in place and adds to `changed_nets` every net whose copper it
// changed.
struct ShorteningPassInputs {
  const Board& board;
  const RoutingScope& scope;
  const RoutingConfig& config;
  RoutePreview& route;
  FinalSmoothingResult& result;
  std::set<int32_t>& changed_nets;
  RoutingControl* control;
};

// The bodies of the seven framed passes, in pass order; an empty one is a
// pass not built. Every body but the pad-centre one is given the nets with
// uncertain contacts to leave alone.
struct ShorteningPasses {
  using Uncertain = const std::set<int32_t>&;
  std::function<void(const ShorteningPassInputs&, Uncertain, uint64_t& search_budget)> tree_chains;
  std::function<void(const ShorteningPassInputs&, Uncertain, uint64_t rejoin_places)> chain_subpaths;
  std::function<void(const ShorteningPassInputs&, Uncertain, uint64_t& search_budget)> junctions;
  std::function<void(const ShorteningPassInputs&, Uncertain, uint64_t rejoin_places)> branches;
  std::function<void(const ShorteningPassInputs&, Uncertain)> redundant_tracks;
  std::function<void(const ShorteningPassInputs&, Uncertain, uint64_t region_pairs, uint64_t region_nodes)> regions;
  std::function<void(const ShorteningPassInputs&, const PadEntryRepairLimits&)> pad_centres;
};

// The passes `SmoothFinishedRoute45` runs.
ShorteningPasses BuiltShorteningPasses();

// The pass bodies, each in a file of its own.

// Replaces whole chains of a net's copper between branch points, ends and
// held nodes by a shorter straight, free-space or tapered path; draws one
// unit of `search_budget` per free-space search and stores the counts of its
// route graph in the result.
void ShortcutTreeChains(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t& search_budget);

// One corner cut off an end of a chain: the walk's pieces 0..index replaced
// by a segment from the walk's first point to the middle of piece `index`
// and the rest of that piece.
struct ChainSection {
  std::set<uint64_t> removed;         // piece indices
  std::vector<RouteSegment> segments;  // always two
  uint64_t saving = 0;                 // nm, above 0
  uint64_t direction = 0;              // 0 from the chain's first node, 1 from its last
  uint64_t index = 0;
};

// The sections of a walk of straight pieces (`walk` has one point more than
// `pieces`) from both ends, largest saving first, then direction, then
// index; the new segments take the layer, width and net of `like`.
std::vector<ChainSection> RankedChainSections(const std::vector<Point>& walk, const std::vector<uint64_t>& pieces,
                                              const RouteSegment& like);

// Cuts at most one corner off each straight chain of one layer and width,
// trying the best `limit` sections of each.
void ShortcutTreeSubpaths(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t limit);

// Moves each free branch point of three or more branches to the candidate
// place whose redrawn branches make the best route; draws on the search
// budget the tree-chain pass left.
void TightenJunctions(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t& search_budget);

// Joins pads of one footprint, net and layer centre to centre through the
// best hub, then replaces branches leaving an anchor by one straight segment
// to nearer copper of their net; `limit` hubs per group and targets per
// branch at most. Fanout refusals are counted by code.
void ReconnectAnchoredBranches(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t limit);

// The positions of the straight segments that close a loop of their net's
// copper (the last of each loop in route order), of nets in the scope and
// not excluded; nothing when the graph's build was cancelled.
std::optional<std::set<uint64_t>> FindRedundantTracks(const Board& board, const RoutingScope& scope,
                                                      const RoutingConfig& config, const RoutePreview& route,
                                                      RoutingControl* control, const std::set<int32_t>& excluded,
                                                      uint64_t pass);

// Whether taking `removed` out of the route (giving `candidate`) leaves a
// track of the net as the only copper at one of its ends while that end
// overlaps another track of the net with no neighbouring link between them.
bool LeavesAnOverlapJoint(const RoutePreview& candidate, const RouteSegment& removed);

// Deletes loop-closing tracks one at a time when nothing is lost; net by net
// on workers when the route's only findings are disconnected terminals. A
// failure on a worker is raised again here once every worker has ended.
void RemoveRedundantTracks(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain);

// Leads tracks that cross or stop on a pad of their net to its centre,
// mends or drops dangling necks out of pads and snaps loose ends onto the
// same-net track they lie on; every change judged for its net alone and
// allowed to grow the route by the limits. Looks at every net and runs to
// its end.
void EnterCrossedPadsAtTheirCentres(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                    const PadEntryRepairLimits& limits, RoutePreview& route,
                                    std::set<int32_t>& changed_nets);

// Up to five paths (one per exit direction: towards `b`, then +x, -x, +y,
// -y) that leave `pad` at `a` by a first segment of `first_width` and reach
// every target around the pad, the pad being an obstacle to its own net.
// Nothing when the board leaves no fresh net id for the pad.
std::vector<RoutePreview> RouteRoundPad(const Board& board, const RoutingConfig& config, const RoutePreview& route,
                                        const Footprint& footprint, const Pad& pad, const std::vector<Point>& targets,
                                        Point a, Point b, int64_t path_width, int64_t first_width);

// `SmoothFinishedRoute45` with the given pass bodies.
FinalSmoothingResult SmoothFinishedRoute45With(const ShorteningPasses& passes, const Board& board,
                                               const RoutingScope& scope, const RoutingConfig& config,
                                               const RoutePreview& route, RoutingControl* control,
                                               uint64_t rejoin_places, uint64_t tree_searches, uint64_t region_pairs,
                                               uint64_t region_nodes, const PadEntryRepairLimits& pad_entry_limits);

// The end of a smoothing call: completes the net list (`nets`, ascending
// route nets) with the changed nets, checks the working route against the
// input and either keeps it in `result` or returns the input with the reason
// in `outcome`. Leaves `runtime` to the caller.
void DecideFinalSmoothing(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                          const RoutePreview& input, RoutePreview working, const std::set<int32_t>& changed_nets,
                          std::vector<int32_t> nets, const std::string& first_refusal, FinalSmoothingResult& result);

}  // namespace router::routing::cleanup_detail
