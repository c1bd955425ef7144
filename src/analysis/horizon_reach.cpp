/*
 * Turns the height limits into bounds on the sine once, which the test of each cell then reads;
 * setup must run again when lens or limits change.
 */
#include "analysis/horizon_reach.h"

#include <cmath>

namespace {

constexpr double kMargin = 1e-6;
constexpr double kHalfPi = 1.57079632679489661923;

}  // namespace

void setupHorizonReach(HorizonReach& reach, const LensModel& lens, const Settings& settings) {
  reach.cosAzimuth = std::cos(lens.horizonAzimuth);
  reach.sinAzimuth = std::sin(lens.horizonAzimuth);
  const double low = settings.minHeight;
  const double high = settings.maxHeight;
  reach.lowSine = (low > -kHalfPi && low < kHalfPi) ? std::sin(low) - kMargin : -2.0;
  reach.highSine = (high > -kHalfPi && high < kHalfPi) ? std::sin(high) + kMargin : 2.0;
  // Squaring loses the sign, so the farther edge must set the bound: limits of -0.1 and 0.2 give
  // an edge of about 0.19867 and a square of 0.03947.
  const double edge = std::fmax(std::fabs(reach.lowSine), std::fabs(reach.highSine));
  reach.squareBound = edge * edge * (1.0 + 1e-9);
}

bool mayReachHorizonBand(const HorizonReach& reach, const LensModel& lens, int x, int d,
                         const PointGeometry& pg) {
  // u and v as the point geometry forms them.
  const double u = static_cast<double>(
      (static_cast<long double>(x) - lens.imageCentreX) * static_cast<long double>(lens.cellAngleX));
  // v grows as d falls; subtracting in u's order would flip its sign.
  const double v = static_cast<double>(
      (static_cast<long double>(lens.imageCentreY) - d) * static_cast<long double>(lens.cellAngleY));
  return mayReachHorizonBandAt(reach, u, v, pg.offAxisRadius, pg.cosOffAxis);
}
