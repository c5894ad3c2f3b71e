#pragma once

// An exact signed 256-bit integer for the sums of products that outgrow
// __int128: the in-circle determinant, squared cross products against squared
// lengths, radius limits. Words are two's complement, least significant first.
// Every operation wraps modulo 2^256 like unsigned arithmetic; callers keep
// their values within the signed range by construction (products of two
// 128-bit factors and small sums of them), so nothing here can fail.

#include <array>
#include <compare>
#include <cstdint>

namespace router::geometry {

struct Int256 {
  std::array<uint64_t, 4> words{};

  constexpr Int256() = default;

  // Sign-extends a 128-bit value.
  static constexpr Int256 FromInt128(__int128 value) {
    Int256 r;
    const auto u = static_cast<unsigned __int128>(value);
    r.words[0] = static_cast<uint64_t>(u);
    r.words[1] = static_cast<uint64_t>(u >> 64);
    const uint64_t fill = value < 0 ? ~uint64_t{0} : 0;
    r.words[2] = fill;
    r.words[3] = fill;
    return r;
  }

  static constexpr Int256 FromUnsigned128(unsigned __int128 value) {
    Int256 r;
    r.words[0] = static_cast<uint64_t>(value);
    r.words[1] = static_cast<uint64_t>(value >> 64);
    return r;
  }

  // The exact product of two signed 128-bit values: the product of the
  // magnitudes as unsigned 128-bit numbers, negated when exactly one factor
  // is negative. |a|,|b| <= 2^127 so the magnitude product is below 2^254
  // and always fits.
  static constexpr Int256 Product(__int128 a, __int128 b) {
    const bool negative = (a < 0) != (b < 0);
    const unsigned __int128 ma = Magnitude(a);
    const unsigned __int128 mb = Magnitude(b);
    const uint64_t a0 = static_cast<uint64_t>(ma), a1 = static_cast<uint64_t>(ma >> 64);
    const uint64_t b0 = static_cast<uint64_t>(mb), b1 = static_cast<uint64_t>(mb >> 64);
    using U = unsigned __int128;
    const U p00 = U{a0} * b0;
    const U p01 = U{a0} * b1;
    const U p10 = U{a1} * b0;
    const U p11 = U{a1} * b1;
    Int256 r;
    r.words[0] = static_cast<uint64_t>(p00);
    // Middle column: high half of p00 plus the low halves of p01 and p10.
    const U mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    r.words[1] = static_cast<uint64_t>(mid);
    const U upper = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
    r.words[2] = static_cast<uint64_t>(upper);
    r.words[3] = static_cast<uint64_t>(upper >> 64) + static_cast<uint64_t>(p11 >> 64);
    return negative ? -r : r;
  }

  // a * a, never negative.
  static constexpr Int256 Square(__int128 a) { return Product(a, a); }

  // -1, 0 or 1.
  constexpr int Sign() const {
    if (static_cast<int64_t>(words[3]) < 0) return -1;
    return (words[0] | words[1] | words[2] | words[3]) != 0 ? 1 : 0;
  }

  constexpr bool IsNegative() const { return static_cast<int64_t>(words[3]) < 0; }

  constexpr Int256 operator-() const {
    Int256 r;
    uint64_t carry = 1;
    for (int i = 0; i < 4; ++i) {
      const uint64_t inverted = ~words[i];
      r.words[i] = inverted + carry;
      carry = (carry != 0 && r.words[i] == 0) ? 1 : 0;
    }
    return r;
  }

  friend constexpr Int256 operator+(const Int256& a, const Int256& b) {
    Int256 r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned __int128 s =
          static_cast<unsigned __int128>(a.words[i]) + b.words[i] + carry;
      r.words[i] = static_cast<uint64_t>(s);
      carry = static_cast<uint64_t>(s >> 64);
    }
    return r;
  }

  friend constexpr Int256 operator-(const Int256& a, const Int256& b) { return a + (-b); }

  constexpr Int256& operator+=(const Int256& b) { return *this = *this + b; }
  constexpr Int256& operator-=(const Int256& b) { return *this = *this - b; }

  friend constexpr bool operator==(const Int256&, const Int256&) = default;

  // Signed order: the top word compares as signed, the rest as unsigned.
  friend constexpr std::strong_ordering operator<=>(const Int256& a, const Int256& b) {
    const auto ta = static_cast<int64_t>(a.words[3]);
    const auto tb = static_cast<int64_t>(b.words[3]);
    if (ta != tb) return ta <=> tb;
    for (int i = 2; i >= 0; --i) {
      if (a.words[i] != b.words[i]) return a.words[i] <=> b.words[i];
    }
    return std::strong_ordering::equal;
  }

  // -1, 0 or 1 as a is below, equal to or above b.
  static constexpr int Compare(const Int256& a, const Int256& b) {
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }

 private:
  static constexpr unsigned __int128 Magnitude(__int128 v) {
    const auto u = static_cast<unsigned __int128>(v);
    return v < 0 ? ~u + 1 : u;
  }
};

}  // namespace router::geometry
