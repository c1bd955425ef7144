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
}

bool mayReachHorizonBand(const HorizonReach& reach, const LensModel& lens, int x, int d,
                         const PointGeometry& pg) {
  if (!(pg.offAxisRadius > 0.0)) return true;
  // u and v as the point geometry forms them.
  const double u = static_cast<double>(
      (static_cast<long double>(x) - lens.imageCentreX) * static_cast<long double>(lens.cellAngleX));
  const double v = static_cast<double>(
      (static_cast<long double>(lens.imageCentreY) - d) * static_cast<long double>(lens.cellAngleY));
  const double c = pg.cosOffAxis;
  const double sinTheta = std::sqrt(std::fmax(0.0, 1.0 - c * c));
  const double sinLatitude =
      sinTheta * (v * reach.cosAzimuth - u * reach.sinAzimuth) / pg.offAxisRadius;
  // A latitude's sine that is not a number is let through.
  return !(sinLatitude < reach.lowSine) && !(sinLatitude > reach.highSine);
}
