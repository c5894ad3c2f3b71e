#include "routing/graph/route_optimisation.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "geometry/arc.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

void AddSaturating(uint64_t& total, uint64_t amount) {
  total = amount > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                 : total + amount;
}

uint64_t SegmentLength(const RouteSegment& segment) {
  return static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(segment.start, segment.end)));
}

struct LengthInterval {
  uint64_t lower = 0;
  uint64_t upper = 0;

  void AddSegment(const RouteSegment& segment) {
    const uint64_t length = SegmentLength(segment);
    AddSaturating(lower, length);
    AddSaturating(upper, length);
  }
  void AddArc(const RouteArc& arc) {
    const auto [low, high] = geometry::ArcLengthBoundsNm(arc.start, arc.mid, arc.end);
    AddSaturating(lower, low);
    AddSaturating(upper, high);
  }
};

auto SegmentKey(const RouteSegment& s) {
  return std::tuple(s.start.x, s.start.y, s.end.x, s.end.y, s.layer, s.width, s.net);
}

auto ArcKey(const RouteArc& a) {
  return std::tuple(a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y, a.layer, a.width, a.net);
}

// Merges two sorted copies; each element without an equal partner on the
// other side adds its length to its own route's interval.
template <typename Item, typename Key, typename Add>
void AddUnshared(std::vector<Item> first, std::vector<Item> second, Key key, Add add, LengthInterval& own_first,
                 LengthInterval& own_second) {
  const auto less = [&](const Item& a, const Item& b) { return key(a) < key(b); };
  std::sort(first.begin(), first.end(), less);
  std::sort(second.begin(), second.end(), less);
  size_t i = 0, j = 0;
  while (i < first.size() || j < second.size()) {
    if (j == second.size() || (i < first.size() && less(first[i], second[j]))) {
      add(own_first, first[i++]);
    } else if (i == first.size() || less(second[j], first[i])) {
      add(own_second, second[j++]);
    } else {
      ++i;
      ++j;
    }
  }
}

RouteComparison ByCount(uint64_t first, uint64_t second) {
  return first < second ? RouteComparison::Better : RouteComparison::Worse;
}

RouteComparison Decide(const RouteQuality& first, const RouteQuality& second, LengthInterval first_length,
                       LengthInterval second_length) {
  if (first.vias != second.vias) return ByCount(first.vias, second.vias);
  if (first.overlapping_via_pairs != second.overlapping_via_pairs) {
    return ByCount(first.overlapping_via_pairs, second.overlapping_via_pairs);
  }
  if (first_length.upper < second_length.lower) return RouteComparison::Better;
  if (second_length.upper < first_length.lower) return RouteComparison::Worse;
  if (first_length.lower != second_length.lower || first_length.upper != second_length.upper) {
    return RouteComparison::Incomparable;
  }
  if (first.sharp_joins != second.sharp_joins) return ByCount(first.sharp_joins, second.sharp_joins);
  if (first.primitives == second.primitives) return RouteComparison::Equal;
  return ByCount(first.primitives, second.primitives);
}

}  // namespace

RouteQuality MeasureRouteQuality(const RoutePreview& route) {
  RouteQuality quality;
  quality.vias = route.vias.size();
  for (size_t i = 0; i < route.vias.size(); ++i) {
    for (size_t j = i + 1; j < route.vias.size(); ++j) {
      const RouteVia& a = route.vias[i];
      const RouteVia& b = route.vias[j];
      if (a.net == b.net && ViaBordersOverlap(a.position, a.diameter, b.position, b.diameter)) {
        ++quality.overlapping_via_pairs;
      }
    }
  }
  quality.sharp_joins = SharpInteriorJoins(route);
  quality.primitives = route.segments.size() + route.arcs.size();
  LengthInterval length;
  for (const RouteSegment& segment : route.segments) length.AddSegment(segment);
  for (const RouteArc& arc : route.arcs) length.AddArc(arc);
  quality.length_lower_nm = length.lower;
  quality.length_upper_nm = length.upper;
  return quality;
}

RouteComparison CompareRouteQuality(const RouteQuality& first, const RouteQuality& second) {
  return Decide(first, second, {first.length_lower_nm, first.length_upper_nm},
                {second.length_lower_nm, second.length_upper_nm});
}

bool RouteIsNoLonger(const RouteQuality& first, const RouteQuality& second) {
  return second.length_lower_nm >= first.length_upper_nm ||
         (first.length_lower_nm == second.length_lower_nm && first.length_upper_nm == second.length_upper_nm);
}

RouteComparison CompareRoutePreviews(const RoutePreview& first, const RoutePreview& second) {
  return CompareRoutePreviews(first, second, MeasureRouteQuality(first), MeasureRouteQuality(second));
}

RouteComparison CompareRoutePreviews(const RoutePreview& first, const RoutePreview& second,
                                     const RouteQuality& first_quality, const RouteQuality& second_quality) {
  LengthInterval own_first, own_second;
  AddUnshared(first.segments, second.segments, SegmentKey,
              [](LengthInterval& own, const RouteSegment& s) { own.AddSegment(s); }, own_first, own_second);
  AddUnshared(first.arcs, second.arcs, ArcKey, [](LengthInterval& own, const RouteArc& a) { own.AddArc(a); },
              own_first, own_second);
  return Decide(first_quality, second_quality, own_first, own_second);
}

}  // namespace router::routing
