// The A* loop of the grid search: its metric and heuristic, the rules that
// judge each grid step and each via, and the ends of a search that finds no
// goal.

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/maze/refusal_history.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing::maze_internal {

namespace {

// Cancellation is polled at the first expansion and then every this many.
constexpr uint64_t kCancelPollExpansions = 1024;
// The live path picture is cut at this many segments.
constexpr size_t kPicturePathSegments = 256;
// A via may not touch the last this many links of its own path off-centre.
constexpr int kViaContactLinks = 8;

uint64_t AbsDifference(int64_t a, int64_t b) {
  return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
               : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

int64_t AsCost(uint64_t v) { return v > INT64_MAX ? INT64_MAX : static_cast<int64_t>(v); }

bool Collinear(Point a, Point b, Point c) {
  const __int128 cross = static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(b.y - a.y) * (c.x - a.x);
  return cross == 0;
}

constexpr int64_t kLineLimit = 2147483647;

bool WithinLineLimit(int64_t v) { return v >= -kLineLimit && v <= kLineLimit; }

}  // namespace

std::optional<State> GridSearch::Predecessor(const State& state) const {
  return PredecessorOf(state, states.Find(state));
}

std::optional<State> GridSearch::PredecessorOf(const State& state, const StateRecord* record) const {
  const uint8_t how = record == nullptr ? kExplicitPredecessor : record->predecessor;
  if (how == 0) return std::nullopt;
  if (how == kExplicitPredecessor) {
    const auto it = explicit_predecessors.find(state);
    if (it == explicit_predecessors.end()) return std::nullopt;
    return it->second;
  }
  if (how >= 16) return State{state.x, state.y, static_cast<RoutingLayer>(how - 16)};
  const Direction& d = directions[how - 1];
  return State{state.x - d.dx, state.y - d.dy, state.layer};
}

void GridSearch::Reach(uint64_t key, const State& next, uint64_t g, uint8_t how, uint32_t via) {
  StateRecord& record = states.Insert(key);
  record.g = g;
  record.costed = true;
  record.predecessor = how;
  record.via = via;
  Push(key, next, g);
}

uint64_t GridSearch::Metric(uint64_t dx, uint64_t dy) const {
  if (!diagonal) return SaturatingAdd(dx, dy);
  const uint64_t high = std::max(dx, dy);
  const uint64_t low = std::min(dx, dy);
  const unsigned __int128 diagonal_part =
      static_cast<unsigned __int128>(low / static_cast<uint64_t>(step)) * static_cast<uint64_t>(directions[4].cost);
  const unsigned __int128 total = static_cast<unsigned __int128>(high - low) + diagonal_part;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

uint64_t GridSearch::Heuristic(const State& state) const {
  uint64_t h = UINT64_MAX;
  for (const TerminalAccess& access : goal_accesses) {
    const uint64_t dx = AbsDifference(state.x, access.state.x);
    const uint64_t dy = AbsDifference(state.y, access.state.y);
    const uint64_t d = Metric(dx, dy);
    uint64_t v = 0;
    if (state.layer != access.state.layer) {
      v = via_cost;
      if (cheaper_via) {
        const uint64_t escape = static_cast<uint64_t>(config.escape_via_cost);
        for (const Bounds& box : geometry->via_cost_areas) {
          // The detour that takes the path through the box.
          auto gap = [](int64_t a, int64_t b, int64_t lo, int64_t hi) -> uint64_t {
            const int64_t far = std::max(a, b);
            const int64_t near = std::min(a, b);
            if (lo > far) return AbsDifference(lo, far);
            if (near > hi) return AbsDifference(near, hi);
            return 0;
          };
          const uint64_t gx = gap(state.x, access.state.x, box.min_x, box.max_x);
          const uint64_t gy = gap(state.y, access.state.y, box.min_y, box.max_y);
          const uint64_t through = Metric(SaturatingAdd(dx, SaturatingAdd(gx, gx)), SaturatingAdd(dy, SaturatingAdd(gy, gy)));
          v = std::min(v, SaturatingAdd(escape, through > d ? through - d : 0));
        }
      }
    }
    h = std::min(h, SaturatingAdd(SaturatingAdd(access.length, d), v));
  }
  for (const CopperGoal& goal : copper_goals) {
    const int64_t lo_x = std::min(goal.start.x, goal.end.x);
    const int64_t hi_x = std::max(goal.start.x, goal.end.x);
    const int64_t lo_y = std::min(goal.start.y, goal.end.y);
    const int64_t hi_y = std::max(goal.start.y, goal.end.y);
    const uint64_t dx = state.x < lo_x ? AbsDifference(lo_x, state.x) : state.x > hi_x ? AbsDifference(state.x, hi_x) : 0;
    const uint64_t dy = state.y < lo_y ? AbsDifference(lo_y, state.y) : state.y > hi_y ? AbsDifference(state.y, hi_y) : 0;
    uint64_t value = Metric(dx, dy);
    if (WithinLineLimit(state.x) && WithinLineLimit(state.y) && WithinLineLimit(goal.start.x) &&
        WithinLineLimit(goal.start.y) && WithinLineLimit(goal.end.x) && WithinLineLimit(goal.end.y)) {
      const __int128 ex = static_cast<__int128>(goal.end.x) - goal.start.x;
      const __int128 ey = static_cast<__int128>(goal.end.y) - goal.start.y;
      __int128 cross = ex * (state.y - goal.start.y) - ey * (state.x - goal.start.x);
      if (cross < 0) cross = -cross;
      const __int128 ax = ex < 0 ? -ex : ex;
      const __int128 ay = ey < 0 ? -ey : ey;
      const __int128 divisor = diagonal ? ax + ay : std::max(ax, ay);
      if (divisor != 0) value = std::max(value, static_cast<uint64_t>(cross / divisor));
    }
    h = std::min(h, value);
  }
  return h;
}

void GridSearch::Push(uint64_t key, const State& state, uint64_t g) {
  queue.push(SearchNode{key, g, SaturatingAdd(g, Heuristic(state)), sequence++});
}

bool GridSearch::IsGoal(const State& state) const {
  const bool near_goal_access = goal_points.valid && goal_points.min_x <= state.x && state.x <= goal_points.max_x &&
                                goal_points.min_y <= state.y && state.y <= goal_points.max_y;
  if (near_goal_access && goal_index.count(state) != 0) return true;
  if (copper_goals.empty()) return false;
  const Point p{state.x, state.y};
  bool match = false;
  if (step >= 1 && state.x % step == 0 && state.y % step == 0) {
    match = copper_goal_cells.count(CellKey(state.x, state.y, state.layer, step)) != 0 ||
            std::find(point_goals.begin(), point_goals.end(), p) != point_goals.end();
  } else {
    for (const CopperGoal& goal : copper_goals) {
      if (goal.segment ? goal.layer == state.layer && PointOnSegment(p, goal.start, goal.end) : goal.start == p) {
        match = true;
        break;
      }
    }
  }
  if (!match) return false;
  // Ending inside a pad of the net would join it off its centre.
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && board.PadCopperContains(footprint, pad, p)) return false;
    }
  }
  return true;
}

