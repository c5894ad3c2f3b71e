// The copper around one connection: the movable copper of other nets that
// refused it, the terminal's own existing copper as starts and goals, and the
// board its copper is validated against.

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "routing/maze/maze_router_internal.h"

namespace router::routing::maze_internal {

std::string RecordMovableBlockers(MazeRouteResult& result, const BlockerMaps& blockers) {
  if (blockers.refusals.empty()) return {};
  std::vector<std::pair<int32_t, uint64_t>> pairs(blockers.refusals.begin(), blockers.refusals.end());
  // Most refusals first, ties by net: the order never depends on the map's.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  result.blocking_nets.reserve(result.blocking_nets.size() + pairs.size());
  for (const auto& [blocking_net, count] : pairs) {
    MazeRouteResult::BlockingNet record;
    record.net = blocking_net;
    record.refusals = count;
    if (const auto point = blockers.first_points.find(blocking_net); point != blockers.first_points.end()) {
      record.first_point = point->second;
      record.has_point = true;
    }
    if (const auto conductor = blockers.first_conductors.find(blocking_net);
        conductor != blockers.first_conductors.end()) {
      record.description = conductor->second.first;
      record.bounds = conductor->second.second;
    }
    result.blocking_nets.push_back(std::move(record));
  }
  const size_t named = std::min<size_t>(pairs.size(), 3);
  std::string text = pairs.size() == 1 ? "blocked by movable net " : "blocked by movable nets ";
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) text += ", ";
    text += fmt::format("{} ({} refusals)", pairs[i].first, pairs[i].second);
  }
  if (pairs.size() > 3) text += fmt::format(" and {} more", pairs.size() - 3);
  return text;
}

namespace {

bool OnGrid(Point p, int64_t s) { return p.x % s == 0 && p.y % s == 0; }

int64_t FloorToGrid(int64_t v, int64_t s) {
  int64_t q = v / s;
  if (v % s != 0 && v < 0) --q;
  return q * s;
}

// The grid accesses of one copper point: the point itself when it lies on the
// grid, else the first legal straight or L-shaped path to each corner of its
// grid cell.
void AccessesOfCopperPoint(Point p, RoutingLayer layer, int32_t net, const RoutingConfig& config,
                           const RoutingGeometry& geometry, std::vector<TerminalAccess>& out) {
  const int64_t s = config.grid_step;
  if (s < 1) return;
  if (OnGrid(p, s)) {
    out.push_back(TerminalAccess{State{p.x, p.y, layer}, {State{p.x, p.y, layer}}, 0});
    return;
  }
  int64_t width = config.trace_width;
  if (net >= 1 && static_cast<uint64_t>(net) < config.net_rules.size() &&
      config.net_rules[static_cast<size_t>(net)].width > 0) {
    width = config.net_rules[static_cast<size_t>(net)].width;
  }
  const int64_t margin = (width + 1) / 2 + config.clearance;
  const int64_t x0 = FloorToGrid(p.x, s);
  const int64_t y0 = FloorToGrid(p.y, s);
  for (const Point corner : {Point{x0, y0}, Point{x0 + s, y0}, Point{x0, y0 + s}, Point{x0 + s, y0 + s}}) {
    for (const std::vector<Point>& route :
         {std::vector<Point>{p, corner}, std::vector<Point>{p, Point{corner.x, p.y}, corner},
          std::vector<Point>{p, Point{p.x, corner.y}, corner}}) {
      std::vector<State> path;
      for (const Point& q : route) {
        if (path.empty() || path.back().x != q.x || path.back().y != q.y) path.push_back(State{q.x, q.y, layer});
      }
      bool legal = true;
      uint64_t length = 0;
      for (size_t i = 0; i + 1 < path.size() && legal; ++i) {
        const Point a{path[i].x, path[i].y};
        const Point b{path[i + 1].x, path[i + 1].y};
        legal = ClassifyRoutingSegment(geometry, a, b, layer, net, margin, config.angle_policy).Legal();
        length += static_cast<uint64_t>(RouteSegmentLengthNm(a, b));
      }
      if (legal) {
        out.push_back(TerminalAccess{State{corner.x, corner.y, layer}, std::move(path), length});
        break;
      }
    }
  }
}

// The end lies in the copper of a pad of the net on the layer.
bool InsideNetPad(const Board& board, const RoutingStackup& stackup, Point end, RoutingLayer layer, int32_t net) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net != net || !PadOnLayer(stackup, pad, footprint, layer)) continue;
      if (board.PadCopperContains(footprint, pad, end)) return true;
    }
  }
  return false;
}

