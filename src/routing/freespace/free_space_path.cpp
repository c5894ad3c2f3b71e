// Free-space paths: a straight try, then a best-first search over a complete
// visibility graph of inflated obstacle corners, window by window.

#include "routing/freespace/free_space_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <queue>
#include <unordered_map>
#include <utility>

#include "core/tickwarden.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

constexpr uint64_t kNone = ~uint64_t{0};
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A segment the classifier has judged, its ends in `PointLess` order.
struct TestedSegment {
  Point a;
  Point b;
  bool legal = false;
};

// Windows up to this many points keep their segment verdicts in a dense
// triangle (one byte a pair, 32 MiB at most); larger ones in a hash map.
constexpr size_t kDenseVerdictPoints = 8192;

// What is known of the segments between a window's distinct points, by
// their canonical indices: unknown, legal or refused.
class WindowVerdicts {
 public:
  static constexpr uint8_t kUnknown = 0;
  static constexpr uint8_t kLegal = 1;
  static constexpr uint8_t kRefused = 2;

  explicit WindowVerdicts(size_t distinct) : distinct_(distinct) {
    if (distinct <= kDenseVerdictPoints) dense_.assign(distinct * (distinct - (distinct > 0 ? 1 : 0)) / 2, kUnknown);
  }

  // `i` and `j` differ.
  uint8_t Get(size_t i, size_t j) const {
    if (i > j) std::swap(i, j);
    if (!sparse()) return dense_[Slot(i, j)];
    const auto found = sparse_.find(static_cast<uint64_t>(i) * distinct_ + j);
    return found == sparse_.end() ? kUnknown : found->second;
  }
  void Set(size_t i, size_t j, bool legal) {
    if (i > j) std::swap(i, j);
    const uint8_t value = legal ? kLegal : kRefused;
    if (!sparse()) {
      dense_[Slot(i, j)] = value;
    } else {
      sparse_[static_cast<uint64_t>(i) * distinct_ + j] = value;
    }
  }

 private:
  bool sparse() const { return distinct_ > kDenseVerdictPoints; }
  static size_t Slot(size_t i, size_t j) { return j * (j - 1) / 2 + i; }

  size_t distinct_;
  std::vector<uint8_t> dense_;
  std::unordered_map<uint64_t, uint8_t> sparse_;  // looked up only, never iterated
};

struct Candidate {
  Bounds box;
  double distance = 0.0;
};

struct OpenEntry {
  uint64_t point = 0;
  double cost = 0.0;
  double estimate = 0.0;  // cost plus the estimate to the second end
};

// The priority queue pops its largest element: "larger" here is the entry to
// pop later, so the smallest estimate, then cost, then index comes out first.
struct PopsLater {
  bool operator()(const OpenEntry& a, const OpenEntry& b) const {
    if (a.estimate != b.estimate) return a.estimate > b.estimate;
    if (a.cost != b.cost) return a.cost > b.cost;
    return a.point > b.point;
  }
};

// Differences in 128 bits: coordinates anywhere in the 64-bit range never
// overflow before the conversion to double.
double Distance(Point a, Point b) {
  const double dx = static_cast<double>(static_cast<__int128>(b.x) - a.x);
  const double dy = static_cast<double>(static_cast<__int128>(b.y) - a.y);
  return std::hypot(dx, dy);
}

