#include "geometry/footprint_envelope.h"

#include <algorithm>
#include <limits>

#include "geometry/board_outline.h"
#include "geometry/convex_hull.h"
#include "geometry/int256.h"

namespace router::placement {

namespace {

constexpr int64_t kOutlineChordError = 10000;
constexpr char kCourtyardNote[] = "convex conservative envelope of admitted explicit courtyard geometry";
constexpr char kPadNote[] = "explicit courtyard absent; convex conservative envelope of transformed pad geometry";

FootprintEnvelope MakeEnvelope(uint64_t index, std::vector<Point> points, EnvelopeSource source, const char* note) {
  FootprintEnvelope envelope;
  envelope.footprint = index;
  envelope.polygon = geometry::ConvexHull(std::move(points));
  for (const Point& p : envelope.polygon) envelope.bounds.Include(p);
  envelope.source = source;
  envelope.note = note;
  return envelope;
}

bool Moderate(const std::vector<Point>& polygon) {
  constexpr int64_t kLimit = int64_t{1} << 61;
  for (const Point& p : polygon) {
    if (p.x >= kLimit || p.x <= -kLimit || p.y >= kLimit || p.y <= -kLimit) return false;
  }
  return true;
}

// Projections onto edge normals. With coordinates below 2^61 every
// difference stays below 2^62 and each projection fits 128 bits; beyond that
// they are formed in 256 bits, so the test is exact for any board.
template <typename Wide, typename Project>
bool SeparatedBy(const FootprintEnvelope& a, const FootprintEnvelope& b, const std::vector<Point>& axes,
                 Project project) {
  for (size_t i = 0; i < axes.size(); ++i) {
    const Point& p = axes[i];
    const Point& q = axes[(i + 1) % axes.size()];
    const __int128 nx = static_cast<__int128>(p.y) - q.y;
    const __int128 ny = static_cast<__int128>(q.x) - p.x;
    Wide a_min = project(a.polygon.front(), nx, ny), a_max = a_min;
    for (const Point& v : a.polygon) {
      const Wide s = project(v, nx, ny);
      if (s < a_min) a_min = s;
      if (s > a_max) a_max = s;
    }
    if (b.polygon.empty()) return true;
    Wide b_min = project(b.polygon.front(), nx, ny), b_max = b_min;
    for (const Point& v : b.polygon) {
      const Wide s = project(v, nx, ny);
      if (s < b_min) b_min = s;
      if (s > b_max) b_max = s;
    }
    // Projections that only touch separate.
    if (b_min >= a_max || b_max <= a_min) return true;
  }
  return false;
}

bool HasSeparatingAxis(const FootprintEnvelope& a, const FootprintEnvelope& b, const std::vector<Point>& axes) {
  if (axes.empty()) return false;
  const Point r = a.polygon.front();
  if (Moderate(a.polygon) && Moderate(b.polygon) && Moderate(axes)) {
    return SeparatedBy<__int128>(a, b, axes, [&](const Point& p, __int128 nx, __int128 ny) {
      return (static_cast<__int128>(p.x) - r.x) * nx + (static_cast<__int128>(p.y) - r.y) * ny;
    });
  }
  return SeparatedBy<geometry::Int256>(a, b, axes, [&](const Point& p, __int128 nx, __int128 ny) {
    return geometry::Int256::Product(static_cast<__int128>(p.x) - r.x, nx) +
           geometry::Int256::Product(static_cast<__int128>(p.y) - r.y, ny);
  });
}

const char* OutlineCode(geometry::OutlineIssue issue) {
  switch (issue) {
    case geometry::OutlineIssue::NoGraphics:
      return "PLACEMENT_OUTLINE_MISSING";
    case geometry::OutlineIssue::NotOneLoop:
      return "PLACEMENT_OUTLINE_MULTIPLE_OR_OPEN";
    case geometry::OutlineIssue::SelfIntersecting:
      return "PLACEMENT_OUTLINE_NOT_SIMPLE";
    default:
      return "PLACEMENT_OUTLINE_UNSUPPORTED";
  }
}

}  // namespace

std::optional<FootprintEnvelope> BuildFootprintEnvelope(const Board& board, uint64_t index) {
  if (index >= board.footprints.size()) return std::nullopt;
  const Footprint& footprint = board.footprints[index];
  std::vector<Point> points;
  if (footprint.has_courtyard) {
    // No fall-back to the pads: an unusable courtyard gives no envelope.
    if (!footprint.courtyard_closed || footprint.courtyard_points.empty()) return std::nullopt;
    for (const Point& local : footprint.courtyard_points) points.push_back(board.FootprintBoardPosition(footprint, local));
    if (points.size() <= 2) return std::nullopt;
    return MakeEnvelope(index, std::move(points), EnvelopeSource::Courtyard, kCourtyardNote);
  }
  if (footprint.pads.empty()) return std::nullopt;
  for (const Pad& pad : footprint.pads) {
    const auto corners = board.PadBoardCorners(footprint, pad);
    points.insert(points.end(), corners.begin(), corners.end());
  }
  if (points.size() <= 2) return std::nullopt;
  return MakeEnvelope(index, std::move(points), EnvelopeSource::PadGeometry, kPadNote);
}

PlacementGeometryReport ValidatePlacementBounds(const Board& board) {
  PlacementGeometryReport report;
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, kOutlineChordError);
  const bool outline_valid = outline.Valid();
  if (!outline_valid) report.issues.push_back({OutlineCode(outline.issue), {}});
  for (uint64_t i = 0; i < board.footprints.size(); ++i) {
    const Footprint& footprint = board.footprints[i];
    if (footprint.has_courtyard && !footprint.courtyard_closed) {
      report.issues.push_back({"PLACEMENT_COURTYARD_UNSUPPORTED", {i}});
      continue;
    }
    std::optional<FootprintEnvelope> envelope = BuildFootprintEnvelope(board, i);
    if (!envelope) {
      report.issues.push_back({"PLACEMENT_ENVELOPE_MISSING", {i}});
      continue;
    }
    if (outline_valid && !geometry::PolygonContainsPolygon(outline.polygon, envelope->polygon, outline.deviation_nm)) {
      report.issues.push_back({"PLACEMENT_OUTSIDE_SIMPLE_OUTLINE", {i}});
    }
    report.envelopes.push_back(std::move(*envelope));
  }
  for (size_t a = 0; a < report.envelopes.size(); ++a) {
    const FootprintEnvelope& first = report.envelopes[a];
    for (size_t b = a + 1; b < report.envelopes.size(); ++b) {
      const FootprintEnvelope& second = report.envelopes[b];
      if (board.footprints[first.footprint].layer != board.footprints[second.footprint].layer) continue;
      if (EnvelopesOverlapInterior(first, second)) {
        report.issues.push_back({"PLACEMENT_ENVELOPE_OVERLAP", {first.footprint, second.footprint}});
      }
    }
  }
  return report;
}