std::optional<RoutingLayer> EnabledLayerNamed(const RoutingStackup& stackup, const std::string& name) {
  const std::optional<RoutingLayer> layer = stackup.Find(name);
  if (!layer || !stackup.Enabled(*layer)) return std::nullopt;
  return layer;
}

}  // namespace

ComponentCopper ComponentCopperOf(const Board& board, const Terminal& terminal, int32_t net,
                                  const RoutingConfig& config, const RoutingGeometry& geometry) {
  ComponentCopper copper;
  const std::optional<std::pair<uint64_t, uint64_t>> indices = TerminalIndices(board, terminal);
  if (!indices) return copper;
  const auto join = board.joins.find(*indices);
  if (join == board.joins.end()) return copper;
  const uint64_t component = join->second;
  const RoutingStackup& stackup = config.stackup;

  for (size_t i = 0; i < board.tracks.size() && i < board.track_components.size(); ++i) {
    const Track& track = board.tracks[i];
    if (track.net != net || board.track_components[i] != component) continue;
    const std::optional<RoutingLayer> layer = EnabledLayerNamed(stackup, track.layer);
    if (!layer) continue;
    copper.goals.push_back(CopperGoal{track.start, track.end, *layer, true});
    for (const Point end : {track.start, track.end}) {
      if (InsideNetPad(board, stackup, end, *layer, net)) continue;
      AccessesOfCopperPoint(end, *layer, net, config, geometry, copper.accesses);
    }
  }
  for (size_t i = 0; i < board.arcs.size() && i < board.arc_components.size(); ++i) {
    const TrackArc& arc = board.arcs[i];
    if (arc.net != net || board.arc_components[i] != component) continue;
    const std::optional<RoutingLayer> layer = EnabledLayerNamed(stackup, arc.layer);
    if (!layer) continue;
    for (const Point end : {arc.start, arc.end}) {
      copper.goals.push_back(CopperGoal{end, end, *layer, true});
      if (InsideNetPad(board, stackup, end, *layer, net)) continue;
      AccessesOfCopperPoint(end, *layer, net, config, geometry, copper.accesses);
    }
  }
  for (size_t i = 0; i < board.vias.size() && i < board.via_components.size(); ++i) {
    const Via& via = board.vias[i];
    if (via.net != net || board.via_components[i] != component || via.layers.empty()) continue;
    const std::optional<RoutingLayer> first = stackup.Find(via.layers.front());
    const std::optional<RoutingLayer> last = stackup.Find(via.layers.back());
    if (!first || !last) continue;
    for (RoutingLayer layer = std::min(*first, *last); layer <= std::max(*first, *last); ++layer) {
      if (stackup.Enabled(layer)) {
        copper.goals.push_back(CopperGoal{via.at, via.at, layer, true});
        AccessesOfCopperPoint(via.at, layer, net, config, geometry, copper.accesses);
      }
      if (layer == std::max(*first, *last)) break;
    }
  }
  return copper;
}

Board BoardForTerminalValidation(const Board& board, int32_t net, std::span<const MazeTerminalRef> refs) {
  if (refs.empty()) return board;
  Board copy = board;
  for (size_t i = 0; i < copy.footprints.size(); ++i) {
    std::vector<Pad>& pads = copy.footprints[i].pads;
    std::vector<Pad> kept;
    kept.reserve(pads.size());
    for (size_t j = 0; j < pads.size(); ++j) {
      const bool referenced = std::any_of(refs.begin(), refs.end(), [&](const MazeTerminalRef& ref) {
        return ref.footprint == i && ref.pad == j;
      });
      if (pads[j].net != net || referenced) kept.push_back(std::move(pads[j]));
    }
    pads = std::move(kept);
  }
  copy.RebuildDerivedData();
  return copy;
}

bool TerminalValidationKeepsBoard(const Board& board, int32_t net, std::span<const MazeTerminalRef> refs) {
  if (refs.empty()) return true;
  for (size_t i = 0; i < board.footprints.size(); ++i) {
    const std::vector<Pad>& pads = board.footprints[i].pads;
    for (size_t j = 0; j < pads.size(); ++j) {
      if (pads[j].net != net) continue;
      const bool referenced = std::any_of(refs.begin(), refs.end(), [&](const MazeTerminalRef& ref) {
        return ref.footprint == i && ref.pad == j;
      });
      if (!referenced) return false;
    }
  }
  return true;
}

}  // namespace router::routing::maze_internal
