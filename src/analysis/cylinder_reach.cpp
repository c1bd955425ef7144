#include "analysis/cylinder_reach.h"

#include <cmath>

void setupCylinderReach(CylinderReach& reach, const LensModel& lens) {
  reach.cosAzimuth = std::cos(lens.horizonAzimuth);
  reach.sinAzimuth = std::sin(lens.horizonAzimuth);
}

bool mayReachCylinder(const CylinderReach& reach, double u, double v, const RadialGeometry& r) {
  if (r.offAxisAngleDeg < 89.0) return false;
  const double c = r.cosOffAxis;
  if (c > 1e-6) return false;
  if (c > -1e-6 || !(r.offAxisRadius > 0.0)) return true;
  const double sinTheta = std::sqrt(1.0 - c * c);
  const double sinL = (u * reach.cosAzimuth + v * reach.sinAzimuth) / r.offAxisRadius;
  const double ratio = sinTheta * sinL / c;
  return ratio >= 1.70 && ratio <= 1.77;
}
