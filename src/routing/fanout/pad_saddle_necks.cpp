// Saddle necks: targets between foreign pads and at the net's vias, a
// free-space path from the pad's escape point to each, a full-width step
// beyond, and the route validator's word on the whole candidate.

#include "routing/fanout/pad_saddle_necks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "core/tickwarden.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing {

namespace {

using validator_detail::FindLayer;

// A count has reached its limit; a negative limit never binds.
bool Reached(uint64_t count, int64_t limit) { return limit >= 0 && count >= static_cast<uint64_t>(limit); }

bool InBox(const Bounds& box, Point p) {
  return box.valid && p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

// The sign of (a - b) . (c - d). Differences of two 64-bit coordinates need
// 65 bits and their products 130, so the exact 128-bit form serves every
// coordinate a board keeps within 2^61 nm of the origin; beyond that the
// sign is taken in extended precision.
int DotSign(Point a, Point b, Point c, Point d) {
  const __int128 ux = static_cast<__int128>(a.x) - b.x;
  const __int128 uy = static_cast<__int128>(a.y) - b.y;
  const __int128 vx = static_cast<__int128>(c.x) - d.x;
  const __int128 vy = static_cast<__int128>(c.y) - d.y;
  constexpr __int128 kExact = static_cast<__int128>(1) << 62;
  const auto small = [&](__int128 v) { return v > -kExact && v < kExact; };
  if (small(ux) && small(uy) && small(vx) && small(vy)) {
    const __int128 dot = ux * vx + uy * vy;
    return dot > 0 ? 1 : (dot < 0 ? -1 : 0);
  }
  const long double dot = static_cast<long double>(ux) * static_cast<long double>(vx) +
                          static_cast<long double>(uy) * static_cast<long double>(vy);
  return dot > 0 ? 1 : (dot < 0 ? -1 : 0);
}

int64_t TrackWidthOf(const RoutingConfig& config, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size() &&
      config.net_rules[static_cast<size_t>(net)].width > 0) {
    return config.net_rules[static_cast<size_t>(net)].width;
  }
  return config.trace_width;
}

__int128 SquaredDistance(Point a, Point b) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// The three saddle points between two outlines: the midpoint of their
// closest vertex pair (the first minimum, a's vertices outermost) and that
// midpoint moved by the half difference turned a quarter either way. A point
// beyond the 64-bit range lies in no search box and stays empty.
std::array<std::optional<Point>, 3> SaddlePoints(const std::vector<Point>& first, const std::vector<Point>& second) {
  Point a = first.front();
  Point b = second.front();
  __int128 best = SquaredDistance(a, b);
  for (const Point& p : first) {
    for (const Point& q : second) {
      const __int128 d = SquaredDistance(p, q);
      if (d < best) {
        best = d;
        a = p;
        b = q;
      }
    }
  }
  // Half of a 65-bit difference fits 64 bits, and the midpoint lies between
  // the two vertices.
  const __int128 hx = (static_cast<__int128>(b.x) - a.x) / 2;
  const __int128 hy = (static_cast<__int128>(b.y) - a.y) / 2;
  const __int128 mx = a.x + hx;
  const __int128 my = a.y + hy;
  const auto point = [](__int128 x, __int128 y) -> std::optional<Point> {
    constexpr __int128 kMax = std::numeric_limits<int64_t>::max();
    constexpr __int128 kMin = std::numeric_limits<int64_t>::min();
    if (x < kMin || x > kMax || y < kMin || y > kMax) return std::nullopt;
    return Point{static_cast<int64_t>(x), static_cast<int64_t>(y)};
  };
  return {point(mx, my), point(mx - hy, my + hx), point(mx + hy, my - hx)};
}

constexpr std::array<Point, 8> kCompass = {Point{1, 0},  Point{1, 1},   Point{0, 1},  Point{-1, 1},
                                           Point{-1, 0}, Point{-1, -1}, Point{0, -1}, Point{1, -1}};

class SaddleNecks {
 public:
  SaddleNecks(const Board& board, const RoutingConfig& config, int32_t net, const PadSaddleNeckBounds& bounds,
              const RoutingControl* control, std::span<const MazeTerminalRef> terminals)
      : board_(board), config_(config), net_(net), bounds_(bounds), control_(control), terminals_(terminals) {
    scope_.nets = {net};
  }

