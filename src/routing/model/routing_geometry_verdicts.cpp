// The legality classifiers: may a conductor of a net occupy this point, via
// site, segment or arc on a layer, may a via land here through the stack-up,
// and if not, which obstacle refuses it. Also the via cost by place and the
// via-and-pad overlap test straight from the board.
//
// A question flows: angle policy, geometry validity, the board outline with
// a probe of the copper's half width, then the candidate obstacles the index
// returns for the probe's box, each tested exactly at the reach plus the
// extra clearance its rules ask for. The first hit decides, so the order of
// the candidates (the index's traversal order) decides which obstacle a
// refusal names.
//
// Classifiers only read the geometry. Their scratch lists (candidates, probe
// polygons, the arc's per-obstacle cache) belong to the calling thread and
// are reused from call to call, so a warm query allocates nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/tickwarden.h"
#include "geometry/arc_cover.h"
#include "geometry/board_outline.h"
#include "geometry/int256.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

using geometry::Int256;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Point and via-site query boxes are grown by this much beyond the reach, so
// that a box obstacle exactly at the reach is still a candidate.
constexpr int64_t kPointQuerySlack = 16;

// Every arc is covered within 1 um, in at most 65536 chords.
constexpr int64_t kCoverTolerance = 1000;
constexpr uint64_t kCoverBudget = 65536;

constexpr std::string_view kViaHoleLabel = "via hole";
constexpr std::string_view kPadHoleLabel = "pad hole";

ConductorVerdict VerdictOf(ConductorLegality legality) {
  ConductorVerdict verdict;
  verdict.legality = legality;
  return verdict;
}

// The verdict naming obstacle i: a keep-out when it has no net.
ConductorVerdict Refusal(const RoutingGeometry& g, uint64_t i) {
  const RoutingObstacle& o = g.obstacles[i];
  ConductorVerdict verdict;
  verdict.legality = o.net == -1 ? ConductorLegality::EntersKeepout : ConductorLegality::Collides;
  verdict.obstacle_label = o.label.View();
  verdict.obstacle_net = o.net;
  verdict.obstacle_bounds = o.bounds;
  verdict.obstacle = i;
  return verdict;
}

// The copper half width of a probe: the reach less the least clearance, or
// the reach itself when it is not larger than that (never reduced to zero).
int64_t CopperHalfWidth(const RoutingGeometry& g, int64_t reach) {
  return reach > g.least_clearance ? SaturatingSub(reach, g.least_clearance) : reach;
}

bool IndexUsable(const RoutingGeometry& g) {
  return !g.index.nodes.empty() && g.index.box_count == g.obstacles.size();
}

// The candidates for a query box: what a current index returns, in its order,
// or every obstacle in index order when the index is stale or absent.
void CandidatesFor(const RoutingGeometry& g, const Bounds& query, std::vector<uint64_t>& out) {
  if (IndexUsable(g)) {
    g.index.Overlapping(query, out);
    return;
  }
  out.clear();
  for (uint64_t i = 0; i < g.obstacles.size(); ++i) out.push_back(i);
}

bool Applies(const RoutingObstacle& o, RoutingLayer layer, int32_t net, ObstacleScope probe) {
  if (o.layer != layer) return false;
  if (net >= 1 && o.net == net) return false;  // same-net copper never blocks
  if (probe == ObstacleScope::Track && o.scope == ObstacleScope::Via) return false;
  if (probe == ObstacleScope::Via && o.scope == ObstacleScope::Track) return false;
  return true;
}

Bounds GrownBox(Bounds box, int64_t margin) {
  box.min_x = SaturatingSub(box.min_x, margin);
  box.min_y = SaturatingSub(box.min_y, margin);
  box.max_x = SaturatingAdd(box.max_x, margin);
  box.max_y = SaturatingAdd(box.max_y, margin);
  return box;
}

bool StrictlyOverlap(const Bounds& s, const Bounds& o) {
  return s.min_x < o.max_x && o.min_x < s.max_x && s.min_y < o.max_y && o.min_y < s.max_y;
}

// ---- Extra clearance

// A net's own clearance, or the default when it has none.
int64_t NetClearance(const RoutingGeometry& g, int32_t net) {
  if (net >= 1 && static_cast<size_t>(net) < g.net_clearances.size()) {
    const int64_t c = g.net_clearances[static_cast<size_t>(net)];
    if (c > 0) return c;
  }
  return g.default_clearance;
}

