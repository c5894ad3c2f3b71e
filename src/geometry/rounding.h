#pragma once

// Real-valued geometry becomes copper by rounding to the nearest nanometre,
// halves away from zero. A plain llround of a NaN, an infinity or a value
// beyond the 64-bit range has no defined result, so every such rounding goes
// through here and gets none instead; the caller refuses the construction.

#include <cmath>
#include <cstdint>
#include <optional>

#include "core/board.h"

namespace router::geometry {

// The nearest int64, halves away from zero; none when the value is not finite
// or its rounding lies outside [-2^63, 2^63 - 1].
inline std::optional<int64_t> RoundToNanometre(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; every double below it converts exactly.
  if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

// Both coordinates rounded; none when either has no rounding.
inline std::optional<Point> RoundToPoint(double x, double y) {
  const std::optional<int64_t> rx = RoundToNanometre(x);
  const std::optional<int64_t> ry = RoundToNanometre(y);
  if (!rx || !ry) return std::nullopt;
  return Point{*rx, *ry};
}

}  // namespace router::geometry
