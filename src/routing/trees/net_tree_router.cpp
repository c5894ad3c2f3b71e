#include "routing/trees/net_tree_router.h"

#include <limits>
#include <map>
#include <optional>
#include <string_view>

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

  std::vector<bool> joined(groups, false);
  joined[group[0]] = true;
  // The gamma term charges each branch's leaving terminal with its distance
  // from the root in whole micrometres; the division comes first so that the
  // product stays within 64 bits for any board.
  std::vector<uint64_t> root_penalty(count, 0);
  if (gamma != 0) {
    for (uint64_t k = 0; k < count; ++k) {
      root_penalty[k] = static_cast<uint64_t>(gamma) * (ManhattanDistance(terminals[0].position, terminals[k].position) / 1000);
    }
  }
  while (intent.branches.size() + 1 < groups) {
    bool found = false;
    uint64_t best_cost = std::numeric_limits<uint64_t>::max();
    TreeBranch best;
    for (uint64_t k = 0; k < count; ++k) {
      if (!joined[group[k]]) continue;
      for (uint64_t l = 0; l < count; ++l) {
        if (joined[group[l]]) continue;
        const uint64_t cost = ManhattanDistance(terminals[k].position, terminals[l].position) + root_penalty[k];
        if (!found || cost < best_cost) {
          found = true;
          best_cost = cost;
          best = TreeBranch{k, l};
        }
      }
    }
    if (!found) break;
    intent.branches.push_back(best);
    joined[group[best.second_terminal]] = true;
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