int64_t PairTerm(const RoutingGeometry& g, int32_t n, int32_t m) {
  if (g.pair_rule_clearances.empty() || n < 1 || m < 1 || n == m) return 0;
  return std::max<int64_t>(g.PairClearanceOf(n, m), 0);
}

// How much more than the default clearance K the conductor of net n needs
// from obstacle o, given the conductor's area clearance h. Obstacles carry
// their true copper shape and every caller folds K into its reach, so this
// is what the pair's rules ask beyond K; it may be negative when the rules
// ask less.
//
// A K of 0 or less is not special: every term below is measured from K, so
// the net, pair, pad, area, mask and board-edge clearances the build filled
// in still count when the default clearance is 0 (a board whose default is 0
// but whose classes ask for more is judged by its classes).
int64_t ExtraClearanceFor(const RoutingGeometry& g, int32_t n, const RoutingObstacle& o, int64_t h) {
  // A hole's obstacle already holds the whole hole clearance beyond K.
  if (o.hole) return 0;
  const int64_t k = g.default_clearance;
  const int64_t mask = o.mask_clearance > 0 && n != o.net ? SaturatingSub(o.mask_clearance, k) : kInt64Min;
  int64_t f = 0;
  if (o.board_edge) {
    f = SaturatingSub(o.own_clearance, k);
  } else {
    const int64_t pair = n != o.net ? PairTerm(g, n, o.net) : 0;
    if (o.own_clearance > 0) {
      f = SaturatingSub(std::max({o.own_clearance, NetClearance(g, n), pair}), k);
    } else {
      const int64_t q = std::max(o.area_clearance, h);
      if (q > 0) {
        f = SaturatingSub(std::max(q, pair), k);
      } else if (!g.net_clearances.empty()) {
        f = SaturatingSub(std::max({NetClearance(g, o.net), NetClearance(g, n), pair}), k);
      } else if (pair != 0) {
        f = SaturatingSub(std::max(k, pair), k);
      }
    }
  }
  return std::max(mask, f);
}

// ---- Board containment

// Twice the signed area of a polygon, in double precision.
double DoubledArea(const std::vector<Point>& polygon) {
  double sum = 0.0;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % n];
    sum += static_cast<double>(p.x) * static_cast<double>(q.y) - static_cast<double>(q.x) * static_cast<double>(p.y);
  }
  return sum;
}

struct DPoint {
  double x = 0.0;
  double y = 0.0;
};

double DoubledArea(const std::vector<DPoint>& polygon) {
  double sum = 0.0;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const DPoint& p = polygon[i];
    const DPoint& q = polygon[(i + 1) % n];
    sum += p.x * q.y - q.x * p.y;
  }
  return sum;
}

int64_t RoundHalfAway(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;
  if (v <= -9223372036854775808.0) return kInt64Min;
  return std::llround(v);
}

// Whether every edge of the edge pad lets the probe's part beyond that edge
// stay inside the outline's usable area. For a convex pad exactly: the part
// of the probe outside the pad lies within the usable area.
bool EdgePadHelps(const RoutingGeometry& g, const RoutingGeometry::EdgePad& pad, const std::vector<Point>& probe) {
  thread_local std::vector<DPoint> piece;
  thread_local std::vector<Point> rounded;
  const std::vector<Point>& polygon = pad.polygon;
  const bool counter_clockwise = DoubledArea(polygon) >= 0.0;
  const size_t n = polygon.size();
  const int64_t margin = SaturatingAdd(std::max<int64_t>(g.outline_margin, 0), 1);
  for (size_t i = 0; i < n; ++i) {
    const Point p = polygon[(i + n - 1) % n];
    const Point q = polygon[i];
    if (p == q) continue;
    const double ex = static_cast<double>(static_cast<__int128>(q.x) - p.x);
    const double ey = static_cast<double>(static_cast<__int128>(q.y) - p.y);
    // Positive on the edge's outer side: the right of a counter-clockwise
    // pad's edge, the left of a clockwise one's.
    auto outer = [&](double x, double y) {
      const double cross = ex * (y - static_cast<double>(p.y)) - ey * (x - static_cast<double>(p.x));
      return counter_clockwise ? -cross : cross;
    };
    piece.clear();
    for (size_t j = 0; j < probe.size(); ++j) {
      const Point& a = probe[(j + probe.size() - 1) % probe.size()];
      const Point& b = probe[j];
      const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
      const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
      const double fa = outer(ax, ay);
      const double fb = outer(bx, by);
      const bool a_in = fa >= 0.0;
      const bool b_in = fb >= 0.0;
      if (a_in != b_in) {
        const double t = fa / (fa - fb);
        piece.push_back({ax + t * (bx - ax), ay + t * (by - ay)});
      }
      if (b_in) piece.push_back({bx, by});
    }
    if (piece.size() < 3 || std::abs(DoubledArea(piece)) <= 2.0) continue;
    rounded.clear();
    for (const DPoint& v : piece) {
      const Point r{RoundHalfAway(v.x), RoundHalfAway(v.y)};
      if (!rounded.empty() && rounded.back() == r) continue;
      rounded.push_back(r);
    }
    if (rounded.size() > 1 && rounded.back() == rounded.front()) rounded.pop_back();
    if (rounded.size() < 3) return false;
    if (!PolygonInsideOutline(g.outline, rounded, margin)) return false;
  }
  return true;
}

