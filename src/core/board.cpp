#include "core/board.h"

#include <algorithm>
#include <cmath>

namespace router {
namespace {

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return out;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) {
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return out;
}

}  // namespace

void Bounds::Include(Point p) {
  if (!valid) {
    min_x = max_x = p.x;
    min_y = max_y = p.y;
    valid = true;
    return;
  }
  if (p.x < min_x) min_x = p.x;
  if (p.y < min_y) min_y = p.y;
  if (p.x > max_x) max_x = p.x;
  if (p.y > max_y) max_y = p.y;
}

void Bounds::Include(Point p, int64_t margin) {
  // Both corners are formed with saturation; a negative margin spans the
  // same square as its magnitude because the two corners swap roles.
  Include(Point{SaturatingSub(p.x, margin), SaturatingSub(p.y, margin)});
  Include(Point{SaturatingAdd(p.x, margin), SaturatingAdd(p.y, margin)});
}

void IncludeGraphic(Bounds& box, const Graphic& graphic) {
  if (graphic.kind == GraphicKind::Circle && graphic.points.size() == 2) {
    const Point centre = graphic.points[0];
    const Point rim = graphic.points[1];
    // The differences are exact even where int64 would overflow.
    const double dx = static_cast<double>(static_cast<__int128>(rim.x) - centre.x);
    const double dy = static_cast<double>(static_cast<__int128>(rim.y) - centre.y);
    const double radius = std::ceil(std::hypot(dx, dy));
    if (radius < 9223372036854775808.0) {  // 2^63: the radius is an int64 margin
      box.Include(centre, static_cast<int64_t>(radius));
      return;
    }
    // A radius beyond int64 (at most about 2^64.5): form the corners in 128
    // bits and saturate them, so the far side of the circle is not lost.
    const __int128 r = static_cast<__int128>(std::min(radius, 4.0 * 9223372036854775808.0));
    const auto clamp = [](__int128 v) {
      return static_cast<int64_t>(std::clamp<__int128>(v, std::numeric_limits<int64_t>::min(),
                                                       std::numeric_limits<int64_t>::max()));
    };
    box.Include(Point{clamp(centre.x - r), clamp(centre.y - r)});
    box.Include(Point{clamp(centre.x + r), clamp(centre.y + r)});
    return;
  }
  for (const Point& p : graphic.points) box.Include(p);
}

bool IsCopperLayerName(const std::string& name) {
  return name.size() > 2 && name.compare(name.size() - 3, 3, ".Cu") == 0;
}

uint64_t Board::CopperLayerCount() const {
  uint64_t count = 0;
  for (const Layer& layer : layers) {
    if (layer.copper) ++count;
  }
  return count;
}

Board::Board(Board&& other) noexcept : Board() { *this = std::move(other); }

Board& Board::operator=(Board&& other) noexcept {
  if (this == &other) return *this;
  version = other.version;
  generator = std::move(other.generator);
  layers = std::move(other.layers);
  nets = std::move(other.nets);
  graphics = std::move(other.graphics);
  footprints = std::move(other.footprints);
  tracks = std::move(other.tracks);
  arcs = std::move(other.arcs);
  vias = std::move(other.vias);
  keepouts = std::move(other.keepouts);
  zones = std::move(other.zones);
  poured_nets = std::move(other.poured_nets);
  pad_to_mask_clearance = other.pad_to_mask_clearance;
  solder_mask_to_copper_clearance = other.solder_mask_to_copper_clearance;
  solder_mask_bridge_ignored = other.solder_mask_bridge_ignored;
  solder_mask_min_width = other.solder_mask_min_width;
  airwires = std::move(other.airwires);
  joins = std::move(other.joins);
  strict_joins = std::move(other.strict_joins);
  track_components = std::move(other.track_components);
  arc_components = std::move(other.arc_components);
  via_components = std::move(other.via_components);
  pad_outlines = std::move(other.pad_outlines);
  issues = std::move(other.issues);
  extent = other.extent;
  // Leave the source a valid empty board, not a half-moved one.
  other.version = 0;
  other.pad_to_mask_clearance = 0;
  other.solder_mask_to_copper_clearance = 0;
  other.solder_mask_bridge_ignored = false;
  other.solder_mask_min_width = 0;
  other.extent = Bounds{};
  other.generator.clear();
  other.layers.clear();
  other.nets.clear();
  other.graphics.clear();
  other.footprints.clear();
  other.tracks.clear();
  other.arcs.clear();
  other.vias.clear();
  other.keepouts.clear();
  other.zones.clear();
  other.poured_nets.clear();
  other.airwires.clear();
  other.joins.clear();
  other.strict_joins.clear();
  other.track_components.clear();
  other.arc_components.clear();
  other.via_components.clear();
  other.pad_outlines.clear();
  other.issues.clear();
  return *this;
}

double ToMillimetres(int64_t nm) { return static_cast<double>(nm) / 1e6; }

}  // namespace router