bool GridSearch::PadStepRefused(Point a, Point b, RoutingLayer layer) const {
  if (pad_cell_screen.Clear(a)) return false;
  const uint64_t key = CellKey(a.x, a.y, layer, step);
  if (const auto it = contact_cells.find(key); it != contact_cells.end()) {
    for (const uint64_t index : it->second) {
      if (PointOnSegment(contacts[index], a, b)) return true;
    }
  }
  if (const auto it = net_pad_cells.find(key); it != net_pad_cells.end()) {
    for (const uint64_t index : it->second) {
      const NetPad& pad = net_pads[index];
      if (!pad.terminal && SegmentTouchesPolygon(a, b, pad.corners)) return true;
    }
  }
  return false;
}

bool GridSearch::OnSurfacePadCentre(Point a, Point b, RoutingLayer layer) const {
  for (const State& centre : surface_pad_centres) {
    if (centre.layer == layer && PointOnSegment(Point{centre.x, centre.y}, a, b)) return true;
  }
  return false;
}

uint64_t GridSearch::StepPenalty(const State& next, uint64_t cost) const {
  if (config.step_preferences == nullptr) return 0;
  const StepPreferences& preferences = *config.step_preferences;
  uint64_t penalty = 0;
  const auto preferred = preferences.layers.find(net);
  if (preferred != preferences.layers.end() && preferred->second != next.layer &&
      preferences.off_layer_cost_permille > 0) {
    penalty = SaturatingAdd(
        penalty, static_cast<uint64_t>(static_cast<unsigned __int128>(cost) *
                                       static_cast<uint64_t>(preferences.off_layer_cost_permille) / 1000));
  }
  if (preferences.avoid_cost_permille > 0) {
    for (const StepAvoidDisc& disc : preferences.avoids) {
      const uint64_t dx = AbsDifference(next.x, disc.x);
      const uint64_t dy = AbsDifference(next.y, disc.y);
      if (disc.radius < 0 || dx > static_cast<uint64_t>(disc.radius) || dy > static_cast<uint64_t>(disc.radius)) {
        continue;
      }
      const unsigned __int128 squared = static_cast<unsigned __int128>(dx) * dx + static_cast<unsigned __int128>(dy) * dy;
      if (squared > static_cast<unsigned __int128>(disc.radius) * static_cast<uint64_t>(disc.radius)) continue;
      penalty = SaturatingAdd(
          penalty, static_cast<uint64_t>(static_cast<unsigned __int128>(cost) *
                                         static_cast<uint64_t>(preferences.avoid_cost_permille) / 1000));
      break;
    }
  }
  return penalty;
}