// The probe polygon, standing for the conductor's copper, lies on the board:
// inside the outline's usable area, or (for a net of the board) overhanging
// it only inside a pad of its own net that itself crosses the outline.
bool OnBoardFor(const RoutingGeometry& g, const std::vector<Point>& probe, RoutingLayer layer, int32_t net) {
  // A negative edge clearance asks nothing of its own: the outline then
  // counts without a margin, not as a board nothing fits on.
  const int64_t margin = std::max<int64_t>(g.outline_margin, 0);
  // The screen answers only what the exact test would: it needs a polygon of
  // three points or more, as the exact test does.
  if (probe.size() >= 3 && g.outline_screen.SurelyInside(g.outline, BoundsOfPolygon(probe), margin)) return true;
  if (PolygonInsideOutline(g.outline, probe, margin)) return true;
  if (net < 1 || g.edge_pads.empty() || probe.size() < 3) return false;
  const Bounds box = BoundsOfPolygon(probe);
  for (const RoutingGeometry::EdgePad& pad : g.edge_pads) {
    if (pad.net != net || pad.layer != layer || pad.polygon.size() < 3) continue;
    if (!BoxesShareAPoint(pad.bounds, box)) continue;
    if (EdgePadHelps(g, pad, probe)) return true;
  }
  return false;
}

// ---- Points and via sites

ConductorVerdict ClassifyPointFor(const RoutingGeometry& g, Point point, RoutingLayer layer, int32_t net,
                                  int64_t reach, ObstacleScope probe_scope) {
  if (!g.Valid()) return VerdictOf(ConductorLegality::GeometryInvalid);
  const bool track = probe_scope == ObstacleScope::Track;
  const int64_t h = CopperHalfWidth(g, reach);

  thread_local std::vector<Point> probe;
  probe.clear();
  probe.push_back(Point{SaturatingSub(point.x, h), SaturatingSub(point.y, h)});
  probe.push_back(Point{SaturatingAdd(point.x, h), SaturatingSub(point.y, h)});
  probe.push_back(Point{SaturatingAdd(point.x, h), SaturatingAdd(point.y, h)});
  probe.push_back(Point{SaturatingSub(point.x, h), SaturatingAdd(point.y, h)});
  // Via sites get no edge-pad allowance.
  if (!OnBoardFor(g, probe, layer, track ? net : 0)) return VerdictOf(ConductorLegality::LeavesBoard);

  const int64_t area = g.AreaClearanceAt(point, point, net,
                                         std::max<int64_t>(SaturatingSub(reach, g.default_clearance), 0), layer);
  Bounds query;
  query.Include(point, SaturatingAdd(SaturatingAdd(reach, g.max_extra_clearance), kPointQuerySlack));
  thread_local std::vector<uint64_t> candidates;
  CandidatesFor(g, query, candidates);
  std::optional<geometry::ArcCover> no_cover;
  for (const uint64_t i : candidates) {
    if (i >= g.obstacles.size()) continue;
    const RoutingObstacle& o = g.obstacles[i];
    if (!Applies(o, layer, net, probe_scope)) continue;
    int64_t extra = ExtraClearanceFor(g, net, o, area);
    if (track) extra = TrackPadExtraClearanceWithCover(g, point, point, std::nullopt, h, net, o, extra, no_cover);
    const int64_t d = SaturatingAdd(reach, extra);
    bool hit = false;
    if (o.shape != ObstacleShape::Box) {
      hit = SegmentCloserThanToObstacle(point, point, o, d);
    } else {
      const __int128 x = point.x, y = point.y;
      hit = static_cast<__int128>(o.bounds.min_x) - d < x && x < static_cast<__int128>(o.bounds.max_x) + d &&
            static_cast<__int128>(o.bounds.min_y) - d < y && y < static_cast<__int128>(o.bounds.max_y) + d;
    }
    if (hit) return Refusal(g, i);
  }
  return ConductorVerdict{};
}

