// Rounding real geometry to nanometres: halves away from zero, and none for
// values without a 64-bit rounding.

#include "geometry/rounding.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace router::geometry {
namespace {

TEST(RoundToNanometreTest, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::optional<int64_t>>> cases = {
      {0.5, 1},
      {-0.5, -1},
      {2.4999, 2},
      {-1234567.5, -1234568},
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {9223372036854775808.0, std::nullopt},         // 2^63
      {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
      {-9223372036854777856.0, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(RoundToNanometre(value), expected) << value;
  EXPECT_EQ(RoundToPoint(1.5, -1.5), (std::optional<Point>{Point{2, -2}}));
  EXPECT_EQ(RoundToPoint(1.5, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
}  // namespace router::geometry
