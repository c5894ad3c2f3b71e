// The net-tree driver: which nets a run routes and in which order, the
// shared objects of the run (working board, legality caches, pour guard,
// protected pads), routing them one by one or in parallel batches, and the
// run's end: the tally check, the validation of all copper and the status.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/thread_placement.h"
#include "core/tickwarden.h"
#include "routing/maze/legality_cache.h"
#include "routing/trees/net_tree_internal.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::trees {
namespace {

uint64_t AbsoluteDifference(int64_t a, int64_t b) {
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

uint64_t Manhattan(Point a, Point b) { return AbsoluteDifference(a.x, b.x) + AbsoluteDifference(a.y, b.y); }

int64_t SaturatingSum(std::initializer_list<int64_t> terms) {
  __int128 sum = 0;
  for (int64_t term : terms) sum += term;
  if (sum > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (sum < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(sum);
}

bool Inside(const Bounds& box, Point p) {
  return box.valid && p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

bool BoxInside(const Bounds& inner, const Bounds& outer) {
  return inner.valid && outer.valid && inner.min_x >= outer.min_x && inner.max_x <= outer.max_x &&
         inner.min_y >= outer.min_y && inner.max_y <= outer.max_y;
}

struct NetBox {
  Bounds bounds;
  double aspect = std::numeric_limits<double>::max();
  uint64_t foreign_terminals = 0;
};

// The order keys of one record, computed once per run.
struct OrderKeys {
  int32_t net = 0;
  uint64_t priority = 0;
  uint64_t terminals = 0;
  NetBox box;
  int64_t width = 0;
  uint64_t tree_length = 0;
  uint64_t shuffle = 0;
};

bool RoutesBefore(const OrderKeys& a, const OrderKeys& b, TreeNetOrder order) {
  if (a.priority != b.priority) return a.priority < b.priority;
  switch (order) {
    case TreeNetOrder::AscendingId:
      break;
    case TreeNetOrder::DescendingId:
      return a.net > b.net;
    case TreeNetOrder::MostTerminalsFirst:
      if (a.terminals != b.terminals) return a.terminals > b.terminals;
      break;
    case TreeNetOrder::FewestTerminalsFirst:
      if (a.terminals != b.terminals) return a.terminals < b.terminals;
      break;
    case TreeNetOrder::BoundingBoxRules: {
      // Not transitive when containment and the aspect rule disagree; the
      // introspective sort below is written for that.
      const bool a_in_b = BoxInside(a.box.bounds, b.box.bounds);
      const bool b_in_a = BoxInside(b.box.bounds, a.box.bounds);
      if (a_in_b != b_in_a) return a_in_b;
      if (a.box.aspect != b.box.aspect) return a.box.aspect > b.box.aspect;
      if (a.box.foreign_terminals != b.box.foreign_terminals) return a.box.foreign_terminals < b.box.foreign_terminals;
      break;
    }
    case TreeNetOrder::ShortestFirst:
      if (a.width != b.width) return a.width > b.width;
      if (a.tree_length != b.tree_length) return a.tree_length < b.tree_length;
      break;
    case TreeNetOrder::SeededShuffle:
      if (a.shuffle != b.shuffle) return a.shuffle < b.shuffle;
      break;
  }
  return a.net < b.net;
}

void InsertionSort(std::vector<uint64_t>& v, size_t lo, size_t hi, const std::function<bool(uint64_t, uint64_t)>& less) {
  for (size_t i = lo + 1; i < hi; ++i) {
    for (size_t j = i; j > lo && less(v[j], v[j - 1]); --j) std::swap(v[j], v[j - 1]);
  }
}

void SiftDown(std::vector<uint64_t>& v, size_t lo, size_t root, size_t size,
              const std::function<bool(uint64_t, uint64_t)>& less) {
  while (true) {
    size_t largest = root;
    const size_t left = 2 * root + 1;
    const size_t right = left + 1;
    if (left < size && less(v[lo + largest], v[lo + left])) largest = left;
    if (right < size && less(v[lo + largest], v[lo + right])) largest = right;
    if (largest == root) return;
    std::swap(v[lo + root], v[lo + largest]);
    root = largest;
  }
}

void HeapSort(std::vector<uint64_t>& v, size_t lo, size_t hi, const std::function<bool(uint64_t, uint64_t)>& less) {
  const size_t size = hi - lo;
  for (size_t start = size / 2; start-- > 0;) SiftDown(v, lo, start, size, less);
  for (size_t end = size; end-- > 1;) {
    std::swap(v[lo], v[lo + end]);
    SiftDown(v, lo, 0, end, less);
  }
}

void IntroSortRange(std::vector<uint64_t>& v, size_t lo, size_t hi, size_t depth,
                    const std::function<bool(uint64_t, uint64_t)>& less) {
  while (hi - lo > 16) {
    if (depth == 0) {
      HeapSort(v, lo, hi, less);
      return;
    }
    --depth;
    const size_t mid = lo + (hi - lo) / 2;
    if (less(v[mid], v[lo])) std::swap(v[mid], v[lo]);
    if (less(v[hi - 1], v[mid])) {
      std::swap(v[hi - 1], v[mid]);
      if (less(v[mid], v[lo])) std::swap(v[mid], v[lo]);
    }
    const uint64_t pivot = v[mid];
    // Hoare's partition with both scans held inside the range: with a
    // comparator that is not a strict weak order no sentinel can be trusted.
    size_t i = lo;
    size_t j = hi - 1;
    while (true) {
      while (i < hi - 1 && less(v[i], pivot)) ++i;
      while (j > lo && less(pivot, v[j])) --j;
      if (i >= j) break;
      std::swap(v[i], v[j]);
      ++i;
      --j;
    }
    // [lo, j] and [j + 1, hi); an empty side only costs one level of depth.
    const size_t split = std::min(std::max(j + 1, lo + 1), hi - 1);
    IntroSortRange(v, split, hi, depth, less);
    hi = split;
  }
  InsertionSort(v, lo, hi, less);
}

// The bare pads of nets this run does not route.
std::vector<ProtectedPad> ProtectedPads(const Board& board, const std::vector<NetTreeRouteRecord>& records) {
  std::set<int32_t> recorded;
  for (const NetTreeRouteRecord& record : records) recorded.insert(record.intent.net_id);
  std::set<int32_t> open;
  for (const Airwire& airwire : board.airwires) {
    if (!recorded.count(airwire.net)) open.insert(airwire.net);
  }
  std::set<std::pair<int32_t, uint64_t>> with_copper;
  for (size_t i = 0; i < board.tracks.size() && i < board.track_components.size(); ++i) {
    with_copper.insert({board.tracks[i].net, board.track_components[i]});
  }
  for (size_t i = 0; i < board.arcs.size() && i < board.arc_components.size(); ++i) {
    with_copper.insert({board.arcs[i].net, board.arc_components[i]});
  }
  for (size_t i = 0; i < board.vias.size() && i < board.via_components.size(); ++i) {
    with_copper.insert({board.vias[i].net, board.via_components[i]});
  }
  std::vector<ProtectedPad> pads;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      if (!open.count(pad.net)) continue;
      const auto group = board.joins.find({f, p});
      if (group == board.joins.end()) continue;
      if (with_copper.count({pad.net, group->second})) continue;
      pads.push_back({TreeTerminal{f, p, board.PadBoardPosition(footprint, pad)}, pad.net});
    }
  }
  return pads;
}

uint64_t RoutableBranches(const NetTreeRouteRecord& record) {
  if (record.outcome == NetOutcome::not_routed_poured || record.intent.terminals.size() < 2) return 0;
  return record.intent.branches.size();
}

bool Routable(const NetTreeRouteRecord& record) {
  return record.outcome != NetOutcome::not_routed_poured && record.intent.terminals.size() >= 2;
}

void PublishRunTally(RoutingControl* control, const MazeTreeRouteResult& result) {
  PublishTally(control, result.branch_metrics.routed_connections, result.branch_metrics.unrouted_connections,
               result.routed_nets, result.routed_nets + result.unrouted_nets, result.preview.vias.size(),
               result.branch_metrics.route_length_nm);
}

void ClaimCopperFrom(const Board& board, size_t tracks, size_t arcs, size_t vias, std::vector<Bounds>& claimed) {
  for (size_t i = tracks; i < board.tracks.size(); ++i) {
    Bounds box;
    box.Include(board.tracks[i].start);
    box.Include(board.tracks[i].end);
    claimed.push_back(box);
  }
  for (size_t i = arcs; i < board.arcs.size(); ++i) {
    Bounds box;
    box.Include(board.arcs[i].start);
    box.Include(board.arcs[i].mid);
    box.Include(board.arcs[i].end);
    claimed.push_back(box);
  }
  for (size_t i = vias; i < board.vias.size(); ++i) {
    Bounds box;
    box.Include(board.vias[i].at);
    claimed.push_back(box);
  }
}

// One net of a parallel batch.
struct NetRun {
  Board board;
  MazeTreeRouteResult result;
  NetTreeRouteRecord record;
  uint64_t branches_attempted = 0;
  std::vector<Bounds> touched_areas;
  bool stopped = false;
};

void EmitRunStarted(const RoutingTraceContext& trace, const RoutingConfig& config, const TreeRoutingPolicy& policy,
                    const Board& board) {
  trace.Emit(TraceEvent::run_started, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceText("engine", "maze_tree"));
    envelope.fields.push_back(TraceText("net_order", std::string(TreeNetOrderName(policy.net_order))));
    envelope.fields.push_back(TraceFlag("cleanup_45", policy.cleanup_45));
    envelope.fields.push_back(TraceNanometres("grid_step_nm", config.grid_step));
    envelope.fields.push_back(TraceNanometres("trace_width_nm", config.trace_width));
    envelope.fields.push_back(TraceNanometres("clearance_nm", config.clearance));
    envelope.fields.push_back(TraceCount("copper_layers", config.stackup.Count()));
  });
  trace.Emit(TraceEvent::routing_snapshot, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceCount("nets", board.nets.size()));
    envelope.fields.push_back(TraceCount("footprints", board.footprints.size()));
    envelope.fields.push_back(TraceCount("existing_tracks", board.tracks.size()));
    envelope.fields.push_back(TraceCount("existing_arcs", board.arcs.size()));
    envelope.fields.push_back(TraceCount("existing_vias", board.vias.size()));
    envelope.fields.push_back(TraceCount("keepouts", board.keepouts.size()));
    envelope.fields.push_back(TraceCount("airwires", board.airwires.size()));
    envelope.geometry = TraceBoundsShape{Point{board.extent.min_x, board.extent.min_y},
                                         Point{board.extent.max_x, board.extent.max_y}};
  });
}