ConductorVerdict ClassifyPoint(const RoutingGeometry& g, Point point, RoutingLayer layer, int32_t net,
                               int64_t reach) {
  TICKWARDEN_SCOPE("ClassifyRoutingPoint");
  return ClassifyPointFor(g, point, layer, net, reach, ObstacleScope::Track);
}

// ---- Arcs: a small per-thread cache of extra clearances by obstacle index,
// valid for one classification (entries carry the classification's stamp).

struct ArcScratch {
  std::vector<uint64_t> stamp;
  std::vector<int64_t> extra;
  uint64_t generation = 0;
  std::vector<uint64_t> candidates;
  std::vector<Point> swept;
  std::vector<Point> probe;
};

}  // namespace

// ---------------------------------------------------------------------------
// Verdict texts

std::string_view ConductorLegalityCode(ConductorLegality legality) {
  switch (legality) {
    case ConductorLegality::Legal:
      return "";
    case ConductorLegality::AngleNotSupported:
      return "SEGMENT_ANGLE_NOT_SUPPORTED";
    case ConductorLegality::GeometryInvalid:
      return "ROUTING_GEOMETRY_INVALID";
    case ConductorLegality::LeavesBoard:
      return "SEGMENT_LEAVES_BOARD";
    case ConductorLegality::EntersKeepout:
      return "SEGMENT_ENTERS_KEEPOUT";
    case ConductorLegality::ViaBorderOverlap:
      return "ROUTING_VIA_BORDER_OVERLAP";
    case ConductorLegality::HoleToHole:
      return "ROUTING_HOLE_TO_HOLE";
    case ConductorLegality::Collides:
    default:
      return "SEGMENT_COLLIDES";
  }
}

std::string_view ArcLegalityCode(ArcLegality legality) {
  switch (legality) {
    case ArcLegality::Legal:
      return "";
    case ArcLegality::Unbounded:
      return "ROUTING_ARC_UNBOUNDED";
    case ArcLegality::OutsideOutline:
      return "ROUTING_ARC_OUTSIDE_OUTLINE";
    case ArcLegality::KeepoutCollision:
      return "ROUTING_ARC_KEEPOUT_COLLISION";
    case ArcLegality::Collision:
    default:
      return "ROUTING_ARC_COLLISION";
  }
}

// ---------------------------------------------------------------------------
// Angle policy

bool IsSupportedRouteSegment(Point a, Point b, AnglePolicy policy) {
  const __int128 dx = a.x > b.x ? static_cast<__int128>(a.x) - b.x : static_cast<__int128>(b.x) - a.x;
  const __int128 dy = a.y > b.y ? static_cast<__int128>(a.y) - b.y : static_cast<__int128>(b.y) - a.y;
  switch (policy) {
    case AnglePolicy::orthogonal:
    case AnglePolicy::octilinear:
      // Both accept horizontal, vertical and exact 45-degree segments here.
      return dx == 0 || dy == 0 || dx == dy;
    case AnglePolicy::any_angle:
      return dx != 0 || dy != 0;
    default:
      return false;
  }
}

bool IsSupportedRouteSegment(Point a, Point b) { return IsSupportedRouteSegment(a, b, AnglePolicy::octilinear); }

// ---------------------------------------------------------------------------
// Points, vias and segments

ConductorVerdict ClassifyRoutingPoint(const RoutingGeometry& geometry, Point point, RoutingLayer layer,
                                      int32_t net, int64_t reach) {
  return ClassifyPoint(geometry, point, layer, net, reach);
}

bool IsRoutingPointLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                         int64_t reach) {
  return ClassifyPoint(geometry, point, layer, net, reach).Legal();
}

