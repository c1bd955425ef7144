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
  long double sr;
  long double cr;
  sincosl(r, &sr, &cr);
  out.sine = cr - e * sr;
  out.cosine = -(sr + e * cr);
  return true;
}

// With one of sin r and cos r only, the other in the correction term is its
// first term (r, or 1 - r^2 / 2): |e| < 2^-64 |r|, so what that leaves out is
// below 2^-66 of the result.
bool sineAboveQuarter(long double a, long double& sine) {
  long double r;
  long double e;
  if (!reduced(a, r, e)) return false;
  sine = std::cos(r) - e * r;
  return true;
}

bool cosineAboveQuarter(long double a, long double& cosine) {
  long double r;
  long double e;
  if (!reduced(a, r, e)) return false;
  cosine = -(std::sin(r) + e * (1.0L - 0.5L * r * r));
  return true;
}
