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
  // Square of the larger magnitude of the two, widened by 1e-9 of itself, for
  // the rough test (4 or more when an edge bounds nothing, and then no cell is
  // turned away by it).
  double squareBound = 8.0;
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

// A rough form of the same that needs no square root and no division, for the
// pass to call first on every cell: false only when the test above would turn
// the cell away as well. It compares the square of the latitude's sine,
// (1 - c^2) w^2 / rho^2 with w = v cos a - u sin a, against squareBound,
// multiplied out. Both sides and the test above carry a few roundings each, a
// relative error below 1e-15 all told, far inside the 1e-9 by which
// squareBound is widened: when the rough test turns a cell away, the test above
// finds the magnitude of the latitude's sine larger than both edges' and turns
// it away too. A radius below 1e-100 or above 1e100 (whose squares may lose
// their precision or overflow) and anything not a number are let through.
inline bool mayReachHorizonBandRoughly(const HorizonReach& reach, double u, double v, double rho,
                                       double cosOffAxis) {
  const double c = cosOffAxis;
  const double w = v * reach.cosAzimuth - u * reach.sinAzimuth;
  const double sinSquare = 1.0 - c * c;
  return !(rho > 1e-100 && rho < 1e100 && sinSquare * (w * w) > reach.squareBound * (rho * rho));
}

// The same for position (x, d), whose off-axis results pg holds, u and v
// formed from the lens model.
bool mayReachHorizonBand(const HorizonReach& reach, const LensModel& lens, int x, int d,
                         const PointGeometry& pg);
