#include "geometry/integer_sqrt.h"

#include <cmath>

namespace router::geometry {

__int128 IntegerSqrt(__int128 value) {
  if (value <= 0) return 0;
  using U = unsigned __int128;
  const U v = static_cast<U>(value);
  // The double root is within a few thousand of the true one even near
  // 2^127; one Newton step brings it to within one, then single steps
  // settle it. Squares are taken unsigned: (2^63.5 + 1)^2 passes 2^127.
  U r = static_cast<U>(std::sqrt(static_cast<double>(value)));
  if (r == 0) r = 1;
  r = (r + v / r) / 2;
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<__int128>(r);
}

}  // namespace router::geometry
