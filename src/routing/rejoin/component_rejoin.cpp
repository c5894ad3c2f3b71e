#include "routing/rejoin/component_rejoin.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "routing/trees/net_tree_router.h"

namespace router::routing {
namespace {

using PadGroupMap = std::map<uint64_t, std::vector<MazeTerminalRef>>;

std::optional<uint64_t> ComponentOf(const Board& board, MazeTerminalRef pad) {
  const auto found = board.joins.find({pad.footprint, pad.pad});
  if (found == board.joins.end()) return std::nullopt;
  return found->second;
}

const Pad* PadOf(const Board& board, MazeTerminalRef ref) {
  if (ref.footprint >= board.footprints.size()) return nullptr;
  const Footprint& footprint = board.footprints[ref.footprint];
  return ref.pad < footprint.pads.size() ? &footprint.pads[ref.pad] : nullptr;
}

// The copper of one component as search goals: tracks as pieces on their
// layer, arcs as their two ends on theirs, vias as points on every layer.
std::vector<CopperGoal> GoalsOf(const Board& board, const RoutingStackup& stackup, int32_t net, uint64_t component) {
  std::vector<CopperGoal> goals;
  for (size_t i = 0; i < board.tracks.size() && i < board.track_components.size(); ++i) {
    const Track& track = board.tracks[i];
    if (track.net != net || board.track_components[i] != component) continue;
    if (const auto layer = stackup.Find(track.layer)) goals.push_back(CopperGoal{track.start, track.end, *layer, true});
  }
  for (size_t i = 0; i < board.arcs.size() && i < board.arc_components.size(); ++i) {
    const TrackArc& arc = board.arcs[i];
    if (arc.net != net || board.arc_components[i] != component) continue;
    if (const auto layer = stackup.Find(arc.layer)) {
      goals.push_back(CopperGoal{arc.start, arc.start, *layer, true});
      goals.push_back(CopperGoal{arc.end, arc.end, *layer, true});
    }
  }
  for (size_t i = 0; i < board.vias.size() && i < board.via_components.size(); ++i) {
    const Via& via = board.vias[i];
    if (via.net == net && board.via_components[i] == component) goals.push_back(CopperGoal{via.at, via.at, 0, false});
  }
  return goals;
}

// The net's pads by component, ascending; pads in board order.
PadGroupMap PadGroups(const Board& board, int32_t net) {
  PadGroupMap groups;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    for (uint64_t p = 0; p < board.footprints[f].pads.size(); ++p) {
      if (board.footprints[f].pads[p].net != net) continue;
      if (const auto component = ComponentOf(board, {f, p})) groups[*component].push_back({f, p});
    }
  }
  return groups;
}

}  // namespace

std::vector<ComponentJoinTask> ComponentJoinTasks(const Board& board, const std::vector<int32_t>& nets,
                                                  const RoutingStackup& stackup) {
  std::vector<ComponentJoinTask> tasks;
  for (const int32_t net : nets) {
    const NetTreeIntent intent = BuildManhattanTreeIntent(board, net, 0);
    for (const TreeBranch& branch : intent.branches) {
      const TreeTerminal& in_tree = intent.terminals[branch.first_terminal];
      const TreeTerminal& joining = intent.terminals[branch.second_terminal];
      const MazeTerminalRef to{in_tree.footprint_index, in_tree.pad_index};
      const auto component = ComponentOf(board, to);
      // A pad in no component has no copper to aim at and no group to join.
      if (!component) continue;
      tasks.push_back(ComponentJoinTask{net, {joining.footprint_index, joining.pad_index}, to,
                                        GoalsOf(board, stackup, net, *component)});
    }
  }
  return tasks;
}

std::optional<ComponentJoinTask> MakeComponentJoinTask(const Board& board, MazeTerminalRef from, MazeTerminalRef to,
                                                       const RoutingStackup& stackup) {
  const auto from_component = ComponentOf(board, from);
  const auto to_component = ComponentOf(board, to);
  if (!from_component || !to_component || *from_component == *to_component) return std::nullopt;
  const Pad* from_pad = PadOf(board, from);
  const Pad* to_pad = PadOf(board, to);
  if (!from_pad || !to_pad) return std::nullopt;
  const int32_t net = from_pad->net;
  if (net <= 0 || net != to_pad->net) return std::nullopt;
  return ComponentJoinTask{net, from, to, GoalsOf(board, stackup, net, *to_component)};
}

std::vector<ComponentJoinTask> ComponentRestorationTasks(const Board& current, const Board& reference,
                                                         const std::vector<int32_t>& nets,
                                                         const RoutingStackup& stackup) {
  std::vector<ComponentJoinTask> tasks;
  for (const int32_t net : nets) {
    for (const auto& [reference_component, pads] : PadGroups(reference, net)) {
      std::map<uint64_t, MazeTerminalRef> first_in;
      for (const MazeTerminalRef& pad : pads) {
        if (const auto component = ComponentOf(current, pad)) first_in.try_emplace(*component, pad);
      }
      std::vector<std::pair<MazeTerminalRef, uint64_t>> noted;
      for (const auto& [component, pad] : first_in) noted.emplace_back(pad, component);
      std::sort(noted.begin(), noted.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.first.footprint, a.first.pad, a.second) < std::tuple(b.first.footprint, b.first.pad, b.second);
      });
      if (noted.size() < 2) continue;
      const auto& [anchor, anchor_component] = noted.front();
      const std::vector<CopperGoal> goals = GoalsOf(current, stackup, net, anchor_component);
      for (size_t i = 1; i < noted.size(); ++i) tasks.push_back(ComponentJoinTask{net, noted[i].first, anchor, goals});
    }
  }
  return tasks;
}

}  // namespace router::routing
