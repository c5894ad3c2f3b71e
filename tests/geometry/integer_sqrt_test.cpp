#include "geometry/integer_sqrt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace router::geometry {
namespace {

TEST(IntegerSqrtTest, SquaresAndTheirSuccessorsGiveTheRoot) {
  const __int128 roots[] = {1,
                            2,
                            3,
                            1000,
                            141421,
                            (__int128{1} << 32) - 1,
                            __int128{1} << 32,
                            3037000499,  // the largest root whose square fits signed 64 bits
                            (__int128{1} << 62) + 12345,
                            __int128{1} << 63};
  for (const __int128 k : roots) {
    EXPECT_TRUE(IntegerSqrt(k * k) == k) << static_cast<double>(k);
    EXPECT_TRUE(IntegerSqrt(k * k + 1) == k) << static_cast<double>(k);
    EXPECT_TRUE(IntegerSqrt(k * k - 1) == k - 1) << static_cast<double>(k);
  }
  EXPECT_TRUE(IntegerSqrt(__int128{1} << 126) == (__int128{1} << 63));
  EXPECT_TRUE(IntegerSqrt(0) == 0);
  EXPECT_TRUE(IntegerSqrt(2) == 1);
}

TEST(IntegerSqrtTest, FloorRootOverTheWholeRange) {
  const __int128 top = std::numeric_limits<__int128>::max();
  const __int128 r = IntegerSqrt(top);
  using U = unsigned __int128;
  EXPECT_TRUE(static_cast<U>(r) * static_cast<U>(r) <= static_cast<U>(top));
  EXPECT_TRUE(static_cast<U>(r + 1) * static_cast<U>(r + 1) > static_cast<U>(top));
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const __int128 v = static_cast<__int128>((static_cast<U>(rng()) << 63) ^ rng()) >> (rng() % 100);
    if (v <= 0) continue;
    const U root = static_cast<U>(IntegerSqrt(v));
    ASSERT_TRUE(root * root <= static_cast<U>(v));
    ASSERT_TRUE((root + 1) * (root + 1) > static_cast<U>(v));
  }
}

}  // namespace
}  // namespace router::geometry
