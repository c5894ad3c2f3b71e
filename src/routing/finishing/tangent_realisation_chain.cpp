// The disc-chain search: starting from the straight line between a run's
// ends, the taut path round the current chain is sampled, the first obstacle
// it cuts into (or leaves between itself and the run) gives its most
// intruding disc to the chain, and the path is built again, within a budget
// of chain changes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "geometry/predicates.h"
#include "geometry/rounding.h"
#include "routing/finishing/tangent_realisation_internal.h"

namespace router::routing::tangent_detail {
namespace {

struct Vec {
  double x = 0.0;
  double y = 0.0;
};

Vec V(Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Length(Vec v) { return std::hypot(v.x, v.y); }

// The projection parameter of p on a-b, clamped to [0, 1]; 0 for a
// zero-length segment (projected onto its start: 0/0 has no order).
double Projection(Vec p, Vec a, Vec b) {
  const Vec d = Sub(b, a);
  const double len2 = d.x * d.x + d.y * d.y;
  if (!(len2 > 0.0)) return 0.0;
  const double t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2;
  return std::clamp(t, 0.0, 1.0);
}

double PointSegmentDistance(Vec p, Vec a, Vec b) {
  const double t = Projection(p, a, b);
  return Length(Sub(p, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
}

int SignOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

double SegmentSegmentDistance(Vec a, Vec b, Vec c, Vec d) {
  const int o1 = SignOf(Cross(Sub(b, a), Sub(c, a)));
  const int o2 = SignOf(Cross(Sub(b, a), Sub(d, a)));
  const int o3 = SignOf(Cross(Sub(d, c), Sub(a, c)));
  const int o4 = SignOf(Cross(Sub(d, c), Sub(b, c)));
  if (o1 * o2 < 0 && o3 * o4 < 0) return 0.0;
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                   PointSegmentDistance(d, a, b)});
}

struct SampledPiece {
  std::vector<Point> points;
  uint64_t disc = 0;
  bool is_arc = false;
};

// None when a sampled point has no rounding (a path far outside any board).
std::optional<std::vector<SampledPiece>> Sample(const TangentPath& path, const std::vector<TangentDisc>& discs) {
  std::vector<SampledPiece> pieces;
  pieces.reserve(path.pieces.size());
  for (const TangentPiece& piece : path.pieces) {
    SampledPiece sampled{{}, piece.disc, piece.is_arc};
    const std::optional<Point> from = geometry::RoundToPoint(piece.from.x, piece.from.y);
    const std::optional<Point> to = geometry::RoundToPoint(piece.to.x, piece.to.y);
    if (!from || !to) return std::nullopt;
    sampled.points.push_back(*from);
    if (piece.is_arc && piece.disc < discs.size()) {
      const TangentDisc& d = discs[piece.disc];
      const double steps = std::ceil(piece.sweep_radians / 0.05);
      if (steps >= 2.0 && steps < 1000.0) {
        const int n = static_cast<int>(steps);
        const double a0 = std::atan2(piece.from.y - d.centre_y, piece.from.x - d.centre_x);
        for (int k = 1; k < n; ++k) {
          const double a = a0 + k * d.side * piece.sweep_radians / n;
          const std::optional<Point> p =
              geometry::RoundToPoint(d.centre_x + d.radius_nm * std::cos(a), d.centre_y + d.radius_nm * std::sin(a));
          if (!p) return std::nullopt;
          sampled.points.push_back(*p);
        }
      }
    }
    sampled.points.push_back(*to);
    pieces.push_back(std::move(sampled));
  }
  return pieces;
}

// Exact winding number of c about the closed polygon.
int64_t Winding(const std::vector<Point>& polygon, Point c) {
  int64_t w = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Point p = polygon[i];
    const Point q = polygon[(i + 1) % polygon.size()];
    const int cross = geometry::Orientation(p, q, c);
    if (p.y <= c.y) {
      if (q.y > c.y && cross > 0) ++w;
    } else if (q.y <= c.y && cross < 0) {
      --w;
    }
  }
  return w;
}

// Distance from a sampled segment to the obstacle's skeleton: its one centre,
// the segment joining its two, or the convex polygon of three or more.
double SkeletonDistance(Vec a, Vec b, const ModelObstacle& o) {
  const std::vector<TangentDisc>& discs = o.discs;
  if (discs.size() == 1) return PointSegmentDistance({discs[0].centre_x, discs[0].centre_y}, a, b);
  if (discs.size() == 2) {
    return SegmentSegmentDistance(a, b, {discs[0].centre_x, discs[0].centre_y}, {discs[1].centre_x, discs[1].centre_y});
  }
  auto strictly_outside = [&](Vec p) {
    bool positive = false, negative = false;
    for (size_t i = 0; i < discs.size(); ++i) {
      const Vec e0{discs[i].centre_x, discs[i].centre_y};
      const Vec e1{discs[(i + 1) % discs.size()].centre_x, discs[(i + 1) % discs.size()].centre_y};
      const double c = Cross(Sub(e1, e0), Sub(p, e0));
      positive = positive || c > 0.0;
      negative = negative || c < 0.0;
    }
    return positive && negative;
  };
  if (!strictly_outside(a) || !strictly_outside(b)) return 0.0;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < discs.size(); ++i) {
    const Vec e0{discs[i].centre_x, discs[i].centre_y};
    const Vec e1{discs[(i + 1) % discs.size()].centre_x, discs[(i + 1) % discs.size()].centre_y};
    best = std::min(best, SegmentSegmentDistance(a, b, e0, e1));
  }
  return best;
}

struct Candidate {
  double position = 0.0;
  uint64_t obstacle = 0;
  uint64_t disc = 0;
  int32_t side = 1;
};

bool IsMember(const std::vector<ChainMember>& members, uint64_t obstacle, uint64_t disc) {
  return std::any_of(members.begin(), members.end(),
                     [&](const ChainMember& m) { return m.obstacle == obstacle && m.disc == disc; });
}

// The side the run passes the obstacle on: the centre to the left of (or on
// the line of) the nearest run segment is +1.
int32_t SideOf(const AdmittedRun& run, Point centre) {
  const Vec c = V(centre);
  double best = std::numeric_limits<double>::infinity();
  int32_t side = 1;
  for (size_t i = 0; i + 1 < run.points.size(); ++i) {
    const Point a = run.points[i], b = run.points[i + 1];
    if (a == b) continue;
    const double d = PointSegmentDistance(c, V(a), V(b));
    if (d < best) {
      best = d;
      side = geometry::Orientation(a, b, centre) >= 0 ? 1 : -1;
    }
  }
  return side;
}

}  // namespace