void EmitRunTerminal(const RoutingTraceContext& trace, const MazeTreeRouteResult& result) {
  trace.Emit(TraceEvent::run_terminal, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceText("status", std::string(RouteRunStatusName(result.status))));
    envelope.fields.push_back(TraceCount("routed_nets", result.routed_nets));
    envelope.fields.push_back(TraceCount("unrouted_nets", result.unrouted_nets));
    envelope.fields.push_back(TraceCount("poured_branches", result.poured_branches));
    envelope.fields.push_back(TraceCount("routed_branches", result.branch_metrics.routed_connections));
    envelope.fields.push_back(TraceCount("unrouted_branches", result.branch_metrics.unrouted_connections));
    envelope.fields.push_back(TraceCount("segments", result.preview.segments.size()));
    envelope.fields.push_back(TraceCount("vias", result.preview.vias.size()));
    envelope.fields.push_back(TraceNanometres(
        "length_nm", static_cast<int64_t>(std::min<uint64_t>(result.branch_metrics.route_length_nm,
                                                             std::numeric_limits<int64_t>::max()))));
    envelope.cost.budget_used = result.branch_metrics.expansions;
  });
}

}  // namespace

void IntroSortIndices(std::vector<uint64_t>& values, const std::function<bool(uint64_t, uint64_t)>& less) {
  const size_t n = values.size();
  if (n < 2) return;
  size_t log2 = 0;
  while ((size_t{1} << (log2 + 1)) <= n) ++log2;
  IntroSortRange(values, 0, n, 2 * log2, less);
}

