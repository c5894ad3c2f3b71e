#include "routing/trees/net_tree_router.h"

#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "routing/model/board_evaluation.h"

namespace router::routing {
namespace {

uint64_t AbsoluteDifference(int64_t a, int64_t b) {
  // Unsigned so that two coordinates at opposite ends of the range cannot
  // overflow; the difference of two int64 values always fits 64 unsigned bits.
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

uint64_t ManhattanDistance(Point a, Point b) { return AbsoluteDifference(a.x, b.x) + AbsoluteDifference(a.y, b.y); }

}  // namespace

NetTreeIntent BuildManhattanTreeIntent(const Board& board, int32_t net_id, uint32_t gamma) {
  NetTreeIntent intent;
  intent.net_id = net_id;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      if (pad.net != net_id) continue;
      intent.terminals.push_back(TreeTerminal{f, p, board.PadBoardPosition(footprint, pad)});
    }
  }
  const auto& terminals = intent.terminals;
  const uint64_t count = terminals.size();
  if (count < 2) return intent;

  // A pad outside the join map keys a group of its own: the complement of its
  // index cannot collide with a component number of a real board.
  std::vector<uint64_t> group(count);
  {
    std::map<uint64_t, uint64_t> dense;
    for (uint64_t t = 0; t < count; ++t) {
      const auto found = board.joins.find({terminals[t].footprint_index, terminals[t].pad_index});
      const uint64_t key = found != board.joins.end() ? found->second : ~t;
      group[t] = dense.try_emplace(key, dense.size()).first->second;
    }
  }
  uint64_t groups = 0;
  for (uint64_t g : group) groups = std::max(groups, g + 1);
  if (groups < 2) return intent;

  // Prim over groups, keeping for every terminal of an unjoined group its
  // best pair with a joined terminal: least cost, then the smaller joined
  // index. Scanning the kept pairs in terminal order then finds the very pair
  // a scan of all (k, l) in index order would, at O(T^2) for the whole tree.
  std::vector<bool> joined(groups, false);
  // The gamma term charges each branch's leaving terminal with its distance
  // from the root in whole micrometres; the division comes first so that the
  // product stays within 64 bits for any board.
  std::vector<uint64_t> root_penalty(count, 0);
  if (gamma != 0) {
    for (uint64_t k = 0; k < count; ++k) {
      root_penalty[k] = static_cast<uint64_t>(gamma) * (ManhattanDistance(terminals[0].position, terminals[k].position) / 1000);
    }
  }
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> best_cost(count, 0);
  std::vector<uint64_t> best_from(count, kNone);
  std::vector<std::vector<uint64_t>> members(groups);
  for (uint64_t t = 0; t < count; ++t) members[group[t]].push_back(t);
  auto join_group = [&](uint64_t g) {
    joined[g] = true;
    for (uint64_t k : members[g]) {
      for (uint64_t l = 0; l < count; ++l) {
        if (joined[group[l]]) continue;
        const uint64_t cost = ManhattanDistance(terminals[k].position, terminals[l].position) + root_penalty[k];
        if (best_from[l] == kNone || cost < best_cost[l] || (cost == best_cost[l] && k < best_from[l])) {
          best_cost[l] = cost;
          best_from[l] = k;
        }
      }
    }
  };
  join_group(group[0]);
  while (intent.branches.size() + 1 < groups) {
    uint64_t pick = kNone;
    for (uint64_t l = 0; l < count; ++l) {
      if (joined[group[l]] || best_from[l] == kNone) continue;
      if (pick == kNone || best_cost[l] < best_cost[pick] ||
          (best_cost[l] == best_cost[pick] && best_from[l] < best_from[pick])) {
        pick = l;
      }
    }
    if (pick == kNone) break;
    intent.branches.push_back(TreeBranch{best_from[pick], pick});
    join_group(group[pick]);
  }
  return intent;
}

std::optional<TreeNetOrder> TreeNetOrderFromName(std::string_view name) {
  for (int32_t value = 0; value <= static_cast<int32_t>(TreeNetOrder::SeededShuffle); ++value) {
    const auto order = static_cast<TreeNetOrder>(value);
    if (TreeNetOrderName(order) == name) return order;
  }
  return std::nullopt;
}

}  // namespace router::routing

namespace router::routing {

std::string_view NetOutcomeName(NetOutcome outcome) {
  switch (outcome) {
    case NetOutcome::routed:
      return "routed";
    case NetOutcome::not_routed_poured:
      return "not-routed-because-poured";
    case NetOutcome::unrouted:
      break;
  }
  return "unrouted";
}

bool MazeTreeRouteResult::Complete() const {
  return status == RouteRunStatus::complete && issues.empty() && validation.Valid();
}

bool RouteScore::BetterThan(const RouteScore& other) const {
  const BoardEvaluation mine{unrouted_connections, valid, via_count, length_nm};
  const BoardEvaluation theirs{other.unrouted_connections, other.valid, other.via_count, other.length_nm};
  return mine.BetterThan(theirs);
}

RouteScore ScoreRoute(const MazeTreeRouteResult& result) {
  return RouteScore{result.branch_metrics.unrouted_connections, result.validation.Valid(),
                    result.branch_metrics.via_count, result.branch_metrics.route_length_nm};
}

std::vector<RefusedCell> RefusedFrontier(const MazeTreeRouteResult& result, int net) {
  std::vector<RefusedCell> cells;
  for (const NetTreeRouteRecord& record : result.nets) {
    if (net > 0 && record.intent.net_id != net) continue;
    for (const FailedBranch& failed : record.failed_branches) {
      cells.insert(cells.end(), failed.refused_frontier.begin(), failed.refused_frontier.end());
    }
  }
  return cells;
}

}  // namespace router::routing
