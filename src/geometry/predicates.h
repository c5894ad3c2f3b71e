#pragma once

// The two exact predicates every turn, side, crossing and Delaunay decision
// rests on. Counter-clockwise means a positive cross product
// (b - a) x (c - a), the usual sense with the y axis pointing up.

#include "core/board.h"
#include "geometry/int256.h"

namespace router::geometry {

namespace predicates_detail {

// 128-bit arithmetic that wraps instead of overflowing: inside the documented
// ranges it equals the plain arithmetic, beyond them the verdict is
// unspecified but never undefined behaviour.
inline __int128 WrapMul(__int128 a, __int128 b) {
  return static_cast<__int128>(static_cast<unsigned __int128>(a) * static_cast<unsigned __int128>(b));
}
inline __int128 WrapAdd(__int128 a, __int128 b) {
  return static_cast<__int128>(static_cast<unsigned __int128>(a) + static_cast<unsigned __int128>(b));
}
inline __int128 WrapSub(__int128 a, __int128 b) {
  return static_cast<__int128>(static_cast<unsigned __int128>(a) - static_cast<unsigned __int128>(b));
}

inline constexpr __int128 kOrientationFastLimit = static_cast<__int128>(1) << 63;

inline bool Below(__int128 v, __int128 limit) { return v < limit && v > -limit; }

}  // namespace predicates_detail

// 1 when a, b, c turn counter-clockwise, -1 clockwise, 0 collinear (equal
// points included). Differences of 64-bit coordinates need 65 bits, so they
// are formed in 128 bits; while every difference is below 2^63 the products
// stay below 2^126 and 128 bits suffice. Larger differences (only possible
// with coordinates beyond +-2^62) take the 256-bit path, so the verdict is
// exact for every pair of 64-bit points.
inline int Orientation(Point a, Point b, Point c) {
  using namespace predicates_detail;
  const __int128 dx1 = static_cast<__int128>(b.x) - a.x;
  const __int128 dy1 = static_cast<__int128>(b.y) - a.y;
  const __int128 dx2 = static_cast<__int128>(c.x) - a.x;
  const __int128 dy2 = static_cast<__int128>(c.y) - a.y;
  if (Below(dx1, kOrientationFastLimit) && Below(dy1, kOrientationFastLimit) &&
      Below(dx2, kOrientationFastLimit) && Below(dy2, kOrientationFastLimit)) {
    const __int128 v = dx1 * dy2 - dx2 * dy1;
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  }
  return (Int256::Product(dx1, dy2) - Int256::Product(dx2, dy1)).Sign();
}

// The sign of the in-circle determinant of d against a, b, c: for a
// counter-clockwise a, b, c, 1 when d lies strictly inside their circle, -1
// strictly outside, 0 on it; the signs swap for a clockwise a, b, c.
// Exact while every difference from d is below 2^41: the lifted lengths then
// stay below 2^83, the cofactors below 2^125, and the three final products
// need 256 bits.
inline int InCircle(Point a, Point b, Point c, Point d) {
  using namespace predicates_detail;
  const __int128 adx = static_cast<__int128>(a.x) - d.x;
  const __int128 ady = static_cast<__int128>(a.y) - d.y;
  const __int128 bdx = static_cast<__int128>(b.x) - d.x;
  const __int128 bdy = static_cast<__int128>(b.y) - d.y;
  const __int128 cdx = static_cast<__int128>(c.x) - d.x;
  const __int128 cdy = static_cast<__int128>(c.y) - d.y;
  const __int128 al = WrapAdd(WrapMul(adx, adx), WrapMul(ady, ady));
  const __int128 bl = WrapAdd(WrapMul(bdx, bdx), WrapMul(bdy, bdy));
  const __int128 cl = WrapAdd(WrapMul(cdx, cdx), WrapMul(cdy, cdy));
  const __int128 t1 = WrapSub(WrapMul(bdy, cl), WrapMul(cdy, bl));
  const __int128 t2 = WrapSub(WrapMul(cdx, bl), WrapMul(bdx, cl));
  const __int128 t3 = WrapSub(WrapMul(bdx, cdy), WrapMul(cdx, bdy));
  const Int256 sum = Int256::Product(adx, t1) + Int256::Product(ady, t2) + Int256::Product(al, t3);
  return sum.Sign();
}

}  // namespace router::geometry

namespace router::geometry {

// Whether the directions u and v meet within a limit on the sine of the angle
// between them, in parts per million: u.v > 0 and
// (cross * 10^6)^2 <= limit^2 * |u|^2 * |v|^2, decided exactly for every pair
// of 64-bit vectors. The squares of that form reach about 2^300, so the test
// uses Lagrange's identity |u|^2 |v|^2 = cross^2 + dot^2 instead:
// cross^2 * (10^12 - limit^2) <= limit^2 * dot^2, where both factors of the
// limit stay below 2^40 and each side fits 320 bits. A negative limit admits
// nothing; a limit of 10^6 or more admits every pair with u.v > 0.
bool SineWithinPartsPerMillion(Point u, Point v, int64_t limit_ppm);

}  // namespace router::geometry