uint64_t ShuffleKey(uint64_t seed, int32_t net) {
  uint64_t z = seed + static_cast<uint64_t>(static_cast<int64_t>(net)) * 0x9E3779B97F4A7C15ull;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

void SortNetRecords(std::vector<NetTreeRouteRecord>& records, const TreeRoutingPolicy& policy,
                    const RoutingConfig& config) {
  std::vector<OrderKeys> keys(records.size());
  for (size_t r = 0; r < records.size(); ++r) {
    const NetTreeIntent& intent = records[r].intent;
    OrderKeys& key = keys[r];
    key.net = intent.net_id;
    const auto listed = std::find(policy.priority_nets.begin(), policy.priority_nets.end(), intent.net_id);
    key.priority = static_cast<uint64_t>(listed - policy.priority_nets.begin());
    key.terminals = intent.terminals.size();
    for (const TreeTerminal& terminal : intent.terminals) key.box.bounds.Include(terminal.position);
    const Bounds& b = key.box.bounds;
    if (b.valid) {
      const double w = static_cast<double>(b.max_x) - static_cast<double>(b.min_x);
      const double h = static_cast<double>(b.max_y) - static_cast<double>(b.min_y);
      const double shorter = std::min(w, h);
      if (shorter > 0) key.box.aspect = std::max(w, h) / shorter;
    }
    const NetRule& rule = config.RuleFor(intent.net_id);
    const bool own = intent.net_id >= 1 && static_cast<uint64_t>(intent.net_id) < config.net_rules.size() && rule.width >= 1;
    key.width = own ? rule.width : config.trace_width;
    for (const TreeBranch& branch : intent.branches) {
      key.tree_length += Manhattan(intent.terminals[branch.first_terminal].position,
                                   intent.terminals[branch.second_terminal].position);
    }
    key.shuffle = ShuffleKey(config.seed, intent.net_id);
  }
  if (policy.net_order == TreeNetOrder::BoundingBoxRules) {
    for (size_t r = 0; r < records.size(); ++r) {
      if (!keys[r].box.bounds.valid) continue;
      for (size_t o = 0; o < records.size(); ++o) {
        if (o == r) continue;
        for (const TreeTerminal& terminal : records[o].intent.terminals) {
          if (Inside(keys[r].box.bounds, terminal.position)) ++keys[r].box.foreign_terminals;
        }
      }
    }
  }
  std::vector<uint64_t> order(records.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = r;
  const TreeNetOrder net_order = policy.net_order;
  IntroSortIndices(order, [&](uint64_t a, uint64_t b) { return RoutesBefore(keys[a], keys[b], net_order); });
  std::vector<NetTreeRouteRecord> sorted;
  sorted.reserve(records.size());
  for (uint64_t index : order) sorted.push_back(std::move(records[index]));
  records = std::move(sorted);
}

int64_t InteractionMargin(const RoutingConfig& config) {
  const int64_t step2 = SaturatingSum({config.grid_step, config.grid_step});
  int64_t margin = SaturatingSum({config.via_diameter, config.hole_clearance, config.trace_width, step2,
                                  config.clearance, config.clearance});
  for (const NetRule& rule : config.net_rules) {
    margin = std::max(margin, SaturatingSum({rule.via_diameter, config.hole_clearance, rule.width, step2,
                                             rule.clearance, rule.clearance}));
  }
  for (const AreaRule& rule : config.area_rules) {
    if (!rule.clearance) continue;
    margin = std::max(margin, SaturatingSum({config.via_diameter, config.hole_clearance, config.trace_width, step2,
                                             *rule.clearance, *rule.clearance}));
  }
  return margin;
}

bool BoundsOverlap(const Bounds& a, const Bounds& b) {
  return a.valid && b.valid && a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

bool RunConflicts(const std::vector<Bounds>& touched, int64_t margin, const std::vector<Bounds>& claimed) {
  for (const Bounds& area : touched) {
    Bounds grown;
    if (!area.valid) continue;
    grown.Include(Point{area.min_x, area.min_y}, margin);
    grown.Include(Point{area.max_x, area.max_y}, margin);
    for (const Bounds& box : claimed) {
      if (BoundsOverlap(grown, box)) return true;
    }
  }
  return false;
}

void MergeNetRun(MazeTreeRouteResult& into, MazeTreeRouteResult&& run) {
  into.reserved_exits += run.reserved_exits;
  into.zugzwangs.insert(into.zugzwangs.end(), run.zugzwangs.begin(), run.zugzwangs.end());
  auto append = [](auto& to, auto& from) { to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end())); };
  append(into.preview.segments, run.preview.segments);
  append(into.preview.arcs, run.preview.arcs);
  append(into.preview.vias, run.preview.vias);
  RouteMetrics& m = into.branch_metrics;
  const RouteMetrics& r = run.branch_metrics;
  m.routed_connections += r.routed_connections;
  m.unrouted_connections += r.unrouted_connections;
  m.expansions += r.expansions;
  m.route_length_nm += r.route_length_nm;
  m.via_count += r.via_count;
  m.fine_grid_retries += r.fine_grid_retries;
  m.fine_grid_rescues += r.fine_grid_rescues;
  m.alternate_partner_retries += r.alternate_partner_retries;
  m.alternate_partner_rescues += r.alternate_partner_rescues;
  m.connections_with_violations += r.connections_with_violations;
  m.budget_retries += r.budget_retries;
  m.budget_rescues += r.budget_rescues;
  m.self_contact_retries += r.self_contact_retries;
  m.self_contact_rescues += r.self_contact_rescues;
  m.search_box_widenings += r.search_box_widenings;
  RouteCleanupMetrics& c = into.cleanup_metrics;
  const RouteCleanupMetrics& rc = run.cleanup_metrics;
  c.input_segments += rc.input_segments;
  c.output_segments += rc.output_segments;
  c.input_length_nm += rc.input_length_nm;
  c.output_length_nm += rc.output_length_nm;
  c.shortcuts_evaluated += rc.shortcuts_evaluated;
  c.shortcuts_accepted += rc.shortcuts_accepted;
  c.runtime += rc.runtime;
  into.tidied_tracks += run.tidied_tracks;
  into.tidied_vias += run.tidied_vias;
  into.routed_nets += run.routed_nets;
  into.unrouted_nets += run.unrouted_nets;
  append(into.issues, run.issues);
}

}  // namespace router::routing::trees

