// Relations of a pad to other copper: fills reaching pads, pads of one net
// touching, jumpers and the solder-mask opening margin.

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/exact_products.h"
#include "core/pad_geometry.h"

namespace router {
namespace {

using exact::Int128;

// A vertex this close outside a clip edge still counts as inside, so that
// exactly touching copper is not lost to rounding.
constexpr double kClipTolerance = -0.001;
// Overlaps narrower than this (in their longest extent) are not shared copper.
constexpr double kSmallestSharedOverlap = 19999.5;

double Difference(int64_t a, int64_t b) { return detail::DifferenceAsDouble(a, b); }

bool PadIsOnLayer(const Footprint& footprint, const Pad& pad, const std::string& layer) {
  if (pad.layers.empty()) return footprint.layer == layer;
  for (const std::string& name : pad.layers) {
    if (name == layer || name == "*.Cu") return true;
  }
  return false;
}

struct DoublePoint {
  double x = 0;
  double y = 0;
};

// Clips `subject` by every edge of the convex polygon `clip` and measures the
// longest extent of what remains (0 when nothing does).
double OverlapSize(const std::vector<Point>& subject, const std::vector<Point>& clip) {
  const Point origin = clip[0];
  double orientation_sum = 0;
  {
    Point prev = clip.back();
    for (const Point& cur : clip) {
      orientation_sum += Difference(prev.x, origin.x) * Difference(cur.y, origin.y) -
                         Difference(cur.x, origin.x) * Difference(prev.y, origin.y);
      prev = cur;
    }
  }
  const double side = orientation_sum < 0 ? -1.0 : 1.0;

  std::vector<DoublePoint> current;
  current.reserve(subject.size() + clip.size());
  for (const Point& p : subject) current.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});

  std::vector<DoublePoint> next;
  size_t prev_index = clip.size() - 1;
  for (size_t j = 0; j < clip.size() && !current.empty(); prev_index = j, ++j) {
    const Point from = clip[prev_index];
    const double dx = Difference(clip[j].x, from.x);
    const double dy = Difference(clip[j].y, from.y);
    const double length = std::hypot(dx, dy);
    if (length == 0) continue;
    const double fx = static_cast<double>(from.x);
    const double fy = static_cast<double>(from.y);
    const auto distance = [&](const DoublePoint& v) { return ((v.y - fy) * dx - (v.x - fx) * dy) * side / length; };
    next.clear();
    DoublePoint pred = current.back();
    double pred_distance = distance(pred);
    for (const DoublePoint& v : current) {
      const double v_distance = distance(v);
      const bool pred_inside = pred_distance >= kClipTolerance;
      const bool v_inside = v_distance >= kClipTolerance;
      if (pred_inside != v_inside) {
        const double u = pred_distance / (pred_distance - v_distance);
        next.push_back({pred.x + u * (v.x - pred.x), pred.y + u * (v.y - pred.y)});
      }
      if (v_inside) next.push_back(v);
      pred = v;
      pred_distance = v_distance;
    }
    current.swap(next);
  }
  double size = 0;
  for (size_t i = 0; i < current.size(); ++i) {
    for (size_t k = i + 1; k < current.size(); ++k) {
      size = std::max(size, std::hypot(current[i].x - current[k].x, current[i].y - current[k].y));
    }
  }
  return size;
}

// Sign of the side of v relative to the directed edge prev -> cur, exact.
int SideOf(Point v, Point prev, Point cur) {
  return exact::SignOfProductDifference(static_cast<Int128>(v.y) - prev.y, static_cast<Int128>(cur.x) - prev.x,
                                        static_cast<Int128>(v.x) - prev.x, static_cast<Int128>(cur.y) - prev.y);
}

// Some edge of `owner` has every vertex of `other` strictly on its far side.
bool HasSeparatingEdge(const std::vector<Point>& owner, const std::vector<Point>& other) {
  Point prev = owner.back();
  for (const Point& cur : owner) {
    int own_side = 0;
    for (const Point& v : owner) {
      own_side = SideOf(v, prev, cur);
      if (own_side != 0) break;
    }
    if (own_side != 0) {
      const bool separates = std::all_of(other.begin(), other.end(),
                                         [&](const Point& v) { return SideOf(v, prev, cur) == -own_side; });
      if (separates) return true;
    }
    prev = cur;
  }
  return false;
}

}  // namespace

std::vector<Point> SortedByX(const std::vector<Point>& points) {
  std::vector<Point> sorted = points;
  std::sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return sorted;
}

bool PointInFill(Point p, const std::vector<Point>& fill) { return detail::PointInPolygon(p, fill); }

bool Board::FillReachesPad(const std::vector<Point>& fill, const std::vector<Point>& sorted, const Footprint& footprint,
                           const Pad& pad) const {
  const Point c = PadCopperCentre(footprint, pad);
  if (detail::PointInPolygon(c, fill)) return true;
  const Int128 h = PadCopperReach(pad);
  const Int128 low = c.x - h;
  const Int128 high = c.x + h;
  auto it = std::lower_bound(sorted.begin(), sorted.end(), low, [](const Point& p, Int128 x) { return p.x < x; });
  for (; it != sorted.end() && it->x <= high; ++it) {
    const Int128 dy = static_cast<Int128>(it->y) - c.y;
    if (dy <= h && -dy <= h && PadCopperJoins(footprint, pad, *it)) return true;
  }
  return false;
}

