#include "geometry/placement_metrics.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "geometry/footprint_envelope.h"

namespace router::placement {

namespace {

constexpr char kOverflow[] = "PLACEMENT_METRIC_OVERFLOW";

void AddIssueOnce(PlacementMetricsReport& report, const std::string& code) {
  if (std::find(report.issues.begin(), report.issues.end(), code) == report.issues.end()) report.issues.push_back(code);
}

uint64_t Magnitude(int64_t a, int64_t b) {
  return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

// Exact floor of the square root, by integer division only.
uint64_t FloorSqrt(uint64_t s) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(s)));
  while (r > 0 && s / r < r) --r;
  while ((r + 1) <= s / (r + 1)) ++r;
  return r;
}

}  // namespace

PlacementMetricsReport CalculatePlacementMetrics(const Board& board, std::chrono::nanoseconds duration) {
  PlacementMetricsReport report;
  report.duration = duration;
  const PlacementGeometryReport geometry = ValidatePlacementBounds(board);
  report.invalidities = geometry.issues.size();
  for (const auto& issue : geometry.issues) {
    if (issue.code == "PLACEMENT_ENVELOPE_OVERLAP") ++report.overlaps;
  }

  std::map<int32_t, std::vector<Point>> by_net;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net <= 0) continue;
      by_net[pad.net].push_back(board.PadBoardPosition(footprint, pad));
    }
  }
  for (const auto& [net, positions] : by_net) {
    if (positions.size() < 2) continue;
    int64_t min_x = positions[0].x, max_x = min_x, min_y = positions[0].y, max_y = min_y;
    for (const Point& p : positions) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    uint64_t half_perimeter = 0;
    uint64_t total = 0;
    if (__builtin_add_overflow(Magnitude(max_x, min_x), Magnitude(max_y, min_y), &half_perimeter) ||
        __builtin_add_overflow(report.hpwl_nm, half_perimeter, &total)) {
      AddIssueOnce(report, kOverflow);
    } else {
      report.hpwl_nm = total;
    }
    // A star from the net's first pad in walk order, not a spanning tree.
    const Point first = positions[0];
    for (size_t j = 1; j < positions.size(); ++j) {
      const uint64_t dx = Magnitude(positions[j].x, first.x);
      const uint64_t dy = Magnitude(positions[j].y, first.y);
      uint64_t dx2 = 0, dy2 = 0, s = 0;
      if (__builtin_mul_overflow(dx, dx, &dx2) || __builtin_mul_overflow(dy, dy, &dy2) ||
          __builtin_add_overflow(dx2, dy2, &s)) {
        AddIssueOnce(report, kOverflow);
        continue;
      }
      uint64_t distance = FloorSqrt(s);
      if (s - distance * distance > distance) ++distance;  // round to nearest
      if (__builtin_add_overflow(report.ratsnest_nm, distance, &total)) {
        AddIssueOnce(report, kOverflow);
        continue;
      }
      report.ratsnest_nm = total;
    }
  }

  Bounds occupied;
  for (const FootprintEnvelope& envelope : geometry.envelopes) {
    occupied.Include({envelope.bounds.min_x, envelope.bounds.min_y});
    occupied.Include({envelope.bounds.max_x, envelope.bounds.max_y});
  }
  if (occupied.valid) {
    uint64_t area = 0;
    if (__builtin_mul_overflow(Magnitude(occupied.max_x, occupied.min_x), Magnitude(occupied.max_y, occupied.min_y),
                               &area)) {
      AddIssueOnce(report, kOverflow);
    } else {
      report.occupied_area_nm2 = area;
    }
  }
  return report;
}

}  // namespace router::placement
