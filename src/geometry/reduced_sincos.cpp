// Sine and cosine by one exact reduction by pi/2.
#include "geometry/reduced_sincos.h"

#include <cmath>

#include "geometry/geometry_terms.h"

namespace {

// pi/2 = P1 + P2 + P3: P1 the long double nearest pi/2, P2 the long double
// nearest the rest, P3 what is left (|P3| < 2^-129).
constexpr long double kP1 = kReducedHalfPi;
constexpr long double kP2 = -0xece675d1fc8f8cbbp-129L;
constexpr long double kP3 = -0xb7ed8fbbacc19c60p-194L;
static_assert(kP1 == geometry_terms::kHalfPi, "pi/2 in three parts starts with the kept pi/2");
// The remainder lies within the kernel's range.
static_assert(kReducedHalfPi / 2.0L < kKernelSinCosLimit);

// Below this distance from pi/2 the remainder would need more of pi/2.
constexpr long double kTooNear = 0x1p-30L;

// a - pi/2 as r + e, r a long double and |e| below half its last place; false
// outside the range or too near pi/2.
bool reduced(long double a, long double& r, long double& e) {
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

}  // namespace

bool sinCosAboveQuarter(long double a, SinCos& out) {
  long double r;
  long double e;
  if (!reduced(a, r, e)) return false;
  SinCos k;
  kernelSinCos(r, k);  // |r| < pi/4
  out.sine = k.cosine - e * k.sine;
  out.cosine = -(k.sine + e * k.cosine);
  return true;
}
