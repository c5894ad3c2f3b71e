// Hole-to-hole spacing, and keeping a geometry's derived search structures in
// step as routers lay copper into it.

#include <algorithm>

#include "geometry/int256.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {

namespace {

using geometry::Int256;

// Half a drill, rounded up: (drill + 1) / 2 truncating toward zero, formed in
// 128 bits so that no drill value overflows.
__int128 HalfDrillUp(int64_t drill) { return (static_cast<__int128>(drill) + 1) / 2; }

}  // namespace

namespace {

// The search of both overloads; the filter is any callable, so the
// accepting one of the via landing check costs no indirect call per hole.
// The largest radius among the holes the filter accepts, or empty when it
// accepts none.
template <typename Filter>
std::optional<int64_t> LargestAcceptedRadius(const std::vector<DrilledHole>& holes, const Filter& filter) {
  std::optional<int64_t> r_max;
  for (uint64_t i = 0; i < holes.size(); ++i) {
    if (!filter(i)) continue;
    r_max = r_max ? std::max(*r_max, holes[i].radius) : holes[i].radius;
  }
  return r_max;
}

// `r_max` bounds the radii of the accepted holes: the window it gives only
// decides which holes are looked at, and a hole beyond it is never too close.
template <typename Filter>
std::optional<uint64_t> FirstHoleTooClose(const std::vector<DrilledHole>& holes,
                                          const std::vector<HoleSpacing>& spacings, Point centre, int32_t net,
                                          int64_t drill, const Filter& filter, int64_t r_max) {
  int64_t s_max = 0;
  for (const auto& rule : spacings) s_max = std::max(s_max, rule.minimum);

  // The window and the distances are formed in 128 bits (and compared as
  // exact 256-bit squares), so no coordinate, drill or rule can overflow them.
  const __int128 r_new = HalfDrillUp(drill);
  const __int128 window = static_cast<__int128>(r_max) + r_new + s_max;
  const __int128 low = static_cast<__int128>(centre.x) - window;
  const __int128 high = static_cast<__int128>(centre.x) + window;

  auto first = std::partition_point(holes.begin(), holes.end(), [&](const DrilledHole& h) {
    return static_cast<__int128>(h.centre.x) < low;
  });
  for (auto it = first; it != holes.end() && static_cast<__int128>(it->centre.x) <= high; ++it) {
    const auto i = static_cast<uint64_t>(it - holes.begin());
    const DrilledHole& h = *it;
    if (!filter(i)) continue;
    // The new via's own hole, already recorded.
    if (h.centre == centre && h.net == net && h.via) continue;

    int64_t required = -1;
    for (const auto& rule : spacings) {
      if (rule.vias_only && !h.via) continue;
      // A hole of net 0 always counts as another net.
      if (rule.different_nets && h.net != 0 && h.net == net) continue;
      required = std::max(required, rule.minimum);
    }
    if (required < 0) continue;

    const __int128 dx = static_cast<__int128>(centre.x) - h.centre.x;
    const __int128 dy = static_cast<__int128>(centre.y) - h.centre.y;
    const __int128 reach = static_cast<__int128>(h.radius) + r_new + required;
    // Holes at exactly the required distance are not too close.
    if (Int256::Square(dx) + Int256::Square(dy) < Int256::Square(reach)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill, const HoleFilter& filter) {
  if (spacings.empty() || holes.empty()) return std::nullopt;
  const std::optional<int64_t> r_max = LargestAcceptedRadius(holes, filter);
  if (!r_max) return std::nullopt;
  return FirstHoleTooClose(holes, spacings, centre, net, drill, filter, *r_max);
}

std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill) {
  if (spacings.empty() || holes.empty()) return std::nullopt;
  const auto all = [](uint64_t) { return true; };
  return FirstHoleTooClose(holes, spacings, centre, net, drill, all, *LargestAcceptedRadius(holes, all));
}

std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill, int64_t largest_radius) {
  if (spacings.empty() || holes.empty()) return std::nullopt;
  return FirstHoleTooClose(holes, spacings, centre, net, drill, [](uint64_t) { return true; }, largest_radius);
}

void AddViaHole(RoutingGeometry& geometry, Point centre, int64_t drill, int32_t net) {
  // A remembered verdict may depend on the holes: forget them all, also when
  // nothing is added.
  geometry.verdict_memo.Clear();
  if (drill <= 0) return;
  const DrilledHole hole{centre, static_cast<int64_t>(HalfDrillUp(drill)), net, true};
  geometry.largest_hole_radius = geometry.holes.empty() ? hole.radius : std::max(geometry.largest_hole_radius, hole.radius);
  // After every hole of equal x, so older holes keep their place.
  const auto at = std::upper_bound(
      geometry.holes.begin(), geometry.holes.end(), centre.x,
      [](int64_t x, const DrilledHole& h) { return x < h.centre.x; });
  geometry.holes.insert(at, hole);
}

void RebuildObstacleIndex(RoutingGeometry& geometry) {
  geometry.verdict_memo.Clear();
  geometry.unbounded_obstacles.clear();
  std::vector<Bounds> boxes;
  boxes.reserve(geometry.obstacles.size());
  for (uint64_t i = 0; i < geometry.obstacles.size(); ++i) {
    const Bounds& b = geometry.obstacles[i].bounds;
    boxes.push_back(b);
    if (!b.valid) geometry.unbounded_obstacles.push_back(i);
  }
  geometry.index = ObstacleIndex(boxes);
}

}  // namespace router::routing
