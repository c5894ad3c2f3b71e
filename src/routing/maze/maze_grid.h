#pragma once

// Grid vocabulary shared by the grid search, the access collection and the
// route validator: a point of the search grid on a routing layer, its orders,
// and the grid lines next to a coordinate. The pad screen that spares the
// search and the legality cache walking every pad for each via lives with
// the via-on-pad check it stands in front of.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "routing/fanout/via_in_pad.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One point of the grid search.
struct State {
  int64_t x = 0;
  int64_t y = 0;
  RoutingLayer layer = 0;

  friend bool operator==(const State&, const State&) = default;
};

// Hashes all three fields; equal states hash equally. No order of the router
// depends on the hash.
struct StateHash {
  size_t operator()(const State& s) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ULL;
    auto mix = [&h](uint64_t v) {
      h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    mix(static_cast<uint64_t>(s.x));
    mix(static_cast<uint64_t>(s.y));
    mix(s.layer);
    return static_cast<size_t>(h);
  }
};

// By x, then y (both signed), then layer (unsigned).
struct StateLess {
  bool operator()(const State& a, const State& b) const noexcept {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.layer < b.layer;
  }
};

// Lexicographic by `StateLess`; a proper prefix is less than the longer list.
inline bool StatePathLess(const std::vector<State>& a, const std::vector<State>& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), StateLess{});
}

// The grid lines next to `value` for a lattice of pitch `step` through 0:
// {value} when it lies on a line, else the lines below and above it. The
// line below is found by flooring toward minus infinity.
//
// A step of 0 or less describes no lattice; rather than divide by it the
// value is its own line. Lines beyond the int64 range saturate.
inline std::vector<int64_t> AdjacentGridCoordinates(int64_t value, int64_t step) {
  if (step <= 0) return {value};
  int64_t q = value / step;
  if (value % step != 0 && value < 0) --q;
  const __int128 below = static_cast<__int128>(q) * step;
  if (below == value) return {value};
  const __int128 above = below + step;
  auto clamp = [](__int128 v) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
  };
  return {clamp(below), clamp(above)};
}


}  // namespace router::routing
