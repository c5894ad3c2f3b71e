#pragma once

// The floor square root of a 128-bit value, exactly. The root of a value
// near 2^127 exceeds the signed 64-bit range (the root of 2^126 is 2^63), so
// the root is returned in 128 bits.

namespace router::geometry {

// The largest r with r * r <= value; 0 for a value of 0 or less.
__int128 IntegerSqrt(__int128 value);

}  // namespace router::geometry