bool Board::PadsShareCopper(const Footprint& footprint1, const Pad& pad1, const Footprint& footprint2,
                            const Pad& pad2) const {
  if (pad1.net <= 0 || pad2.net != pad1.net) return false;
  if (pad1.type == "np_thru_hole" || pad2.type == "np_thru_hole") return false;
  const Point c1 = PadCopperCentre(footprint1, pad1);
  const Point c2 = PadCopperCentre(footprint2, pad2);
  const Int128 reach = static_cast<Int128>(PadCopperReach(pad1)) + PadCopperReach(pad2);
  const Int128 dx = static_cast<Int128>(c1.x) - c2.x;
  const Int128 dy = static_cast<Int128>(c1.y) - c2.y;
  if (dx > reach || -dx > reach || dy > reach || -dy > reach) return false;

  // A pad that counts on its first copper layer only is on no later one.
  bool first1 = true;
  bool first2 = true;
  bool common_layer = false;
  for (const Layer& layer : layers) {
    if (!layer.copper) continue;
    const bool on1 = (first1 || PadSpansItsLayers(pad1)) && PadIsOnLayer(footprint1, pad1, layer.name);
    const bool on2 = (first2 || PadSpansItsLayers(pad2)) && PadIsOnLayer(footprint2, pad2, layer.name);
    if (on1 && on2) {
      common_layer = true;
      break;
    }
    first1 = first1 && !PadIsOnLayer(footprint1, pad1, layer.name);
    first2 = first2 && !PadIsOnLayer(footprint2, pad2, layer.name);
  }
  if (!common_layer) return false;

  // Pads of the board's own design tool meet as their shapes do, touching
  // included; the padstack forms it cannot load keep the tests below.
  if (!pad1.padstack && !pad2.padstack && pad1.padstack_polygon.empty() && pad2.padstack_polygon.empty()) {
    const std::vector<CopperPiece> pieces1 = PadCopperPieces(*this, footprint1, pad1);
    const std::vector<CopperPiece> pieces2 = PadCopperPieces(*this, footprint2, pad2);
    return std::any_of(pieces1.begin(), pieces1.end(), [&](const CopperPiece& a) {
      return std::any_of(pieces2.begin(), pieces2.end(), [&](const CopperPiece& b) { return CopperPiecesMeet(a, b); });
    });
  }

  // Centre contact: either copper centre lies in the other pad's copper.
  const bool centre2_in_1 = pad1.padstack_polygon.empty() ? PadCopperContains(footprint1, pad1, c2)
                                                          : PadCopperJoins(footprint1, pad1, c2);
  if (centre2_in_1) return true;
  const bool centre1_in_2 = pad2.padstack_polygon.empty() ? PadCopperContains(footprint2, pad2, c1)
                                                          : PadCopperJoins(footprint2, pad2, c1);
  if (centre1_in_2) return true;

  // Exact overlap of two exact convex shapes.
  const std::vector<Point> exact2 = PadExactCopper(footprint2, pad2);
  const std::vector<Point> exact1 = PadExactCopper(footprint1, pad1);
  if (exact1.size() >= 3 && exact2.size() >= 3) {
    if (OverlapSize(exact1, exact2) >= kSmallestSharedOverlap) return true;
  }

  // Inner contact: the shrunk copper of one reaches into the other, or the
  // two shrunk polygons intersect (no separating edge).
  const std::vector<Point> inner1 = PadInnerCopper(footprint1, pad1);
  const std::vector<Point> inner2 = PadInnerCopper(footprint2, pad2);
  for (const Point& v : inner1) {
    if (PadCopperJoins(footprint2, pad2, v)) return true;
  }
  for (const Point& v : inner2) {
    if (PadCopperJoins(footprint1, pad1, v)) return true;
  }
  if (inner1.size() < 3 || inner2.size() < 3) return false;
  if (HasSeparatingEdge(inner1, inner2) || HasSeparatingEdge(inner2, inner1)) return false;
  return true;
}

bool Board::PadsJumpered(const Footprint& footprint, const Pad& pad1, const Pad& pad2) {
  if (&pad1 == &pad2 || pad1.number.empty() || pad2.number.empty()) return false;
  if (footprint.duplicate_pad_numbers_are_jumpers && pad1.number == pad2.number) return true;
  for (const auto& group : footprint.jumper_pad_groups) {
    const bool has1 = std::find(group.begin(), group.end(), pad1.number) != group.end();
    const bool has2 = std::find(group.begin(), group.end(), pad2.number) != group.end();
    if (has1 && has2) return true;
  }
  return false;
}

int64_t Board::PadClearance(const Footprint& footprint, const Pad& pad) {
  return pad.clearance > 0 ? pad.clearance : std::max<int64_t>(footprint.clearance, 0);
}

int64_t Board::PadMaskClearance(const Footprint& footprint, const Pad& pad, std::string_view layer) const {
  if (solder_mask_bridge_ignored) return 0;
  std::string_view mask;
  if (layer == "F.Cu") {
    mask = "F.Mask";
  } else if (layer == "B.Cu") {
    mask = "B.Mask";
  } else {
    return 0;
  }
  const bool opened = std::any_of(pad.layers.begin(), pad.layers.end(), [&](const std::string& name) {
    return name == mask || name == "*.Mask" || name == "F&B.Mask";
  });
  if (!opened) return 0;
  const int64_t margin = pad.solder_mask_margin       ? *pad.solder_mask_margin
                         : footprint.solder_mask_margin ? *footprint.solder_mask_margin
                                                        : pad_to_mask_clearance;
  int64_t out = 0;
  if (__builtin_add_overflow(std::max<int64_t>(margin, 0), solder_mask_to_copper_clearance, &out)) {
    return solder_mask_to_copper_clearance > 0 ? std::numeric_limits<int64_t>::max()
                                               : std::numeric_limits<int64_t>::min();
  }
  return out;
}

}  // namespace router
