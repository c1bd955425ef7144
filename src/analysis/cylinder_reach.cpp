/*
 * Stores the azimuth's cosine and sine once, so that testing a cell calls no trigonometric
 * function; setup must run first, with the same lens.
 */
#include "analysis/cylinder_reach.h"

#include <cmath>

void setupCylinderReach(CylinderReach& reach, const LensModel& lens) {
  reach.cosAzimuth = std::cos(lens.horizonAzimuth);
  reach.sinAzimuth = std::sin(lens.horizonAzimuth);
}

bool mayReachCylinder(const CylinderReach& reach, const LensModel& lens, int x, int d,
                      const PointGeometry& pg) {
  if (pg.offAxisAngleDeg < 89.0) return false;
  const double c = pg.cosOffAxis;
  if (c > 1e-6) return false;
  // Keeps a zero radius and a cosine near 0 away from the divisions below.
  if (c > -1e-6 || !(pg.offAxisRadius > 0.0)) return true;
  // u and v as the point geometry forms them.
  const double u = static_cast<double>(
      (static_cast<long double>(x) - lens.imageCentreX) * static_cast<long double>(lens.cellAngleX));
  const double v = static_cast<double>(
      (static_cast<long double>(lens.imageCentreY) - d) * static_cast<long double>(lens.cellAngleY));
  const double sinTheta = std::sqrt(1.0 - c * c);
  const double sinL = (u * reach.cosAzimuth + v * reach.sinAzimuth) / pg.offAxisRadius;
  // With c = -0.5 and sinL = -1 this is 0.866 x -1 / -0.5 = 1.732, which passes.
  const double ratio = sinTheta * sinL / c;
  return ratio >= 1.70 && ratio <= 1.77;
}