void GridSearch::PublishPicture(const State& state) {
  std::vector<RouteSegment> path;
  State current = state;
  while (path.size() < kPicturePathSegments) {
    const std::optional<State> previous = Predecessor(current);
    if (!previous || *previous == state) break;
    path.push_back(RouteSegment{Point{previous->x, previous->y}, Point{current.x, current.y}, current.layer, 0, net});
    current = *previous;
  }
  std::vector<RouteSegment> frontier;
  if (!queue.empty()) {
    const State top = states.StateOf(queue.top().key);
    const State from = Predecessor(top).value_or(top);
    frontier.push_back(RouteSegment{Point{from.x, from.y}, Point{top.x, top.y}, top.layer, 0, net});
  }
  display->Record(path);
  display->Publish(std::move(frontier), std::move(path));
}

void GridSearch::ExpandSteps(const State& state, uint64_t key, uint64_t g, uint32_t via,
                             const std::string& state_id) {
  const Point from{state.x, state.y};
  std::optional<Point> origin;
  if (via != 0) origin = states.Via(via);
  const bool traced = trace.Enabled(TraceEvent::transition_evaluated);
  for (size_t k = 0; k < directions.size(); ++k) {
    const Direction& direction = directions[k];
    const State next{state.x + direction.dx, state.y + direction.dy, state.layer};
    const Point to{next.x, next.y};
    TraceDecision decision = TraceDecision::rejected;
    std::string_view reason;
    uint64_t event_g = g;
    std::optional<ConductorVerdict> verdict;
    const uint64_t queue_before = queue.size();

    if (search_box && (to.x < search_box->min_x || to.x > search_box->max_x || to.y < search_box->min_y ||
                       to.y > search_box->max_y)) {
      reason = "SEARCH_BOX";
    } else if (!net_pad_cells.empty() && PadStepRefused(from, to, state.layer)) {
      reason = "ROUTING_SMD_PAD_ENTRY";
    } else {
      // The cheap rules first. The verdict decides only when none of them
      // refused the step; a trace names the verdict's obstacle whatever
      // refused it, so a traced search still asks for it.
      const bool pad_centre = OnSurfacePadCentre(from, to, state.layer);
      const bool joint = !pad_centre && TraceMeetsJointDisc(from, to, state.layer, discs);
      const bool off_centre = !pad_centre && !joint && origin && !Collinear(*origin, from, to) &&
                              !ViaSegmentContactIsCentred(*origin, config.via_diameter / 2, from, to, width / 2);
      if (!(pad_centre || joint || off_centre) || traced) {
        verdict = direction.cached >= 0
                      ? cache->StepVerdict(net, state.layer, from, static_cast<size_t>(direction.cached), margin,
                                           config.angle_policy)
                      : ClassifyRoutingSegment(*geometry, from, to, state.layer, net, margin, config.angle_policy);
      }
      if (pad_centre) {
        reason = "ROUTING_SMD_PAD_ENTRY";
      } else if (joint) {
        reason = "ROUTING_JOINT_CONSTRAINT";
      } else if (off_centre) {
        reason = "ROUTING_VIA_OFF_CENTRE_CONTACT";
      } else {
        const bool contacts_centred =
            !net_has_vias || SegmentContactsSameNetViasOnlyAtCentres(board, net, from, to, width / 2);
        if (verdict->Legal() && contacts_centred) {
          uint64_t cost = static_cast<uint64_t>(direction.cost);
          if (config.refusal_history != nullptr) {
            cost = SaturatingAdd(cost, config.refusal_history->StepCost(to, state.layer));
          }
          cost = SaturatingAdd(cost, StepPenalty(next, static_cast<uint64_t>(direction.cost)));
          const uint64_t new_g = SaturatingAdd(g, cost);
          event_g = new_g;
          uint64_t next_key = states.Beside(key, direction.columns, direction.rows);
          if (next_key == StateTable::kNoKey) next_key = states.KeyOf(next);
          // Made when missing: a record without a cost reads as no record.
          StateRecord& known = states.Insert(next_key);
          if (known.costed && new_g >= known.g) {
            decision = TraceDecision::dominated;
            reason = "SEARCH_STATE_ALREADY_CHEAPER";
          } else {
            decision = TraceDecision::queued;
            known.g = new_g;
            known.costed = true;
            known.predecessor = static_cast<uint8_t>(1 + k);
            known.via = via;
            Push(next_key, next, new_g);
          }
        } else if (verdict->Legal()) {
          reason = "ROUTING_VIA_OFF_CENTRE_CONTACT";
        } else {
          reason = contacts_centred ? verdict->Code() : std::string_view("ROUTING_VIA_OFF_CENTRE_CONTACT");
          if (RefusedByMovableCopper(*verdict, net)) {
            search_blockers.Note(verdict->obstacle_net, to, verdict->obstacle_label, verdict->obstacle_bounds);
            if (config.refusal_history_cost != 0) result.refused_cells.push_back(RefusedCell{to, state.layer});
          }
          // On an appended model another refusing obstacle than a rebuilt
          // model's may be named: remember the step to ask again.
          if (world != nullptr && !world->exact) {
            refused_steps.push_back(static_cast<uint64_t>(result.expanded_cells.size() - 1) << 8 | k);
          }
        }
      }
    }
    trace.Emit(TraceEvent::transition_evaluated, [&](RoutingTraceEnvelope& e) {
      e.decision = decision;
      e.reason_code = std::string(reason);
      e.cost.g_cost_nm = AsCost(event_g);
      e.cost.length_delta_nm = step;
      e.cost.queue_size_before = queue_before;
      e.objects.push_back(TraceObjectId{"transition", TraceTransitionId(state_id, "step", k)});
      if (verdict && verdict->obstacle != UINT64_MAX) {
        e.objects.push_back(TraceObjectId{"obstacle", TraceObstacleOrdinalId(verdict->obstacle_label, verdict->obstacle)});
        e.fields.push_back(TraceText("obstacle_net", verdict->obstacle_net == -1 ? std::string("keepout")
                                                                                 : TraceNetId(verdict->obstacle_net)));
      }
      e.geometry = TraceSegmentShape{from, to, width, state.layer, net};
    });
  }
}

