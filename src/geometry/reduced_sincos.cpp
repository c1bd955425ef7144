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

// Below this distance from pi/2 the remainder would need more of pi/2.
constexpr long double kTooNear = 0x1p-30L;

}  // namespace

bool sinCosAboveQuarter(long double a, SinCos& out) {
  if (!(a > kReducedLow && a < kReducedHigh)) return false;
  // Exact: P1 / 2 < a < 2 P1.
  const long double r1 = a - kP1;
  if (std::fabs(r1) < kTooNear) return false;
  // r + rLow = r1 - P2 exactly (|r1| > |P2|).
  const long double r = r1 - kP2;
  const long double rLow = (r1 - r) - kP2;
  const long double e = rLow - kP3;
  long double sr;
  long double cr;
  sincosl(r, &sr, &cr);
  out.sine = cr - e * sr;
  out.cosine = -(sr + e * cr);
  return true;
}
