#pragma once

// The curve vocabulary the curving and finishing stages share.

#include <cstdint>
#include <string_view>

namespace router::routing {

// Names in settings, records and the command line: "off", "prefer", "require".
enum class CurveMode : int32_t {
  off = 0,
  prefer = 1,
  require = 2,
};

// Any value other than tangent behaves as fillet.
enum class CurveStrategy : int32_t {
  fillet = 0,
  tangent = 1,
};

// "tangent" for 1, "fillet" for anything else.
constexpr std::string_view CurveStrategyName(CurveStrategy strategy) {
  return strategy == CurveStrategy::tangent ? "tangent" : "fillet";
}

struct CurvePolicy {
  CurveMode mode = CurveMode::off;
  CurveStrategy strategy = CurveStrategy::fillet;
  int64_t target_radius_nm = 500000;
  int64_t minimum_radius_nm = 100000;
  int64_t minimum_arc_length_nm = 20000;
  int64_t maximum_tangent_error_ppm = 10000;
  int64_t cover_target_error = 1000;
  uint64_t maximum_corners = 4096;
};

}  // namespace router::routing