std::vector<TangentDisc> DiscsOf(const std::vector<ChainMember>& members,
                                 const std::vector<ModelObstacle>& obstacles) {
  std::vector<TangentDisc> discs;
  discs.reserve(members.size());
  for (const ChainMember& m : members) {
    TangentDisc d = obstacles[m.obstacle].discs[m.disc];
    d.side = m.side;
    discs.push_back(d);
  }
  return discs;
}

ChainSearch SearchChain(const AdmittedRun& run, const std::vector<ModelObstacle>& obstacles, uint64_t budget,
                        double tolerance_nm) {
  ChainSearch search;
  if (budget == 0 || run.points.empty()) {
    search.refusal = "TANGENT_BUDGET_SPENT";
    return search;
  }
  const Point first = run.points.front();
  const Point last = run.points.back();
  std::vector<std::vector<ChainMember>> tried;
  std::map<uint64_t, int32_t> sides;
  for (;;) {
    if (std::find(tried.begin(), tried.end(), search.members) != tried.end()) {
      search.refusal = "TANGENT_CHAIN_REPEATED";
      return search;
    }
    tried.push_back(search.members);
    const std::vector<TangentDisc> discs = DiscsOf(search.members, obstacles);
    TangentPath path = TangentPathThrough(first, last, discs);
    if (path.has_redundant_disc) {
      search.members.erase(search.members.begin() + static_cast<std::ptrdiff_t>(path.redundant_disc));
    } else if (!path.refusal.empty()) {
      search.refusal = path.refusal;
      return search;
    } else {
      const std::optional<std::vector<SampledPiece>> sampled = Sample(path, discs);
      if (!sampled) {
        search.refusal = "TANGENT_DEGENERATE";
        return search;
      }
      const std::vector<SampledPiece>& pieces = *sampled;
      std::vector<double> cum(pieces.size() + 1, 0.0);
      for (size_t i = 0; i < pieces.size(); ++i) {
        double length = 0.0;
        for (size_t k = 0; k + 1 < pieces[i].points.size(); ++k) {
          length += Length(Sub(V(pieces[i].points[k + 1]), V(pieces[i].points[k])));
        }
        cum[i + 1] = cum[i] + length;
      }
      std::vector<Point> region;
      auto add = [&region](Point p) {
        if (region.empty() || !(region.back() == p)) region.push_back(p);
      };
      for (const Point& p : run.points) add(p);
      for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        for (auto p = piece->points.rbegin(); p != piece->points.rend(); ++p) add(*p);
      }

      std::optional<Candidate> best;
      for (uint64_t o = 0; o < obstacles.size(); ++o) {
        const ModelObstacle& model = obstacles[o];
        bool all_members = true;
        for (uint64_t k = 0; k < model.discs.size() && all_members; ++k) all_members = IsMember(search.members, o, k);
        if (all_members) continue;
        const int64_t winding = Winding(region, model.centre);
        double distance = std::numeric_limits<double>::infinity();
        std::optional<std::pair<Point, Point>> nearest;
        for (const SampledPiece& piece : pieces) {
          if (piece.is_arc && piece.disc < search.members.size() && search.members[piece.disc].obstacle == o) {
            continue;
          }
          for (size_t k = 0; k + 1 < piece.points.size(); ++k) {
            const double d = SkeletonDistance(V(piece.points[k]), V(piece.points[k + 1]), model);
            if (d < distance) {
              distance = d;
              nearest = {piece.points[k], piece.points[k + 1]};
            }
          }
        }
        const bool hit = winding != 0 || distance < model.discs.front().radius_nm - tolerance_nm;
        if (!hit || !nearest || nearest->first == nearest->second) continue;
        auto known = sides.find(o);
        if (known == sides.end()) known = sides.emplace(o, SideOf(run, model.centre)).first;
        const int32_t side = known->second;
        // The disc reaching furthest across the nearest segment's line
        // towards the path side.
        const Vec a = V(nearest->first), b = V(nearest->second);
        const Vec direction = Sub(b, a);
        const double line_length = Length(direction);
        std::optional<uint64_t> chosen;
        double chosen_value = 0.0;
        for (uint64_t k = 0; k < model.discs.size(); ++k) {
          if (IsMember(search.members, o, k)) continue;
          const TangentDisc& d = model.discs[k];
          const double signed_distance = Cross(direction, Sub({d.centre_x, d.centre_y}, a)) / line_length;
          const double value = d.radius_nm - side * signed_distance;
          if (!chosen || value > chosen_value) {
            chosen = k;
            chosen_value = value;
          }
        }
        if (!chosen) continue;
        const Vec c{model.discs[*chosen].centre_x, model.discs[*chosen].centre_y};
        double nearest_distance = std::numeric_limits<double>::infinity();
        double position = 0.0;
        for (size_t i = 0; i < pieces.size(); ++i) {
          double along = cum[i];
          for (size_t k = 0; k + 1 < pieces[i].points.size(); ++k) {
            const Vec p0 = V(pieces[i].points[k]), p1 = V(pieces[i].points[k + 1]);
            const double t = Projection(c, p0, p1);
            const double segment_length = Length(Sub(p1, p0));
            const double d = Length(Sub(c, {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)}));
            if (d < nearest_distance) {
              nearest_distance = d;
              position = along + t * segment_length;
            }
            along += segment_length;
          }
        }
        if (!best || position < best->position) best = Candidate{position, o, *chosen, side};
      }
      if (!best) {
        search.path = std::move(path);
        return search;
      }
      std::vector<Candidate> placed;
      for (size_t k = 0; k < search.members.size(); ++k) {
        const ChainMember& m = search.members[k];
        placed.push_back(Candidate{(cum[2 * k + 1] + cum[2 * k + 2]) / 2.0, m.obstacle, m.disc, m.side});
      }
      placed.push_back(*best);
      std::stable_sort(placed.begin(), placed.end(), [](const Candidate& x, const Candidate& y) {
        if (x.position != y.position) return x.position < y.position;
        if (x.obstacle != y.obstacle) return x.obstacle < y.obstacle;
        return x.disc < y.disc;
      });
      search.members.clear();
      for (const Candidate& c : placed) search.members.push_back(ChainMember{c.obstacle, c.disc, c.side});
    }
    ++search.iterations;
    if (search.iterations >= budget) {
      search.refusal = "TANGENT_BUDGET_SPENT";
      return search;
    }
  }
}

}  // namespace router::routing::tangent_detail
