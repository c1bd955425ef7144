// Which cells can lie in the horizon band of the radial table at all, decided
// from the results of their off-axis angle and their position, so that the
// horizon-frame direction is formed only for the few that can.
//
// The horizon frame turns the direction (theta off the axis, image azimuth phi)
// by a quarter turn; the sine of its latitude is sin theta sin(phi - a), a the
// horizonAzimuth, and sin(phi - a) is (v cos a - u sin a) / rho. The band
// takes latitudes minHeight .. maxHeight, whose sines the latitude's sine then
// lies between. The test computes that sine in doubles, sin theta as
// sqrt(1 - cos^2 theta) (off by less than 2e-8), and lets through every cell
// within 1e-6 of either edge, far more than the rounding of either computation.
#pragma once

#include <cmath>

#include "cell.h"
#include "geometry/geometry.h"
#include "point_geometry.h"
#include "settings.h"

struct HorizonReach {
  double cosAzimuth = 1.0;  // of horizonAzimuth
  double sinAzimuth = 0.0;
  // Sines of the band's edges with the margin; an edge at or beyond the pole
  // (or not a number) bounds nothing.
  double lowSine = -2.0;
  double highSine = 2.0;
};

void setupHorizonReach(HorizonReach& reach, const LensModel& lens, const Settings& settings);

// False only when the position at focal-plane u and v (as the point geometry
// forms them), of off-axis radius rho and cos theta cosOffAxis, cannot lie in
// the band; true when it may (its horizon-frame direction must then be formed).
inline bool mayReachHorizonBandAt(const HorizonReach& reach, double u, double v, double rho,
                                  double cosOffAxis) {
  if (!(rho > 0.0)) return true;
  const double c = cosOffAxis;
  const double sinTheta = std::sqrt(std::fmax(0.0, 1.0 - c * c));
  const double sinLatitude = sinTheta * (v * reach.cosAzimuth - u * reach.sinAzimuth) / rho;
  // A latitude's sine that is not a number is let through.
  return !(sinLatitude < reach.lowSine) && !(sinLatitude > reach.highSine);
}

// The same for position (x, d), whose off-axis results pg holds, u and v
// formed from the lens model.
bool mayReachHorizonBand(const HorizonReach& reach, const LensModel& lens, int x, int d,
                         const PointGeometry& pg);
