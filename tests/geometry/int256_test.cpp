#include "geometry/int256.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>

namespace router::geometry {
namespace {

constexpr __int128 kMin128 = std::numeric_limits<__int128>::min();

constexpr __int128 Make(uint64_t high, uint64_t low) {
  return static_cast<__int128>((static_cast<unsigned __int128>(high) << 64) | low);
}

struct ProductCase {
  __int128 a;
  __int128 b;
  std::array<uint64_t, 4> words;
};

// Expected words computed independently with arbitrary-precision integers.
TEST(Int256Test, ProductMatchesArbitraryPrecisionReference) {
  const ProductCase cases[] = {
      {Make(0x7fffffffffffffffULL, 0xffffffffffffffffULL), Make(0x7fffffffffffffffULL, 0xffffffffffffffffULL),
       {0x1ULL, 0x0ULL, 0xffffffffffffffffULL, 0x3fffffffffffffffULL}},
      {kMin128, kMin128, {0x0ULL, 0x0ULL, 0x0ULL, 0x4000000000000000ULL}},
      {kMin128, Make(0x7fffffffffffffffULL, 0xffffffffffffffffULL),
       {0x0ULL, 0x8000000000000000ULL, 0x0ULL, 0xc000000000000000ULL}},
      {0, -5, {0, 0, 0, 0}},
      {-1, -1, {1, 0, 0, 0}},
      {-1, 1, {~0ULL, ~0ULL, ~0ULL, ~0ULL}},
      {Make(1, 0), Make(1, 0), {0, 0, 1, 0}},
      {Make(0, ~0ULL), -Make(0, ~0ULL), {0xffffffffffffffffULL, 0x1ULL, 0xffffffffffffffffULL, 0xffffffffffffffffULL}},
      {Make(0x92f902bd23f0824ULL, 0x128b2f330c5c7fd0ULL), -Make(0x10fc98a5e9ff5ca5ULL, 0xf666af27c9098a34ULL),
       {0x8c722cacd1ffe9c0ULL, 0xd79e074c0a8df0c2ULL, 0x418e870228600309ULL, 0xff63f6b12611b472ULL}},
      {Make(0x30e07bc1e398f10ULL, 0x12bd4acefaecbd38ULL), Make(0x2a05e11ab2715945ULL, 0x795e8229451abd81ULL),
       {0xeed58a9088adb138ULL, 0xd1f6b73e68867859ULL, 0x2f1af868beb76a5ULL, 0x805f3aa9fc43e7ULL}},
      {-Make(0x19d55f5e2060287ULL, 0x639ac6c7d4fac81aULL), -Make(0xd020dfdd56904e5ULL, 0xeb5f061880e4efc4ULL),
       {0xae6532ac67f979e8ULL, 0x97f227f3eb4d669eULL, 0x52a97b8c6a8f557cULL, 0x1500aebf9a14bdULL}},
      {-Make(0x595d3f42c4ed7800ULL, 0xad220a29e9b6637ULL), Make(0x28948c893b618676ULL, 0x26bb7dbd2d1c9af0ULL),
       {0x7de4988ff9cf1670ULL, 0x1916ae5ef8e80730ULL, 0xf446ec97c7a3fb78ULL, 0xf1d59326186724afULL}},
      {Make(0x16d0cc5fd4c28c2eULL, 0x7c26847f0316909eULL), -Make(0x5ab4f3b1fef3b8a6ULL, 0xb7d36343bcbca33bULL),
       {0x9c28cda2afb01196ULL, 0xe222bf435cd4d3c8ULL, 0x4f5ca27f126b3941ULL, 0xf7ea779e8cbcd948ULL}},
  };
  for (const ProductCase& c : cases) {
    EXPECT_EQ(Int256::Product(c.a, c.b).words, c.words);
    EXPECT_EQ(Int256::Product(c.b, c.a).words, c.words);
  }
}

TEST(Int256Test, SignCompareNegateAndSquare) {
  const Int256 zero;
  const Int256 one = Int256::FromInt128(1);
  const Int256 minus_one = Int256::FromInt128(-1);
  EXPECT_EQ(zero.Sign(), 0);
  EXPECT_EQ(one.Sign(), 1);
  EXPECT_EQ(minus_one.Sign(), -1);
  EXPECT_EQ(-zero, zero);
  EXPECT_EQ(-one, minus_one);
  EXPECT_EQ(one + minus_one, zero);
  // Only the high word set: positive, larger than anything fitting 128 bits.
  const Int256 big = Int256::Square(kMin128);
  EXPECT_EQ(big.Sign(), 1);
  EXPECT_GT(big, Int256::FromInt128(std::numeric_limits<__int128>::max()));
  EXPECT_LT(-big, Int256::FromInt128(kMin128));
  EXPECT_EQ(Int256::Compare(-big, big), -1);
  EXPECT_EQ(Int256::Compare(big, big), 0);
  EXPECT_EQ(Int256::Compare(big, -big), 1);
  // Low words compare unsigned beneath an equal top word.
  Int256 low_high;
  low_high.words = {~0ULL, 0, 0, 0};
  Int256 next;
  next.words = {0, 1, 0, 0};
  EXPECT_LT(low_high, next);
  EXPECT_EQ(low_high + one, next);
  EXPECT_EQ(next - one, low_high);
  EXPECT_EQ(Int256::Square(-7), Int256::FromInt128(49));
}

// Distributivity ties products, sums and differences together across carries
// into every word; values are kept small enough that b + c cannot overflow.
TEST(Int256Test, ProductsDistributeOverSumsAcrossRandomOperands) {
  std::mt19937_64 rng(12345);
  auto random128 = [&](int bits) {
    const unsigned __int128 raw = (static_cast<unsigned __int128>(rng()) << 64) | rng();
    __int128 v = static_cast<__int128>(raw >> (128 - bits));
    return (rng() & 1) ? -v : v;
  };
  for (int i = 0; i < 20000; ++i) {
    const __int128 a = random128(127);
    const __int128 b = random128(125);
    const __int128 c = random128(125);
    EXPECT_EQ(Int256::Product(a, b + c), Int256::Product(a, b) + Int256::Product(a, c));
    EXPECT_EQ(Int256::Product(a, b - c), Int256::Product(a, b) - Int256::Product(a, c));
    EXPECT_EQ(Int256::Product(-a, b), -Int256::Product(a, b));
    // Order agrees with the order of the factors for a common positive factor.
    const __int128 p = a < 0 ? -a : a;
    if (p != 0) {
      EXPECT_EQ(Int256::Compare(Int256::Product(p, b), Int256::Product(p, c)), (b > c) - (b < c));
    }
  }
}

}  // namespace
}  // namespace router::geometry
