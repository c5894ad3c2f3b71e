// Route validation's pad tests.

#include "routing/validation/routing_validator.h"

#include <array>

#include "geometry/board_outline.h"

namespace router::routing {

bool CustomPadPolygonCoversAnchor(const Pad& pad) {
  if (pad.outline.size() < 3) return false;
  const int64_t hx = pad.size.x / 2;
  const int64_t hy = pad.size.y / 2;
  // Negating a truncated half size never overflows: |INT64_MIN / 2| fits.
  const std::array<Point, 4> corners{Point{-hx, -hy}, Point{hx, -hy}, Point{hx, hy}, Point{-hx, hy}};
  for (const Point& corner : corners) {
    if (!geometry::PointInOrOnPolygon(corner, pad.outline)) return false;
  }
  return true;
}

}  // namespace router::routing
