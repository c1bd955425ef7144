// Which cells can fall on the cylinder image at all, decided from the results
// of their off-axis angle and their position, so that the horizon-frame
// direction is formed only for the few that can.
//
// The image's two columns hold the horizon longitudes 239.95 .. 240.15 degrees.
// The horizon frame turns the direction (theta off the axis, image azimuth phi)
// by a quarter turn, which gives the longitude 360 degrees less the angle of the
// point (cos theta, -sin theta sin l), l = 90 degrees + phi - horizonAzimuth.
// - Below 89 degrees off the axis, cos theta > 0.017: that angle lies within 90
//   degrees of 0, the longitude within 90 degrees of 360 (or of 0).
// - Otherwise the angle lies at 119.85 .. 120.05 degrees only when cos theta < 0
//   and sin theta sin l / cos theta lies within 1.7286 .. 1.7426; sin l is
//   cos(phi - horizonAzimuth) = (u cos a + v sin a) / rho. The test takes
//   1.70 .. 1.77, far wider than the rounding of either computation, and lets
//   every cell through whose cos theta is within 1e-6 of 0.
#pragma once

#include "geometry/geometry.h"
#include "point_geometry.h"

struct CylinderReach {
  double cosAzimuth = 1.0;  // of horizonAzimuth
  double sinAzimuth = 0.0;
};

void setupCylinderReach(CylinderReach& reach, const LensModel& lens);

// False only when position (x, d), whose off-axis results pg holds, cannot have
// a cylinder pixel; true when it may (its pixel must then be formed).
bool mayReachCylinder(const CylinderReach& reach, const LensModel& lens, int x, int d,
                      const PointGeometry& pg);
