#include "geometry/predicates.h"

#include <array>

namespace router::geometry {
namespace {

using UInt128 = unsigned __int128;
// Little-endian 64-bit limbs.
using Wide = std::array<uint64_t, 5>;

UInt128 Magnitude(const Int256& v) {
  const Int256 m = v.IsNegative() ? -v : v;
  return (static_cast<UInt128>(m.words[1]) << 64) | m.words[0];
}

// a * a * factor for a below 2^128 and factor below 2^64: below 2^320.
Wide SquareTimes(UInt128 a, uint64_t factor) {
  // Schoolbook over 64-bit limbs: a = a1:a0.
  const uint64_t a0 = static_cast<uint64_t>(a);
  const uint64_t a1 = static_cast<uint64_t>(a >> 64);
  std::array<uint64_t, 4> sq{};
  {
    const UInt128 p00 = static_cast<UInt128>(a0) * a0;
    const UInt128 p01 = static_cast<UInt128>(a0) * a1;
    const UInt128 p11 = static_cast<UInt128>(a1) * a1;
    sq[0] = static_cast<uint64_t>(p00);
    // Column 1: high of p00 plus twice the low of p01 (three terms, carry below 2^66).
    UInt128 column = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p01);
    sq[1] = static_cast<uint64_t>(column);
    column = (column >> 64) + (p01 >> 64) + (p01 >> 64) + static_cast<uint64_t>(p11);
    sq[2] = static_cast<uint64_t>(column);
    column = (column >> 64) + (p11 >> 64);
    sq[3] = static_cast<uint64_t>(column);
  }
  Wide out{};
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const UInt128 p = static_cast<UInt128>(sq[i]) * factor + carry;
    out[i] = static_cast<uint64_t>(p);
    carry = static_cast<uint64_t>(p >> 64);
  }
  out[4] = carry;
  return out;
}

int Compare(const Wide& a, const Wide& b) {
  for (int i = 4; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool SineWithinPartsPerMillion(Point u, Point v, int64_t limit_ppm) {
  if (limit_ppm < 0) return false;
  const Int256 dot = Int256::Product(u.x, v.x) + Int256::Product(u.y, v.y);
  if (dot.Sign() <= 0) return false;
  constexpr int64_t kMillion = 1000000;
  if (limit_ppm >= kMillion) return true;
  const Int256 cross = Int256::Product(u.x, v.y) - Int256::Product(u.y, v.x);
  // |cross| and |dot| are at most 2^127: each is a sum of two products of
  // 64-bit values, so their magnitudes fit an unsigned 128-bit value.
  const auto limit_squared = static_cast<uint64_t>(limit_ppm) * static_cast<uint64_t>(limit_ppm);
  const uint64_t rest = static_cast<uint64_t>(kMillion * kMillion) - limit_squared;
  return Compare(SquareTimes(Magnitude(cross), rest), SquareTimes(Magnitude(dot), limit_squared)) <= 0;
}

}  // namespace router::geometry
