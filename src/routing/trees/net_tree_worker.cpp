// The per-net worker: one net's tree laid branch by branch with the grid
// maze router, the retry ladder of a failed branch, the exit reservation of
// nearby pads of later nets, the per-branch cleanup, pour guard and tidy, and
// the net's validation and outcome.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "routing/model/routing_geometry.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/trees/net_tree_internal.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::trees {
namespace {

uint64_t AbsoluteDifference(int64_t a, int64_t b) {
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

uint64_t Manhattan(Point a, Point b) { return AbsoluteDifference(a.x, b.x) + AbsoluteDifference(a.y, b.y); }

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

int64_t SaturatingTimes(int64_t a, uint64_t times) {
  int64_t product = 0;
  if (times > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      __builtin_mul_overflow(a, static_cast<int64_t>(times), &product)) {
    return a < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return product;
}

Bounds Grown(const Bounds& box, int64_t margin) {
  Bounds grown;
  if (!box.valid) return grown;
  grown.Include(Point{box.min_x, box.min_y}, margin);
  grown.Include(Point{box.max_x, box.max_y}, margin);
  return grown;
}

bool Inside(const Bounds& box, Point p) {
  return box.valid && p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

// Union-find over a net's terminals: find halves paths, union points the
// first argument's root at the second's.
struct TerminalSets {
  std::vector<uint64_t> parent;

  explicit TerminalSets(uint64_t count) : parent(count) {
    for (uint64_t i = 0; i < count; ++i) parent[i] = i;
  }
  uint64_t Find(uint64_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void Unite(uint64_t a, uint64_t b) {
    const uint64_t ra = Find(a);
    const uint64_t rb = Find(b);
    if (ra != rb) parent[ra] = rb;
  }
  std::vector<uint64_t> Roots() {
    std::vector<uint64_t> roots(parent.size());
    for (uint64_t i = 0; i < parent.size(); ++i) roots[i] = Find(i);
    return roots;
  }
};

// A pad the reservation looked at, with its exit count before the net.
struct LookedAtPad {
  TreeTerminal terminal;
  int32_t net = 0;
  uint64_t exits_before = 0;
};

struct Reservation {
  std::vector<SkeletonDisc> discs;
  std::vector<LookedAtPad> looked_at;
};

Reservation ReserveExits(const NetTreeRun& run, const Board& working, MazeTreeRouteResult& result,
                         const NetTreeRouteRecord& record, uint64_t record_index) {
  const RoutingConfig& config = *run.config;
  Reservation reservation;
  Bounds box;
  for (const TreeTerminal& terminal : record.intent.terminals) box.Include(terminal.position);
  box = Grown(box, config.zugzwang_reach);
  const RoutingGeometry geometry = BuildRoutingGeometry(working, config);

  std::vector<ProtectedPad> candidates;
  const std::vector<NetTreeRouteRecord>& records = *run.records;
  for (uint64_t r = record_index + 1; r < records.size(); ++r) {
    const NetTreeRouteRecord& later = records[r];
    if (later.outcome == NetOutcome::not_routed_poured || later.intent.terminals.size() < 2 ||
        later.intent.net_id == record.intent.net_id) {
      continue;
    }
    for (const TreeTerminal& terminal : later.intent.terminals) candidates.push_back({terminal, later.intent.net_id});
  }
  if (run.protected_pads != nullptr) {
    candidates.insert(candidates.end(), run.protected_pads->begin(), run.protected_pads->end());
  }
  for (const ProtectedPad& candidate : candidates) {
    if (!geometry.Valid() || !Inside(box, candidate.terminal.position)) continue;
    const TerminalExitList exits = TerminalExits(working, config, geometry, candidate.terminal.footprint_index,
                                                 candidate.terminal.pad_index, nullptr, nullptr);
    if (exits.empty()) continue;
    reservation.looked_at.push_back({candidate.terminal, candidate.net, exits.size()});
    if (exits.size() > config.zugzwang_exits) continue;
    ++result.reserved_exits;
    for (const TerminalExit& exit : exits) AppendExitDiscs(exit, config, reservation.discs);
  }
  return reservation;
}

void DetectZugzwangs(const NetTreeRun& run, const Board& working, MazeTreeRouteResult& result, int32_t net,
                     const std::vector<LookedAtPad>& looked_at) {
  if (looked_at.empty()) return;
  const RoutingGeometry geometry = BuildRoutingGeometry(working, *run.config);
  for (const LookedAtPad& pad : looked_at) {
    if (!geometry.Valid()) continue;
    const TerminalExitList exits = TerminalExits(working, *run.config, geometry, pad.terminal.footprint_index,
                                                 pad.terminal.pad_index, nullptr, nullptr);
    if (!exits.empty()) continue;
    result.zugzwangs.push_back(
        Zugzwang{net, pad.net, pad.terminal.footprint_index, pad.terminal.pad_index, pad.exits_before});
  }
}

void AppendTouched(std::vector<Bounds>* touched, const MazeRouteResult& search) {
  if (touched == nullptr) return;
  Bounds box;
  for (const auto& cell : search.expanded_cells) box.Include(cell.first);
  for (const RouteSegment& segment : search.preview.segments) {
    box.Include(segment.start);
    box.Include(segment.end);
  }
  for (const RouteVia& via : search.preview.vias) box.Include(via.position);
  if (box.valid) touched->push_back(box);
}

void PublishRunTally(RoutingControl* control, const MazeTreeRouteResult& result) {
  PublishTally(control, result.branch_metrics.routed_connections, result.branch_metrics.unrouted_connections,
               result.routed_nets, result.routed_nets + result.unrouted_nets, result.preview.vias.size(),
               result.branch_metrics.route_length_nm);
}

bool HasIssue(const MazeRouteResult& search, std::string_view code) {
  return std::any_of(search.issues.begin(), search.issues.end(),
                     [code](const RoutingIssue& issue) { return issue.code == code; });
}

bool FirstIssueIs(const MazeRouteResult& search, std::string_view code) {
  return !search.issues.empty() && search.issues.front().code == code;
}

void EmitRescue(const RoutingTraceContext& trace, int32_t net, uint64_t branch, std::string_view reason,
                std::optional<int64_t> grid_step = std::nullopt) {
  trace.Emit(TraceEvent::branch_result, [&](RoutingTraceEnvelope& envelope) {
    envelope.decision = TraceDecision::accepted;
    envelope.reason_code = std::string(reason);
    if (grid_step) envelope.fields.push_back(TraceCount("grid_step_nm", static_cast<uint64_t>(*grid_step)));
    envelope.objects.push_back({"branch", TraceBranchId(net, branch)});
  });
}

enum class LadderEnd { complete, cancelled, failed };

// The state of one branch that the ladder works on.
struct BranchState {
  MazeRouteResult current;
  std::array<MazeTerminalRef, 2> pair;
  uint64_t a = 0;
  uint64_t b = 0;
  bool with_violations = false;
};

}  // namespace

std::string BranchIssueMessage(int32_t net, uint64_t branch, std::string_view message) {
  std::string text = fmt::format("net {}, branch {}", net, branch);
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  return text;
}

PourSplitDecision JudgePourSplit(PourIslandsMode mode, int64_t weight_permille, uint64_t parted) {
  if (parted == 0) return PourSplitDecision::none;
  switch (mode) {
    case PourIslandsMode::off:
      return PourSplitDecision::tolerated;
    case PourIslandsMode::cost: {
      // The weight lies within 0..1000000 and the product is judged in 128
      // bits, so no count of parted connections can wrap it below 999.
      const __int128 charge = static_cast<__int128>(std::max<int64_t>(weight_permille, 0)) * parted;
      return charge <= 999 ? PourSplitDecision::tolerated : PourSplitDecision::refused;
    }
    case PourIslandsMode::refuse:
      break;
  }
  return PourSplitDecision::refused;
}

std::vector<int64_t> FinerGridSteps(const RoutingConfig& config) {
  std::vector<int64_t> steps;
  for (uint64_t k = 0; k < config.fine_grid_retries; ++k) {
    // A shift of 63 or more leaves nothing of a 64-bit step; and a minimum of
    // 0 or less must not let the rung go on at step 0.
    const int64_t step = k + 1 >= 63 ? 0 : config.grid_step >> (k + 1);
    if (step <= 0 || step < config.minimum_grid_step) break;
    steps.push_back(step);
  }
  return steps;
}

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<uint64_t>::max();
  return product;
}

std::vector<std::pair<uint64_t, uint64_t>> AlternatePairs(const std::vector<TreeTerminal>& terminals,
                                                          const std::vector<uint64_t>& set_of, uint64_t a,
                                                          uint64_t b, uint64_t limit) {
  // Only the first `limit` pairs are ever searched, so the best are kept in a
  // short sorted list rather than sorting every pair of a large net.
  struct Candidate {
    uint64_t cost;
    uint64_t i;
    uint64_t j;
  };
  auto before = [](const Candidate& x, const Candidate& y) {
    if (x.cost != y.cost) return x.cost < y.cost;
    if (x.i != y.i) return x.i > y.i;
    return x.j > y.j;
  };
  std::vector<Candidate> kept;
  if (limit == 0) return {};
  for (uint64_t i = 0; i < terminals.size(); ++i) {
    for (uint64_t j = i + 1; j < terminals.size(); ++j) {
      if (set_of[i] == set_of[j]) continue;
      if ((i == a && j == b) || (i == b && j == a)) continue;
      const Candidate candidate{Manhattan(terminals[i].position, terminals[j].position), i, j};
      if (kept.size() == limit && !before(candidate, kept.back())) continue;
      kept.insert(std::upper_bound(kept.begin(), kept.end(), candidate, before), candidate);
      if (kept.size() > limit) kept.pop_back();
    }
  }
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (const Candidate& candidate : kept) pairs.emplace_back(candidate.i, candidate.j);
  return pairs;
}

void AppendExitDiscs(const TerminalExit& exit, const RoutingConfig& config, std::vector<SkeletonDisc>& discs) {
  if (exit.path.empty()) return;
  const int64_t reach = SaturatingAdd(config.trace_width, config.clearance);
  const auto trace_disc = [&](Point centre) {
    discs.push_back(SkeletonDisc{centre, reach, true, false, exit.layer, true});
  };
  for (size_t k = 0; k < exit.path.size(); ++k) {
    const Point from = exit.path[k];
    trace_disc(from);
    if (k + 1 == exit.path.size() || reach <= 0) continue;
    const Point to = exit.path[k + 1];
    const double dx = static_cast<double>(to.x) - static_cast<double>(from.x);
    const double dy = static_cast<double>(to.y) - static_cast<double>(from.y);
    const double m_real = std::hypot(dx, dy) / static_cast<double>(reach);
    // An exit step is a few grid steps long; anything beyond a million discs
    // is a nonsense geometry and is held there rather than exhausting memory.
    const uint64_t m = m_real >= 1e6 ? 1000000 : static_cast<uint64_t>(m_real);
    for (uint64_t s = 1; s <= m; ++s) {
      const double t = static_cast<double>(s) / static_cast<double>(m + 1);
      trace_disc(Point{from.x + static_cast<int64_t>(std::round(dx * t)), from.y + static_cast<int64_t>(std::round(dy * t))});
    }
  }
  const int64_t via_reach = SaturatingAdd(SaturatingAdd(config.via_diameter / 2, config.clearance), config.trace_width / 2);
  discs.push_back(SkeletonDisc{exit.path.back(), via_reach, false, true, 0, false});
}

bool RouteNetTree(const NetTreeRun& run, Board& working, MazeTreeRouteResult& result, NetTreeRouteRecord& record,
                  uint64_t record_index, const RoutingConfig& worker_config, uint64_t& branches_attempted,
                  bool publish, std::vector<Bounds>* touched) {
  const RoutingConfig& config = *run.config;
  const TreeRoutingPolicy& policy = *run.policy;
  const NetTreeIntent& intent = record.intent;
  const std::vector<TreeTerminal>& terminals = intent.terminals;
  const int32_t net = intent.net_id;
  RoutingControl* control = run.control;

  if (touched != nullptr) {
    Bounds box;
    for (const TreeTerminal& terminal : terminals) box.Include(terminal.position);
    int64_t margin = SaturatingTimes(worker_config.grid_step, worker_config.terminal_access_rings >= UINT64_MAX - 2
                                                                   ? UINT64_MAX
                                                                   : worker_config.terminal_access_rings + 2);
    if (worker_config.zugzwang_reservation) margin = SaturatingAdd(margin, worker_config.zugzwang_reach);
    box = Grown(box, margin);
    if (box.valid) touched->push_back(box);
  }
  if (record.outcome == NetOutcome::not_routed_poured || terminals.size() < 2) return false;

  const auto branch_count = static_cast<uint32_t>(intent.branches.size());
  if (publish) PublishNetActivity(control, net, NetActivityState::Active, branch_count, 0, 0);

  Reservation reservation;
  if (config.zugzwang_reservation) reservation = ReserveExits(run, working, result, record, record_index);
  const std::vector<SkeletonDisc>& discs = reservation.discs;

  TerminalSets sets(terminals.size());
  {
    std::map<uint64_t, uint64_t> first_of_group;
    for (uint64_t t = 0; t < terminals.size(); ++t) {
      const auto found = working.joins.find({terminals[t].footprint_index, terminals[t].pad_index});
      if (found == working.joins.end()) continue;
      const auto [first, fresh] = first_of_group.try_emplace(found->second, t);
      if (!fresh) sets.Unite(first->second, t);
    }
  }

  // Searches that take the run configuration still use the cache of this
  // worker: a legality cache has one owner thread, and the run
  // configuration's cache belongs to the calling thread.
  RoutingConfig run_search_config = config;
  run_search_config.legality_cache = worker_config.legality_cache;

  const RoutingTraceContext net_trace = run.trace->ForNet(net);
  net_trace.Emit(TraceEvent::net_selected, [&](RoutingTraceEnvelope& envelope) {
    envelope.fields.push_back(TraceCount("terminals", terminals.size()));
    envelope.fields.push_back(TraceCount("branches", intent.branches.size()));
    envelope.objects.push_back({"net", TraceNetId(net)});
  });

  std::vector<std::pair<uint64_t, CopperGoal>> goals;
  RoutingScope scope;
  scope.nets = {net};
  bool cancelled = false;

  for (uint64_t i = 0; i < intent.branches.size() && !cancelled; ++i) {
    if (CancelRequested(control)) {
      cancelled = true;
      break;
    }
    if (publish) PublishProgress(control, RoutingStage::Routing, branches_attempted, run.total_branches, fmt::format("net {}", net));
    ++branches_attempted;

    BranchState state;
    state.a = intent.branches[i].first_terminal;
    state.b = intent.branches[i].second_terminal;
    if (sets.Find(state.a) == sets.Find(state.b)) {
      bool found = false;
      uint64_t best = 0;
      for (uint64_t p = 0; p < terminals.size(); ++p) {
        for (uint64_t q = p + 1; q < terminals.size(); ++q) {
          if (sets.Find(p) == sets.Find(q)) continue;
          const uint64_t distance = Manhattan(terminals[p].position, terminals[q].position);
          if (!found || distance < best) {
            found = true;
            best = distance;
            state.a = p;
            state.b = q;
          }
        }
      }
      if (!found) {
        ++record.routed_branches;
        ++result.branch_metrics.routed_connections;
        if (publish) PublishRunTally(control, result);
        continue;
      }
    }

    const RoutingTraceContext branch_trace = net_trace.ForBranch(i);
    branch_trace.Emit(TraceEvent::branch_selected, [&](RoutingTraceEnvelope& envelope) {
      envelope.objects.push_back({"branch", TraceBranchId(net, i)});
    });

    const auto ref = [&](uint64_t t) { return MazeTerminalRef{terminals[t].footprint_index, terminals[t].pad_index}; };
    state.pair = {ref(state.a), ref(state.b)};
    std::vector<CopperGoal> branch_goals;
    if (config.join_net_copper) {
      const auto goals_of = [&](uint64_t terminal) {
        std::vector<CopperGoal> out;
        const uint64_t root = sets.Find(terminal);
        for (const auto& [owner, goal] : goals) {
          if (sets.Find(owner) == root) out.push_back(goal);
        }
        return out;
      };
      branch_goals = goals_of(state.b);
      if (branch_goals.empty()) {
        branch_goals = goals_of(state.a);
        if (!branch_goals.empty()) std::swap(state.pair[0], state.pair[1]);
      }
    }

    const auto search = [&](const Board& board, const RoutingConfig& with, std::array<MazeTerminalRef, 2> pair,
                            const std::vector<Point>& forbidden, const std::vector<CopperGoal>& search_goals) {
      MazeRouteResult found = RouteTwoTerminalNet(board, scope, with, branch_trace, control, pair, forbidden,
                                                  search_goals, discs);
      AppendTouched(touched, found);
      return found;
    };
    RouteMetrics& metrics = result.branch_metrics;

    state.current = search(working, worker_config, state.pair, {}, branch_goals);
    if (state.current.status == RouteRunStatus::cancelled) {
      cancelled = true;
      break;
    }
    metrics.expansions += state.current.metrics.expansions;
    metrics.search_box_widenings += state.current.metrics.search_box_widenings;

    // The retry ladder: each rung aims at one cause the last search reported.
    LadderEnd end = state.current.Complete() ? LadderEnd::complete : LadderEnd::failed;
    const auto ladder = [&]() -> LadderEnd {
      std::vector<Point> forbidden;
      for (uint64_t made = 0; made < config.search_self_contact_retries; ++made) {
        if (state.current.Complete() || !HasIssue(state.current, "ROUTING_VIA_OFF_CENTRE_CONTACT")) break;
        bool added = false;
        for (const RouteVia& via : state.current.preview.vias) {
          if (std::find(forbidden.begin(), forbidden.end(), via.position) != forbidden.end()) continue;
          forbidden.push_back(via.position);
          added = true;
        }
        if (!added) break;
        MazeRouteResult retry = search(working, worker_config, state.pair, forbidden, branch_goals);
        ++metrics.self_contact_retries;
        metrics.expansions += retry.metrics.expansions;
        if (retry.status == RouteRunStatus::cancelled) return LadderEnd::cancelled;
        if (retry.Complete()) {
          ++metrics.self_contact_rescues;
          EmitRescue(branch_trace, net, i, "ROUTING_SELF_CONTACT_RETRY_FOUND_A_PATH");
        }
        state.current = std::move(retry);
      }
      for (uint64_t k = 0; k < config.fine_grid_retries; ++k) {
        if (state.current.Complete() || !FirstIssueIs(state.current, "ROUTING_NO_PATH")) break;
        RoutingConfig finer = worker_config;
        finer.grid_step = k + 1 >= 63 ? 0 : config.grid_step >> (k + 1);
        if (config.fine_grid_retry_expansions != 0) {
          finer.search_expansions = std::min(finer.search_expansions, config.fine_grid_retry_expansions);
        }
        if (finer.grid_step <= 0 || finer.grid_step < config.minimum_grid_step) break;
        MazeRouteResult retry = search(working, finer, state.pair, {}, branch_goals);
        if (retry.status == RouteRunStatus::cancelled) return LadderEnd::cancelled;
        ++metrics.fine_grid_retries;
        metrics.expansions += retry.metrics.expansions;
        if (retry.Complete()) {
          ++metrics.fine_grid_rescues;
          EmitRescue(branch_trace, net, i, "ROUTING_FINER_GRID_FOUND_A_PATH", finer.grid_step);
        }
        state.current = std::move(retry);
      }
      if (!state.current.Complete()) {
        const std::vector<uint64_t> roots = sets.Roots();
        for (const auto& [p, q] : AlternatePairs(terminals, roots, state.a, state.b, config.search_alternate_partners)) {
          MazeRouteResult retry = search(working, run_search_config, {ref(p), ref(q)}, {}, {});
          ++metrics.alternate_partner_retries;
          if (retry.status == RouteRunStatus::cancelled) return LadderEnd::cancelled;
          metrics.expansions += retry.metrics.expansions;
          if (!retry.Complete()) continue;
          ++metrics.alternate_partner_rescues;
          EmitRescue(branch_trace, net, i, "ROUTING_ANOTHER_PAD_OF_THE_NET_WAS_REACHABLE");
          state.current = std::move(retry);
          state.a = p;
          state.b = q;
          state.pair = {ref(p), ref(q)};
          break;
        }
      }
      if (!state.current.Complete() && config.search_retry_multiple > 1 &&
          FirstIssueIs(state.current, "ROUTING_EXPANSION_BUDGET_EXHAUSTED")) {
        RoutingConfig larger = worker_config;
        // Saturates as the attempts' multiplier does: a wrapped budget would
        // be smaller than the one that just ran out.
        larger.search_expansions = SaturatingProduct(config.search_expansions, config.search_retry_multiple);
        MazeRouteResult retry = search(working, larger, state.pair, {}, branch_goals);
        ++metrics.budget_retries;
        if (retry.status == RouteRunStatus::cancelled) return LadderEnd::cancelled;
        metrics.expansions += retry.metrics.expansions;
        if (retry.Complete()) {
          ++metrics.budget_rescues;
          EmitRescue(branch_trace, net, i, "ROUTING_A_LARGER_BUDGET_FOUND_A_PATH");
          state.current = std::move(retry);
        }
      }
      if (!state.current.Complete() && config.commit_with_violations) {
        const Board bare = WithoutOtherNetTraces(working, net);
        // The stripped board is searched once; a cache prepared for it would
        // only be thrown away by the next search on the working board.
        RoutingConfig uncached = config;
        uncached.legality_cache = nullptr;
        MazeRouteResult retry = search(bare, uncached, {ref(state.a), ref(state.b)}, {}, {});
        if (retry.status == RouteRunStatus::cancelled) return LadderEnd::cancelled;
        metrics.expansions += retry.metrics.expansions;
        if (retry.Complete()) {
          EmitRescue(branch_trace, net, i, "ROUTING_PLACED_WITH_VIOLATION");
          ++metrics.connections_with_violations;
          state.current = std::move(retry);
          state.with_violations = true;
        }
      }
      return state.current.Complete() ? LadderEnd::complete : LadderEnd::failed;
    };
    if (end != LadderEnd::complete) end = ladder();
    if (end == LadderEnd::cancelled) {
      cancelled = true;
      break;
    }

    if (end == LadderEnd::failed) {
      const MazeRouteResult& last = state.current;
      const std::string code = last.issues.empty() ? std::string("ROUTING_NO_PATH") : last.issues.front().code;
      branch_trace.Emit(TraceEvent::branch_result, [&](RoutingTraceEnvelope& envelope) {
        envelope.decision = TraceDecision::refused;
        envelope.reason_code = code;
        envelope.cost.budget_used = last.metrics.expansions;
        envelope.objects.push_back({"branch", TraceBranchId(net, i)});
      });
      ++record.unrouted_branches;
      record.failed_branches.push_back(FailedBranch{i, code, last.blocking_nets, last.refused_cells});
      ++metrics.unrouted_connections;
      for (const RoutingIssue& issue : last.issues) {
        const RoutingIssue reworded{issue.code, BranchIssueMessage(net, i, issue.message)};
        record.issues.push_back(reworded);
        result.issues.push_back(reworded);
      }
      if (publish) PublishRunTally(control, result);
      continue;
    }

    // Accepting the branch.
    RoutePreview route = state.current.preview;
    route.arcs.clear();
    uint64_t length = state.current.metrics.route_length_nm;
    if (policy.cleanup_45 && !state.with_violations) {
      const RouteCleanupResult cleanup = CleanupRoutePreview45(working, scope, run_search_config, route);
      branch_trace.Emit(TraceEvent::cleanup_result, [&](RoutingTraceEnvelope& envelope) {
        envelope.decision = cleanup.improved ? TraceDecision::accepted : TraceDecision::rejected;
        if (!cleanup.improved) envelope.reason_code = "CLEANUP_NO_IMPROVEMENT";
        envelope.fields.push_back(TraceCount("shortcuts_evaluated", cleanup.metrics.shortcuts_evaluated));
        envelope.fields.push_back(TraceCount("shortcuts_accepted", cleanup.metrics.shortcuts_accepted));
        envelope.cost.length_delta_nm = cleanup.metrics.output_length_nm - static_cast<int64_t>(length);
        envelope.cost.bend_delta =
            static_cast<int64_t>(cleanup.metrics.output_segments) - static_cast<int64_t>(route.segments.size());
      });
      RouteCleanupMetrics& totals = result.cleanup_metrics;
      totals.input_segments += cleanup.metrics.input_segments;
      totals.output_segments += cleanup.metrics.output_segments;
      totals.input_length_nm += cleanup.metrics.input_length_nm;
      totals.output_length_nm += cleanup.metrics.output_length_nm;
      totals.shortcuts_evaluated += cleanup.metrics.shortcuts_evaluated;
      totals.shortcuts_accepted += cleanup.metrics.shortcuts_accepted;
      totals.runtime += cleanup.metrics.runtime;
      if (cleanup.improved) {
        route = cleanup.preview;
        route.arcs.clear();
        length = static_cast<uint64_t>(std::max<int64_t>(cleanup.metrics.output_length_nm, 0));
      }
    }

    const bool guarded = run.guard_active && run.guard != nullptr && &working == run.working_board;
    if (guarded) {
      const PourIslandVerdict verdict = run.guard->Judge(route);
      const uint64_t parted =
          verdict.missing_after > verdict.missing_before ? verdict.missing_after - verdict.missing_before : 0;
      const PourSplitDecision decision = JudgePourSplit(config.pour_islands_mode, config.pour_islands_weight_permille, parted);
      if (decision == PourSplitDecision::tolerated) ++result.pour_splits_tolerated;
      if (decision == PourSplitDecision::refused) {
        branch_trace.Emit(TraceEvent::branch_result, [&](RoutingTraceEnvelope& envelope) {
          envelope.decision = TraceDecision::refused;
          envelope.reason_code = "ROUTING_POUR_SPLIT";
          envelope.fields.push_back(TraceCount("pour_connections_parted", parted));
          envelope.objects.push_back({"branch", TraceBranchId(net, i)});
        });
        ++record.unrouted_branches;
        record.failed_branches.push_back(
            FailedBranch{i, "ROUTING_POUR_SPLIT", state.current.blocking_nets, state.current.refused_cells});
        ++metrics.unrouted_connections;
        ++result.pour_splits_refused;
        if (publish) PublishRunTally(control, result);
        continue;
      }
    }

    ++record.routed_branches;
    ++metrics.routed_connections;
    metrics.route_length_nm += length;
    metrics.via_count += state.current.metrics.via_count;
    branch_trace.Emit(TraceEvent::branch_result, [&](RoutingTraceEnvelope& envelope) {
      envelope.decision = TraceDecision::accepted;
      envelope.fields.push_back(TraceCount("segments", route.segments.size()));
      envelope.fields.push_back(TraceCount("vias", route.vias.size()));
      envelope.cost.length_delta_nm = static_cast<int64_t>(std::min<uint64_t>(length, std::numeric_limits<int64_t>::max()));
      envelope.cost.budget_used = state.current.metrics.expansions;
      envelope.objects.push_back({"branch", TraceBranchId(net, i)});
    });
    if (branch_trace.Enabled(TraceEvent::preview_delta)) EmitPreviewDeltas(branch_trace, route, false, "");

    sets.Unite(state.a, state.b);
    if (config.join_net_copper) {
      for (const RouteSegment& segment : route.segments) {
        goals.emplace_back(state.a, CopperGoal{segment.start, segment.end, segment.layer, true});
      }
      for (const RouteVia& via : route.vias) goals.emplace_back(state.a, CopperGoal{via.position, via.position, 0, false});
    }
    AppendAcceptedRoute(config.stackup, working, result.preview, route);
    if (guarded) run.guard->Commit(route);
    if (policy.publish_copper) PublishCopper(control, route.segments, route.vias);
    if (publish) PublishRunTally(control, result);
    branch_trace.Emit(TraceEvent::working_board_updated, [&](RoutingTraceEnvelope& envelope) {
      envelope.fields.push_back(TraceCount("working_tracks", working.tracks.size()));
      envelope.fields.push_back(TraceCount("working_vias", working.vias.size()));
      envelope.fields.push_back(TraceCount("accepted_segments", result.preview.segments.size()));
    });
  }

  // End of the net, also after a cancellation.
  DetectZugzwangs(run, working, result, net, reservation.looked_at);
  if (policy.tidy) {
    const CopperTidyResult tidied = TidyCopper(working, {net}, run.fixed);
    if (tidied.tracks_removed != 0 || tidied.arcs_removed != 0 || tidied.vias_removed != 0) {
      const bool deltas = net_trace.Enabled(TraceEvent::preview_delta);
      RoutePreview before;
      if (deltas) before = PreviewForNet(result.preview, net);
      DropTidiedCopper(result.preview, working, net, run.fixed, config.stackup);
      if (deltas) EmitPreviewDeltas(net_trace, RemovedCopper(before, PreviewForNet(result.preview, net)), true, "TIDY_IDLE_COPPER");
      result.tidied_tracks += tidied.tracks_removed;
      result.tidied_vias += tidied.vias_removed;
    }
  }
  const RoutePreview net_copper = PreviewForNet(result.preview, net);
  RouteValidationReport validation;
  if (touched == nullptr && run.input_geometry != nullptr) {
    ValidationKnowledge known;
    known.capabilities = run.capabilities;
    validation = ValidateRoutePreview(*run.input_board, scope, config, net_copper, ValidationFocus{}, *run.input_geometry,
                                      true, known);
  } else {
    validation = ValidateRoutePreview(*run.input_board, scope, config, net_copper);
  }
  if (record.unrouted_branches == 0 && validation.Valid()) {
    record.connected = true;
    record.outcome = NetOutcome::routed;
    ++result.routed_nets;
  } else {
    record.connected = false;
    record.outcome = NetOutcome::unrouted;
    ++result.unrouted_nets;
    record.issues.insert(record.issues.end(), validation.issues.begin(), validation.issues.end());
    result.issues.insert(result.issues.end(), validation.issues.begin(), validation.issues.end());
  }
  if (publish) {
    PublishRunTally(control, result);
    const NetActivityState state = cancelled          ? NetActivityState::Queued
                                   : record.connected ? NetActivityState::Routed
                                                      : NetActivityState::Failed;
    PublishNetActivity(control, net, state, branch_count, static_cast<uint32_t>(record.routed_branches),
                       static_cast<uint32_t>(record.unrouted_branches));
  }
  return cancelled;
}

}  // namespace router::routing::trees
