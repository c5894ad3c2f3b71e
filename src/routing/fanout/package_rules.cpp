#include "routing/fanout/package_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "geometry/board_outline.h"

namespace router::routing {

namespace {

constexpr int64_t kLineTolerance = 1000;
constexpr double kSquareInch = 6.4516e14;  // nm^2

bool HasCopper(const Pad& pad) {
  if (pad.type == "np_thru_hole" || pad.size.x <= 0 || pad.size.y <= 0) return false;
  for (const std::string& layer : pad.layers) {
    if (layer.size() > 3 && layer.compare(layer.size() - 3, 3, ".Cu") == 0) return true;
  }
  return false;
}

// The pad's full extent along one footprint axis.
double ExtentAlong(const Pad& pad, bool along_x) {
  const double sx = static_cast<double>(pad.size.x);
  const double sy = static_cast<double>(pad.size.y);
  if (pad.shape == "circle") return sx;
  const double theta = static_cast<double>(pad.rotation) / 1000.0 * std::numbers::pi / 180.0;
  const double c = std::fabs(std::cos(theta));
  const double s = std::fabs(std::sin(theta));
  return along_x ? sx * c + sy * s : sx * s + sy * c;
}

__int128 Area(const Pad& pad) { return static_cast<__int128>(pad.size.x) * pad.size.y; }

// The copper pads of the footprint with any exposed pad (an area of at least
// `multiple` times the median) left out of the rows.
std::vector<const Pad*> RowPads(const Footprint& footprint, int64_t multiple) {
  std::vector<const Pad*> pads;
  for (const Pad& pad : footprint.pads) {
    if (HasCopper(pad)) pads.push_back(&pad);
  }
  if (pads.size() <= 2) return pads;
  std::vector<__int128> areas;
  for (const Pad* pad : pads) areas.push_back(Area(*pad));
  std::sort(areas.begin(), areas.end());
  const __int128 limit = static_cast<__int128>(multiple) * areas[areas.size() / 2];
  std::erase_if(pads, [&](const Pad* pad) { return Area(*pad) >= limit; });
  return pads;
}

// Differences of sizes from a board file, held to the int64 range.
int64_t Less(int64_t a, int64_t b) {
  const __int128 d = static_cast<__int128>(a) - b;
  if (d > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (d < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

int64_t Nearest(double v) {
  if (!(v > -9.2e18)) return std::numeric_limits<int64_t>::min();
  if (!(v < 9.2e18)) return std::numeric_limits<int64_t>::max();
  return std::llround(v);
}

// Where segment a-b meets segment c-d, as a parameter pair in [0, 1]; never
// for parallel segments.
bool SegmentsMeet(Point a, Point b, Point c, Point d) {
  const double rx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double ry = static_cast<double>(b.y) - static_cast<double>(a.y);
  const double sx = static_cast<double>(d.x) - static_cast<double>(c.x);
  const double sy = static_cast<double>(d.y) - static_cast<double>(c.y);
  const double denominator = rx * sy - ry * sx;
  if (denominator == 0) return false;
  const double qx = static_cast<double>(c.x) - static_cast<double>(a.x);
  const double qy = static_cast<double>(c.y) - static_cast<double>(a.y);
  const double t = (qx * sy - qy * sx) / denominator;
  const double u = (qx * ry - qy * rx) / denominator;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

}  // namespace

int64_t TracesThroughGap(int64_t gap, int64_t trace_width, int64_t clearance) {
  const __int128 p = static_cast<__int128>(trace_width) + clearance;
  if (p <= 0 || gap < p + clearance) return 0;
  return static_cast<int64_t>((static_cast<__int128>(gap) - clearance) / p);
}

GridArrayCheck EvaluateGridArray(const Board& board, uint64_t footprint, const PackageShape& shape,
                                 const PackageRuleInputs& inputs) {
  GridArrayCheck check;
  check.footprint = footprint;
  check.pitch = shape.pitch;
  if (footprint >= board.footprints.size()) return check;
  const std::vector<const Pad*> pads = RowPads(board.footprints[footprint], inputs.thresholds.area_multiple);
  if (pads.empty() || shape.pitch <= 0) return check;
  std::vector<int64_t> balls;
  for (const Pad* pad : pads) balls.push_back(std::min(pad->size.x, pad->size.y));
  std::sort(balls.begin(), balls.end());
  check.ball = balls[balls.size() / 2];

  const double pitch = static_cast<double>(shape.pitch);
  const double diagonal = pitch / 1.4142135623730951;
  const double ball = static_cast<double>(check.ball) / 2;
  const double via = static_cast<double>(inputs.via_diameter) / 2;
  const double drill = static_cast<double>(inputs.via_drill) / 2;
  const double clearance = static_cast<double>(inputs.clearance);
  const double drill_clearance = static_cast<double>(inputs.drill_clearance);
  check.dogbone_copper_margin = Nearest(diagonal - via - ball - clearance);
  check.dogbone_hole_margin = Nearest(diagonal - drill - ball - drill_clearance);
  check.dogbone_via_margin = Nearest(pitch - static_cast<double>(inputs.via_diameter) - clearance);
  check.land_in_ball_margin = Less(check.ball, inputs.via_diameter);
  check.via_in_pad_copper_margin = Nearest(pitch - std::max(ball, via) - ball - clearance);
  check.via_in_pad_hole_margin = Nearest(pitch - drill - ball - drill_clearance);
  check.via_in_pad_via_margin = Nearest(pitch - static_cast<double>(inputs.via_diameter) - clearance);
  check.mount_channel_traces = TracesThroughGap(Less(shape.pitch, check.ball), inputs.trace_width, inputs.clearance);
  check.via_channel_traces = TracesThroughGap(Less(shape.pitch, inputs.via_diameter), inputs.trace_width, inputs.clearance);
  return check;
}

ChannelCheck EvaluateChannels(const Board& board, uint64_t footprint, const PackageShape& shape,
                              const PackageRuleInputs& inputs) {
  ChannelCheck check;
  check.footprint = footprint;
  const bool rows = shape.family == PackageFamily::SmallOutline || shape.family == PackageFamily::QuadFlat ||
                    shape.family == PackageFamily::QuadNoLead || shape.family == PackageFamily::ThroughHoleInline;
  if (!rows || shape.pitch <= 0 || footprint >= board.footprints.size()) return check;
  check.pitch = shape.pitch;
  const std::vector<const Pad*> pads = RowPads(board.footprints[footprint], inputs.thresholds.area_multiple);
  std::optional<double> narrowest;
  const __int128 pitch = shape.pitch;
  for (size_t i = 0; i < pads.size(); ++i) {
    for (size_t j = i + 1; j < pads.size(); ++j) {
      const Pad& a = *pads[i];
      const Pad& b = *pads[j];
      const __int128 dx = static_cast<__int128>(a.offset.x) - b.offset.x;
      const __int128 dy = static_cast<__int128>(a.offset.y) - b.offset.y;
      const __int128 ax = dx < 0 ? -dx : dx;
      const __int128 ay = dy < 0 ? -dy : dy;
      auto off_pitch = [&](__int128 d) { return d - pitch <= kLineTolerance && pitch - d <= kLineTolerance; };
      double gap = 0;
      if (ay <= kLineTolerance && off_pitch(ax)) {
        gap = static_cast<double>(ax) - (ExtentAlong(a, true) + ExtentAlong(b, true)) / 2;
      } else if (ax <= kLineTolerance && off_pitch(ay)) {
        gap = static_cast<double>(ay) - (ExtentAlong(a, false) + ExtentAlong(b, false)) / 2;
      } else {
        continue;
      }
      if (!narrowest || gap < *narrowest) narrowest = gap;
    }
  }
  if (narrowest) {
    check.gap = Nearest(*narrowest);
    check.traces = TracesThroughGap(check.gap, inputs.trace_width, inputs.clearance);
  }
  return check;
}

PadEntries MeasurePadEntries(const Board& board, const PackageThresholds& thresholds) {
  PadEntries out;
  for (const Track& track : board.tracks) {
    if (track.net <= 0 || track.start == track.end) continue;
    for (uint64_t f = 0; f < board.footprints.size(); ++f) {
      const Footprint& footprint = board.footprints[f];
      for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
        const Pad& pad = footprint.pads[p];
        if (pad.net != track.net || (pad.shape != "rect" && pad.shape != "roundrect") || !HasCopper(pad)) continue;
        const auto corners = board.PadBoardCorners(footprint, pad);
        const std::vector<Point> quad(corners.begin(), corners.end());
        const bool start_in = geometry::PointInOrOnPolygon(track.start, quad);
        const bool end_in = geometry::PointInOrOnPolygon(track.end, quad);
        if (start_in == end_in) continue;
        for (int e = 0; e < 4; ++e) {
          const Point a = corners[e];
          const Point b = corners[(e + 1) % 4];
          if (!SegmentsMeet(track.start, track.end, a, b)) continue;
          const double tx = static_cast<double>(track.end.x) - static_cast<double>(track.start.x);
          const double ty = static_cast<double>(track.end.y) - static_cast<double>(track.start.y);
          const double ex = static_cast<double>(b.x) - static_cast<double>(a.x);
          const double ey = static_cast<double>(b.y) - static_cast<double>(a.y);
          const double cosine = std::fabs(tx * ex + ty * ey) / (std::hypot(tx, ty) * std::hypot(ex, ey));
          const double angle = std::acos(std::min(1.0, cosine)) * 180.0 / std::numbers::pi;
          ++out.entries;
          if (angle < thresholds.oblique_degrees) ++out.oblique;
          if (angle < thresholds.acute_degrees) out.acute.push_back(AcuteEntry{f, p, angle});
          break;
        }
      }
    }
  }
  return out;
}

BoardDensity MeasureBoardDensity(const Board& board) {
  BoardDensity out;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (HasCopper(pad)) ++out.pins;
    }
  }
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, 10000);
  if (!outline.Valid() || outline.polygon.size() <= 2) return out;
  double twice = 0;
  const auto& points = outline.polygon;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    twice += static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
  }
  out.square_inches = std::fabs(twice) / 2 / kSquareInch;
  if (out.square_inches > 0) out.pins_per_square_inch = static_cast<double>(out.pins) / out.square_inches;
  return out;
}

}  // namespace router::routing
