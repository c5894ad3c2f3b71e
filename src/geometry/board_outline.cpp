#include "geometry/board_outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <unordered_map>

#include "geometry/arc_internal.h"
#include "geometry/int256.h"
#include "geometry/outline_internal.h"
#include "geometry/predicates.h"

namespace router::geometry {

namespace {

constexpr char kLayer[] = "Edge.Cuts";
constexpr char kChordNotPositive[] = "outline chord error must be positive";
constexpr char kNoGraphics[] = "no Edge.Cuts graphics";
constexpr char kUnsupported[] = "unsupported Edge.Cuts graphic";
constexpr char kInvalidCircle[] = "invalid circle";
constexpr char kInvalidArc[] = "invalid circular arc";
constexpr char kNotOneLoop[] = "outline endpoints do not form one unbranched loop";
constexpr char kSafetyLimit[] = "outline approximation exceeds safety limit";
constexpr char kMoreThanOneLoop[] = "more than one outline loop is present";
constexpr char kSelfIntersecting[] = "outline approximation is self-intersecting or degenerate";

constexpr size_t kLoopPointLimit = 1000000;

// A point with room for doubled 64-bit coordinates.
struct WidePoint {
  __int128 x = 0;
  __int128 y = 0;
};

WidePoint Scaled(Point p, int scale) { return {static_cast<__int128>(p.x) * scale, static_cast<__int128>(p.y) * scale}; }

// Sign of (b - a) x (c - a). Differences of doubled 64-bit coordinates need
// 66 bits; below 2^63 the products fit 128 bits, beyond that they go wide.
int Turn(const WidePoint& a, const WidePoint& b, const WidePoint& c) {
  const __int128 dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
  constexpr __int128 kLimit = static_cast<__int128>(1) << 63;
  auto small = [&](__int128 v) { return v < kLimit && v > -kLimit; };
  if (small(dx1) && small(dy1) && small(dx2) && small(dy2)) {
    const __int128 v = dx1 * dy2 - dx2 * dy1;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  }
  return (Int256::Product(dx1, dy2) - Int256::Product(dx2, dy1)).Sign();
}

bool OnSegment(const WidePoint& p, const WidePoint& a, const WidePoint& b) {
  return Turn(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
         p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

// Winding test of p against the polygon with every vertex multiplied by
// `scale`; scale 2 tests a midpoint exactly.
bool InOrOnScaled(const WidePoint& p, const std::vector<Point>& polygon, int scale) {
  if (polygon.empty()) return false;
  int64_t winding = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const WidePoint a = Scaled(polygon[i], scale);
    const WidePoint b = Scaled(polygon[(i + 1) % polygon.size()], scale);
    if (OnSegment(p, a, b)) return true;
    const int c = Turn(a, b, p);
    if (a.y <= p.y && p.y < b.y && c > 0) ++winding;
    if (b.y <= p.y && p.y < a.y && c < 0) --winding;
  }
  return winding != 0;
}

bool OnBoundary(const WidePoint& p, const std::vector<Point>& polygon, int scale) {
  for (size_t i = 0; i < polygon.size(); ++i) {
    if (OnSegment(p, Scaled(polygon[i], scale), Scaled(polygon[(i + 1) % polygon.size()], scale))) return true;
  }
  return false;
}

// Closed segments ab and cd share a point (touching and collinear overlap count).
bool SegmentsIntersect(Point a, Point b, Point c, Point d) {
  const int o1 = Orientation(a, b, d);
  const int o2 = Orientation(a, b, c);
  const int o3 = Orientation(c, d, b);
  const int o4 = Orientation(c, d, a);
  if (o1 != o2 && o3 != o4) return true;
  const WidePoint wa = Scaled(a, 1), wb = Scaled(b, 1), wc = Scaled(c, 1), wd = Scaled(d, 1);
  return (o2 == 0 && OnSegment(wc, wa, wb)) || (o1 == 0 && OnSegment(wd, wa, wb)) ||
         (o4 == 0 && OnSegment(wa, wc, wd)) || (o3 == 0 && OnSegment(wb, wc, wd));
}

double SquaredDistanceToSegment(Point p, Point a, Point b) {
  const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
  const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
  const double dx = static_cast<double>(b.x) - ax, dy = static_cast<double>(b.y) - ay;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  if (length2 > 0) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0);
  const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return ex * ex + ey * ey;
}

int64_t Nearest(double v) { return arc_detail::NearestSaturated(v); }

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

bool PointLess(const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// The flattened arc from its start to its end, or nothing when the arc is
// unusable. Computed in doubles relative to the start; vertices rounded to
// the nearest nanometre.
std::optional<std::vector<Point>> FlattenArc(const Graphic& arc, int64_t chord_error) {
  if (arc.points.size() != 3 || chord_error == 0) return std::nullopt;
  const Point s = arc.points[0];
  const Point end = arc.points[2];
  const double mx = static_cast<double>(arc.points[1].x) - static_cast<double>(s.x);
  const double my = static_cast<double>(arc.points[1].y) - static_cast<double>(s.y);
  const double ex = static_cast<double>(end.x) - static_cast<double>(s.x);
  const double ey = static_cast<double>(end.y) - static_cast<double>(s.y);
  const double d = 2 * (mx * ey - my * ex);
  if (!(std::fabs(d) >= 0.5)) return std::nullopt;
  const double m2 = mx * mx + my * my;
  const double e2 = ex * ex + ey * ey;
  const double u = (m2 * ey - my * e2) / d;
  const double v = (e2 * mx - m2 * ex) / d;
  const double r = std::hypot(u, v);
  if (!std::isfinite(r) || r < 1) return std::nullopt;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  auto wrap = [&](double a) {
    while (a < 0) a += kTwoPi;
    while (a >= kTwoPi) a -= kTwoPi;
    return a;
  };
  const double as = std::atan2(-v, -u);
  const double am = std::atan2(my - v, mx - u);
  const double ae = std::atan2(ey - v, ex - u);
  const double dd = wrap(ae - as);
  const double dm = wrap(am - as);
  const double sweep = dm <= dd + 1e-12 ? dd : dd - kTwoPi;
  if (std::fabs(sweep) < 1e-12) return std::nullopt;
  const double theta = 2 * std::acos(1 - std::min(static_cast<double>(chord_error) / r, 1.0));
  if (!std::isfinite(theta) || theta <= 0) return std::nullopt;
  const double pieces = std::ceil(std::fabs(sweep) / theta);
  if (!(pieces >= 1 && pieces <= 65536)) return std::nullopt;
  const auto n = static_cast<int64_t>(pieces);
  std::vector<Point> points{s};
  for (int64_t i = 1; i < n; ++i) {
    const double angle = static_cast<double>(i) * sweep / static_cast<double>(n) + as;
    const Point p{SaturatingAdd(s.x, Nearest(r * std::cos(angle) + u)), SaturatingAdd(s.y, Nearest(r * std::sin(angle) + v))};
    if (p != points.back()) points.push_back(p);
  }
  if (points.back() == end) return std::nullopt;
  points.push_back(end);
  return points;
}

struct OutlineEdge {
  std::vector<Point> points;  // first = one end, last = the other
  bool used = false;
};

struct Failure {
  OutlineIssue issue;
  const char* message;
};

// Turns one graphic into edges (or, for a circle, a closed loop).
std::optional<Failure> AddGraphicEdges(const Graphic& graphic, int64_t chord_error, std::vector<OutlineEdge>& edges,
                                       std::vector<std::vector<Point>>& loops, int64_t& deviation) {
  const Failure unsupported{OutlineIssue::UnsupportedGraphic, kUnsupported};
  auto add_straight = [&](Point a, Point b) -> bool {
    if (a == b) return false;
    edges.push_back({{a, b}, false});
    return true;
  };
  const std::vector<Point>& p = graphic.points;
  switch (graphic.kind) {
    case GraphicKind::Line:
      if (p.size() != 2 || !add_straight(p[0], p[1])) return unsupported;
      return std::nullopt;
    case GraphicKind::Arc: {
      auto flattened = FlattenArc(graphic, chord_error);
      if (!flattened) return Failure{OutlineIssue::InvalidGeometry, kInvalidArc};
      edges.push_back({std::move(*flattened), false});
      deviation = chord_error + 1;
      return std::nullopt;
    }
    case GraphicKind::Rect: {
      if (p.size() != 2) return unsupported;
      const int64_t x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
      if (x0 == x1 || y0 == y1) return unsupported;
      add_straight({x0, y0}, {x1, y0});
      add_straight({x1, y0}, {x1, y1});
      add_straight({x1, y1}, {x0, y1});
      add_straight({x0, y1}, {x0, y0});
      return std::nullopt;
    }
    case GraphicKind::Polygon: {
      if (p.size() <= 2) return unsupported;
      // Consecutive equal vertices, the closing pair included, would make a
      // zero-length edge.
      for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == p[(i + 1) % p.size()]) return unsupported;
      }
      for (size_t i = 0; i < p.size(); ++i) add_straight(p[i], p[(i + 1) % p.size()]);
      return std::nullopt;
    }
    case GraphicKind::Circle: {
      const Failure invalid{OutlineIssue::InvalidGeometry, kInvalidCircle};
      if (p.size() != 2) return invalid;
      const double radius = std::hypot(static_cast<double>(p[1].x) - static_cast<double>(p[0].x),
                                       static_cast<double>(p[1].y) - static_cast<double>(p[0].y));
      std::vector<Point> polygon = CirclePolygon(p[0], radius, chord_error);
      if (polygon.size() <= 2) return invalid;
      loops.push_back(std::move(polygon));
      deviation = chord_error + 1;
      return std::nullopt;
    }
  }
  return unsupported;
}

struct UnionFind {
  std::vector<size_t> parent;
  explicit UnionFind(size_t n) : parent(n) {
    for (size_t i = 0; i < n; ++i) parent[i] = i;
  }
  size_t Find(size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void Unite(size_t a, size_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Moves endpoints that lie within the chord error of each other onto one
// point (the smallest of their group). Returns the largest move, or nothing
// when no two different points were joined.
std::optional<double> JoinNearEndpoints(std::vector<OutlineEdge>& edges, int64_t chord_error) {
  struct End {
    Point p;
    size_t edge;
    bool last;
  };
  std::vector<End> ends;
  ends.reserve(edges.size() * 2);
  for (size_t i = 0; i < edges.size(); ++i) {
    ends.push_back({edges[i].points.front(), i, false});
    ends.push_back({edges[i].points.back(), i, true});
  }
  std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return PointLess(a.p, b.p); });
  UnionFind groups(ends.size());
  bool joined_different = false;
  const double chord = static_cast<double>(chord_error);
  for (size_t i = 0; i < ends.size(); ++i) {
    for (size_t j = i + 1; j < ends.size(); ++j) {
      const __int128 dx = static_cast<__int128>(ends[j].p.x) - ends[i].p.x;
      if (dx > chord_error) break;
      const __int128 dy = static_cast<__int128>(ends[j].p.y) - ends[i].p.y;
      bool join = false;
      if (dx == 0) {
        join = dy <= chord_error && dy >= -chord_error;
      } else {
        join = std::hypot(static_cast<double>(dx), static_cast<double>(dy)) <= chord;
      }
      if (!join) continue;
      if (groups.Find(i) != groups.Find(j) && ends[i].p != ends[j].p) joined_different = true;
      groups.Unite(i, j);
    }
  }
  if (!joined_different) return std::nullopt;
  // The root of each group is its lowest sorted index: the smallest point.
  double largest_move = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    const Point target = ends[groups.Find(i)].p;
    const End& e = ends[i];
    largest_move = std::max(largest_move, std::hypot(static_cast<double>(target.x) - static_cast<double>(e.p.x),
                                                     static_cast<double>(target.y) - static_cast<double>(e.p.y)));
    std::vector<Point>& points = edges[e.edge].points;
    (e.last ? points.back() : points.front()) = target;
  }
  std::vector<OutlineEdge> kept;
  kept.reserve(edges.size());
  for (OutlineEdge& edge : edges) {
    if (edge.points.size() == 2 && edge.points[0] == edge.points[1]) continue;
    kept.push_back(std::move(edge));
  }
  edges = std::move(kept);
  return largest_move;
}

struct PointHash {
  size_t operator()(const Point& p) const {
    const uint64_t h = static_cast<uint64_t>(p.x) * 0x9E3779B97F4A7C15ULL ^ (static_cast<uint64_t>(p.y) + 0x7F4A7C159E3779B9ULL);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Chains the edges into closed loops, appending them to `loops`.
std::optional<Failure> ChainLoops(std::vector<OutlineEdge>& edges, std::vector<std::vector<Point>>& loops) {
  // Unused edges by endpoint, each list in edge order, and the ordered set of
  // endpoints of unused edges to find where the next loop starts.
  std::unordered_map<Point, std::vector<size_t>, PointHash> at;
  std::multiset<std::pair<Point, size_t>, bool (*)(const std::pair<Point, size_t>&, const std::pair<Point, size_t>&)>
      open_ends([](const std::pair<Point, size_t>& a, const std::pair<Point, size_t>& b) {
        if (a.first != b.first) return PointLess(a.first, b.first);
        return a.second < b.second;
      });
  for (size_t i = 0; i < edges.size(); ++i) {
    const Point f = edges[i].points.front(), l = edges[i].points.back();
    at[f].push_back(i);
    if (l != f) at[l].push_back(i);
    open_ends.insert({f, i});
    open_ends.insert({l, i});
  }
  auto mark_used = [&](size_t i) {
    edges[i].used = true;
    for (const Point& end : {edges[i].points.front(), edges[i].points.back()}) {
      auto found = open_ends.find({end, i});
      if (found != open_ends.end()) open_ends.erase(found);
      auto& list = at[end];
      list.erase(std::remove(list.begin(), list.end(), i), list.end());
    }
  };
  const Failure branched{OutlineIssue::NotOneLoop, kNotOneLoop};
  while (!open_ends.empty()) {
    const Point start = open_ends.begin()->first;
    std::vector<Point> loop{start};
    Point current = start;
    while (true) {
      const std::vector<size_t>& candidates = at[current];
      const size_t expected = loop.size() == 1 ? 2 : 1;
      if (candidates.size() != expected) return branched;
      // The edge whose far end is smallest; the earliest edge on ties.
      size_t best = candidates[0];
      Point best_far{};
      bool have = false;
      for (size_t i : candidates) {
        const OutlineEdge& e = edges[i];
        const Point far = e.points.front() == current ? e.points.back() : e.points.front();
        if (!have || PointLess(far, best_far)) {
          best = i;
          best_far = far;
          have = true;
        }
      }
      const std::vector<Point>& points = edges[best].points;
      if (points.front() == current) {
        loop.insert(loop.end(), points.begin() + 1, points.end());
      } else {
        loop.insert(loop.end(), points.rbegin() + 1, points.rend());
      }
      mark_used(best);
      if (best_far == start) {
        loop.pop_back();
        loops.push_back(std::move(loop));
        break;
      }
      if (loop.size() > kLoopPointLimit) return Failure{OutlineIssue::NotOneLoop, kSafetyLimit};
      current = best_far;
    }
  }
  return std::nullopt;
}

// A usable loop is simple: at least three points, no zero-length edge, no
// two non-neighbouring edges touching, and not all collinear.
bool LoopIsSimple(const std::vector<Point>& loop) {
  const size_t n = loop.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i) {
    if (loop[i] == loop[(i + 1) % n]) return false;
  }
  bool turns = false;
  for (size_t i = 0; i < n && !turns; ++i) {
    turns = Orientation(loop[i], loop[(i + 1) % n], loop[(i + 2) % n]) != 0;
  }
  if (!turns) return false;
  // Any touching pair of non-neighbouring edges is a failure, so a sweep
  // over edges sorted by their left end finds one without testing all pairs.
  struct Span {
    int64_t min_x, max_x, min_y, max_y;
    size_t index;
  };
  std::vector<Span> spans(n);
  for (size_t i = 0; i < n; ++i) {
    const Point a = loop[i], b = loop[(i + 1) % n];
    spans[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.min_x < b.min_x; });
  for (size_t k = 0; k < n; ++k) {
    const Span& s = spans[k];
    for (size_t j = k + 1; j < n && spans[j].min_x <= s.max_x; ++j) {
      const Span& q = spans[j];
      if (q.min_y > s.max_y || s.min_y > q.max_y) continue;
      const size_t i1 = s.index, i2 = q.index;
      const bool neighbours = (i1 + 1) % n == i2 || (i2 + 1) % n == i1;
      if (neighbours) continue;
      if (SegmentsIntersect(loop[i1], loop[(i1 + 1) % n], loop[i2], loop[(i2 + 1) % n])) return false;
    }
  }
  return true;
}

// Twice the absolute shoelace area, exactly.
Int256 TwiceAbsoluteArea(const std::vector<Point>& loop) {
  Int256 sum;
  for (size_t i = 0; i < loop.size(); ++i) {
    const Point a = loop[i], b = loop[(i + 1) % loop.size()];
    sum += Int256::Product(a.x, b.y) - Int256::Product(b.x, a.y);
  }
  return sum.IsNegative() ? -sum : sum;
}

BoardOutline Fail(OutlineIssue issue, const char* message) {
  BoardOutline outline;
  outline.issue = issue;
  outline.message = message;
  return outline;
}

}  // namespace

bool outline_detail::MidpointInOrOnPolygon(Point a, Point b, const std::vector<Point>& polygon) {
  const WidePoint doubled_mid{static_cast<__int128>(a.x) + b.x, static_cast<__int128>(a.y) + b.y};
  return InOrOnScaled(doubled_mid, polygon, 2);
}

std::vector<Point> CirclePolygon(Point centre, double radius, int64_t maximum_error_nm) {
  std::vector<Point> polygon;
  if (maximum_error_nm <= 0 || !std::isfinite(radius) || radius < 1) return polygon;
  const double count = std::ceil(std::numbers::pi / std::acos(radius / (static_cast<double>(maximum_error_nm) + radius)));
  // A tiny error against a huge radius makes acos vanish: take the cap.
  const int64_t n = !(count <= 65536) ? 65536 : std::max<int64_t>(8, static_cast<int64_t>(count));
  // The radius at which the polygon's edges clear the circle, plus 1 nm.
  const double r = radius / std::cos(std::numbers::pi / static_cast<double>(n)) + 1;
  polygon.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const Point p{SaturatingAdd(centre.x, Nearest(r * std::cos(angle))), SaturatingAdd(centre.y, Nearest(r * std::sin(angle)))};
    if (polygon.empty() || p != polygon.back()) polygon.push_back(p);
  }
  return polygon;
}

