// Runs of straight copper a tangent path may replace whole, and the
// obstacles near one run as discs grown by what the run's copper must keep
// from them.

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "geometry/predicates.h"
#include "routing/finishing/tangent_realisation_internal.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_scope.h"

namespace router::routing::tangent_detail {
namespace {

using NetPoint = std::tuple<int32_t, int64_t, int64_t>;
using LayerPoint = std::tuple<int32_t, RoutingLayer, int64_t, int64_t>;

NetPoint NetPointOf(int32_t net, Point p) { return {net, p.x, p.y}; }
LayerPoint LayerPointOf(int32_t net, RoutingLayer layer, Point p) { return {net, layer, p.x, p.y}; }

bool PointLess(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// A point of the segment's net strictly between its ends: exactly on its
// line (exact cross product) and inside its box. The points are sorted by
// x, so only those in the segment's x range are looked at.
bool HasPointInside(const RouteSegment& s, const std::vector<Point>& sorted_points) {
  const int64_t min_x = std::min(s.start.x, s.end.x), max_x = std::max(s.start.x, s.end.x);
  const int64_t min_y = std::min(s.start.y, s.end.y), max_y = std::max(s.start.y, s.end.y);
  auto it = std::lower_bound(sorted_points.begin(), sorted_points.end(), Point{min_x, INT64_MIN}, PointLess);
  for (; it != sorted_points.end() && it->x <= max_x; ++it) {
    const Point p = *it;
    if (p.y < min_y || p.y > max_y || p == s.start || p == s.end) continue;
    if (geometry::Orientation(s.start, s.end, p) == 0) return true;
  }
  return false;
}

uint64_t FindRepresentative(std::vector<uint64_t>& parent, uint64_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

std::vector<Run> FindRuns(const Board& board, const RoutingScope& scope, const RoutePreview& preview) {
  const std::vector<RouteSegment>& segments = preview.segments;
  std::set<NetPoint> terminals;
  std::set<NetPoint> smd_pads;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point at = board.PadBoardPosition(footprint, pad);
      terminals.insert(NetPointOf(pad.net, at));
      if (pad.type == "smd") smd_pads.insert(NetPointOf(pad.net, at));
    }
  }
  for (const Via& via : board.vias) terminals.insert(NetPointOf(via.net, via.at));
  for (const RouteVia& via : preview.vias) terminals.insert(NetPointOf(via.net, via.position));

  std::set<LayerPoint> arc_ends;
  std::map<int32_t, std::vector<Point>> net_points;
  for (const RouteArc& arc : preview.arcs) {
    arc_ends.insert(LayerPointOf(arc.net, arc.layer, arc.start));
    arc_ends.insert(LayerPointOf(arc.net, arc.layer, arc.end));
    net_points[arc.net].push_back(arc.start);
    net_points[arc.net].push_back(arc.end);
  }
  for (const RouteSegment& s : segments) {
    net_points[s.net].push_back(s.start);
    net_points[s.net].push_back(s.end);
  }
  for (const auto& [net, x, y] : terminals) net_points[net].push_back(Point{x, y});
  for (auto& [net, points] : net_points) {
    std::sort(points.begin(), points.end(), PointLess);
    points.erase(std::unique(points.begin(), points.end()), points.end());
  }

  std::map<LayerPoint, std::vector<uint64_t>> end_lists;
  for (uint64_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& s = segments[i];
    if (s.start == s.end) continue;
    end_lists[LayerPointOf(s.net, s.layer, s.start)].push_back(i);
    end_lists[LayerPointOf(s.net, s.layer, s.end)].push_back(i);
  }

  std::vector<bool> excluded(segments.size(), false);
  for (uint64_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& s = segments[i];
    excluded[i] = s.start == s.end || !scope.Contains(s.net) || smd_pads.count(NetPointOf(s.net, s.start)) != 0 ||
                  smd_pads.count(NetPointOf(s.net, s.end)) != 0 || HasPointInside(s, net_points[s.net]);
  }

  std::vector<uint64_t> parent(segments.size());
  for (uint64_t i = 0; i < parent.size(); ++i) parent[i] = i;
  for (const auto& [key, list] : end_lists) {
    if (list.size() != 2) continue;
    const auto& [net, layer, x, y] = key;
    if (terminals.count(NetPointOf(net, Point{x, y})) != 0 || arc_ends.count(key) != 0) continue;
    const uint64_t a = list[0], b = list[1];
    if (excluded[a] || excluded[b] || segments[a].width != segments[b].width) continue;
    parent[FindRepresentative(parent, a)] = FindRepresentative(parent, b);
  }

  std::map<std::pair<int32_t, uint64_t>, std::vector<uint64_t>> groups;
  for (uint64_t i = 0; i < segments.size(); ++i) {
    if (!excluded[i]) groups[{segments[i].net, FindRepresentative(parent, i)}].push_back(i);
  }

  std::vector<Run> runs;
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    std::map<std::pair<int64_t, int64_t>, uint64_t> end_counts;
    for (uint64_t i : members) {
      ++end_counts[{segments[i].start.x, segments[i].start.y}];
      ++end_counts[{segments[i].end.x, segments[i].end.y}];
    }
    std::optional<Point> start;
    for (const auto& [point, count] : end_counts) {
      if (count == 1) {
        start = Point{point.first, point.second};
        break;
      }
    }
    if (!start) continue;
    const RouteSegment& lowest = segments[members.front()];
    Run run{key.first, lowest.layer, lowest.width, {}, {*start}};
    std::vector<bool> used(members.size(), false);
    for (size_t pass = 0; pass < members.size(); ++pass) {
      const Point last = run.points.back();
      for (size_t m = 0; m < members.size(); ++m) {
        if (used[m]) continue;
        const RouteSegment& s = segments[members[m]];
        if (s.start == last || s.end == last) {
          used[m] = true;
          run.segments.push_back(members[m]);
          run.points.push_back(s.start == last ? s.end : s.start);
          break;
        }
      }
    }
    if (run.points.size() == members.size() + 1) runs.push_back(std::move(run));
  }
  return runs;
}

namespace {

// The per-net clearance of net n, or the default.
int64_t NetClearance(const RoutingGeometry& geometry, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < geometry.net_clearances.size() &&
      geometry.net_clearances[static_cast<size_t>(net)] > 0) {
    return geometry.net_clearances[static_cast<size_t>(net)];
  }
  return geometry.default_clearance;
}

int64_t ClearanceTowards(const RoutingGeometry& geometry, const RoutingConfig& config, int32_t run_net,
                         const RoutingObstacle& obstacle) {
  if (geometry.default_clearance <= 0) return config.clearance;
  const int64_t mask = obstacle.mask_clearance > 0 ? obstacle.mask_clearance : 0;
  const int64_t pair = geometry.PairClearanceOf(run_net, obstacle.net);
  if (obstacle.board_edge) return std::max(obstacle.own_clearance, mask);
  if (obstacle.own_clearance > 0) {
    return std::max({NetClearance(geometry, run_net), pair, obstacle.own_clearance, mask});
  }
  if (obstacle.area_clearance > 0) return std::max({pair, obstacle.area_clearance, mask});
  return std::max({NetClearance(geometry, obstacle.net), NetClearance(geometry, run_net), pair, mask});
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

int64_t Middle(int64_t lo, int64_t hi) {
  return static_cast<int64_t>(lo + (static_cast<__int128>(hi) - lo) / 2);
}

}  // namespace

std::vector<ModelObstacle> ModelObstacles(const RoutingGeometry& geometry, const RoutingConfig& config,
                                          const Run& run, int64_t margin_nm) {
  Bounds box;
  for (const Point& p : run.points) box.Include(p);
  const int64_t half_width = (run.width_nm + 1) / 2;
  std::vector<ModelObstacle> models;
  for (const RoutingObstacle& obstacle : geometry.obstacles) {
    if (obstacle.net == run.net || obstacle.layer != run.layer || obstacle.scope == ObstacleScope::Via) continue;
    const int64_t inflation =
        SaturatingAdd(SaturatingAdd(ClearanceTowards(geometry, config, run.net, obstacle), half_width), margin_nm);
    Bounds search;
    const int64_t grow = SaturatingAdd(inflation, 1000000);
    search.Include(Point{box.min_x, box.min_y}, grow);
    search.Include(Point{box.max_x, box.max_y}, grow);
    const Bounds& b = obstacle.bounds;
    if (b.max_x < search.min_x || b.min_x > search.max_x || b.max_y < search.min_y || b.min_y > search.max_y) {
      continue;
    }
    ModelObstacle model;
    model.description = std::string(obstacle.label.View());
    auto disc = [&](Point centre, int64_t radius) {
      model.discs.push_back(TangentDisc{static_cast<double>(centre.x), static_cast<double>(centre.y),
                                        static_cast<double>(SaturatingAdd(radius, inflation)), 1});
    };
    switch (obstacle.shape) {
      case ObstacleShape::Segment:
        model.centre = Point{Middle(obstacle.a.x, obstacle.b.x), Middle(obstacle.a.y, obstacle.b.y)};
        disc(obstacle.a, obstacle.radius);
        disc(obstacle.b, obstacle.radius);
        break;
      case ObstacleShape::Circle:
        model.centre = obstacle.a;
        disc(obstacle.a, obstacle.radius);
        break;
      case ObstacleShape::Polygon:
        if (obstacle.polygon.empty()) {
          model.centre = Point{Middle(b.min_x, b.max_x), Middle(b.min_y, b.max_y)};
        } else {
          __int128 sx = 0, sy = 0;
          for (const Point& p : obstacle.polygon) {
            sx += p.x;
            sy += p.y;
          }
          const auto count = static_cast<__int128>(obstacle.polygon.size());
          model.centre = Point{static_cast<int64_t>(sx / count), static_cast<int64_t>(sy / count)};
        }
        for (const Point& p : obstacle.polygon) disc(p, 0);
        break;
      case ObstacleShape::Box:
      default:
        model.centre = Point{Middle(b.min_x, b.max_x), Middle(b.min_y, b.max_y)};
        if (obstacle.shape == ObstacleShape::Box) {
          disc(Point{b.min_x, b.min_y}, 0);
          disc(Point{b.max_x, b.min_y}, 0);
          disc(Point{b.max_x, b.max_y}, 0);
          disc(Point{b.min_x, b.max_y}, 0);
        }
        break;
    }
    if (!model.discs.empty()) models.push_back(std::move(model));
  }
  return models;
}

}  // namespace router::routing::tangent_detail
