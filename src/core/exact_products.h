#pragma once

// Exact comparisons of products whose factors need up to 127 bits. The board
// model's copper tests take coordinates straight from files, so a difference of
// two int64 values needs 65 bits and its product 130: plain 128-bit arithmetic
// would wrap exactly in the cases a hostile file can produce. These helpers
// form the products as 256-bit magnitudes instead.
//
// The board model cannot use the geometry area's wide integers (that area is
// built on top of this one), so it keeps this small unsigned form of its own.

#include <array>
#include <cstdint>

namespace router::exact {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// Little-endian 64-bit limbs.
using UInt256 = std::array<uint64_t, 4>;

inline UInt256 Multiply(UInt128 a, UInt128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a);
  const uint64_t a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b);
  const uint64_t b1 = static_cast<uint64_t>(b >> 64);
  const UInt128 p00 = static_cast<UInt128>(a0) * b0;
  const UInt128 p01 = static_cast<UInt128>(a0) * b1;
  const UInt128 p10 = static_cast<UInt128>(a1) * b0;
  const UInt128 p11 = static_cast<UInt128>(a1) * b1;
  UInt256 out{};
  out[0] = static_cast<uint64_t>(p00);
  // Column 1 collects three 64-bit halves; the carry goes to column 2.
  const UInt128 column1 = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  out[1] = static_cast<uint64_t>(column1);
  const UInt128 column2 = (column1 >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
  out[2] = static_cast<uint64_t>(column2);
  out[3] = static_cast<uint64_t>((column2 >> 64) + (p11 >> 64));
  return out;
}

// -1, 0 or 1 as a is below, equal to or above b.
inline int Compare(const UInt256& a, const UInt256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

inline UInt256 Add(const UInt256& a, const UInt256& b) {
  UInt256 out{};
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const UInt128 sum = static_cast<UInt128>(a[i]) + b[i] + carry;
    out[i] = static_cast<uint64_t>(sum);
    carry = static_cast<uint64_t>(sum >> 64);
  }
  return out;
}

// Shifts left by 0 to 63 bits; bits leaving the top are dropped.
inline UInt256 ShiftLeft(const UInt256& a, int bits) {
  if (bits == 0) return a;
  UInt256 out{};
  for (int i = 3; i >= 0; --i) {
    out[i] = a[i] << bits;
    if (i > 0) out[i] |= a[i - 1] >> (64 - bits);
  }
  return out;
}

inline UInt128 Magnitude(Int128 v) {
  return v < 0 ? UInt128{0} - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

inline int Sign(Int128 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Sign of a*b - c*d, exact for any operands whose magnitudes stay below 2^127.
inline int SignOfProductDifference(Int128 a, Int128 b, Int128 c, Int128 d) {
  // Fast path: every factor below 2^62 keeps both products and their
  // difference inside 128 bits.
  constexpr Int128 kSmall = Int128{1} << 62;
  if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall && c > -kSmall && c < kSmall &&
      d > -kSmall && d < kSmall) {
    return Sign(a * b - c * d);
  }
  const int left_sign = Sign(a) * Sign(b);
  const int right_sign = Sign(c) * Sign(d);
  if (left_sign != right_sign) return left_sign > right_sign ? 1 : -1;
  if (left_sign == 0) return 0;
  const int magnitude_order = Compare(Multiply(Magnitude(a), Magnitude(b)), Multiply(Magnitude(c), Magnitude(d)));
  return left_sign > 0 ? magnitude_order : -magnitude_order;
}

}  // namespace router::exact