bool PointInOrOnPolygon(Point point, const std::vector<Point>& polygon) {
  return InOrOnScaled(Scaled(point, 1), polygon, 1);
}

bool PolygonContainsPolygon(const std::vector<Point>& outer, const std::vector<Point>& inner, int64_t margin_nm) {
  if (outer.size() < 3 || inner.size() < 3 || margin_nm < 0) return false;
  for (const Point& p : inner) {
    if (!PointInOrOnPolygon(p, outer)) return false;
  }
  const double margin2 = static_cast<double>(margin_nm) * static_cast<double>(margin_nm);
  for (size_t i = 0; i < inner.size(); ++i) {
    const Point a = inner[i], b = inner[(i + 1) % inner.size()];
    for (size_t j = 0; j < outer.size(); ++j) {
      const Point c = outer[j], d = outer[(j + 1) % outer.size()];
      const int oc = Orientation(a, b, c), od = Orientation(a, b, d);
      const int oa = Orientation(c, d, a), ob = Orientation(c, d, b);
      if (oc * od < 0 && oa * ob < 0) return false;
      if (margin_nm > 0) {
        if (SegmentsIntersect(a, b, c, d)) return false;
        const double nearest = std::min({SquaredDistanceToSegment(a, c, d), SquaredDistanceToSegment(b, c, d),
                                         SquaredDistanceToSegment(c, a, b), SquaredDistanceToSegment(d, a, b)});
        if (nearest < margin2) return false;
      }
    }
  }
  // Vertices inside and no proper crossing still let an inner polygon sit in
  // a notch of the outer one with its corners on the notch's walls. Two
  // further necessary conditions close that gap: every inner edge's
  // midpoint lies in or on the outer polygon (tested exactly on doubled
  // coordinates), and no outer vertex lies strictly inside the inner one.
  for (size_t i = 0; i < inner.size(); ++i) {
    if (!outline_detail::MidpointInOrOnPolygon(inner[i], inner[(i + 1) % inner.size()], outer)) return false;
  }
  for (const Point& v : outer) {
    const WidePoint w = Scaled(v, 1);
    if (InOrOnScaled(w, inner, 1) && !OnBoundary(w, inner, 1)) return false;
  }
  return true;
}