  PadSaddleNeckResult Run() {
    if (Cancelled()) return std::move(result_);
    track_width_ = TrackWidthOf(config_, net_);
    if (!config_.neck_down_allowed || config_.neck_down_width < 1 || config_.neck_down_width > track_width_) {
      return std::move(result_);
    }
    if (bounds_.pair_limit == 0 || bounds_.target_limit == 0 || bounds_.corner_limit == 0 ||
        bounds_.query_limit == 0 || bounds_.candidate_limit == 0 || bounds_.state_limit == 0) {
      result_.bound_reached = true;
      return std::move(result_);
    }
    // Rounded up: a neck of odd width keeps its whole copper inside the reach.
    const int64_t half_neck = (config_.neck_down_width + 1) / 2;
    neck_reach_ = half_neck + config_.clearance;
    track_reach_ = (track_width_ + 1) / 2 + config_.clearance;
    geometry_ = BuildRoutingGeometry(board_, config_);
    for (const bool reversed : {false, true}) {
      if (reversed && (!config_.smd_neck_either_end || !result_.candidates.empty())) break;
      if (!Pass(reversed, half_neck)) break;
    }
    return std::move(result_);
  }

 private:
  bool Cancelled() {
    if (!CancelRequested(control_)) return false;
    result_.cancelled = true;
    return true;
  }

  bool Listed(uint64_t footprint, uint64_t pad) const {
    if (terminals_.empty()) return true;
    return std::any_of(terminals_.begin(), terminals_.end(),
                       [&](const MazeTerminalRef& t) { return t.footprint == footprint && t.pad == pad; });
  }

  // One pass over the pads; false when the call is to end.
  bool Pass(bool reversed, int64_t half_neck) {
    for (uint64_t f = 0; f < board_.footprints.size(); ++f) {
      const Footprint& footprint = board_.footprints[f];
      const std::optional<RoutingLayer> layer = FindLayer(config_.stackup, footprint.layer);
      if (!layer || !config_.stackup.Enabled(*layer)) continue;
      for (uint64_t k = 0; k < footprint.pads.size(); ++k) {
        if (Cancelled()) return false;
        const Pad& pad = footprint.pads[k];
        if (!Listed(f, k) || pad.net != net_ || !NeckDownMayLeave(footprint, pad)) continue;
        const Point centre = board_.PadBoardPosition(footprint, pad);
        const std::array<Point, 4> corners = board_.PadBoardCorners(footprint, pad);
        const std::optional<Point> escape =
            SmdPadEscapePoint(footprint, pad, centre, corners, half_neck, reversed, config_.output_resolution);
        if (!escape) continue;
        if (!VisitPad(*layer, centre, corners, *escape)) return false;
      }
    }
    return true;
  }

  // One pad; false when the call is to end.
  bool VisitPad(RoutingLayer layer, Point centre, const std::array<Point, 4>& corners, Point escape) {
    Bounds box;
    for (const Point& corner : corners) box.Include(corner, config_.neck_down_reach);

    std::vector<std::vector<Point>> outlines;
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (Cancelled()) return false;
        if (pad.net == net_ || !PadOnLayer(config_.stackup, pad, footprint, layer)) continue;
        std::vector<Point> polygon = board_.PadBoardPolygon(footprint, pad);
        if (std::any_of(polygon.begin(), polygon.end(), [&](Point p) { return InBox(box, p); })) {
          outlines.push_back(std::move(polygon));
        }
      }
    }

    std::vector<Point> targets;
    const auto add_target = [&](Point p) {
      if (std::find(targets.begin(), targets.end(), p) != targets.end()) return;
      if (Reached(targets.size(), bounds_.target_limit)) {
        result_.bound_reached = true;
        return;
      }
      targets.push_back(p);
      ++result_.targets;
    };
    for (const Via& via : board_.vias) {
      if (Cancelled()) return false;
      if (via.net != net_ || via.layers.empty() || !InBox(box, via.at)) continue;
      const std::optional<RoutingLayer> first = FindLayer(config_.stackup, via.layers.front());
      const std::optional<RoutingLayer> last = FindLayer(config_.stackup, via.layers.back());
      if (!first || !last || layer < std::min(*first, *last) || layer > std::max(*first, *last)) continue;
      ++result_.points;
      ++result_.point_checks;
      if (IsRoutingPointLegal(geometry_, via.at, layer, net_, neck_reach_)) add_target(via.at);
    }
    bool pairs_spent = false;
    for (size_t i = 0; i < outlines.size() && !pairs_spent; ++i) {
      for (size_t j = i + 1; j < outlines.size(); ++j) {
        if (Cancelled()) return false;
        if (Reached(result_.pairs, bounds_.pair_limit)) {
          result_.bound_reached = true;
          pairs_spent = true;
          break;
        }
        ++result_.pairs;
        if (outlines[i].empty() || outlines[j].empty()) continue;
        for (const std::optional<Point>& p : SaddlePoints(outlines[i], outlines[j])) {
          ++result_.points;
          if (!p || !InBox(box, *p)) continue;
          ++result_.point_checks;
          if (IsRoutingPointLegal(geometry_, *p, layer, net_, neck_reach_)) add_target(*p);
        }
      }
    }

