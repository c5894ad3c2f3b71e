// Arc clearance and keep-out predicates. An arc is judged through its proved
// cover: a chain of chords, each with an allowance within which the true arc
// stays. A chord tested with its allowance added therefore stands in for its
// piece of the arc; an arc whose cover cannot be proved is too close to
// everything (but enters no keep-out: the arc classifier refuses it as
// unbounded instead).

#include <array>
#include <vector>

#include "geometry/arc_cover.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

// Every arc predicate covers its arc within 1 um, in at most 65536 chords.
constexpr int64_t kCoverTolerance = 1000;
constexpr uint64_t kCoverBudget = 65536;

geometry::ArcCover Cover(Point start, Point mid, Point end) {
  return geometry::CoverArc(start, mid, end, kCoverTolerance, kCoverBudget);
}

}  // namespace

bool ArcTooCloseToSegment(const geometry::ArcCover& cover, int64_t wa, Point a, Point b, int64_t wb) {
  if (!cover.valid) return true;
  const int64_t base = SaturatingAdd(wa, wb);
  for (const auto& chord : cover.chords) {
    if (SegmentsCloserThan(chord.start, chord.end, a, b, SaturatingAdd(base, chord.deviation_nm))) {
      return true;
    }
  }
  return false;
}

bool ArcTooCloseToSegment(Point start, Point mid, Point end, int64_t wa, Point a, Point b, int64_t wb) {
  return ArcTooCloseToSegment(Cover(start, mid, end), wa, a, b, wb);
}

bool ArcTooCloseToVia(const geometry::ArcCover& cover, int64_t wa, Point centre, int64_t r) {
  if (!cover.valid) return true;
  const int64_t base = SaturatingAdd(wa, r);
  for (const auto& chord : cover.chords) {
    if (SegmentsCloserThan(chord.start, chord.end, centre, centre,
                           SaturatingAdd(base, chord.deviation_nm))) {
      return true;
    }
  }
  return false;
}

bool ArcTooCloseToVia(Point start, Point mid, Point end, int64_t wa, Point centre, int64_t r) {
  return ArcTooCloseToVia(Cover(start, mid, end), wa, centre, r);
}

bool ArcTooCloseToArc(const geometry::ArcCover& arc_a, int64_t wa, const geometry::ArcCover& arc_b,
                      int64_t wb) {
  if (!arc_b.valid) return true;
  if (arc_b.chords.empty()) return false;
  if (!arc_a.valid) return true;
  const int64_t base = SaturatingAdd(wa, wb);
  for (const auto& piece_b : arc_b.chords) {
    const int64_t with_b = SaturatingAdd(base, piece_b.deviation_nm);
    for (const auto& piece_a : arc_a.chords) {
      if (SegmentsCloserThan(piece_a.start, piece_a.end, piece_b.start, piece_b.end,
                             SaturatingAdd(with_b, piece_a.deviation_nm))) {
        return true;
      }
    }
  }
  return false;
}

bool ArcTooCloseToArc(Point start_a, Point mid_a, Point end_a, Point start_b, Point mid_b, Point end_b,
                      int64_t wa, int64_t wb) {
  const geometry::ArcCover cover_b = Cover(start_b, mid_b, end_b);
  const geometry::ArcCover cover_a = Cover(start_a, mid_a, end_a);
  return ArcTooCloseToArc(cover_a, wa, cover_b, wb);
}

bool ArcEntersKeepout(const RoutingGeometry& geometry, Point start, Point mid, Point end,
                      RoutingLayer layer, int64_t reach) {
  const geometry::ArcCover cover = Cover(start, mid, end);
  if (!cover.valid) return false;
  // Board edges are measured with their own clearance; the reach already
  // holds the least clearance, which they do not ask for.
  const int64_t edge_relief = geometry.least_clearance < reach ? geometry.least_clearance : 0;
  for (const auto& chord : cover.chords) {
    const std::vector<Point> swept =
        SweptSquareSegment(chord.start, chord.end, SaturatingAdd(reach, chord.deviation_nm));
    for (const RoutingObstacle& obstacle : geometry.obstacles) {
      if (obstacle.layer != layer || obstacle.net != -1) continue;
      if (obstacle.scope != ObstacleScope::Any && obstacle.scope != ObstacleScope::Track) continue;
      const Bounds& box = obstacle.bounds;
      const std::array<Point, 4> corners{Point{box.min_x, box.min_y}, Point{box.max_x, box.min_y},
                                         Point{box.max_x, box.max_y}, Point{box.min_x, box.max_y}};
      if (obstacle.board_edge) {
        int64_t half_side = SaturatingAdd(
            SaturatingAdd(reach, obstacle.own_clearance), chord.deviation_nm);
        half_side = SaturatingSub(half_side, edge_relief);
        const std::vector<Point> edge_swept = SweptSquareSegment(chord.start, chord.end, half_side);
        if (ConvexPolygonsOverlapInterior(edge_swept, corners)) return true;
      } else if (ConvexPolygonsOverlapInterior(swept, corners)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace router::routing
