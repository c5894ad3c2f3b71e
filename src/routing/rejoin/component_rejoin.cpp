#include "routing/rejoin/component_rejoin.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>

#include "routing/rejoin/component_rejoin_internal.h"
#include "routing/trees/net_tree_router.h"
#include "routing/validation/routing_scope.h"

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

namespace component_join_detail {
namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

void Cancel(MazeRouteResult& result) {
  result.status = RouteRunStatus::cancelled;
  result.preview = RoutePreview{};
}

// Why the task cannot be routed, or empty when it can: both pads exist, are
// of the task's net and lie in a component.
std::string TaskFault(const Board& board, const ComponentJoinTask& task) {
  for (const MazeTerminalRef pad : {task.from, task.to}) {
    const std::string name = "pad " + std::to_string(pad.footprint) + ":" + std::to_string(pad.pad);
    const Pad* record = PadOf(board, pad);
    if (!record) return name + " does not exist";
    if (record->net != task.net) return name + " is not of net " + std::to_string(task.net);
    if (!ComponentOf(board, pad)) return name + " lies in no copper component";
  }
  return {};
}

}  // namespace

MazeRouteResult RouteComponentQueryWith(const RoutingConfig& config, const RoutingControl* control,
                                        const TwoTerminalSearch& search) {
  MazeRouteResult result = search(config);
  uint64_t used = result.metrics.expansions;
  int64_t time = result.metrics.runtime;
  RoutingConfig finer = config;
  uint64_t retries = 0;
  uint64_t rescues = 0;
  while (!result.Complete() && retries < config.fine_grid_retries && !CancelRequested(control)) {
    if (result.issues.empty() || result.issues.front().code != "ROUTING_NO_PATH") break;
    if (used >= config.search_expansions) break;
    // The halving persists: retries run at 1/2, 1/4, ... of the step.
    finer.grid_step /= 2;
    if (finer.grid_step < config.minimum_grid_step) break;
    const uint64_t remaining = config.search_expansions - used;
    finer.search_expansions = config.fine_grid_retry_expansions != 0
                                  ? std::min(remaining, config.fine_grid_retry_expansions)
                                  : remaining;
    MazeRouteResult retry = search(finer);
    if (retry.Complete()) ++rescues;
    result = std::move(retry);
    used = SaturatingAdd(used, result.metrics.expansions);
    time += result.metrics.runtime;
    ++retries;
  }
  result.metrics.expansions = used;
  result.metrics.runtime = time;
  result.metrics.fine_grid_retries += retries;
  result.metrics.fine_grid_rescues += rescues;
  if (CancelRequested(control)) Cancel(result);
  return result;
}