bool PointLess(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

bool InBox(const Bounds& box, Point p) {
  return p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

int64_t Halved(int64_t a, int64_t b) { return static_cast<int64_t>((static_cast<__int128>(a) + b) / 2); }

// One nanometre away from the centre: a coordinate at or above it moves up.
int64_t Nudged(int64_t value, int64_t centre) {
  return value >= centre ? SaturatingAdd(value, 1) : SaturatingSub(value, 1);
}

int64_t NetClearance(const RoutingGeometry& g, int32_t net) {
  if (net > 0 && static_cast<size_t>(net) < g.net_clearances.size()) {
    const int64_t c = g.net_clearances[static_cast<size_t>(net)];
    if (c > 0) return c;
  }
  return g.default_clearance;
}

// The clearance an obstacle asks of the conductor beyond the base clearance
// K. A board edge's clearance is fixed (its own alone applies); a hole's
// obstacle already holds the whole hole clearance beyond K; the mask margin
// is the floor the obstacle asks of other nets.
int64_t ExtraClearance(const RoutingGeometry& g, int32_t net, const RoutingObstacle& o) {
  const int64_t k = g.default_clearance;
  if (k <= 0 || o.hole) return 0;
  int64_t required = 0;
  if (o.board_edge) {
    required = o.own_clearance;
  } else {
    const int64_t pair = (g.pair_rule_clearances.empty() || net <= 0 || o.net <= 0 || net == o.net)
                             ? 0
                             : std::max<int64_t>(g.PairClearanceOf(net, o.net), 0);
    if (o.own_clearance > 0) {
      required = std::max({o.own_clearance, NetClearance(g, net), pair});
    } else if (o.area_clearance > 0) {
      required = std::max(o.area_clearance, pair);
    } else {
      required = std::max({NetClearance(g, net), NetClearance(g, o.net), pair});
    }
  }
  int64_t extra = SaturatingSub(required, k);
  if (o.mask_clearance > 0 && o.net != net) extra = std::max(extra, SaturatingSub(o.mask_clearance, k));
  return extra;
}

bool ObstacleCounts(const RoutingObstacle& o, RoutingLayer layer, int32_t net) {
  if (o.layer != layer || o.scope == ObstacleScope::Via) return false;
  return o.net != net || net == -1;
}

Bounds Grown(const Bounds& box, int64_t by) {
  Bounds out = box;
  out.min_x = SaturatingSub(box.min_x, by);
  out.min_y = SaturatingSub(box.min_y, by);
  out.max_x = SaturatingAdd(box.max_x, by);
  out.max_y = SaturatingAdd(box.max_y, by);
  out.valid = box.valid && out.min_x <= out.max_x && out.min_y <= out.max_y;
  return out;
}

// The four corners (min,min), (max,min), (max,max), (min,max), each one
// nanometre away from the box's centre.
std::array<Point, 4> NudgedCorners(const Bounds& box) {
  const int64_t cx = Halved(box.min_x, box.max_x);
  const int64_t cy = Halved(box.min_y, box.max_y);
  const int64_t x0 = Nudged(box.min_x, cx), x1 = Nudged(box.max_x, cx);
  const int64_t y0 = Nudged(box.min_y, cy), y1 = Nudged(box.max_y, cy);
  return {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
}

Bounds PolygonBox(const std::vector<Point>& polygon) {
  Bounds box;
  for (const Point& p : polygon) box.Include(p);
  return box;
}

// Obstacles that refused recent segments, kept to be tried first.
constexpr size_t kRecentRefusers = 16;

// Coordinates and reaches below this magnitude make the classifier's swept
// box exact, which the refusal proof below relies on.
constexpr int64_t kProofLimit = int64_t{1} << 60;

bool WithinProofLimit(int64_t v) { return v < kProofLimit && v > -kProofLimit; }

// A floor under the extra clearance the segment classifier gives obstacle
// `o` beyond the base clearance K for a conductor of `net`. Pair rules and
// the mask margin only raise it; pad area rules may replace it (the caller
// rules those out). Without an area rule of positive clearance the area
// clearance at the segment is 0 and the floor follows the classifier's
// branches; with one, the area clearance may be any small positive value,
// and a positive clearance less K (or nothing) is all that is sure.
int64_t LeastExtraClearance(const RoutingGeometry& g, int32_t net, const RoutingObstacle& o, bool area_rules) {
  if (o.hole) return 0;
  const int64_t k = g.default_clearance;
  if (o.board_edge) return SaturatingSub(o.own_clearance, k);
  if (o.own_clearance > 0) return SaturatingSub(std::max(o.own_clearance, NetClearance(g, net)), k);
  if (area_rules) return std::min<int64_t>(0, SaturatingSub(1, k));
  if (o.area_clearance > 0) return SaturatingSub(o.area_clearance, k);
  if (!g.net_clearances.empty()) return SaturatingSub(std::max(NetClearance(g, o.net), NetClearance(g, net)), k);
  return 0;
}

class Search {
 public:
  Search(const RoutingGeometry& geometry, Point from, Point to, RoutingLayer layer, int32_t net, int64_t half_width,
         AnglePolicy policy, const FreeSpacePathOptions& options, FreeSpacePathResult& result)
      : g_(geometry), from_(from), to_(to), layer_(layer), net_(net), half_width_(half_width), policy_(policy),
        options_(options), result_(result) {}

  void Run();

 private:
  enum class Window { path, failed, stop };

  bool Cancelled() {
    if (!CancelRequested(options_.control)) return false;
    result_.cancelled = true;
    return true;
  }

  bool Classify(Point a, Point b);
  bool SurelyRefusedBy(uint64_t index, Point a, Point b) const;
  void NoteRefuser(uint64_t index);
  bool SegmentLegal(size_t u, size_t v);
  void StartVerdicts(const std::vector<Point>& points);
  Window RunWindow(int32_t percent, double straight);
  std::vector<Candidate> CollectObstacles(const Bounds& corridor, bool& stop);
  bool KeepRefusedPoint(const ConductorVerdict& verdict, bool area_rules_in_play) const;
  bool AreaRulesInPlay(const Bounds& extent) const;

  const RoutingGeometry& g_;
  const Point from_;
  const Point to_;
  const RoutingLayer layer_;
  const int32_t net_;
  const int64_t half_width_;
  const AnglePolicy policy_;
  const FreeSpacePathOptions& options_;
  FreeSpacePathResult& result_;
  // Every segment judged in this call, so that a later window reuses the
  // verdicts of the earlier ones: a segment is classified (and counted) once
  // a call.
  std::vector<TestedSegment> tested_;
  std::array<uint64_t, kRecentRefusers> recent_refusers_{};
  size_t recent_count_ = 0;
  // Some area rule has a positive clearance, which may raise the area
  // clearance the classifier works out for a segment.
  bool area_clearances_ = false;
  // The current window: each point's canonical index (the first index
  // holding its coordinates) and the verdicts between canonical points.
  const std::vector<Point>* window_points_ = nullptr;
  std::vector<size_t> canonical_;
  std::optional<WindowVerdicts> verdicts_;
};

// Classifies a segment not judged before in this call, ends in `PointLess`
// order, counting the test. An obstacle that refused a recent segment is
// asked first: when it provably refuses this one too, the answer is the
// classifier's without running it.
bool Search::Classify(Point a, Point b) {
  ++result_.segment_tests;
  bool legal = true;
  for (size_t k = 0; k < recent_count_ && legal; ++k) {
    if (SurelyRefusedBy(recent_refusers_[k], a, b)) {
      NoteRefuser(recent_refusers_[k]);
      legal = false;
    }
  }
  if (legal) {
    const ConductorVerdict verdict = ClassifyRoutingSegment(g_, a, b, layer_, net_, half_width_, policy_);
    legal = verdict.Legal();
    if (!legal && verdict.obstacle < g_.obstacles.size()) NoteRefuser(verdict.obstacle);
  }
  tested_.push_back(TestedSegment{a, b, legal});
  return legal;
}

void Search::NoteRefuser(uint64_t index) {
  size_t at = 0;
  while (at < recent_count_ && recent_refusers_[at] != index) ++at;
  if (at == recent_count_) {
    if (recent_count_ < kRecentRefusers) ++recent_count_;
    at = recent_count_ - 1;
  }
  for (; at > 0; --at) recent_refusers_[at] = recent_refusers_[at - 1];
  recent_refusers_[0] = index;
}

// True only when the segment classifier surely refuses a-b: obstacle
// `index` applies to the conductor, and the segment comes closer to it than
// the classifier's reach with the least extra clearance it could give the
// obstacle, one nanometre less (a polygon counts a segment at exactly the
// reach). Then the obstacle's box strictly overlaps the segment's swept box,
// so the index offers it and the box screen passes it, and the exact test,
// closer with a smaller distance, is closer with the true one. Whatever the
// classifier meets first (the outline, an earlier obstacle) refuses too.
// An area rule on the obstacle's footprint may lower its clearance below
// the floor, so such obstacles are left to the classifier.
bool Search::SurelyRefusedBy(uint64_t index, Point a, Point b) const {
  const RoutingObstacle& o = g_.obstacles[index];
  if (o.layer != layer_ || (net_ >= 1 && o.net == net_) || o.scope == ObstacleScope::Via || !o.bounds.valid) {
    return false;
  }
  if (!WithinProofLimit(a.x) || !WithinProofLimit(a.y) || !WithinProofLimit(b.x) || !WithinProofLimit(b.y) ||
      !WithinProofLimit(half_width_)) {
    return false;
  }
  if (!o.footprint.empty() && o.net != net_) {
    for (const AreaRule& rule : g_.area_rules) {
      if (rule.clearance && rule.pad_footprint == o.footprint) return false;
    }
  }
  const int64_t d =
      SaturatingSub(SaturatingAdd(half_width_, LeastExtraClearance(g_, net_, o, area_clearances_)), 1);
  if (d <= 0 || d >= kProofLimit) return false;
  Bounds reach;
  reach.Include(a, d);
  reach.Include(b, d);
  if (!BoxesShareAPoint(reach, o.bounds)) return false;
  if (o.shape == ObstacleShape::Polygon && o.polygon.size() >= 3) {
    // The polygon's edges alone, without the exact test's costlier
    // point-in-polygon screen of the ends: a segment with an end inside
    // and one outside crosses an edge anyway, and one wholly inside is left
    // to the classifier.
    const std::vector<Point>& polygon = o.polygon;
    const int64_t bound = SaturatingAdd(d, 1);
    for (size_t i = 0; i < polygon.size(); ++i) {
      if (SegmentsCloserThan(a, b, polygon[i], polygon[(i + 1) % polygon.size()], bound)) return true;
    }
    return false;
  }
  return SegmentCloserThanToObstacle(a, b, o, d);
}

// A point's canonical index is the lowest index holding its coordinates (a
// window's ends may repeat a corner). Verdicts of earlier windows whose two
// ends are both here are carried over.
void Search::StartVerdicts(const std::vector<Point>& points) {
  window_points_ = &points;
  std::vector<std::pair<Point, size_t>> by_point;
  by_point.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) by_point.emplace_back(points[i], i);
  std::sort(by_point.begin(), by_point.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return PointLess(a.first, b.first);
    return a.second < b.second;
  });
  const auto index_of = [&](Point p) -> std::optional<size_t> {
    const auto at = std::lower_bound(by_point.begin(), by_point.end(), p,
                                     [](const auto& entry, Point q) { return PointLess(entry.first, q); });
    if (at == by_point.end() || at->first != p) return std::nullopt;
    return at->second;
  };
  canonical_.assign(points.size(), 0);
  for (size_t i = 0; i < points.size(); ++i) canonical_[i] = *index_of(points[i]);
  verdicts_.emplace(points.size());
  for (const TestedSegment& t : tested_) {
    const std::optional<size_t> i = index_of(t.a);
    if (!i) continue;
    const std::optional<size_t> j = index_of(t.b);
    if (!j || *i == *j) continue;
    verdicts_->Set(*i, *j, t.legal);
  }
}

bool Search::SegmentLegal(size_t u, size_t v) {
  const size_t i = canonical_[u];
  const size_t j = canonical_[v];
  if (i == j) return true;
  const uint8_t known = verdicts_->Get(i, j);
  if (known != WindowVerdicts::kUnknown) return known == WindowVerdicts::kLegal;
  Point a = (*window_points_)[i];
  Point b = (*window_points_)[j];
  if (PointLess(b, a)) std::swap(a, b);
  const bool legal = Classify(a, b);
  verdicts_->Set(i, j, legal);
  return legal;
}

std::vector<Candidate> Search::CollectObstacles(const Bounds& corridor, bool& stop) {
  std::vector<Candidate> candidates;
  for (const RoutingObstacle& o : g_.obstacles) {
    if (Cancelled()) {
      stop = true;
      return {};
    }
    if (!ObstacleCounts(o, layer_, net_)) continue;
    const Bounds box = Grown(o.bounds, SaturatingAdd(ExtraClearance(g_, net_, o), half_width_));
    if (!box.valid || !BoxesShareAPoint(box, corridor)) continue;
    const Point centre{Halved(box.min_x, box.max_x), Halved(box.min_y, box.max_y)};
    if (options_.region) {
      const std::array<Point, 4> corners = NudgedCorners(box);
      if (std::none_of(corners.begin(), corners.end(), [&](Point p) { return InBox(*options_.region, p); })) {
        continue;
      }
    }
    candidates.push_back(Candidate{box, std::min(Distance(centre, to_), Distance(centre, from_))});
  }
  return candidates;
}

bool Search::AreaRulesInPlay(const Bounds& extent) const {
  for (const AreaRule& rule : g_.area_rules) {
    if (!rule.clearance) continue;
    if (rule.polygon.empty()) return true;
    if (extent.valid && BoxesShareAPoint(PolygonBox(rule.polygon), extent)) return true;
  }
  return false;
}

// A point an area-rule pad clearance refuses may still be passed by segments
// that the segment classifier judges with the rule's own geometry.
bool Search::KeepRefusedPoint(const ConductorVerdict& verdict, bool area_rules_in_play) const {
  if (!area_rules_in_play || verdict.obstacle >= g_.obstacles.size()) return false;
  const std::string& footprint = g_.obstacles[verdict.obstacle].footprint;
  for (const AreaRule& rule : g_.area_rules) {
    if (!rule.clearance) continue;
    if (rule.pad_footprint.empty() || rule.pad_footprint == footprint) return true;
  }
  return false;
}

Search::Window Search::RunWindow(int32_t percent, double straight) {
  if (Cancelled()) return Window::stop;
  ++result_.windows;

  // The margin truncates toward zero before the reach is added in integers.
  const double grown = static_cast<double>(percent) * straight / 100.0;
  const double limit = static_cast<double>(std::numeric_limits<int64_t>::max());
  const int64_t widening = grown >= limit ? std::numeric_limits<int64_t>::max()
                           : grown <= -limit ? std::numeric_limits<int64_t>::min()
                                             : static_cast<int64_t>(grown);
  const int64_t margin = SaturatingAdd(widening, SaturatingAdd(SaturatingAdd(half_width_, half_width_),
                                                               SaturatingAdd(half_width_, half_width_)));
  Bounds corridor;
  corridor.Include(from_);
  corridor.Include(to_);
  corridor = Grown(corridor, margin);

  bool stop = false;
  std::vector<Candidate> obstacles = corridor.valid ? CollectObstacles(corridor, stop) : std::vector<Candidate>{};
  if (stop) return Window::stop;
  if (obstacles.size() > options_.max_obstacles) {
    const auto keep = static_cast<std::ptrdiff_t>(options_.max_obstacles);
    std::nth_element(obstacles.begin(), obstacles.begin() + keep, obstacles.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    obstacles.resize(options_.max_obstacles);
    result_.bounded = true;
  }
  const uint64_t obstacles_kept = obstacles.size();

  std::vector<Point> collected{from_, to_};
  collected.reserve(2 + obstacles.size() * 4 + options_.extra_points.size());
  for (const Candidate& c : obstacles) {
    for (const Point& corner : NudgedCorners(c.box)) collected.push_back(corner);
  }
  for (const Point& p : options_.extra_points) {
    if (corridor.valid && InBox(corridor, p)) collected.push_back(p);
  }
  obstacles.clear();
  obstacles.shrink_to_fit();

  // The bound grants one nanometre per collected point beyond the budget.
  const double bound = options_.max_length
                           ? static_cast<double>(collected.size()) + static_cast<double>(*options_.max_length)
                           : kInfinity;
  const auto within_ellipse = [&](Point q) { return Distance(q, from_) + Distance(to_, q) <= bound; };
  const auto in_region = [&](Point q) { return !options_.region || InBox(*options_.region, q); };

  Bounds extent;
  for (const Point& p : collected) {
    if (in_region(p) && within_ellipse(p)) extent.Include(p, SaturatingAdd(half_width_, 1));
  }
  const bool area_rules_in_play = AreaRulesInPlay(extent);

  std::vector<Point> points{from_, to_};
  for (size_t i = 2; i < collected.size(); ++i) {
    if (Cancelled()) return Window::stop;
    const Point q = collected[i];
    if (!in_region(q)) continue;
    if (!within_ellipse(q)) {
      ++result_.points_beyond_length;
      continue;
    }
    ++result_.point_tests;
    const ConductorVerdict verdict = ClassifyRoutingPoint(g_, q, layer_, net_, half_width_);
    if (verdict.Legal() || KeepRefusedPoint(verdict, area_rules_in_play)) points.push_back(q);
  }
  collected.clear();
  collected.shrink_to_fit();

  std::sort(points.begin() + 2, points.end(), PointLess);
  points.erase(std::unique(points.begin() + 2, points.end()), points.end());

  if (options_.max_points != 0) {
    const uint64_t cap = std::max<uint64_t>(2, options_.max_points);
    if (points.size() > cap) {
      const auto key = [&](Point q) { return Distance(q, from_) + Distance(q, to_); };
      std::vector<std::pair<double, Point>> keyed;
      keyed.reserve(points.size() - 2);
      for (size_t i = 2; i < points.size(); ++i) keyed.emplace_back(key(points[i]), points[i]);
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return PointLess(a.second, b.second);
      });
      points.resize(2);
      for (size_t i = 0; i + 2 < cap; ++i) points.push_back(keyed[i].second);
      result_.bounded = true;
    }
  }

  result_.obstacles = obstacles_kept;
  result_.candidates = points.size();

  const size_t n = points.size();
  StartVerdicts(points);
  const bool estimated = options_.max_length.has_value();
  const auto estimate = [&](size_t i) { return estimated ? Distance(points[i], to_) : 0.0; };
  std::vector<double> best(n, kInfinity);
  std::vector<uint64_t> parent(n, kNone);
  std::vector<bool> closed(n, false);
  std::priority_queue<OpenEntry, std::vector<OpenEntry>, PopsLater> open;
  best[0] = 0.0;
  open.push(OpenEntry{0, 0.0, estimate(0)});
  bool reached = false;
  while (!open.empty()) {
    if (Cancelled()) return Window::stop;
    if (options_.max_expansions != 0 && result_.expansions == options_.max_expansions) {
      result_.bounded = true;
      return Window::stop;
    }
    const OpenEntry entry = open.top();
    open.pop();
    const size_t u = entry.point;
    if (closed[u]) continue;
    closed[u] = true;
    ++result_.expansions;
    if (u == 1) {
      reached = true;
      break;
    }
    for (size_t v = 0; v < n; ++v) {
      if (Cancelled()) return Window::stop;
      if (v == u || closed[v]) continue;
      const double cost = entry.cost + Distance(points[u], points[v]);
      if (!(cost < best[v])) continue;
      if (estimated && cost + Distance(points[v], to_) > bound) {
        ++result_.steps_beyond_length;
        continue;
      }
      if (!SegmentLegal(u, v)) continue;
      best[v] = cost;
      parent[v] = u;
      open.push(OpenEntry{v, cost, cost + estimate(v)});
    }
  }
  if (!reached && parent[1] == kNone) return Window::failed;

  std::vector<Point> path;
  for (uint64_t at = 1; at != kNone; at = parent[at]) {
    path.push_back(points[at]);
    if (at == 0) break;
  }
  std::reverse(path.begin(), path.end());
  result_.points = std::move(path);
  return Window::path;
}

