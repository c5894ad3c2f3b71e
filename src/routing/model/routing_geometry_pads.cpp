// Pad tests and area-rule clearances: on which layers a pad lies, same-net
// pad copper at a point, a track inside a pad, the area rule in force along a
// track, and the extra clearance a track keeps from the pads of a footprint
// that carries a courtyard rule of its own.

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "geometry/arc_cover.h"
#include "geometry/board_outline.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

// An arc near a pad is covered within 1 um, in at most 65536 chords, like
// every other arc test of the geometry.
constexpr int64_t kCoverTolerance = 1000;
constexpr uint64_t kCoverBudget = 65536;

// Some edge of the polygon comes closer than d to the segment a-b.
bool CloserThanToAnEdge(Point a, Point b, const std::vector<Point>& polygon, int64_t d) {
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    if (SegmentsCloserThan(a, b, polygon[i], polygon[(i + 1) % n], d)) return true;
  }
  return false;
}

bool EndInOrOn(Point a, Point b, const std::vector<Point>& polygon) {
  return geometry::PointInOrOnPolygon(a, polygon) || geometry::PointInOrOnPolygon(b, polygon);
}

}  // namespace

bool SegmentWithinPad(const std::vector<Point>& pad_polygon, Point a, Point b, int64_t w) {
  if (pad_polygon.size() < 3) return false;
  return geometry::PolygonContainsPolygon(pad_polygon, SweptSquareSegment(a, b, w), 0);
}

bool PadCopperRectangleHolds(const Board& board, const RoutingStackup& stackup, const Footprint& footprint,
                             const Pad& pad, Point point, RoutingLayer layer) {
  // The size rectangle stands for the pad's copper whatever its shape.
  thread_local std::vector<Point> rectangle;
  if (!PadOnLayer(stackup, pad, footprint, layer)) return false;
  const auto corners = board.PadBoardCorners(footprint, pad);
  rectangle.assign(corners.begin(), corners.end());
  return geometry::PointInOrOnPolygon(point, rectangle);
}

bool SameNetPadCopperAt(const Board& board, const RoutingStackup& stackup, Point point, RoutingLayer layer,
                        int32_t net) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && PadCopperRectangleHolds(board, stackup, footprint, pad, point, layer)) return true;
    }
  }
  return false;
}

int64_t RoutingGeometry::AreaClearanceAt(Point a, Point b, int32_t net, int64_t half_width,
                                         std::optional<RoutingLayer> layer) const {
  if (area_rules.empty()) return 0;
  Bounds q;
  q.Include(a, half_width);
  q.Include(b, half_width);
  int64_t result = 0;
  for (size_t i = 0; i < area_rules.size(); ++i) {
    if (i < area_rule_bounds.size()) {
      const Bounds& box = area_rule_bounds[i];
      if (q.min_x > box.max_x || q.max_x < box.min_x || q.min_y > box.max_y || q.max_y < box.min_y) continue;
    }
    const AreaRule& rule = area_rules[i];
    // Cheap tests first: a rule that cannot raise the answer is never
    // tested against its polygon.
    if (!rule.clearance || *rule.clearance <= result) continue;
    if (!AreaRuleForNet(rule, net) || !AreaRuleOnLayer(rule, rule_stackup, layer)) continue;
    if (BoxTouchesPolygon(q, rule.polygon)) result = *rule.clearance;
  }
  return result;
}

int64_t RoutingGeometry::TrackPadExtraClearance(Point a, Point b, std::optional<Point> mid, int64_t half_width,
                                                int32_t net, const RoutingObstacle& obstacle,
                                                int64_t clearance) const {
  std::optional<geometry::ArcCover> cover;
  return TrackPadExtraClearanceWithCover(*this, a, b, mid, half_width, net, obstacle, clearance, cover);
}

int64_t TrackPadExtraClearanceWithCover(const RoutingGeometry& geometry, Point a, Point b,
                                        std::optional<Point> mid, int64_t half_width, int32_t net,
                                        const RoutingObstacle& obstacle, int64_t clearance,
                                        std::optional<geometry::ArcCover>& cover) {
  if (obstacle.footprint.empty() || net == obstacle.net) return clearance;
  const int64_t w = half_width;
  for (const AreaRule& rule : geometry.area_rules) {
    if (!rule.clearance || rule.pad_footprint != obstacle.footprint) continue;
    const int64_t t =
        SaturatingSub(std::max(*rule.clearance, obstacle.mask_clearance), geometry.default_clearance);
    const std::vector<Point>& polygon = rule.polygon;
    bool near = false;
    bool touching = false;
    if (!mid) {
      if (EndInOrOn(a, b, polygon)) {
        near = true;
      } else {
        near = CloserThanToAnEdge(a, b, polygon, w);
        touching = near || CloserThanToAnEdge(a, b, polygon, SaturatingAdd(w, 1));
      }
    } else {
      if (!cover) cover = geometry::CoverArc(a, *mid, b, kCoverTolerance, kCoverBudget);
      touching = !cover->valid;
      for (const auto& piece : cover->chords) {
        const int64_t e = piece.deviation_nm;
        const bool end_inside = EndInOrOn(piece.start, piece.end, polygon);
        if (!touching &&
            (end_inside ||
             CloserThanToAnEdge(piece.start, piece.end, polygon, SaturatingAdd(SaturatingAdd(w, e), 1)))) {
          touching = true;
        }
        if (!near && e <= w && (end_inside || CloserThanToAnEdge(piece.start, piece.end, polygon, w - e))) {
          near = true;
        }
        if (near) break;
      }
    }
    // Inside or within the track's half width, the rule's value replaces
    // what was worked out so far, even when it is smaller; merely touching
    // within one nanometre more can only raise it.
    if (near) {
      clearance = t;
    } else if (touching) {
      clearance = std::max(clearance, t);
    }
  }
  return clearance;
}

}  // namespace router::routing