BoardOutline BuildBoardOutline(const Board& board, int64_t chord_error_nm) {
  if (chord_error_nm < 1) return Fail(OutlineIssue::InvalidGeometry, kChordNotPositive);
  if (board.graphics.empty()) return Fail(OutlineIssue::NoGraphics, kNoGraphics);

  int64_t deviation = 0;
  std::vector<OutlineEdge> edges;
  std::vector<std::vector<Point>> loops;  // circles first, then chained loops
  for (const Graphic& graphic : board.graphics) {
    if (graphic.layer != kLayer) continue;
    if (auto failure = AddGraphicEdges(graphic, chord_error_nm, edges, loops, deviation)) {
      return Fail(failure->issue, failure->message);
    }
  }
  if (edges.empty() && loops.empty()) return Fail(OutlineIssue::NoGraphics, kNoGraphics);

  if (!edges.empty()) {
    if (auto largest_move = JoinNearEndpoints(edges, chord_error_nm)) {
      const double moved = std::ceil(*largest_move);
      const int64_t bound = std::max(moved >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(moved),
                                     chord_error_nm);
      deviation = std::max(deviation, SaturatingAdd(bound, 1));
    }
  }
  if (auto failure = ChainLoops(edges, loops)) return Fail(failure->issue, failure->message);
  // Joining can swallow every piece (all shorter than the chord error):
  // nothing is left to be an outline, which is a degenerate drawing.
  if (loops.empty()) return Fail(OutlineIssue::SelfIntersecting, kSelfIntersecting);

  for (const auto& loop : loops) {
    if (!LoopIsSimple(loop)) return Fail(OutlineIssue::SelfIntersecting, kSelfIntersecting);
  }
  size_t outer = 0;
  Int256 largest = TwiceAbsoluteArea(loops[0]);
  for (size_t i = 1; i < loops.size(); ++i) {
    const Int256 area = TwiceAbsoluteArea(loops[i]);
    if (area > largest) {
      largest = area;
      outer = i;
    }
  }
  BoardOutline outline;
  for (size_t i = 0; i < loops.size(); ++i) {
    if (i == outer) continue;
    if (!PolygonContainsPolygon(loops[outer], loops[i], 0)) return Fail(OutlineIssue::NotOneLoop, kMoreThanOneLoop);
    outline.cutouts.push_back(loops[i]);
  }
  outline.polygon = std::move(loops[outer]);
  outline.deviation_nm = deviation;
  return outline;
}

}  // namespace router::geometry