namespace router::routing {

using namespace trees;

MazeTreeRouteResult RouteAllNetTrees(const Board& board, const RoutingConfig& config, const TreeRoutingPolicy& policy,
                                     const RoutingTraceContext& trace, RoutingControl* control) {
  TICKWARDEN_SCOPE("RouteAllNetTrees");
  const auto started = std::chrono::steady_clock::now();
  MazeTreeRouteResult result;
  result.seed = config.seed;
  EmitRunStarted(trace, config, policy, board);

  const auto finish = [&] {
    result.branch_metrics.runtime =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    EmitRunTerminal(trace, result);
  };

  const RoutingCapabilityReport capabilities = EvaluateRoutingCapabilities(board, config);
  if (!capabilities.Allowed()) {
    result.issues = capabilities.issues;
    for (const RoutingIssue& issue : capabilities.issues) {
      trace.Emit(TraceEvent::capability_blocked, [&](RoutingTraceEnvelope& envelope) {
        envelope.decision = TraceDecision::refused;
        envelope.reason_code = issue.code;
        envelope.fields.push_back(TraceText("detail", issue.message));
      });
    }
    finish();
    return result;
  }

  std::vector<Net> nets = board.nets;
  std::stable_sort(nets.begin(), nets.end(), [](const Net& a, const Net& b) { return a.code < b.code; });
  for (const Net& net : nets) {
    if (net.code < 1) continue;
    if (!policy.nets.empty() && std::find(policy.nets.begin(), policy.nets.end(), net.code) == policy.nets.end()) continue;
    NetTreeRouteRecord record;
    record.intent = BuildManhattanTreeIntent(board, net.code, policy.prim_dijkstra_gamma);
    const uint64_t terminals = record.intent.terminals.size();
    if (std::find(config.poured_nets.begin(), config.poured_nets.end(), net.name) != config.poured_nets.end()) {
      trace.ForNet(net.code).Emit(TraceEvent::net_selected, [&](RoutingTraceEnvelope& envelope) {
        envelope.decision = TraceDecision::refused;
        envelope.reason_code = "NET_DECLARED_POURED";
        envelope.fields.push_back(TraceText("net_name", net.name));
        envelope.objects.push_back({"net", TraceNetId(net.code)});
      });
      record.outcome = NetOutcome::not_routed_poured;
      if (terminals >= 2) result.poured_branches += terminals - 1;
      result.poured_net_names.push_back(net.name);
    } else if (terminals < 2) {
      record.issues.push_back({"TREE_NET_TERMINALS_INSUFFICIENT", std::to_string(terminals)});
    } else {
      result.scope.nets.push_back(net.code);
    }
    result.nets.push_back(std::move(record));
  }
  std::sort(result.scope.nets.begin(), result.scope.nets.end());
  SortNetRecords(result.nets, policy, config);

  if (!result.scope.Valid()) {
    result.scope.issues.push_back({"TREE_NO_ROUTABLE_NETS", ""});
    result.issues.insert(result.issues.end(), result.scope.issues.begin(), result.scope.issues.end());
    finish();
    return result;
  }

  uint64_t total_branches = 0;
  for (const NetTreeRouteRecord& record : result.nets) total_branches += RoutableBranches(record);
  PublishProgress(control, RoutingStage::Routing, 0, total_branches, "");
  ResetNetActivity(control);
  for (const NetTreeRouteRecord& record : result.nets) {
    if (!Routable(record)) continue;
    PublishNetActivity(control, record.intent.net_id, NetActivityState::Queued,
                       static_cast<uint32_t>(record.intent.branches.size()), 0, 0);
  }

  Board working = board;
  std::optional<PourIslandGuard> guard;
  if (config.pour_islands_mode != PourIslandsMode::off && !config.poured_nets.empty()) {
    guard.emplace(working, config, config.poured_nets, ZoneFillParameters{50000});
    if (!guard->Active()) guard.reset();
  }
  RoutingConfig worker_config = config;
  std::unique_ptr<LegalityCache> own_cache;
  if (config.use_legality_cache && config.legality_cache == nullptr) {
    own_cache = std::make_unique<LegalityCache>(config);
    worker_config.legality_cache = own_cache.get();
  }
  const FixedCopper fixed{board.tracks.size(), board.arcs.size(), board.vias.size()};
  std::vector<ProtectedPad> protected_pads;
  if (config.zugzwang_reservation) protected_pads = ProtectedPads(board, result.nets);

  uint64_t workers = 1;
  if (!trace.Enabled(TraceLevel::summary) && !guard) {
    workers = CapHelperThreads(config.net_workers);
    if (workers == 0) workers = 1;
  }

  NetTreeRun run;
  run.control = control;
  run.config = &config;
  run.records = &result.nets;
  run.protected_pads = &protected_pads;
  run.trace = &trace;
  run.total_branches = total_branches;
  run.policy = &policy;
  run.guard = guard ? &*guard : nullptr;
  run.guard_active = guard.has_value();
  run.working_board = &working;
  run.fixed = fixed;
  run.input_board = &board;
  const RoutingGeometry input_geometry = BuildRoutingGeometry(board, config);
  run.input_geometry = &input_geometry;
  run.capabilities = &capabilities;

  uint64_t branches_attempted = 0;
  bool stopped = false;
  if (workers <= 1) {
    for (uint64_t r = 0; r < result.nets.size() && !stopped; ++r) {
      if (!Routable(result.nets[r])) continue;
      stopped = RouteNetTree(run, working, result, result.nets[r], r, worker_config, branches_attempted, true, nullptr);
    }
  } else {
    const int64_t margin = InteractionMargin(config);
    // Workers never share a cache: worker 0 takes the run's own cache (the
    // calling thread waits while the batch runs), every other worker, and
    // worker 0 too when the caller attached a cache of its own, one of these.
    std::vector<std::unique_ptr<LegalityCache>> extra_caches;
    const bool caller_cache = worker_config.legality_cache != nullptr && own_cache == nullptr;
    uint64_t r = 0;
    while (r < result.nets.size() && !stopped) {
      std::vector<uint64_t> batch;
      uint64_t next = r;
      while (next < result.nets.size() && batch.size() < workers) {
        if (Routable(result.nets[next])) batch.push_back(next);
        ++next;
      }
      if (batch.empty()) break;
      if (batch.size() == 1) {
        stopped = RouteNetTree(run, working, result, result.nets[batch[0]], batch[0], worker_config, branches_attempted,
                               true, nullptr);
        r = batch[0] + 1;
        continue;
      }
      ++result.net_rounds;
      const size_t n = batch.size();
      const size_t caches_needed = worker_config.legality_cache == nullptr ? 0 : (caller_cache ? n : n - 1);
      while (extra_caches.size() < caches_needed) extra_caches.push_back(std::make_unique<LegalityCache>(config));
      std::vector<std::unique_ptr<NetRun>> runs;
      std::vector<std::thread> threads;
      runs.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        const NetTreeRouteRecord& record = result.nets[batch[i]];
        PublishNetActivity(control, record.intent.net_id, NetActivityState::Active,
                           static_cast<uint32_t>(record.intent.branches.size()), 0, 0);
        auto net_run = std::make_unique<NetRun>();
        net_run->board = working;
        net_run->record = record;
        runs.push_back(std::move(net_run));
      }
      for (size_t i = 0; i < n; ++i) {
        LegalityCache* cache = nullptr;
        if (worker_config.legality_cache != nullptr) {
          cache = caller_cache ? extra_caches[i].get() : (i == 0 ? worker_config.legality_cache : extra_caches[i - 1].get());
        }
        threads.emplace_back(Placed([&run, &worker_config, net_run = runs[i].get(), index = batch[i], cache] {
          RoutingConfig own = worker_config;
          own.legality_cache = cache;
          net_run->stopped = RouteNetTree(run, net_run->board, net_run->result, net_run->record, index, own,
                                          net_run->branches_attempted, false, &net_run->touched_areas);
        }));
      }
      for (std::thread& thread : threads) thread.join();

      const size_t tracks = working.tracks.size();
      const size_t arcs = working.arcs.size();
      const size_t vias = working.vias.size();
      std::vector<Bounds> claimed;
      for (size_t i = 0; i < n && !stopped; ++i) {
        NetRun& net_run = *runs[i];
        NetTreeRouteRecord& record = result.nets[batch[i]];
        if (!net_run.stopped && !RunConflicts(net_run.touched_areas, margin, claimed)) {
          const Board& done = net_run.board;
          for (size_t t = tracks; t < done.tracks.size(); ++t) working.tracks.push_back(done.tracks[t]);
          for (size_t a = arcs; a < done.arcs.size(); ++a) working.arcs.push_back(done.arcs[a]);
          for (size_t v = vias; v < done.vias.size(); ++v) working.vias.push_back(done.vias[v]);
          ClaimCopperFrom(done, tracks, arcs, vias, claimed);
          working.RebuildDerivedData();
          MergeNetRun(result, std::move(net_run.result));
          record = std::move(net_run.record);
          branches_attempted += net_run.branches_attempted;
          ++result.net_rounds_used;
          PublishProgress(control, RoutingStage::Routing, branches_attempted, total_branches,
                          fmt::format("net {}", record.intent.net_id));
          PublishRunTally(control, result);
          PublishNetActivity(control, record.intent.net_id,
                             record.connected ? NetActivityState::Routed : NetActivityState::Failed,
                             static_cast<uint32_t>(record.intent.branches.size()),
                             static_cast<uint32_t>(record.routed_branches),
                             static_cast<uint32_t>(record.unrouted_branches));
        } else {
          ++result.net_rounds_recomputed;
          const size_t t0 = working.tracks.size();
          const size_t a0 = working.arcs.size();
          const size_t v0 = working.vias.size();
          stopped = RouteNetTree(run, working, result, record, batch[i], worker_config, branches_attempted, true, nullptr);
          ClaimCopperFrom(working, t0, a0, v0, claimed);
        }
      }
      r = batch.back() + 1;
    }
  }

