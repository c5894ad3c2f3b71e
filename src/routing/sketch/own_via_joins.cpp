#include <algorithm>
#include <cmath>
#include <optional>

#include "core/pad_geometry.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Arcs are measured at 65 samples, t = j / 64.
constexpr int kSamples = 64;
// How far beyond touching a piece still counts as near the via.
constexpr double kNearReach = 2000.0;

// One element of the wire's copper as one chain.
struct Piece {
  bool is_arc = false;
  RouteSegment segment;
  RouteArc arc;
};

double Wrapped(double angle) {
  while (angle < 0.0) angle += kTwoPi;
  while (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

// The point at parameter t of a piece, in doubles. An arc through three
// collinear points runs straight from its start to its end.
struct Track {
  explicit Track(const Piece& piece) {
    if (!piece.is_arc) {
      start = {static_cast<double>(piece.segment.start.x), static_cast<double>(piece.segment.start.y)};
      end = {static_cast<double>(piece.segment.end.x), static_cast<double>(piece.segment.end.y)};
      return;
    }
    const RouteArc& a = piece.arc;
    const double sx = static_cast<double>(a.start.x), sy = static_cast<double>(a.start.y);
    const double mx = static_cast<double>(a.mid.x), my = static_cast<double>(a.mid.y);
    const double ex = static_cast<double>(a.end.x), ey = static_cast<double>(a.end.y);
    start = {sx, sy};
    end = {ex, ey};
    const double d = 2.0 * (sx * (my - ey) + mx * (ey - sy) + ex * (sy - my));
    if (std::fabs(d) < 1e-6) return;
    const double s2 = sx * sx + sy * sy, m2 = mx * mx + my * my, e2 = ex * ex + ey * ey;
    cx = (s2 * (my - ey) + m2 * (ey - sy) + e2 * (sy - my)) / d;
    cy = (s2 * (ex - mx) + m2 * (sx - ex) + e2 * (mx - sx)) / d;
    radius = std::hypot(sx - cx, sy - cy);
    a0 = std::atan2(sy - cy, sx - cx);
    const double end_angle = std::atan2(ey - cy, ex - cx);
    const double m = Wrapped(std::atan2(my - cy, mx - cx) - a0);
    const double e = Wrapped(end_angle - a0);
    sweep = e > m ? e : -Wrapped(a0 - end_angle);
    circular = true;
  }

  std::pair<double, double> At(double t) const {
    if (!circular) return {start.first + t * (end.first - start.first), start.second + t * (end.second - start.second)};
    const double angle = a0 + t * sweep;
    return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  }

  std::pair<double, double> start, end;
  bool circular = false;
  double cx = 0.0, cy = 0.0, radius = 0.0, a0 = 0.0, sweep = 0.0;
};

Point Rounded(std::pair<double, double> p) { return {std::llround(p.first), std::llround(p.second)}; }

double DistanceAt(const Track& track, double t, Point c) {
  const auto p = track.At(t);
  return std::hypot(p.first - static_cast<double>(c.x), p.second - static_cast<double>(c.y));
}

const RoutingLayer& LayerOf(const Piece& p) { return p.is_arc ? p.arc.layer : p.segment.layer; }
int64_t WidthOf(const Piece& p) { return p.is_arc ? p.arc.width : p.segment.width; }
int32_t NetOf(const Piece& p) { return p.is_arc ? p.arc.net : p.segment.net; }
Point StartOf(const Piece& p) { return p.is_arc ? p.arc.start : p.segment.start; }
Point EndOf(const Piece& p) { return p.is_arc ? p.arc.end : p.segment.end; }

Piece Straight(Point from, Point to, RoutingLayer layer, int64_t width, int32_t net) {
  Piece piece;
  piece.segment = {from, to, layer, width, net};
  return piece;
}

// The part of the piece between ta and tb; none when it shrinks to a point.
std::optional<Piece> SubPiece(const Piece& piece, double ta, double tb) {
  const Track track(piece);
  const Point from = Rounded(track.At(ta));
  const Point to = Rounded(track.At(tb));
  if (from == to) return std::nullopt;
  if (!piece.is_arc) return Straight(from, to, piece.segment.layer, piece.segment.width, piece.segment.net);
  const RouteArc& a = piece.arc;
  const auto made = ConstructRouteArc(from, Rounded(track.At((ta + tb) / 2.0)), to, a.layer, a.width, a.net);
  // An arc the constructor refuses is laid straight.
  if (!made.Valid()) return Straight(from, to, a.layer, a.width, a.net);
  Piece cut;
  cut.is_arc = true;
  cut.arc = made.arc;
  return cut;
}

// The copper as one chain from start to end, segments preferred at every
// step; none when it is not one.
std::optional<std::vector<Piece>> Chain(const std::vector<RouteSegment>& segments, const std::vector<RouteArc>& arcs,
                                        Point start, Point end) {
  std::vector<bool> segment_taken(segments.size(), false);
  std::vector<bool> arc_taken(arcs.size(), false);
  std::vector<Piece> chain;
  Point at = start;
  while (chain.size() < segments.size() + arcs.size()) {
    bool found = false;
    for (uint64_t i = 0; i < segments.size() && !found; ++i) {
      if (segment_taken[i] || segments[i].start != at) continue;
      segment_taken[i] = found = true;
      chain.push_back(Straight(segments[i].start, segments[i].end, segments[i].layer, segments[i].width,
                               segments[i].net));
    }
    for (uint64_t i = 0; i < arcs.size() && !found; ++i) {
      if (arc_taken[i] || arcs[i].start != at) continue;
      arc_taken[i] = found = true;
      Piece piece;
      piece.is_arc = true;
      piece.arc = arcs[i];
      chain.push_back(piece);
    }
    if (!found) return std::nullopt;
    at = EndOf(chain.back());
  }
  if (at != end) return std::nullopt;
  return chain;
}

// Joins the chain to one via at its centre, where the chain runs over its pad.
void JoinAtCentre(std::vector<Piece>& chain, const RouteVia& via) {
  const Point c = via.position;
  const double pad = static_cast<double>(via.diameter) * 0.5;
  std::optional<uint64_t> first_near;
  uint64_t last_near = 0;
  bool touched = false;
  for (uint64_t i = 0; i < chain.size(); ++i) {
    const Piece& piece = chain[i];
    const double reach = static_cast<double>(WidthOf(piece)) * 0.5 + pad;
    double d = 0.0;
    if (piece.is_arc) {
      const Track track(piece);
      d = DistanceAt(track, 0.0, c);
      for (int j = 1; j <= kSamples; ++j) d = std::min(d, DistanceAt(track, j / static_cast<double>(kSamples), c));
    } else {
      d = SegmentDistance(c, piece.segment.start, piece.segment.end);
    }
    if (!(d < reach + kNearReach)) continue;
    if (!first_near) first_near = i;
    last_near = i;
    // A segment through the centre already meets the via.
    if (!touched && d < reach && (piece.is_arc || !PointOnSegment(c, piece.segment.start, piece.segment.end))) {
      touched = true;
    }
  }
  if (!touched) return;

  const Piece& first = chain[*first_near];
  const Piece& last = chain[last_near];
  auto within = [&](const Piece& piece, int j) {
    const double reach = static_cast<double>(WidthOf(piece)) * 0.5 + pad + kNearReach;
    return DistanceAt(Track(piece), j / static_cast<double>(kSamples), c) < reach;
  };
  double t0 = 0.0;
  for (int j = 0; j <= kSamples; ++j) {
    if (within(first, j)) {
      t0 = std::max((j - 1) / static_cast<double>(kSamples), 0.0);
      break;
    }
  }
  double t1 = 1.0;
  for (int j = kSamples; j >= 0; --j) {
    if (within(last, j)) {
      t1 = std::min((j + 1) / static_cast<double>(kSamples), 1.0);
      break;
    }
  }

  std::vector<Piece> joined(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(*first_near));
  Point p = StartOf(first);
  if (t0 > 0.0) {
    if (auto before = SubPiece(first, 0.0, t0)) {
      p = EndOf(*before);
      joined.push_back(*before);
    }
  }
  const RoutingLayer layer = LayerOf(first);
  const int32_t net = NetOf(first);
  if (p != c) joined.push_back(Straight(p, c, layer, WidthOf(first), net));
  std::optional<Piece> after;
  if (t1 < 1.0) after = SubPiece(last, t1, 1.0);
  if (after) {
    if (StartOf(*after) != c) joined.push_back(Straight(c, StartOf(*after), layer, WidthOf(last), net));
    joined.push_back(*after);
  } else if (EndOf(last) != c) {
    joined.push_back(Straight(c, EndOf(last), layer, WidthOf(last), net));
  }
  joined.insert(joined.end(), chain.begin() + static_cast<std::ptrdiff_t>(last_near) + 1, chain.end());
  chain = std::move(joined);
}

}  // namespace

void JoinOwnViasAtCentres(std::vector<RouteSegment>& segments, std::vector<RouteArc>& arcs, Point start, Point end,
                          const std::vector<RouteVia>& vias) {
  if (vias.empty() || (segments.empty() && arcs.empty())) return;
  auto chain = Chain(segments, arcs, start, end);
  if (!chain) return;
  for (const RouteVia& via : vias) JoinAtCentre(*chain, via);
  segments.clear();
  arcs.clear();
  for (const Piece& piece : *chain) {
    if (piece.is_arc) {
      arcs.push_back(piece.arc);
    } else {
      segments.push_back(piece.segment);
    }
  }
}

}  // namespace router::routing::sketch