ConductorVerdict ClassifyRoutingVia(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                                    int64_t reach) {
  return ClassifyPointFor(geometry, point, layer, net, reach, ObstacleScope::Via);
}

bool IsRoutingViaLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                       int64_t reach) {
  return ClassifyRoutingVia(geometry, point, layer, net, reach).Legal();
}

ConductorVerdict ClassifyRoutingViaPlacement(const RoutingGeometry& geometry, Point point, RoutingLayer layer,
                                             int32_t net, int64_t via_diameter, int64_t clearance) {
  const ConductorVerdict base =
      ClassifyPointFor(geometry, point, layer, net, SaturatingAdd(clearance, via_diameter / 2), ObstacleScope::Via);
  if (base.legality != ConductorLegality::Legal && base.legality != ConductorLegality::Collides) return base;

  // A via of the same net that the new via's disc would overlap.
  Bounds query;
  query.Include(point, SaturatingAdd(via_diameter / 2, kPointQuerySlack));
  thread_local std::vector<uint64_t> candidates;
  const bool indexed = IndexUsable(geometry);
  CandidatesFor(geometry, query, candidates);
  std::optional<uint64_t> found;
  for (const uint64_t i : candidates) {
    if (i >= geometry.obstacles.size()) continue;
    const RoutingObstacle& o = geometry.obstacles[i];
    if (o.layer != layer || o.net != net || !o.bounds.valid || o.label != "via") continue;
    Point centre = o.via_centre;
    int64_t diameter = o.via_diameter;
    if (diameter <= 0) {
      centre = Point{static_cast<int64_t>((static_cast<__int128>(o.bounds.min_x) + o.bounds.max_x) / 2),
                     static_cast<int64_t>((static_cast<__int128>(o.bounds.min_y) + o.bounds.max_y) / 2)};
      diameter = SaturatingSub(o.bounds.max_x, o.bounds.min_x);
    }
    if (!ViaBordersOverlap(point, via_diameter, centre, diameter)) continue;
    found = i;
    // The index reports the last overlapping via it returns, the scan the
    // first in index order.
    if (!indexed) break;
  }
  if (!found) return base;
  ConductorVerdict verdict = Refusal(geometry, *found);
  verdict.legality = ConductorLegality::ViaBorderOverlap;
  return verdict;
}

bool IsRoutingViaPlacementLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                                int64_t via_diameter, int64_t clearance) {
  return ClassifyRoutingViaPlacement(geometry, point, layer, net, via_diameter, clearance).Legal();
}

ConductorVerdict ClassifyViaHole(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                                 int64_t drill) {
  if (geometry.hole_clearance <= 0 || drill <= 0) return ConductorVerdict{};
  const int64_t reach = SaturatingAdd(static_cast<int64_t>((static_cast<__int128>(drill) + 1) / 2),
                                      geometry.hole_clearance);
  Bounds query;
  query.Include(point, SaturatingAdd(reach, kPointQuerySlack));
  thread_local std::vector<uint64_t> candidates;
  CandidatesFor(geometry, query, candidates);
  for (const uint64_t i : candidates) {
    if (i >= geometry.obstacles.size()) continue;
    const RoutingObstacle& o = geometry.obstacles[i];
    if (o.layer != layer || o.hole || o.net < 0 || o.scope == ObstacleScope::Track) continue;
    if (net >= 1 && o.net == net) continue;
    bool hit = false;
    if (o.shape != ObstacleShape::Box) {
      hit = SegmentCloserThanToObstacle(point, point, o, reach);
    } else {
      const __int128 x = point.x, y = point.y, d = reach;
      hit = static_cast<__int128>(o.bounds.min_x) - d < x && x < static_cast<__int128>(o.bounds.max_x) + d &&
            static_cast<__int128>(o.bounds.min_y) - d < y && y < static_cast<__int128>(o.bounds.max_y) + d;
    }
    if (hit) return Refusal(geometry, i);
  }
  return ConductorVerdict{};
}