bool EnvelopesOverlapInterior(const FootprintEnvelope& a, const FootprintEnvelope& b) {
  if (!a.bounds.valid || !b.bounds.valid) return false;
  if (!BoundsOverlapInterior(a.bounds, b.bounds)) return false;
  if (a.polygon.size() < 3 || b.polygon.size() < 3) return false;
  if (HasSeparatingAxis(a, b, a.polygon)) return false;
  return !HasSeparatingAxis(a, b, b.polygon);
}

bool BoundsContain(const Bounds& outer, const Bounds& inner) {
  return outer.valid && inner.valid && inner.min_x >= outer.min_x && inner.min_y >= outer.min_y &&
         inner.max_x <= outer.max_x && inner.max_y <= outer.max_y;
}

bool BoundsOverlapInterior(const Bounds& a, const Bounds& b) {
  return a.valid && b.valid && a.min_x < b.max_x && a.max_x > b.min_x && a.min_y < b.max_y && a.max_y > b.min_y;
}

Bounds BoardOutlineBounds(const Board& board) {
  Bounds bounds;
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, kOutlineChordError);
  if (outline.Valid()) {
    for (const Point& p : outline.polygon) bounds.Include(p);
    return bounds;
  }
  for (const Graphic& graphic : board.graphics) {
    if (graphic.layer == "Edge.Cuts") IncludeGraphic(bounds, graphic);
  }
  return bounds;
}

}  // namespace router::placement
