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