ConductorVerdict ClassifyViaLanding(const RoutingGeometry& geometry, const RoutingStackup& stackup, Point point,
                                    int32_t net, int64_t via_diameter, int64_t clearance,
                                    uint64_t* refusing_layer) {
  TICKWARDEN_SCOPE("ClassifyViaLanding");
  // An unusable geometry refuses at the first layer whatever the stack-up
  // holds, so that no landing on it is ever judged legal.
  if (!geometry.Valid()) {
    if (refusing_layer != nullptr) *refusing_layer = 0;
    return VerdictOf(ConductorLegality::GeometryInvalid);
  }
  // Layers past the 64 a routing layer can name hold no obstacle; the
  // outline they would be judged against is the one every layer shares.
  const uint64_t layers = RepresentableLayerCount(stackup);
  int64_t drill = geometry.default_via_drill;
  if (net >= 1 && static_cast<size_t>(net) < geometry.net_via_drills.size() &&
      geometry.net_via_drills[static_cast<size_t>(net)] >= 1) {
    drill = geometry.net_via_drills[static_cast<size_t>(net)];
  }
  for (uint64_t i = 0; i < layers; ++i) {
    ConductorVerdict v =
        ClassifyRoutingViaPlacement(geometry, point, MakeRoutingLayer(i), net, via_diameter, clearance);
    if (v.Legal()) v = ClassifyViaHole(geometry, point, MakeRoutingLayer(i), net, drill);
    if (!v.Legal()) {
      if (refusing_layer != nullptr) *refusing_layer = i;
      return v;
    }
  }
  if (!geometry.spacing_rules.empty()) {
    if (const auto k =
            HoleTooCloseTo(geometry.holes, geometry.spacing_rules, point, net, drill, geometry.largest_hole_radius)) {
      const DrilledHole& hole = geometry.holes[*k];
      ConductorVerdict verdict;
      verdict.legality = ConductorLegality::HoleToHole;
      verdict.obstacle_label = hole.via ? kViaHoleLabel : kPadHoleLabel;
      verdict.obstacle_net = hole.net;
      verdict.obstacle_bounds.Include(hole.centre, hole.radius);
      return verdict;
    }
  }
  return ConductorVerdict{};
}

bool ViaLandingIsLegal(const RoutingGeometry& geometry, const RoutingStackup& stackup, Point point, int32_t net,
                       int64_t via_diameter, int64_t clearance) {
  return ClassifyViaLanding(geometry, stackup, point, net, via_diameter, clearance, nullptr).Legal();
}

ConductorVerdict ClassifyRoutingSegment(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer,
                                        int32_t net, int64_t reach, AnglePolicy policy) {
  if (!IsSupportedRouteSegment(a, b, policy)) return VerdictOf(ConductorLegality::AngleNotSupported);
  if (!geometry.Valid()) return VerdictOf(ConductorLegality::GeometryInvalid);
  const int64_t h = CopperHalfWidth(geometry, reach);
  thread_local std::vector<Point> swept;
  thread_local std::vector<Point> probe;
  SweptSquareInto(a, b, reach, swept);
  SweptSquareInto(a, b, h, probe);
  if (!OnBoardFor(geometry, probe, layer, net)) return VerdictOf(ConductorLegality::LeavesBoard);

  const Bounds s = BoundsOfPolygon(swept);
  const int64_t area =
      geometry.AreaClearanceAt(a, b, net, std::max<int64_t>(SaturatingSub(reach, geometry.default_clearance), 0),
                               layer);
  const Bounds query = geometry.max_extra_clearance > 0 ? GrownBox(s, geometry.max_extra_clearance) : s;
  thread_local std::vector<uint64_t> candidates;
  CandidatesFor(geometry, query, candidates);
  std::optional<geometry::ArcCover> no_cover;
  for (const uint64_t i : candidates) {
    if (i >= geometry.obstacles.size()) continue;
    const RoutingObstacle& o = geometry.obstacles[i];
    if (!Applies(o, layer, net, ObstacleScope::Track)) continue;
    int64_t extra = ExtraClearanceFor(geometry, net, o, area);
    extra = TrackPadExtraClearanceWithCover(geometry, a, b, std::nullopt, h, net, o, extra, no_cover);
    if (!StrictlyOverlap(extra > 0 ? GrownBox(s, extra) : s, o.bounds)) continue;
    if (SegmentCloserThanToObstacle(a, b, o, SaturatingAdd(reach, extra))) return Refusal(geometry, i);
  }
  return ConductorVerdict{};
}

bool IsRoutingSegmentLegal(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer, int32_t net,
                           int64_t reach, AnglePolicy policy) {
  return ClassifyRoutingSegment(geometry, a, b, layer, net, reach, policy).Legal();
}

