// The pattern attempt: before any expansion, try to join a start access and
// a goal access on one layer with a straight segment, an L or a Z.

#include <algorithm>
#include <vector>

#include "core/pad_geometry.h"
#include "routing/maze/maze_router_internal.h"

namespace router::routing::maze_internal {

namespace {

struct PatternPair {
  uint64_t cost = 0;  // lower bound of any pattern's cost for the pair
  uint64_t start = 0;
  uint64_t goal = 0;
};

bool PairLess(const PatternPair& a, const PatternPair& b) {
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.start != b.start) return a.start < b.start;
  return a.goal < b.goal;
}

int64_t Sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

bool GridSearch::PatternSegmentPasses(const State& a, const State& b) {
  const Point p{a.x, a.y};
  const Point q{b.x, b.y};
  const RoutingLayer layer = a.layer;
  if (OnSurfacePadCentre(p, q, layer)) return false;
  const int64_t dx = q.x - p.x;
  const int64_t dy = q.y - p.y;
  const bool on_grid = step > 0 && p.x % step == 0 && p.y % step == 0 && dx % step == 0 && dy % step == 0;
  const bool straight_or_diagonal = dx == 0 || dy == 0 || dx == dy || dx == -dy;
  if (a.layer == b.layer && !net_pads.empty()) {
    if (on_grid && straight_or_diagonal) {
      const Point unit{Sign(dx) * step, Sign(dy) * step};
      for (Point at = p; at != q; at = Point{at.x + unit.x, at.y + unit.y}) {
        if (PadStepRefused(at, Point{at.x + unit.x, at.y + unit.y}, layer)) return false;
      }
    } else {
      for (const NetPad& pad : net_pads) {
        if (!pad.terminal && SegmentTouchesPolygon(p, q, pad.corners)) return false;
      }
    }
  }
  if (TraceMeetsJointDisc(p, q, layer, discs)) return false;
  std::optional<size_t> direction;
  if (cache != nullptr && a.layer == b.layer && (dx == 0 || dy == 0) && on_grid) {
    direction = LegalityCache::DirectionOf(Point{Sign(dx) * step, Sign(dy) * step}, step);
  }
  if (direction) {
    const Point unit{Sign(dx) * step, Sign(dy) * step};
    for (Point at = p; at != q; at = Point{at.x + unit.x, at.y + unit.y}) {
      if (!cache->StepLegal(net, layer, at, *direction, margin, config.angle_policy)) return false;
    }
  } else if (!ClassifyRoutingSegment(*geometry, p, q, layer, net, margin, config.angle_policy).Legal()) {
    return false;
  }
  return !net_has_vias || SegmentContactsSameNetViasOnlyAtCentres(board, net, p, q, width / 2);
}

bool GridSearch::AttemptPattern() {
  if (config.pattern_routing_pairs == 0) return false;
  std::vector<PatternPair> pairs;
  for (uint64_t i = 0; i < start_accesses.size(); ++i) {
    const TerminalAccess& s = start_accesses[i];
    const auto origin = start_origin.find(s.state);
    if (origin == start_origin.end() || origin->second != i) continue;
    for (uint64_t j = 0; j < goal_accesses.size(); ++j) {
      const TerminalAccess& g = goal_accesses[j];
      if (g.state.layer != s.state.layer) continue;
      const uint64_t between =
          static_cast<uint64_t>(RouteSegmentLengthNm(Point{s.state.x, s.state.y}, Point{g.state.x, g.state.y}));
      pairs.push_back(PatternPair{SaturatingAdd(SaturatingAdd(s.length, between), g.length), i, j});
    }
  }
  std::sort(pairs.begin(), pairs.end(), PairLess);
  if (pairs.size() > config.pattern_routing_pairs) pairs.resize(config.pattern_routing_pairs);
  if (pairs.empty()) return false;

  std::vector<State> best_pattern;
  uint64_t best_cost = 0;
  for (const PatternPair& pair : pairs) {
    if (!best_pattern.empty() && pair.cost >= best_cost) break;
    const State& s = start_accesses[pair.start].state;
    const State& g = goal_accesses[pair.goal].state;
    const RoutingLayer layer = s.layer;
    const int64_t s_step = std::max<int64_t>(step, 1);
    const int64_t mx = s.x + s_step * ((g.x - s.x) / s_step / 2);
    const int64_t my = s.y + s_step * ((g.y - s.y) / s_step / 2);
    const std::vector<std::vector<State>> patterns = {
        {s, g},
        {s, State{g.x, s.y, layer}, g},
        {s, State{s.x, g.y, layer}, g},
        {s, State{mx, s.y, layer}, State{mx, g.y, layer}, g},
        {s, State{s.x, my, layer}, State{g.x, my, layer}, g},
    };
    for (const std::vector<State>& pattern : patterns) {
      bool passes = true;
      uint64_t length = 0;
      for (size_t k = 0; k + 1 < pattern.size() && passes; ++k) {
        if (SamePointStates(pattern[k], pattern[k + 1])) continue;
        passes = PatternSegmentPasses(pattern[k], pattern[k + 1]);
        length = SaturatingAdd(length, static_cast<uint64_t>(RouteSegmentLengthNm(
                                           Point{pattern[k].x, pattern[k].y}, Point{pattern[k + 1].x, pattern[k + 1].y})));
      }
      if (!passes) continue;
      const uint64_t cost =
          SaturatingAdd(SaturatingAdd(start_accesses[pair.start].length, goal_accesses[pair.goal].length), length);
      if (best_pattern.empty() || cost < best_cost) {
        best_pattern = pattern;
        best_cost = cost;
      }
      break;
    }
  }
  if (best_pattern.empty()) return false;
  for (size_t k = 1; k < best_pattern.size(); ++k) {
    if (SamePointStates(best_pattern[k], best_pattern[k - 1])) continue;
    explicit_predecessors[best_pattern[k]] = best_pattern[k - 1];
    states.Insert(best_pattern[k]).predecessor = kExplicitPredecessor;
  }
  trace.Emit(TraceEvent::goal_reached, [&](RoutingTraceEnvelope& e) {
    e.decision = TraceDecision::accepted;
    e.reason_code = "ROUTING_PATTERN_MATCHED";
    e.cost.g_cost_nm = best_cost > INT64_MAX ? INT64_MAX : static_cast<int64_t>(best_cost);
    e.cost.budget_used = result.metrics.expansions;
    e.fields = {TraceCount("pattern_bends", best_pattern.size() - 2)};
  });
  reached = best_pattern.back();
  ended_on_copper = goal_index.count(reached) == 0;
  if (cache != nullptr) cache->StopPrefill();
  return true;
}

}  // namespace router::routing::maze_internal
