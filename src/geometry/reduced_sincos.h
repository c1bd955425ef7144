// Sine and cosine of the angles the point geometry meets, below 3 pi/4 in
// magnitude, without the library's general entry points: the kernel of
// geometry/extended_kernels.h up to a little above pi/4, and above that one
// exact reduction by pi/2 followed by the kernel.
//
// The library reduces every |a| > pi/4 through its general multiprecision
// routine, which costs more than the sine and cosine themselves. For
// pi/4 < a < 3 pi/4 one subtraction of pi/2, held in three parts, does the same
// job: a - P1 is exact (the two lie within a factor of 2 of each other), and
// the two-part remainder r + rLow of subtracting P2 is exact too. The kernel's
// sine and cosine of the small r then need no reduction, and the first-order
// terms of rLow - P3 correct its results:
//   sin a = cos(r + e) = cos r - e sin r,   cos a = -sin(r + e) = -(sin r + e cos r).
// The second-order terms are below 2^-128, so each result is within K + 1
// units of 2^-63 (relative) of the true value, K being the kernel's own bound.
//
// The caller rounds to double only what lies well inside one double's rounding
// interval (roundsAlike in geometry/extended_kernels.h) and takes the library's
// own functions everywhere else.
#pragma once

#include <cmath>

#include "geometry/extended_kernels.h"
#include "geometry/geometry_terms.h"

// The long double nearest pi/2, half of it and three halves of it: the range
// sinCosAboveQuarter takes is kReducedLow < a < kReducedHigh.
inline constexpr long double kReducedHalfPi = 0xc90fdaa22168c235p-63L;
inline constexpr long double kReducedLow = kReducedHalfPi / 2.0L;
inline constexpr long double kReducedHigh = 3.0L * kReducedHalfPi / 2.0L;

namespace reduced_sincos {

// pi/2 = P1 + P2 + P3: P1 the long double nearest pi/2, P2 the long double
// nearest the rest, P3 what is left (|P3| < 2^-129).
inline constexpr long double kP1 = kReducedHalfPi;
inline constexpr long double kP2 = -0xece675d1fc8f8cbbp-129L;
inline constexpr long double kP3 = -0xb7ed8fbbacc19c60p-194L;
static_assert(kP1 == geometry_terms::kHalfPi, "pi/2 in three parts starts with the kept pi/2");
// The remainder lies within the kernel's range.
static_assert(kReducedHalfPi / 2.0L < kKernelSinCosLimit);

// Below this distance from pi/2 the remainder would need more of pi/2.
inline constexpr long double kTooNear = 0x1p-30L;

// a - pi/2 as r + e, r a long double and |e| below half its last place; false
// outside the range or too near pi/2.
inline bool reduced(long double a, long double& r, long double& e) {
  if (!(a > kReducedLow && a < kReducedHigh)) return false;
  // Exact: P1 / 2 < a < 2 P1.
  const long double r1 = a - kP1;
  if (std::fabs(r1) < kTooNear) return false;
  // r + rLow = r1 - P2 exactly (|r1| > |P2|).
  r = r1 - kP2;
  const long double rLow = (r1 - r) - kP2;
  e = rLow - kP3;
  return true;
}

}  // namespace reduced_sincos

// sin a and cos a for kReducedLow < a < kReducedHigh, each within
// kKernelSinCosError + 1 units of 2^-63 of its true value (relative). False
// outside that range and within 2^-30 of pi/2, where the caller takes the
// library's values.
inline bool sinCosAboveQuarter(long double a, SinCos& out) {
  long double r;
  long double e;
  if (!reduced_sincos::reduced(a, r, e)) return false;
  SinCos k;
  kernelSinCos(r, k);  // |r| < pi/4
  out.sine = k.cosine - e * k.sine;
  out.cosine = -(k.sine + e * k.cosine);
  return true;
}

// The error bound of fastSinCos, in units of 2^-63 relative.
inline constexpr long double kFastSinCosError = kKernelSinCosError + 1.0L;