bool SegmentLeavesBoard(const RoutingGeometry& geometry, Point a, Point b, int64_t reach, RoutingLayer layer,
                        int32_t net) {
  if (!geometry.Valid()) return true;
  thread_local std::vector<Point> probe;
  SweptSquareInto(a, b, CopperHalfWidth(geometry, reach), probe);
  return !OnBoardFor(geometry, probe, layer, net);
}

bool SegmentObeysHardRules(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer, int64_t reach,
                           int32_t net) {
  TICKWARDEN_SCOPE("SegmentObeysHardRules");
  if (!geometry.Valid()) return false;
  thread_local std::vector<Point> probe;
  SweptSquareInto(a, b, CopperHalfWidth(geometry, reach), probe);
  return OnBoardFor(geometry, probe, layer, net) && !SegmentEntersKeepout(geometry, a, b, layer, reach);
}

// ---------------------------------------------------------------------------
// Small services

ConductorVerdict RefusedBy(const RoutingGeometry& geometry, uint64_t index) {
  // An index past the obstacles names nothing: a refusal without an obstacle
  // rather than a read past the list.
  if (index >= geometry.obstacles.size()) return VerdictOf(ConductorLegality::Collides);
  return Refusal(geometry, index);
}

bool ViaBordersOverlap(Point p, int64_t dp, Point q, int64_t dq) {
  const __int128 s = static_cast<__int128>(dp) + dq;
  if (s <= 0) return false;
  const __int128 dx = static_cast<__int128>(p.x) - q.x;
  const __int128 dy = static_cast<__int128>(p.y) - q.y;
  // 4 |p - q|^2 < s^2, exact in 256 bits for any int64 input.
  const Int256 distance2 = Int256::Square(dx) + Int256::Square(dy);
  return distance2 + distance2 + distance2 + distance2 < Int256::Square(s);
}

int64_t ViaCostAt(const RoutingGeometry& geometry, const RoutingConfig& config, Point point) {
  if (config.escape_via_cost == 0) return config.via_cost;
  for (const Bounds& box : geometry.via_cost_areas) {
    if (box.min_x <= point.x && point.x <= box.max_x && box.min_y <= point.y && point.y <= box.max_y) {
      return config.escape_via_cost;
    }
  }
  return config.via_cost;
}

int64_t LeastViaCost(const RoutingGeometry& geometry, const RoutingConfig& config) {
  if (config.escape_via_cost == 0 || geometry.via_cost_areas.empty()) return config.via_cost;
  return static_cast<uint64_t>(config.escape_via_cost) < static_cast<uint64_t>(config.via_cost)
             ? config.escape_via_cost
             : config.via_cost;
}

// ---------------------------------------------------------------------------
// Arcs