void GridSearch::ConsiderVia(const State& state, uint64_t key, uint64_t g, uint32_t via,
                             const std::string& state_id) {
  const Point p{state.x, state.y};
  const RoutingStackup& stackup = config.stackup;
  const int64_t diameter = config.via_diameter;
  const bool want_reason = trace.Enabled(TraceEvent::via_considered);

  bool landing_legal = true;
  bool pad_passed = true;
  bool own_track_passed = true;
  std::optional<ConductorVerdict> landing;
  uint64_t refusing_layer = UINT64_MAX;
  bool cached_refusal = false;
  auto check_uncached = [&] {
    landing = ClassifyViaLanding(*geometry, stackup, p, net, diameter, config.clearance, &refusing_layer);
    landing_legal = landing->Legal();
    // A via that no pad's rectangle comes near passes the pad check.
    if (pad_screen == nullptr) pad_screen = &own_pad_screen.emplace(board);
    pad_passed = CheckViaOnPads(board, config, p, diameter, config.via_drill, net, pad_screen).allowed;
    own_track_passed = true;
    for (const Track* track : net_tracks) {
      if (!ViaSegmentContactIsCentred(p, diameter / 2, track->start, track->end, track->width / 2)) {
        own_track_passed = false;
        break;
      }
    }
  };
  if (cache != nullptr) {
    if (!cache->ViaLegal(net, p, board, config)) {
      cached_refusal = true;
      if (want_reason) check_uncached();
    }
  } else {
    check_uncached();
  }

  const bool forbidden = std::find(forbidden_via_sites.begin(), forbidden_via_sites.end(), p) != forbidden_via_sites.end();
  bool own_path = false;
  for (const SkeletonDisc& disc : discs) {
    if (disc.blocks_vias && ViaTooCloseToSegment(disc.centre, 0, p, p, disc.radius)) {
      own_path = true;
      break;
    }
  }
  if (!own_path && via != 0 && ViaBordersOverlap(p, diameter, states.Via(via), diameter)) {
    own_path = true;
  }
  // Walking the path back only matters when nothing else refused the via, or
  // when a trace names the reason.
  const bool refused = cached_refusal || !landing_legal || !pad_passed || !own_track_passed;
  if (!forbidden && !own_path && (!refused || want_reason)) {
    // The path back by keys while it stays on the frame.
    State later = state;
    uint64_t later_key = key;
    for (int link = 0; link < kViaContactLinks; ++link) {
      const StateRecord* record = later_key != StateTable::kNoKey ? states.Find(later_key) : states.Find(later);
      const std::optional<State> previous = PredecessorOf(later, record);
      if (!previous) break;
      const State earlier = *previous;
      const uint8_t how = record == nullptr ? kExplicitPredecessor : record->predecessor;
      if (how >= 1 && how < 16) {
        later_key = states.Beside(later_key, -directions[how - 1].columns, -directions[how - 1].rows);
      } else if (how >= 16 && how != kExplicitPredecessor) {
        later_key = states.OnLayer(later_key, static_cast<RoutingLayer>(how - 16));
      } else {
        later_key = StateTable::kNoKey;
      }
      const Point q{earlier.x, earlier.y};
      const Point r{later.x, later.y};
      if (q != r && !Collinear(p, r, q) && !ViaSegmentContactIsCentred(p, diameter / 2, q, r, width / 2)) {
        own_path = true;
        break;
      }
      later = earlier;
    }
  }
  const bool allowed = !cached_refusal && landing_legal && pad_passed && own_track_passed && !forbidden && !own_path;
  if (!allowed && !want_reason) return;
  const uint64_t cost = static_cast<uint64_t>(std::max<int64_t>(ViaCostAt(*geometry, config, p), 0));

  trace.Emit(TraceEvent::via_considered, [&](RoutingTraceEnvelope& e) {
    e.decision = allowed ? TraceDecision::generated : TraceDecision::rejected;
    if (!allowed) {
      if (own_path) {
        e.reason_code = "ROUTING_VIA_OWN_PATH_CONTACT";
      } else if (forbidden) {
        e.reason_code = "ROUTING_VIA_SITE_FORBIDDEN_BY_RETRY";
      } else if (!pad_passed) {
        e.reason_code = "ROUTING_VIA_PAD_OVERLAP";
      } else if (!own_track_passed) {
        e.reason_code = "ROUTING_VIA_OFF_CENTRE_CONTACT";
      } else if (landing) {
        e.reason_code = std::string(landing->Code());
      }
    }
    e.cost.via_cost_nm = AsCost(cost);
    e.objects.push_back(TraceObjectId{"search_state", state_id});
    if (!allowed && landing && !landing->Legal()) {
      if (refusing_layer != UINT64_MAX && refusing_layer < 64) {
        e.objects.push_back(
            TraceObjectId{"refusing_layer", TraceLayerId(stackup, static_cast<RoutingLayer>(refusing_layer))});
      }
      if (landing->obstacle != UINT64_MAX) {
        e.objects.push_back(TraceObjectId{"obstacle", TraceObstacleOrdinalId(landing->obstacle_label, landing->obstacle)});
      }
    }
    e.geometry = TraceViaShape{p, diameter, config.via_drill, net, std::nullopt, std::nullopt};
  });
  if (!allowed) return;

  uint32_t here = 0;  // the via point, kept when first needed
  for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (layer == state.layer || !stackup.Enabled(layer)) continue;
    const State next{p.x, p.y, layer};
    const uint64_t new_g = SaturatingAdd(g, cost);
    uint64_t next_key = states.OnLayer(key, layer);
    if (next_key == StateTable::kNoKey) next_key = states.KeyOf(next);
    const StateRecord* known = states.Find(next_key);
    const bool dominated = known != nullptr && known->costed && known->g <= new_g;
    if (!dominated) {
      if (here == 0) here = states.AddVia(p);
      Reach(next_key, next, new_g, static_cast<uint8_t>(16 + state.layer), here);
    }
    trace.Emit(TraceEvent::via_disposition, [&](RoutingTraceEnvelope& e) {
      e.decision = dominated ? TraceDecision::dominated : TraceDecision::queued;
      if (dominated) e.reason_code = "SEARCH_STATE_ALREADY_CHEAPER";
      e.cost.g_cost_nm = AsCost(new_g);
      e.cost.via_cost_nm = AsCost(cost);
      e.objects = {TraceObjectId{"from_layer", TraceLayerId(stackup, state.layer)},
                   TraceObjectId{"to_layer", TraceLayerId(stackup, layer)}};
    });
    if (!dominated) {
      trace.Emit(TraceEvent::layer_changed, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::queued;
        e.objects = {TraceObjectId{"to_layer", TraceLayerId(stackup, layer)}};
        e.fields = {TraceCount("to_layer_index", layer)};
      });
    }
  }
}