MazeRouteResult RouteComponentJoinWith(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                       RoutingControl* control, const JoinQuery& query) {
  if (const std::string fault = TaskFault(board, task); !fault.empty()) {
    MazeRouteResult refused;
    refused.status = RouteRunStatus::failed;
    refused.issues.push_back(RoutingIssue{"ROUTING_JOIN_TASK_INVALID", fault});
    return refused;
  }
  uint64_t queries = 0, used = 0, retries = 0, rescues = 0;
  int64_t runtime = 0;

  const auto ask = [&](MazeTerminalRef a, MazeTerminalRef b, bool task_goals) {
    std::vector<CopperGoal> goals;
    if (task_goals) {
      goals = task.goals;
    } else {
      goals = GoalsOf(board, config.stackup, task.net, *ComponentOf(board, b));
    }
    if (goals.empty()) {
      // Nothing of b's component but the pad itself: its anchor on every
      // enabled layer it is on.
      const Footprint& footprint = board.footprints[b.footprint];
      const Pad& pad = footprint.pads[b.pad];
      const Point anchor = board.PadBoardPosition(footprint, pad);
      for (uint64_t index = 0; index < RepresentableLayerCount(config.stackup); ++index) {
        const RoutingLayer layer = MakeRoutingLayer(index);
        if (config.stackup.Enabled(layer) && PadOnLayer(config.stackup, pad, footprint, layer)) {
          goals.push_back(CopperGoal{anchor, anchor, layer, true});
        }
      }
    }
    MazeRouteResult result = query(a, b, goals);
    ++queries;
    used = SaturatingAdd(used, result.metrics.expansions);
    retries += result.metrics.fine_grid_retries;
    rescues += result.metrics.fine_grid_rescues;
    runtime += result.metrics.runtime;
    return result;
  };
  const auto finish = [&](MazeRouteResult result) {
    if (CancelRequested(control)) Cancel(result);
    result.metrics.expansions = used;
    result.metrics.runtime = runtime;
    result.metrics.fine_grid_retries = retries;
    result.metrics.fine_grid_rescues = rescues;
    result.metrics.alternate_partner_retries += queries - 1;
    if (result.Complete() && queries > 1) ++result.metrics.alternate_partner_rescues;
    return result;
  };

  MazeRouteResult q1 = ask(task.from, task.to, true);
  if (q1.Complete() || CancelRequested(control)) return finish(std::move(q1));
  MazeRouteResult q2 = ask(task.to, task.from, false);
  if (q2.Complete() || CancelRequested(control)) return finish(std::move(q2));

  const PadGroupMap groups = PadGroups(board, task.net);
  const std::vector<MazeTerminalRef>& from_group = groups.at(*ComponentOf(board, task.from));
  const std::vector<MazeTerminalRef>& to_group = groups.at(*ComponentOf(board, task.to));
  uint64_t pairs = 0;
  for (size_t i = 0; i < from_group.size() && pairs < config.search_alternate_partners; ++i) {
    for (size_t j = 0; j < to_group.size() && pairs < config.search_alternate_partners; ++j) {
      const MazeTerminalRef a = from_group[i];
      const MazeTerminalRef b = to_group[j];
      if (a == task.from && b == task.to) continue;
      MazeRouteResult forward = ask(a, b, false);
      if (forward.Complete() || CancelRequested(control)) return finish(std::move(forward));
      MazeRouteResult backward = ask(b, a, false);
      if (backward.Complete() || CancelRequested(control)) return finish(std::move(backward));
      ++pairs;
    }
  }

  const uint64_t budget =
      SaturatingMul(SaturatingAdd(SaturatingMul(2, config.search_alternate_partners), 2), config.search_expansions);
  const bool saddle_gate_open = config.angle_policy == AnglePolicy::any_angle && config.neck_down_allowed &&
                                config.neck_down_width >= 1 && used < budget;
  // The saddle phase that would follow an open gate is not built yet; until
  // it is, an open gate ends like a closed one, with the first query.
  (void)saddle_gate_open;
  return finish(std::move(q1));
}

}  // namespace component_join_detail

MazeRouteResult RouteComponentJoin(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                   const RoutingTraceContext& trace, std::span<const Point> avoid_points,
                                   std::span<const SkeletonDisc> discs, RoutingControl* control,
                                   PadSaddleNeckBounds* /*bounds*/, ComponentJoinSaddleCache* /*cache*/) {
  RoutingScope scope;
  scope.nets = {task.net};
  return component_join_detail::RouteComponentJoinWith(
      board, task, config, control, [&](MazeTerminalRef a, MazeTerminalRef b, std::span<const CopperGoal> goals) {
        const MazeTerminalRef terminals[] = {a, b};
        return component_join_detail::RouteComponentQueryWith(config, control, [&](const RoutingConfig& attempt) {
          return RouteTwoTerminalNet(board, scope, attempt, trace, control, terminals, avoid_points, goals, discs);
        });
      });
}

MazeRouteResult RouteComponentJoin(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                   const RoutingTraceContext& trace, std::span<const Point> avoid_points,
                                   std::span<const SkeletonDisc> discs, RoutingControl* control,
                                   PadSaddleNeckBounds* bounds) {
  return RouteComponentJoin(board, task, config, trace, avoid_points, discs, control, bounds, nullptr);
}

}  // namespace router::routing
