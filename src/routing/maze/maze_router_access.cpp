// Terminal access: the legal ways out of a pad onto the search grid, for the
// grid search and, as exits, for other stages.

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "routing/fanout/grid_array_fanout.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing {

namespace maze_internal {

namespace {

// Progress of an exit collection is published once per this many sites.
constexpr uint64_t kProgressSites = 250000;

bool Cancelled(TerminalExitDiagnostics* diagnostics, RoutingControl* control) {
  if (diagnostics == nullptr || control == nullptr) return false;
  if (!CancelRequested(control)) return false;
  diagnostics->cancelled = true;
  return true;
}

int64_t ExitTolerance(const RoutingConfig& config) { return std::max<int64_t>(2, config.output_resolution / 2); }

bool InOrOnPad(const Terminal& terminal, Point p) {
  return geometry::PointInOrOnPolygon(p, terminal.corners);
}

// Appends p unless it equals the last state.
void AppendState(std::vector<State>& path, Point p, RoutingLayer layer) {
  if (!path.empty() && path.back().x == p.x && path.back().y == p.y) return;
  path.push_back(State{p.x, p.y, layer});
}

std::vector<Point> PointsOf(const std::vector<State>& path) {
  std::vector<Point> points;
  points.reserve(path.size());
  for (const State& s : path) points.push_back(Point{s.x, s.y});
  return points;
}

// The points from which rings of grid sites are searched, in order.
std::vector<Point> EscapeOrigins(const Terminal& terminal, const RoutingConfig& config) {
  std::vector<Point> origins;
  const int64_t half_width = config.trace_width / 2;
  const Point centre = terminal.position;
  const std::optional<Point> first = SmdPadEscapePoint(*terminal.footprint, *terminal.pad, centre, terminal.corners,
                                                       half_width, false, config.output_resolution);
  if (!first) {
    origins.push_back(centre);
  } else {
    if (IsSupportedRouteSegment(centre, *first, config.angle_policy)) origins.push_back(*first);
    if (config.smd_neck_either_end) {
      const std::optional<Point> other = SmdPadEscapePoint(*terminal.footprint, *terminal.pad, centre,
                                                           terminal.corners, half_width, true, config.output_resolution);
      if (other && IsSupportedRouteSegment(centre, *other, config.angle_policy)) origins.push_back(*other);
    }
  }
  for (const Point& p : SmdPadSideEscapePoints(*terminal.footprint, *terminal.pad, centre, terminal.corners,
                                               config.smd_neck_side_exit_pads, half_width, config.output_resolution,
                                               config.smd_neck_either_end)) {
    if (IsSupportedRouteSegment(centre, p, config.angle_policy)) origins.push_back(p);
  }
  return origins;
}

}  // namespace

void BlockerMaps::Note(int32_t blocking_net, Point point, std::string_view description, const Bounds& bounds) {
  ++refusals[blocking_net];
  first_points.emplace(blocking_net, point);
  first_conductors.emplace(blocking_net, std::make_pair(std::string(description), bounds));
}

void BlockerMaps::Merge(const BlockerMaps& other) {
  for (const auto& [n, count] : other.refusals) refusals[n] += count;
  for (const auto& [n, p] : other.first_points) first_points.emplace(n, p);
  for (const auto& [n, c] : other.first_conductors) first_conductors.emplace(n, c);
}

bool RefusedByMovableCopper(const ConductorVerdict& verdict, int32_t net) {
  if (verdict.legality != ConductorLegality::Collides) return false;
  if (verdict.obstacle_net < 1 || verdict.obstacle_net == net) return false;
  const std::string_view label = verdict.obstacle_label;
  return label.substr(0, 5) == "track" || label == "via";
}

std::optional<Terminal> TerminalOf(const Board& board, uint64_t footprint_index, uint64_t pad_index) {
  if (footprint_index >= board.footprints.size()) return std::nullopt;
  const Footprint& footprint = board.footprints[footprint_index];
  if (pad_index >= footprint.pads.size()) return std::nullopt;
  const Pad& pad = footprint.pads[pad_index];
  const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
  return Terminal{board.PadBoardPosition(footprint, pad), &pad, &footprint,
                  std::vector<Point>(corners.begin(), corners.end())};
}

std::optional<std::pair<uint64_t, uint64_t>> TerminalIndices(const Board& board, const Terminal& terminal) {
  if (terminal.footprint == nullptr || terminal.pad == nullptr || board.footprints.empty()) return std::nullopt;
  const Footprint* first = board.footprints.data();
  if (terminal.footprint < first || terminal.footprint >= first + board.footprints.size()) return std::nullopt;
  const uint64_t f = static_cast<uint64_t>(terminal.footprint - first);
  const std::vector<Pad>& pads = board.footprints[f].pads;
  if (pads.empty() || terminal.pad < pads.data() || terminal.pad >= pads.data() + pads.size()) return std::nullopt;
  return std::make_pair(f, static_cast<uint64_t>(terminal.pad - pads.data()));
}

std::optional<RoutingLayer> FirstAllowedLayer(const Terminal& terminal, const RoutingConfig& config) {
  const RoutingStackup& stackup = config.stackup;
  for (uint64_t i = 0; i < stackup.Count(); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (stackup.Enabled(layer) && PadOnLayer(stackup, *terminal.pad, *terminal.footprint, layer)) return layer;
  }
  return std::nullopt;
}

bool CollectAccessesFromOrigin(const Board& board, const Terminal& terminal, RoutingLayer layer,
                               const RoutingConfig& config, const RoutingGeometry& geometry, int32_t net,
                               int64_t margin, uint64_t ring, Point origin, AccessMap& accesses,
                               BlockerMaps& blockers, std::span<const SkeletonDisc> discs,
                               TerminalExitDiagnostics* diagnostics, RoutingControl* control) {
  const int64_t s = config.grid_step;
  if (s <= 0) return false;
  const Point centre = terminal.position;
  const int64_t half_width = config.trace_width / 2;
  const SmdExitRule rule{config.smd_neck_either_end, config.smd_neck_side_exit_pads, ExitTolerance(config)};
  const std::vector<int64_t> xs = AdjacentGridCoordinates(origin.x, s);
  const std::vector<int64_t> ys = AdjacentGridCoordinates(origin.y, s);
  const int64_t d = static_cast<int64_t>(ring) * s;
  const int64_t x0 = xs.front() - d;
  const int64_t x1 = xs.back() + d;
  const int64_t y0 = ys.front() - d;
  const int64_t y1 = ys.back() + d;

  auto visit = [&](Point site) -> bool {  // true: cancelled
    if (Cancelled(diagnostics, control)) return true;
    if (diagnostics != nullptr) {
      ++diagnostics->grid_sites;
      if (diagnostics->grid_sites % kProgressSites == 0) {
        PublishProgress(control, RoutingStage::Preparing,
                        fmt::format("pad exits for {}:{}: {} grid sites, {} candidates", terminal.footprint->reference,
                                    terminal.pad->number, diagnostics->grid_sites, diagnostics->candidates));
      }
    }
    // The start point moves onto the site's row (or column) when the origin
    // sits 1 or 2 nm off it on the centre's line, unless that lands in the pad.
    Point start = origin;
    if (origin.x == centre.x && origin.y != centre.y) {
      const int64_t off = site.y > origin.y ? site.y - origin.y : origin.y - site.y;
      const Point moved{origin.x, site.y};
      if ((off == 1 || off == 2) && !InOrOnPad(terminal, moved)) start = moved;
    } else if (origin.y == centre.y && origin.x != centre.x) {
      const int64_t off = site.x > origin.x ? site.x - origin.x : origin.x - site.x;
      const Point moved{site.x, origin.y};
      if ((off == 1 || off == 2) && !InOrOnPad(terminal, moved)) start = moved;
    }
    std::vector<std::vector<State>> candidates;
    std::vector<State> a;
    AppendState(a, centre, layer);
    AppendState(a, start, layer);
    AppendState(a, Point{site.x, start.y}, layer);
    AppendState(a, site, layer);
    std::vector<State> b;
    AppendState(b, centre, layer);
    AppendState(b, start, layer);
    AppendState(b, Point{start.x, site.y}, layer);
    AppendState(b, site, layer);
    candidates.push_back(std::move(a));
    if (b != candidates.front()) candidates.push_back(std::move(b));
    if (config.angle_policy == AnglePolicy::any_angle && start.x != site.x && start.y != site.y) {
      std::vector<State> c;
      AppendState(c, centre, layer);
      AppendState(c, start, layer);
      AppendState(c, site, layer);
      candidates.push_back(std::move(c));
    }
    for (std::vector<State>& path : candidates) {
      if (Cancelled(diagnostics, control)) return true;
      if (diagnostics != nullptr) {
        ++diagnostics->candidates;
        ++diagnostics->rule_checks;
      }
      const std::vector<Point> points = PointsOf(path);
      if (!SmdPadEscapePathIsLegal(*terminal.footprint, *terminal.pad, centre, terminal.corners, points, rule)) {
        continue;
      }
      if (origin != centre) {
        bool inside = false;
        for (size_t i = 2; i < points.size() && !inside; ++i) inside = InOrOnPad(terminal, points[i]);
        if (inside) continue;
      }
      uint64_t length = 0;
      bool passed = true;
      if (points.size() == 1) {
        if (diagnostics != nullptr) ++diagnostics->rule_checks;
        passed = SegmentObeysHardRules(geometry, points[0], points[0], layer, margin, net);
      } else {
        for (size_t i = 0; i + 1 < points.size() && passed; ++i) {
          const Point p = points[i];
          const Point q = points[i + 1];
          if (TraceMeetsJointDisc(p, q, layer, discs)) {
            passed = false;
            break;
          }
          if (diagnostics != nullptr) ++diagnostics->segment_checks;
          const ConductorVerdict verdict = ClassifyRoutingSegment(geometry, p, q, layer, net, margin,
                                                                  config.angle_policy);
          if (diagnostics != nullptr) ++diagnostics->classifier_calls;
          const bool contacts = SegmentContactsSameNetViasOnlyAtCentres(board, net, p, q, half_width);
          bool ok = contacts && verdict.Legal();
          if (!ok && SegmentWithinPad(terminal.corners, p, q, half_width)) {
            if (diagnostics != nullptr) ++diagnostics->rule_checks;
            ok = contacts && SegmentObeysHardRules(geometry, p, q, layer, margin, net);
          }
          if (!ok) {
            if (RefusedByMovableCopper(verdict, net)) {
              blockers.Note(verdict.obstacle_net, q, verdict.obstacle_label, verdict.obstacle_bounds);
            }
            passed = false;
            break;
          }
          length += static_cast<uint64_t>(RouteSegmentLengthNm(p, q));
        }
      }
      if (!passed) continue;
      const State key{site.x, site.y, layer};
      auto it = accesses.find(key);
      if (it == accesses.end()) {
        accesses.emplace(key, TerminalAccess{key, path, length});
      } else if (length < it->second.length || (length == it->second.length && StatePathLess(path, it->second.path))) {
        it->second.path = path;
        it->second.length = length;
      }
    }
    return false;
  };

  for (int64_t x = x0; x <= x1; x += s) {
    if (Cancelled(diagnostics, control)) return true;
    const bool edge_column = x == x0 || x == x1;
    if (ring == 0 || edge_column) {
      for (int64_t y = y0; y <= y1; y += s) {
        if (visit(Point{x, y})) return true;
      }
    } else {
      if (visit(Point{x, y0})) return true;
      if (y1 != y0 && visit(Point{x, y1})) return true;
    }
  }
  return false;
}

std::vector<TerminalAccess> BuildTerminalAccesses(const Board& board, const Terminal& terminal, RoutingLayer layer,
                                                  const RoutingConfig& config, const RoutingGeometry& geometry,
                                                  int32_t net, int64_t margin, BlockerMaps& blockers,
                                                  std::span<const SkeletonDisc> discs,
                                                  TerminalExitDiagnostics* diagnostics, RoutingControl* control) {
  TICKWARDEN_SCOPE("BuildTerminalAccesses");
  AccessMap accesses;
  bool cancelled = false;
  for (uint64_t ring = 0; ring <= config.terminal_access_rings; ++ring) {
    if (Cancelled(diagnostics, control)) break;
    if (diagnostics != nullptr) ++diagnostics->ring_passes;
    for (const Point& origin : EscapeOrigins(terminal, config)) {
      if (Cancelled(diagnostics, control) ||
          CollectAccessesFromOrigin(board, terminal, layer, config, geometry, net, margin, ring, origin, accesses,
                                    blockers, discs, diagnostics, control)) {
        cancelled = true;
        break;
      }
    }
    if (cancelled || !accesses.empty()) break;
  }
  std::vector<TerminalAccess> list;
  list.reserve(accesses.size());
  for (auto& [state, access] : accesses) list.push_back(std::move(access));
  return list;
}

TerminalAccessesForSearch::TerminalAccessesForSearch(const Board& b, const RoutingConfig& c,
                                                     const RoutingGeometry& g, int32_t n, int64_t m,
                                                     std::span<const SkeletonDisc> d)
    : board(b), config(c), geometry(g), net(n), margin(m), discs(d) {}

std::vector<TerminalAccess> TerminalAccessesForSearch::operator()(const Terminal& terminal, RoutingLayer first,
                                                                  BlockerMaps& blockers) const {
  const RoutingStackup& stackup = config.stackup;
  std::vector<RoutingLayer> layers{first};
  bool via_in_pad = false;
  if (ViaInPadEnabled(config)) {
    for (const Via& via : board.vias) {
      if (via.net == net && via.at == terminal.position) {
        via_in_pad = true;
        break;
      }
    }
  }
  for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (layer == first || !stackup.Enabled(layer)) continue;
    if (via_in_pad || PadOnLayer(stackup, *terminal.pad, *terminal.footprint, layer)) layers.push_back(layer);
  }
  std::vector<TerminalAccess> all;
  for (const RoutingLayer layer : layers) {
    std::vector<TerminalAccess> some =
        BuildTerminalAccesses(board, terminal, layer, config, geometry, net, margin, blockers, discs, nullptr, nullptr);
    all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return all;
}

bool TraceMeetsJointDisc(Point a, Point b, RoutingLayer layer, std::span<const SkeletonDisc> discs) {
  for (const SkeletonDisc& disc : discs) {
    if (!disc.blocks_traces) continue;
    if (disc.layer_only && disc.layer != layer) continue;
    if (ViaTooCloseToSegment(disc.centre, 0, a, b, disc.radius)) return true;
  }
  return false;
}

bool AccessRunsOnOwnPadTrack(const TerminalAccess& access, const Terminal& terminal,
                             std::span<const Track* const> own_tracks, const RoutingStackup& stackup) {
  if (terminal.corners.empty()) return false;
  for (size_t i = 1; i < access.path.size(); ++i) {
    const State& s = access.path[i];
    const Point p{s.x, s.y};
    if (p == terminal.position || !InOrOnPad(terminal, p)) continue;
    const std::string_view name = stackup.Name(s.layer);
    for (const Track* track : own_tracks) {
      if (track->layer == name && PointOnSegment(p, track->start, track->end)) return true;
    }
  }
  return false;
}

bool AccessRunsOnOwnPadTrack(const TerminalAccess& access, const Terminal& terminal, const Board& board,
                             const RoutingStackup& stackup, int32_t net) {
  std::vector<const Track*> own;
  for (const Track& track : board.tracks) {
    if (track.net == net) own.push_back(&track);
  }
  return AccessRunsOnOwnPadTrack(access, terminal, own, stackup);
}

bool AccessMeetsJointDisc(const TerminalAccess& access, std::span<const SkeletonDisc> discs) {
  for (size_t i = 0; i + 1 < access.path.size(); ++i) {
    const State& a = access.path[i];
    const State& b = access.path[i + 1];
    if (a.layer == b.layer) {
      if (TraceMeetsJointDisc(Point{a.x, a.y}, Point{b.x, b.y}, a.layer, discs)) return true;
    } else {
      for (const SkeletonDisc& disc : discs) {
        if (disc.blocks_vias && ViaTooCloseToSegment(disc.centre, 0, Point{b.x, b.y}, Point{b.x, b.y}, disc.radius)) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace maze_internal

using maze_internal::BlockerMaps;
using maze_internal::BuildTerminalAccesses;
using maze_internal::Terminal;
using maze_internal::TerminalOf;

TerminalExitList TerminalExits(const Board& board, const RoutingConfig& config, const RoutingGeometry& geometry,
                               uint64_t footprint_index, uint64_t pad_index, TerminalExitDiagnostics* diagnostics,
                               RoutingControl* control) {
  TICKWARDEN_SCOPE("TerminalExits");
  TerminalExitList exits;
  // Indices that name no pad of this board give no exits rather than a read
  // past the end of a list.
  const std::optional<Terminal> terminal = TerminalOf(board, footprint_index, pad_index);
  if (!terminal) {
    if (diagnostics != nullptr) diagnostics->exits = 0;
    return exits;
  }
  const int32_t net = terminal->pad->net;
  const int64_t margin = config.trace_width / 2 + config.clearance;
  const RoutingStackup& stackup = config.stackup;
  for (uint64_t i = 0; i < stackup.Count(); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (!stackup.Enabled(layer) || !PadOnLayer(stackup, *terminal->pad, *terminal->footprint, layer)) continue;
    TerminalExitDiagnostics local;
    BlockerMaps blockers;
    for (const maze_internal::TerminalAccess& access :
         BuildTerminalAccesses(board, *terminal, layer, config, geometry, net, margin, blockers, {}, &local, control)) {
      TerminalExit exit{layer, {}};
      for (const State& s : access.path) {
        const Point p{s.x, s.y};
        if (exit.path.empty() || exit.path.back() != p) exit.path.push_back(p);
      }
      exits.push_back(std::move(exit));
    }
    if (diagnostics != nullptr) {
      diagnostics->grid_sites += local.grid_sites;
      diagnostics->candidates += local.candidates;
      diagnostics->segment_checks += local.segment_checks;
      diagnostics->rule_checks += local.rule_checks;
      diagnostics->classifier_calls += local.classifier_calls;
      diagnostics->ring_passes += local.ring_passes;
      diagnostics->cancelled = diagnostics->cancelled || local.cancelled;
    }
    if (local.cancelled || CancelRequested(control)) {
      exits.cancelled = true;
      if (diagnostics != nullptr) diagnostics->cancelled = true;
      break;
    }
  }
  if (diagnostics != nullptr) diagnostics->exits = exits.size();
  return exits;
}

TerminalEscapeCountList CountBareTerminalEscapes(const Board& board, const RoutingConfig& config,
                                                 RoutingControl* control) {
  TICKWARDEN_SCOPE("CountBareTerminalEscapes");
  TerminalEscapeCountList counts;
  std::set<int32_t> open_nets;
  for (const Airwire& airwire : board.airwires) open_nets.insert(airwire.net);
  if (open_nets.empty()) return counts;
  if (CancelRequested(control)) {
    counts.cancelled = true;
    return counts;
  }
  std::set<std::pair<int32_t, uint64_t>> copper_keys;
  for (size_t i = 0; i < board.tracks.size() && i < board.track_components.size(); ++i) {
    copper_keys.emplace(board.tracks[i].net, board.track_components[i]);
  }
  for (size_t i = 0; i < board.arcs.size() && i < board.arc_components.size(); ++i) {
    copper_keys.emplace(board.arcs[i].net, board.arc_components[i]);
  }
  for (size_t i = 0; i < board.vias.size() && i < board.via_components.size(); ++i) {
    copper_keys.emplace(board.vias[i].net, board.via_components[i]);
  }
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  if (!geometry.Valid()) return counts;
  if (CancelRequested(control)) {
    counts.cancelled = true;
    return counts;
  }
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      // A cancelled census never hands back part of its records.
      if (CancelRequested(control)) {
        TerminalEscapeCountList none;
        none.cancelled = true;
        return none;
      }
      const Pad& pad = footprint.pads[p];
      if (open_nets.count(pad.net) == 0) continue;
      const auto join = board.joins.find({f, p});
      if (join == board.joins.end()) continue;
      if (copper_keys.count({pad.net, join->second}) != 0) continue;
      RoutingConfig copy = config;
      if (pad.net >= 1 && static_cast<uint64_t>(pad.net) < config.net_rules.size()) {
        const NetRule& rule = config.net_rules[static_cast<size_t>(pad.net)];
        if (rule.width > 0) copy.trace_width = rule.width;
        if (rule.via_diameter > 0) copy.via_diameter = rule.via_diameter;
        if (rule.via_drill > 0) copy.via_drill = rule.via_drill;
      }
      const AreaRule* area = AreaRuleCovering(board, config, footprint, pad.net);
      if (area != nullptr && area->track_width_min.has_value()) {
        copy.trace_width = std::min(copy.trace_width, *area->track_width_min);
      } else if (config.neck_down_allowed && config.neck_down_width > 0 && NeckDownMayLeave(footprint, pad)) {
        copy.trace_width = std::min(copy.trace_width, config.neck_down_width);
      }
      const TerminalExitList exits = TerminalExits(board, copy, geometry, f, p, nullptr, nullptr);
      counts.push_back(TerminalEscapeCount{f, p, pad.net, exits.size()});
    }
  }
  return counts;
}

}  // namespace router::routing