void Search::Run() {
  if (Cancelled()) return;
  area_clearances_ = std::any_of(g_.area_rules.begin(), g_.area_rules.end(),
                                 [](const AreaRule& rule) { return rule.clearance && *rule.clearance > 0; });
  if (from_ == to_) return;
  if (options_.region && (!options_.region->valid || !InBox(*options_.region, from_) ||
                          !InBox(*options_.region, to_))) {
    return;
  }
  if (Classify(PointLess(to_, from_) ? to_ : from_, PointLess(to_, from_) ? from_ : to_)) {
    result_.points = {from_, to_};
    return;
  }
  if (policy_ != AnglePolicy::any_angle || options_.window_percents.empty()) return;
  const double straight = Distance(from_, to_);
  for (const int32_t percent : options_.window_percents) {
    if (RunWindow(percent, straight) != Window::failed) return;
  }
}

}  // namespace

FreeSpacePathResult FindFreeSpacePath(const RoutingGeometry& geometry, Point from, Point to, RoutingLayer layer,
                                      int32_t net, int64_t half_width, AnglePolicy policy,
                                      const FreeSpacePathOptions& options) {
  TICKWARDEN_SCOPE("FindFreeSpacePath");
  FreeSpacePathResult result;
  Search(geometry, from, to, layer, net, half_width, policy, options, result).Run();
  return result;
}

}  // namespace router::routing