  if (guard) result.pour_measure_seconds = guard->Measured().seconds;
  EmitPreviewCheckpoint(trace, result.preview, "tree");
  trace.Emit(TraceEvent::validation_started, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceCount("nets_in_scope", result.scope.nets.size()));
  });
  working.RebuildDerivedData();

  uint64_t open = 0;
  for (const Airwire& airwire : working.airwires) {
    if (result.scope.Contains(airwire.net)) ++open;
  }
  if (open != result.branch_metrics.unrouted_connections) {
    result.issues.push_back({"ROUTING_TALLY_DISAGREES_WITH_BOARD",
                             fmt::format("the run counted {} connection(s) left and the board has {}; the copper "
                                         "does not do what the tally says it does",
                                         result.branch_metrics.unrouted_connections, open)});
  }

  result.validation = ValidateRoutePreview(board, result.scope, config, result.preview);
  for (const RoutingIssue& finding : result.validation.issues) {
    trace.Emit(TraceEvent::validation_finding, [&](RoutingTraceEnvelope& envelope) {
      envelope.decision = TraceDecision::rejected;
      envelope.reason_code = finding.code;
      envelope.fields.push_back(TraceText("detail", finding.message));
    });
  }
  trace.Emit(TraceEvent::validation_ended, [&](RoutingTraceEnvelope& envelope) {
    envelope.decision = result.validation.Valid() ? TraceDecision::accepted : TraceDecision::rejected;
    envelope.fields.push_back(TraceCount("findings", result.validation.issues.size()));
    envelope.fields.push_back(TraceFlag("valid", result.validation.Valid()));
  });
  if (stopped) {
    result.status = RouteRunStatus::cancelled;
    result.issues.push_back({"ROUTING_CANCELLED", fmt::format("the run was stopped after {} of {} branch(es)",
                                                              branches_attempted, total_branches)});
  } else if (result.unrouted_nets != 0 || !result.validation.Valid()) {
    result.status = result.routed_nets == 0 ? RouteRunStatus::failed : RouteRunStatus::partial;
  } else {
    result.status = RouteRunStatus::complete;
  }
  PublishRunTally(control, result);
  PublishProgress(control, RoutingStage::Finished, branches_attempted, total_branches,
                  std::string(RouteRunStatusName(result.status)));
  finish();
  if (own_cache) {
    const LegalityCacheStatistics statistics = own_cache->Statistics();
    result.cache_step_hits = statistics.step_hits;
    result.cache_step_fills = statistics.step_fills;
    result.cache_via_hits = statistics.via_hits;
    result.cache_via_fills = statistics.via_fills;
    result.cache_raster_hits = statistics.raster_hits;
  }
  return result;
}

}  // namespace router::routing