    for (const Point& target : targets) {
      if (DotSign(target, escape, escape, centre) <= 0) continue;
      std::optional<std::vector<Point>> path;
      for (const Point& unit : kCompass) {
        if (Cancelled()) return false;
        ++result_.directions;
        const Point d{unit.x * config_.grid_step, unit.y * config_.grid_step};
        if (DotSign(d, Point{}, escape, centre) <= 0) continue;
        const Point step_end{target.x + d.x, target.y + d.y};
        if (!ClassifyRoutingSegment(geometry_, target, step_end, layer, net_, track_reach_, AnglePolicy::any_angle)
                 .Legal()) {
          continue;
        }
        if (!path) {
          std::optional<std::vector<Point>> found;
          if (!Search(layer, escape, target, box, targets, found)) return false;
          if (!found) break;  // no usable path: the next target
          path = std::move(found);
        }
        RoutePreview candidate;
        candidate.segments.push_back(RouteSegment{centre, escape, layer, config_.neck_down_width, net_});
        for (size_t p = 0; p + 1 < path->size(); ++p) {
          candidate.segments.push_back(RouteSegment{(*path)[p], (*path)[p + 1], layer, config_.neck_down_width, net_});
        }
        candidate.segments.push_back(RouteSegment{target, step_end, layer, track_width_, net_});
        const RouteValidationReport report = ValidateRoutePreview(board_, scope_, config_, candidate);
        bool refused = false;
        for (const RoutingIssue& issue : report.issues) {
          if (issue.code == "ROUTING_TERMINALS_DISCONNECTED") continue;
          ++result_.refusal_codes[issue.code];
          refused = true;
        }
        if (refused) {
          ++result_.refused;
          continue;
        }
        result_.candidates.push_back(std::move(candidate));
        if (Reached(result_.candidates.size(), bounds_.candidate_limit)) {
          result_.bound_reached = true;
          return false;
        }
        break;
      }
    }
    return !pairs_spent;
  }

  // One path search from the escape point to a target. False when the call
  // is to end (a limit reached, or cancelled); `found` stays empty when the
  // path is unusable.
  bool Search(RoutingLayer layer, Point escape, Point target, const Bounds& box, const std::vector<Point>& targets,
              std::optional<std::vector<Point>>& found) {
    if (Reached(result_.queries, bounds_.query_limit) || Reached(result_.settled_states, bounds_.state_limit)) {
      result_.bound_reached = true;
      return false;
    }
    ++result_.queries;
    FreeSpacePathOptions options;
    options.window_percents = {60, 200, 600};
    // A negative limit never binds: no cap on corners or points.
    options.max_obstacles = bounds_.corner_limit < 0 ? std::numeric_limits<uint64_t>::max()
                                                     : static_cast<uint64_t>(bounds_.corner_limit);
    options.extra_points = targets;
    options.region = box;
    options.max_points = bounds_.target_limit < 0 ? 0 : static_cast<uint64_t>(bounds_.target_limit);
    // What is left of the call's state budget; with the limit −1 the
    // difference wraps to a budget no search reaches.
    options.max_expansions = static_cast<uint64_t>(bounds_.state_limit) - result_.settled_states;
    options.control = control_;
    const FreeSpacePathResult searched =
        FindFreeSpacePath(geometry_, escape, target, layer, net_, neck_reach_, AnglePolicy::any_angle, options);
    result_.point_checks += searched.point_tests;
    result_.edge_checks += searched.segment_tests;
    result_.settled_states += searched.expansions;
    result_.truncated_searches += searched.bounded ? 1 : 0;
    if (searched.cancelled) {
      result_.cancelled = true;
      return false;
    }
    if (searched.points.size() < 2 ||
        std::any_of(searched.points.begin(), searched.points.end(), [&](Point p) { return !InBox(box, p); })) {
      return true;
    }
    found = searched.points;
    return true;
  }

  const Board& board_;
  const RoutingConfig& config_;
  const int32_t net_;
  const PadSaddleNeckBounds& bounds_;
  const RoutingControl* control_;
  std::span<const MazeTerminalRef> terminals_;
  RoutingScope scope_;
  RoutingGeometry geometry_;
  int64_t track_width_ = 0;
  int64_t neck_reach_ = 0;
  int64_t track_reach_ = 0;
  PadSaddleNeckResult result_;
};

}  // namespace

PadSaddleNeckResult GeneratePadSaddleNecks(const Board& board, const RoutingConfig& config, int32_t net,
                                           const PadSaddleNeckBounds& bounds, const RoutingControl* control,
                                           std::span<const MazeTerminalRef> terminals) {
  TICKWARDEN_SCOPE("GeneratePadSaddleNecks");
  return SaddleNecks(board, config, net, bounds, control, terminals).Run();
}

}  // namespace router::routing