bool GridSearch::SearchAStar() {
  // The one timer of the loop: a timer around each expansion's steps and via
  // read the clock twice per expansion, which cost more than the steps
  // themselves once their verdicts come from the raster.
  TICKWARDEN_SCOPE("SearchAStar");
  uint64_t& expansions = result.metrics.expansions;
  const bool multilayer = config.stackup.Count() > 1;
  while (expansions < budget && !queue.empty()) {
    const SearchNode node = queue.top();
    queue.pop();
    const StateRecord* record = states.Find(node.key);
    const State state = states.StateOf(node.key);
    if (record == nullptr || !record->costed || node.g != record->g) {
      trace.Emit(TraceEvent::state_popped, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::dominated;
        e.reason_code = "SEARCH_STATE_SUPERSEDED";
        e.cost.g_cost_nm = AsCost(node.g);
        e.cost.f_cost_nm = AsCost(node.f);
        e.cost.queue_size_after = queue.size();
        e.objects.push_back(TraceObjectId{
            "search_state", TraceSearchStateId(Point{state.x, state.y}, state.layer, expansions)});
      });
      continue;
    }
    // The record cannot change while the state is expanded (its neighbours
    // are other states), so its via point is read once.
    const uint32_t via = record->via;
    const uint64_t before = expansions++;
    if (before % kCancelPollExpansions == 0 && CancelRequested(control)) {
      result.status = RouteRunStatus::cancelled;
      result.metrics.unrouted_connections = 1;
      result.issues.push_back(RoutingIssue{"ROUTING_CANCELLED", ""});
      trace.Emit(TraceEvent::budget_reached, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = "ROUTING_CANCELLED";
        e.cost.budget_used = expansions;
        e.cost.budget_limit = budget;
        e.cost.queue_size_after = queue.size();
      });
      return false;
    }
    result.expanded_cells.emplace_back(Point{state.x, state.y}, state.layer);
    if (display && display->Due(expansions)) PublishPicture(state);
    std::string state_id;
    if (trace.Enabled(TraceEvent::state_popped)) {
      state_id = TraceSearchStateId(Point{state.x, state.y}, state.layer, expansions - 1);
    }
    trace.Emit(TraceEvent::state_popped, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::accepted;
      e.cost.g_cost_nm = AsCost(node.g);
      e.cost.h_cost_nm = AsCost(node.f - node.g);
      e.cost.f_cost_nm = AsCost(node.f);
      e.cost.queue_size_after = queue.size();
      e.cost.budget_used = expansions;
      e.cost.budget_limit = budget;
      e.objects.push_back(TraceObjectId{"search_state", state_id});
    });
    trace.Emit(TraceEvent::frontier_sample, [&](RoutingTraceEnvelope& e) {
      e.objects.push_back(TraceObjectId{"search_state", state_id});
      e.geometry = TracePoint{Point{state.x, state.y}, state.layer};
    });
    if (IsGoal(state)) {
      trace.Emit(TraceEvent::goal_reached, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        e.cost.g_cost_nm = AsCost(node.g);
        e.cost.budget_used = expansions;
        const std::string id = state_id.empty()
                                   ? TraceSearchStateId(Point{state.x, state.y}, state.layer, expansions - 1)
                                   : state_id;
        e.objects.push_back(TraceObjectId{"search_state", id});
      });
      reached = state;
      ended_on_copper = goal_index.count(state) == 0;
      // No lookup follows: let the prefill threads go before the copper is
      // built and validated.
      if (cache != nullptr) cache->StopPrefill();
      return true;
    }
    ExpandSteps(state, node.key, node.g, via, state_id);
    if (multilayer) ConsiderVia(state, node.key, node.g, via, state_id);
  }
  return false;
}

