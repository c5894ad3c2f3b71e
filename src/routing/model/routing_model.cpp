#include "routing/model/routing_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "geometry/int256.h"

namespace router::routing {

namespace {

using geometry::Int256;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Lengths of segments between extreme coordinates can exceed int64; they
// saturate instead of wrapping.
int64_t SaturateToInt64(__int128 value) {
  if (value > kInt64Max) return kInt64Max;
  if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

__int128 Abs128(__int128 v) { return v < 0 ? -v : v; }

bool SortedContains(const std::vector<int32_t>& sorted, int32_t net) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), net);
  return it != sorted.end() && *it == net;
}

void SortUnique(std::vector<int32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// A net's own clearance, or the default when it has no positive one.
int64_t OwnClearance(const RoutingConfig& config, int32_t net) {
  if (net >= 1 && static_cast<uint64_t>(net) < config.net_rules.size()) {
    const int64_t own = config.net_rules[static_cast<size_t>(net)].clearance;
    if (own > 0) return own;
  }
  return config.clearance;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stack-up and layers

RoutingLayer MakeRoutingLayer(uint64_t index) {
  if (index >= kRoutingLayerLimit) {
    throw std::out_of_range(
        fmt::format("routing layer index {} exceeds {}", index, kRoutingLayerLimit - 1));
  }
  return static_cast<RoutingLayer>(index);
}

RoutingStackup::RoutingStackup() : names{"F.Cu", "B.Cu"}, enabled{true, true} {}

RoutingStackup::RoutingStackup(std::vector<std::string> layer_names, std::vector<bool> flags)
    : names(std::move(layer_names)), enabled(std::move(flags)) {
  enabled.resize(names.size(), true);
}

uint64_t RoutingStackup::Count() const { return names.size(); }

bool RoutingStackup::Contains(RoutingLayer layer) const { return layer < names.size(); }

std::string_view RoutingStackup::Name(RoutingLayer layer) const {
  if (layer >= names.size()) return {};
  return names[layer];
}

bool RoutingStackup::Enabled(RoutingLayer layer) const {
  // The flag vector is public and may have been left shorter than the names.
  if (layer >= names.size() || layer >= enabled.size()) return false;
  return enabled[layer];
}

uint64_t RoutingStackup::EnabledCount() const {
  return static_cast<uint64_t>(std::count(enabled.begin(), enabled.end(), true));
}

RoutingLayer RoutingStackup::Front() const { return 0; }

RoutingLayer RoutingStackup::Back() const {
  if (names.empty()) return 0;
  return MakeRoutingLayer(names.size() - 1);
}

const std::vector<std::string>& RoutingStackup::Names() const { return names; }

bool RoutingStackup::Valid() const {
  if (names.empty()) return false;
  if (names.size() > kRoutingLayerLimit || enabled.size() != names.size()) return false;
  for (const auto& name : names) {
    if (name.empty()) return false;
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

std::optional<RoutingLayer> RoutingStackup::Find(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == name.size() && std::string_view(names[i]) == name) {
      return MakeRoutingLayer(i);
    }
  }
  return std::nullopt;
}

std::string_view LayerName(const RoutingStackup& stackup, RoutingLayer layer) {
  return stackup.Name(layer);
}

RoutingStackup RoutingStackupForBoard(const Board& board) {
  std::vector<std::string> names;
  for (const auto& layer : board.layers) {
    if (layer.copper) names.push_back(layer.name);
  }
  return RoutingStackup(std::move(names), {});
}

bool RoutingStackupMatchesBoard(const RoutingStackup& stackup, const Board& board) {
  const RoutingStackup from_board = RoutingStackupForBoard(board);
  return stackup.names == from_board.names;
}

uint64_t RepresentableLayerCount(const RoutingStackup& stackup) {
  return std::min<uint64_t>(stackup.Count(), kRoutingLayerLimit);
}

bool PadOnLayer(const RoutingStackup& stackup, const Pad& pad, const Footprint& footprint,
                RoutingLayer layer) {
  const std::string_view name = stackup.Name(layer);
  if (!pad.layers.empty()) {
    for (const auto& listed : pad.layers) {
      if (listed == name || listed == "*.Cu") return true;
    }
    return false;
  }
  return footprint.layer == name;
}

// ---------------------------------------------------------------------------
// Route previews, arcs and issues

std::string_view AnglePolicyName(AnglePolicy policy) {
  switch (policy) {
    case AnglePolicy::octilinear:
      return "octilinear";
    case AnglePolicy::any_angle:
      return "any-angle";
    default:
      return "orthogonal";
  }
}

std::optional<AnglePolicy> AnglePolicyFromName(std::string_view name) {
  if (name == "orthogonal") return AnglePolicy::orthogonal;
  if (name == "octilinear") return AnglePolicy::octilinear;
  if (name == "any-angle" || name == "any") return AnglePolicy::any_angle;
  return std::nullopt;
}

std::string_view RouteArcIssueCode(RouteArcIssue issue) {
  switch (issue) {
    case RouteArcIssue::none:
      return "";
    case RouteArcIssue::coordinate_out_of_range:
      return "ARC_COORDINATE_OUT_OF_RANGE";
    case RouteArcIssue::width_non_positive:
      return "ARC_WIDTH_NON_POSITIVE";
    case RouteArcIssue::points_coincident:
      return "ARC_POINTS_COINCIDENT";
    case RouteArcIssue::points_collinear:
      return "ARC_POINTS_COLLINEAR";
    case RouteArcIssue::radius_below_minimum:
      return "ARC_RADIUS_BELOW_MINIMUM";
    case RouteArcIssue::radius_above_maximum:
      return "ARC_RADIUS_ABOVE_MAXIMUM";
  }
  return "ARC_UNKNOWN_ISSUE";
}

RouteArcConstructionResult ConstructRouteArc(Point start, Point mid, Point end, RoutingLayer layer,
                                             int64_t width, int32_t net) {
  constexpr int64_t kLimit = 2147483647;  // 2^31 - 1, also the largest radius
  RouteArcConstructionResult result;
  result.arc = RouteArc{start, mid, end, layer, width, net};

  for (int64_t c : {start.x, start.y, mid.x, mid.y, end.x, end.y}) {
    if (c < -kLimit || c > kLimit) {
      result.issue = RouteArcIssue::coordinate_out_of_range;
      return result;
    }
  }
  if (width <= 0) {
    result.issue = RouteArcIssue::width_non_positive;
    return result;
  }
  if (start == mid || start == end || mid == end) {
    result.issue = RouteArcIssue::points_coincident;
    return result;
  }

  // With coordinates inside +-(2^31 - 1) every difference is below 2^32, the
  // squared lengths below 2^65 and Nx, Ny below 2^98: 128 bits hold them all,
  // and their squares need the 256-bit products.
  const __int128 ux = static_cast<__int128>(mid.x) - start.x;
  const __int128 uy = static_cast<__int128>(mid.y) - start.y;
  const __int128 vx = static_cast<__int128>(end.x) - start.x;
  const __int128 vy = static_cast<__int128>(end.y) - start.y;
  const __int128 cross = ux * vy - uy * vx;
  if (cross == 0) {
    result.issue = RouteArcIssue::points_collinear;
    return result;
  }

  const __int128 u2 = ux * ux + uy * uy;
  const __int128 v2 = vx * vx + vy * vy;
  const __int128 nx = vy * u2 - uy * v2;
  const __int128 ny = ux * v2 - vx * u2;
  const __int128 d = 2 * cross;
  // R^2 = S / D^2 with S = Nx^2 + Ny^2; the limits compare S with D^2 and
  // with (D * (2^31 - 1))^2, never dividing.
  const Int256 s = Int256::Square(nx) + Int256::Square(ny);
  if (s < Int256::Square(d)) {
    result.issue = RouteArcIssue::radius_below_minimum;
    return result;
  }
  if (s > Int256::Square(d * kLimit)) {
    result.issue = RouteArcIssue::radius_above_maximum;
    return result;
  }
  return result;
}

int64_t RouteSegmentLengthNm(Point a, Point b) {
  const __int128 dx = Abs128(static_cast<__int128>(b.x) - a.x);
  const __int128 dy = Abs128(static_cast<__int128>(b.y) - a.y);
  if (dx == 0 || dy == 0) return SaturateToInt64(dx + dy);
  const double h = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  // 2^63 as a double: anything at or above it saturates rather than
  // overflowing the conversion.
  if (h >= 9223372036854775808.0) return kInt64Max;
  return static_cast<int64_t>(std::llround(h));
}

int64_t RouteSegmentOctilinearLengthNm(Point a, Point b) {
  const __int128 dx = Abs128(static_cast<__int128>(b.x) - a.x);
  const __int128 dy = Abs128(static_cast<__int128>(b.y) - a.y);
  if (dx == 0 || dy == 0 || dx != dy) return SaturateToInt64(dx + dy);
  // Split so that the multiplication by 1414214 cannot overflow; 128 bits
  // keep even a 2^64 difference exact.
  const __int128 length = (dx / 1000000) * 1414214 + ((dx % 1000000) * 1414214 + 500000) / 1000000;
  return SaturateToInt64(length);
}

std::vector<std::string> PouredNetsFromZones(const Board& board) {
  std::vector<std::string> names;
  for (const auto& zone : board.zones) {
    if (zone.net_name.empty()) continue;
    if (std::find(names.begin(), names.end(), zone.net_name) == names.end()) {
      names.push_back(zone.net_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// Routing configuration

RoutingConfig RoutingConfig::ForNet(int32_t net) const {
  RoutingConfig copy = *this;
  if (net >= 1 && static_cast<uint64_t>(net) < net_rules.size()) {
    const NetRule& rule = net_rules[static_cast<size_t>(net)];
    if (rule.width > 0) copy.trace_width = rule.width;
    if (rule.via_diameter > 0) copy.via_diameter = rule.via_diameter;
    if (rule.via_drill > 0) copy.via_drill = rule.via_drill;
  }
  return copy;
}

const NetRule& RoutingConfig::RuleFor(int32_t net) const {
  static const NetRule kNoRule{};
  const auto index = static_cast<uint64_t>(static_cast<uint32_t>(net));
  // A negative id read unsigned is far beyond any table.
  if (net >= 0 && index < net_rules.size()) return net_rules[static_cast<size_t>(index)];
  return kNoRule;
}

int64_t RoutingConfig::PairClearance(int32_t a, int32_t b) const {
  if (a == b) return 0;
  int64_t answer = 0;
  for (const auto& rule : pair_clearances) {
    const bool matches = (SortedContains(rule.first, a) && SortedContains(rule.second, b)) ||
                         (SortedContains(rule.first, b) && SortedContains(rule.second, a));
    if (matches && rule.clearance > answer) answer = rule.clearance;
  }
  return answer;
}

int64_t RoutingConfig::ClearanceBetween(int32_t a, int32_t b) const {
  return std::max({OwnClearance(*this, a), OwnClearance(*this, b), PairClearance(a, b)});
}

bool AreaRuleForNet(const AreaRule& rule, int32_t net) {
  if (!rule.pad_footprint.empty()) return false;
  if (rule.nets.empty()) return true;
  return SortedContains(rule.nets, net);
}

bool AreaRuleOnLayer(const AreaRule& rule, const RoutingStackup& stackup,
                     std::optional<RoutingLayer> layer) {
  if (rule.layers.empty()) return true;
  if (!layer) return false;
  const std::string_view name = LayerName(stackup, *layer);
  return std::any_of(rule.layers.begin(), rule.layers.end(),
                     [&](const std::string& listed) { return listed == name; });
}

void SortRuleNetLists(RoutingConfig& config) {
  for (auto& rule : config.pair_clearances) {
    SortUnique(rule.first);
    SortUnique(rule.second);
  }
  for (auto& rule : config.area_rules) SortUnique(rule.nets);
}

}  // namespace router::routing
