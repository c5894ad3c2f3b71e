// Which off-centre contacts between a via and copper of its own net are
// acceptable, and where copper may run narrower than its rule.

#include <algorithm>
#include <limits>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "geometry/int256.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing {

namespace {

using geometry::Int256;

struct CopperPiece {
  RoutingLayer layer = 0;
  Point start;
  Point end;
  int64_t half_width = 0;
  bool arc = false;
  uint64_t index = 0;  // in the preview's segment or arc list
};

// |p - c| <= radius, exactly.
bool WithinRadius(Point p, Point c, __int128 radius) {
  const __int128 dx = static_cast<__int128>(p.x) - c.x;
  const __int128 dy = static_cast<__int128>(p.y) - c.y;
  return Int256::Square(dx) + Int256::Square(dy) <= Int256::Square(radius);
}

}  // namespace

std::pair<std::vector<bool>, std::vector<bool>> CopperJoinedThroughViaCentre(const RoutePreview& preview,
                                                                             Point centre, int64_t radius,
                                                                             int32_t net) {
  std::pair<std::vector<bool>, std::vector<bool>> flags{std::vector<bool>(preview.segments.size(), false),
                                                        std::vector<bool>(preview.arcs.size(), false)};
  if (preview.segments.empty() && preview.arcs.empty()) return flags;

  // Only copper near the via takes part: a piece is kept when it comes within
  // the radius (plus 1) of the centre, and seeds the search when it runs
  // exactly through the centre.
  const int64_t near = radius == std::numeric_limits<int64_t>::max() ? radius : radius + 1;
  std::vector<CopperPiece> pieces;
  std::vector<uint64_t> stack;
  for (uint64_t i = 0; i < preview.segments.size(); ++i) {
    const RouteSegment& s = preview.segments[i];
    if (s.net != net) continue;
    const int64_t h = s.width / 2;
    if (PointOnSegment(centre, s.start, s.end)) {
      stack.push_back(pieces.size());
    } else if (ViaSegmentContactIsCentred(centre, near, s.start, s.end, h)) {
      continue;
    }
    pieces.push_back({s.layer, s.start, s.end, h, false, i});
  }
  for (uint64_t i = 0; i < preview.arcs.size(); ++i) {
    const RouteArc& a = preview.arcs[i];
    if (a.net != net) continue;
    const int64_t h = a.width / 2;
    if (!ArcTooCloseToVia(a.start, a.mid, a.end, h, centre, near)) continue;
    if (geometry::PointOnArc(a.start, a.mid, a.end, centre)) stack.push_back(pieces.size());
    pieces.push_back({a.layer, a.start, a.end, h, true, i});
  }

  std::vector<bool> joined(pieces.size(), false);
  for (uint64_t seed : stack) joined[seed] = true;
  while (!stack.empty()) {
    const CopperPiece p = pieces[stack.back()];
    stack.pop_back();
    for (uint64_t q_index = 0; q_index < pieces.size(); ++q_index) {
      if (joined[q_index]) continue;
      const CopperPiece& q = pieces[q_index];
      if (q.layer != p.layer) continue;
      const __int128 reach = static_cast<__int128>(radius) + std::max(p.half_width, q.half_width);
      auto touches_p = [&](Point end) {
        return end == p.start || end == p.end || (!p.arc && PointOnSegment(end, p.start, p.end));
      };
      bool join = (touches_p(q.start) && WithinRadius(q.start, centre, reach)) ||
                  (touches_p(q.end) && WithinRadius(q.end, centre, reach));
      if (!join && !q.arc) {
        join = (PointOnSegment(p.start, q.start, q.end) && WithinRadius(p.start, centre, reach)) ||
               (PointOnSegment(p.end, q.start, q.end) && WithinRadius(p.end, centre, reach));
      }
      if (join) {
        joined[q_index] = true;
        stack.push_back(q_index);
      }
    }
  }

  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (!joined[i]) continue;
    (pieces[i].arc ? flags.second : flags.first)[pieces[i].index] = true;
  }
  return flags;
}

bool NeckWidthAllowed(const Board& board, const RoutingConfig& config, int32_t net, int64_t width, Point a,
                      Point b) {
  TICKWARDEN_SCOPE("NeckWidthAllowed");
  int64_t rule_width = config.trace_width;
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size() &&
      config.net_rules[static_cast<size_t>(net)].width > 0) {
    rule_width = config.net_rules[static_cast<size_t>(net)].width;
  }
  if (width >= rule_width) return false;

  for (const AreaRule& rule : config.area_rules) {
    if (rule.track_width_min && width >= *rule.track_width_min && AreaRuleForNet(rule, net) &&
        SegmentTouchesPolygon(a, b, rule.polygon)) {
      return true;
    }
  }

  if (!config.neck_down_allowed) return false;
  if (config.neck_down_width <= 0 || width < config.neck_down_width) return false;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net != net) continue;
      Bounds box;
      for (const Point& corner : board.PadBoardCorners(footprint, pad)) box.Include(corner, config.neck_down_reach);
      auto inside = [&box](Point p) {
        return p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
      };
      if (inside(a) && inside(b)) return true;
    }
  }
  return false;
}

namespace validator_detail {

bool CentredOnOverlappingVia(const Board& board, const RoutePreview& preview, int32_t net, Point centre,
                             int64_t diameter, Point a, Point b, int64_t width, const BoardNetLists* lists) {
  const int64_t h = width / 2;
  auto centred_on = [&](Point at, int64_t other_diameter) {
    return at != centre && ViaBordersOverlap(centre, diameter, at, other_diameter) &&
           ViaSegmentContactIsCentred(at, other_diameter / 2, a, b, h);
  };
  for (const RouteVia& via : preview.vias) {
    if (via.net == net && centred_on(via.position, via.diameter)) return true;
  }
  return ForNetVias(board, lists, net, [&](const Via& via) { return centred_on(via.at, via.diameter); });
}

}  // namespace validator_detail

}  // namespace router::routing