ArcLegality ClassifyRoutingArc(const RoutingGeometry& geometry, Point start, Point middle, Point end,
                               const geometry::ArcCover& cover, RoutingLayer layer, int32_t net, int64_t reach) {
  if (!geometry.Valid()) return ArcLegality::OutsideOutline;
  if (!cover.valid) return ArcLegality::Unbounded;
  // Arcs pass 0 where segments pass their reach less the default clearance.
  const int64_t area = std::max(geometry.AreaClearanceAt(middle, end, net, 0, layer),
                                geometry.AreaClearanceAt(start, middle, net, 0, layer));
  if (cover.chords.empty()) return ArcLegality::Legal;

  thread_local ArcScratch scratch;
  ++scratch.generation;
  if (scratch.stamp.size() < geometry.obstacles.size()) {
    scratch.stamp.resize(geometry.obstacles.size(), 0);
    scratch.extra.resize(geometry.obstacles.size(), 0);
  }
  const int64_t h = CopperHalfWidth(geometry, reach);
  const int64_t relief = geometry.least_clearance < reach ? geometry.least_clearance : 0;
  const bool indexed = IndexUsable(geometry);
  std::optional<geometry::ArcCover> cover_slot;
  bool colliding = false;
  for (const auto& chord : cover.chords) {
    const int64_t e = chord.deviation_nm;
    const int64_t full = SaturatingAdd(reach, e);
    SweptSquareInto(chord.start, chord.end, full, scratch.swept);
    SweptSquareInto(chord.start, chord.end, SaturatingSub(full, relief), scratch.probe);
    if (!OnBoardFor(geometry, scratch.probe, layer, net)) return ArcLegality::OutsideOutline;

    const Bounds s = BoundsOfPolygon(scratch.swept);
    const Bounds query = geometry.max_extra_clearance > 0 ? GrownBox(s, geometry.max_extra_clearance) : s;
    CandidatesFor(geometry, query, scratch.candidates);
    // The chord's candidates are visited in ascending obstacle order.
    if (indexed) std::sort(scratch.candidates.begin(), scratch.candidates.end());
    for (const uint64_t i : scratch.candidates) {
      if (i >= geometry.obstacles.size()) continue;
      const RoutingObstacle& o = geometry.obstacles[i];
      if (!Applies(o, layer, net, ObstacleScope::Track)) continue;
      // Once the arc collides only a keep-out can change the answer.
      if (colliding && o.net != -1) continue;
      int64_t extra = 0;
      if (scratch.stamp[i] == scratch.generation) {
        extra = scratch.extra[i];
      } else {
        extra = ExtraClearanceFor(geometry, net, o, area);
        extra = TrackPadExtraClearanceWithCover(geometry, start, end, middle, h, net, o, extra, cover_slot);
        scratch.stamp[i] = scratch.generation;
        scratch.extra[i] = extra;
      }
      if (!StrictlyOverlap(extra > 0 ? GrownBox(s, extra) : s, o.bounds)) continue;
      if (!SegmentCloserThanToObstacle(chord.start, chord.end, o, SaturatingAdd(full, extra))) continue;
      if (o.net == -1) return ArcLegality::KeepoutCollision;
      colliding = true;
    }
  }
  return colliding ? ArcLegality::Collision : ArcLegality::Legal;
}

ArcLegality ClassifyRoutingArc(const RoutingGeometry& geometry, Point start, Point middle, Point end,
                               RoutingLayer layer, int32_t net, int64_t reach) {
  const geometry::ArcCover cover = geometry::CoverArc(start, middle, end, kCoverTolerance, kCoverBudget);
  return ClassifyRoutingArc(geometry, start, middle, end, cover, layer, net, reach);
}

bool IsRoutingArcLegal(const RoutingGeometry& geometry, Point start, Point middle, Point end, RoutingLayer layer,
                       int32_t net, int64_t reach) {
  return ClassifyRoutingArc(geometry, start, middle, end, layer, net, reach) == ArcLegality::Legal;
}

bool ArcObeysHardRules(const RoutingGeometry& geometry, Point start, Point middle, Point end, RoutingLayer layer,
                       int64_t reach) {
  const ArcLegality legality = ClassifyRoutingArc(geometry, start, middle, end, layer, 0, reach);
  return legality == ArcLegality::Legal || legality == ArcLegality::Collision;
}

// ---------------------------------------------------------------------------
// Via and pad overlap

std::optional<std::string> ViaOverlappingPad(const Board& board, Point centre, int64_t radius) {
  TICKWARDEN_SCOPE("ViaOverlappingPad");
  uint64_t p = 0;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const uint64_t index = p++;
      std::array<Point, 4> corners{};
      const Board::PadOutline* outline = index < board.pad_outlines.size() ? &board.pad_outlines[index] : nullptr;
      // The derived outline stands for the pad only while neither the
      // footprint nor the pad has moved since it was made.
      if (outline != nullptr && outline->footprint_position == footprint.position &&
          outline->footprint_rotation == footprint.rotation && outline->pad_offset == pad.offset &&
          outline->pad_rotation == pad.rotation && outline->pad_size == pad.size) {
        const Bounds& box = outline->bounds;
        const __int128 r = radius;
        if (centre.x < box.min_x - r || centre.x > box.max_x + r || centre.y < box.min_y - r ||
            centre.y > box.max_y + r) {
          continue;
        }
        corners = outline->corners;
      } else {
        corners = board.PadBoardCorners(footprint, pad);
      }
      if (DiscTouchesPadOutline(corners, centre, radius)) return footprint.reference + ":" + pad.number;
    }
  }
  return std::nullopt;
}

bool ViaOverlapsPadCopper(const Board& board, Point centre, int64_t radius) {
  TICKWARDEN_SCOPE("ViaOverlapsPadCopper");
  return ViaOverlappingPad(board, centre, radius).has_value();
}

}  // namespace router::routing