// The search ran on a model that took copper in by appending, which refuses
// the same steps as a rebuilt one but may name another of several refusing
// obstacles. The blockers a failure reports are named by the refusing
// obstacle, so every refused step is asked again, in the order the search
// met them, of a model built from the board.
void GridSearch::NameBlockersAsRebuilt() {
  TICKWARDEN_SCOPE("NameBlockersAsRebuilt");
  const RoutingGeometry rebuilt = BuildRoutingGeometry(board, config);
  search_blockers = BlockerMaps{};
  result.refused_cells.clear();
  for (const uint64_t refused : refused_steps) {
    const auto& [point, layer] = result.expanded_cells[static_cast<size_t>(refused >> 8)];
    const Direction& direction = directions[refused & 0xff];
    const Point to{point.x + direction.dx, point.y + direction.dy};
    const ConductorVerdict verdict =
        ClassifyRoutingSegment(rebuilt, point, to, layer, net, margin, config.angle_policy);
    if (RefusedByMovableCopper(verdict, net)) {
      search_blockers.Note(verdict.obstacle_net, to, verdict.obstacle_label, verdict.obstacle_bounds);
      if (config.refusal_history_cost != 0) result.refused_cells.push_back(RefusedCell{to, layer});
    }
  }
}

void GridSearch::FinishWithoutPath() {
  result.status = RouteRunStatus::failed;
  result.metrics.unrouted_connections = 1;
  // The queue counts as dry when nothing live is left in it: a node whose
  // state was later reached more cheaply would only be popped and dropped.
  bool live = false;
  for (const SearchNode& node : queue.Nodes()) {
    const StateRecord* record = states.Find(node.key);
    if (record != nullptr && record->costed && record->g == node.g) {
      live = true;
      break;
    }
  }
  std::string code;
  if (!live) {
    // Also when the last expansion used up the budget exactly: the search
    // had nothing left to try, so more budget would not have helped.
    code = "ROUTING_NO_PATH";
    if (world != nullptr && !world->exact) NameBlockersAsRebuilt();
    result.issues.push_back(RoutingIssue{code, RecordMovableBlockers(result, search_blockers)});
  } else {
    code = "ROUTING_EXPANSION_BUDGET_EXHAUSTED";
    result.issues.push_back(RoutingIssue{code, ""});
  }
  trace.Emit(TraceEvent::budget_reached, [&](RoutingTraceEnvelope& e) {
    e.decision = TraceDecision::refused;
    e.reason_code = code;
    e.cost.budget_used = result.metrics.expansions;
    e.cost.budget_limit = budget;
    e.cost.queue_size_after = queue.size();
  });
}

}  // namespace router::routing::maze_internal