// sin a and cos a for |a| below 3 pi/4, each within kFastSinCosError units of
// 2^-63 of its true value (relative): the kernel up to kKernelSinCosLimit, the
// reduction above. False where neither applies.
[[gnu::always_inline]] inline bool fastSinCos(long double a, SinCos& out) {
  if (kernelSinCos(a, out)) return true;
  if (a >= 0.0L) return sinCosAboveQuarter(a, out);
  if (!sinCosAboveQuarter(-a, out)) return false;
  out.sine = -out.sine;
  return true;
}

// The bound of one fast sine or cosine against the library's value of the same
// argument: each within its own bound of the true value.
inline constexpr long double kSineCosineUnits = kFastSinCosError + kLibraryError;

namespace reduced_sincos {

// pi/2 = W1 + W2 + W3 to within 2^-186: W1 and W2 have 61 significant bits,
// so that n W1 and n W2 are exact for every whole n up to 8; W3 is the long
// double nearest the rest.
inline constexpr long double kW1 = 0xc90fdaa22168c238p-63L;
inline constexpr long double kW2 = -0xcece675d1fc8f8c8p-125L;
inline constexpr long double kW3 = -0xed6fdb1f77598339p-187L;
inline constexpr long double kTwoOverPi = 0.636619772367581343075535053490057448L;

}  // namespace reduced_sincos

// The largest |a| wideSinCos takes: a / (pi/2) rounds to at most 8.
inline constexpr long double kWideSinCosHigh = 12.0L;
static_assert(kWideSinCosHigh * reduced_sincos::kTwoOverPi < 8.5L);

// sin a and cos a for |a| <= kWideSinCosHigh (the longitudes of a direction,
// which may lie a few turns of pi/2 away from 0), each within kFastSinCosError
// units of 2^-63 of its true value (relative); false within 2^-30 of a
// multiple of pi/2 other than 0, where the caller takes the library's values.
// |a| = n pi/2 + r + e, n the whole number nearest |a| / (pi/2):
// - n W1 and n W2 are exact; for n >= 1, |a| > 0.78 and |a| and n W1 are both
//   multiples of 2^-64, while |a| - n W1 lies below 0.79: so it is exact.
// - r + rLow = (|a| - n W1) - n W2 exactly (|a| - n W1 is at least 2^-30, far
//   above n W2), and e = rLow - n W3 rounds twice: r + e lies within 2^-178 of
//   |a| - n pi/2, below 2^-147 of r (relative).
// - The kernel's sine and cosine of r and the first-order terms of e give
//   those of r + e, as sinCosAboveQuarter forms them: within the kernel's bound
//   and one unit more. The quadrant n mod 4 then swaps them and turns their
//   signs, and the sign of a that of the sine, all exactly.
inline bool wideSinCos(long double a, SinCos& out) {
  using namespace reduced_sincos;
  // The sign bit, so that the sine of -0 is -0, as the library's.
  const bool negative = std::signbit(a);
  const long double ax = negative ? -a : a;
  if (!(ax <= kWideSinCosHigh)) return false;
  const long double whole = extended_tables::nearestWhole(ax * kTwoOverPi);
  const int n = extended_tables::indexOf(whole);
  SinCos k;
  if (n == 0) {
    if (!kernelSinCos(ax, k)) return false;
  } else {
    const long double r1 = ax - whole * kW1;
    if (std::fabs(r1) < kTooNear) return false;
    const long double nW2 = whole * kW2;
    const long double r = r1 - nW2;
    const long double rLow = (r1 - r) - nW2;
    const long double e = rLow - whole * kW3;
    SinCos t;
    if (!kernelSinCos(r, t)) return false;
    k.sine = t.sine + e * t.cosine;
    k.cosine = t.cosine - e * t.sine;
  }
  switch (n & 3) {
    case 0:
      out = k;
      break;
    case 1:
      out.sine = k.cosine;
      out.cosine = -k.sine;
      break;
    case 2:
      out.sine = -k.sine;
      out.cosine = -k.cosine;
      break;
    default:
      out.sine = -k.cosine;
      out.cosine = k.sine;
      break;
  }
  if (negative) out.sine = -out.sine;
  return true;
}
