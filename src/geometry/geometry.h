// Angles, spherical coordinates and rotations, and the point geometry of the
// camera: the direction, solid-angle divisor, meter weight and light falloff of
// a position given in cell columns and double lines. Work in extended precision,
// every stored result a double.
#pragma once

#include <cstdint>

#include "geometry/geometry_terms.h"
#include "point_geometry.h"

struct Vector3 {
  double v[3] = {0.0, 0.0, 0.0};  // components x, y, z
};

struct Matrix3 {
  double m[3][3] = {};  // m[i][j]: row i, column j (0-based)
};

double degToRad(double d);
double radToDeg(double r);
// Angle of (x, y) from the x axis toward the y axis, 0 .. 2 pi.
double planeAngle(double x, double y);
void toPolar(double x, double y, double& r, double& phi);
void toSpherical(double x, double y, double z, double& r, double& lon, double& lat);
void vectorAngles(const Vector3& v, double& lon, double& lat);
void unitVector(double lon, double lat, Vector3& v);
// Rotation of the frame about axis k (1, 2 or 3) by angle a.
void rotationMatrix(int k, double a, Matrix3& m);
void rotateVector(const Matrix3& m, Vector3& v);
void transformDirection(const Matrix3& m, double& lon, double& lat);
void rotateAboutY(double& lon, double& lat, double a);
// Angular distance in degrees between directions given by longitude and polar distance.
double angularDistance(double lon1, double pd1, double lon2, double pd2);

// The terms of angularDistance's second direction that do not depend on the
// first, formed once: its longitude lon2, the latitude pi/2 - pd2 and that
// latitude's sine and cosine, each kept as a double as unitVector keeps them.
struct AngularOrigin {
  double longitude = 0.0;
  double latitude = 0.0;
  double latitudeSine = 0.0;
  double latitudeCosine = 0.0;
};
AngularOrigin angularOrigin(double lon2, double pd2);
// angularDistance(lon1, pd1, lon2, pd2) bit for bit, with the origin's terms
// formed once and each sine, cosine and arc tangent from the kernels
// (geometry/reduced_sincos.h, geometry/extended_kernels.h) wherever the kept
// double provably rounds as with the library's.
double angularDistanceFrom(const AngularOrigin& origin, double lon1, double pd1);

// c cos(lon) and c sin(lon), each kept as a double: the first two components
// of the unit vector toward longitude lon at a latitude of cosine c, as
// unitVector forms them.
void scaledCosSin(long double c, double lon, double& x, double& y);

// What the point geometry needs: set by the calibration, constant during the pass.
struct LensModel {
  std::uint16_t imageCentreX = 0;
  std::uint16_t imageCentreY = 0;
  double cellAngleX = 0.0;  // 0 when the geometry is not known
  double cellAngleY = 0.0;
  double focalMultiplier = 0.0;
  bool fujiLayout = false;
  double horizonAzimuth = 0.0;
  std::uint8_t devignettingZone = 0;
  Matrix3 fixedRotation;  // rotationMatrix(2, -pi/2), made once at set-up
  // Whether pointGeometry turns each direction into the horizon frame; only
  // the horizon band and the cylinder image read horizonLongitude/Latitude.
  bool horizonFrame = true;
};

// The lens model of the point geometry: a fisheye converter below a focal
// multiplier of 0.4 (no multiplier given, 0, counts as below), a
// rectilinear-like lens otherwise.
inline bool fisheyeLensModel(const LensModel& lens) {
  return static_cast<long double>(lens.focalMultiplier) < 0.4L;
}

// Makes the fixed rotation of the horizon frame.
void prepareFixedRotation(LensModel& lens);

// Point geometry of the position (x cell column, d double line).
void pointGeometry(const LensModel& lens, double x, double d, PointGeometry& pg);
// The off-axis angle theta of off-axis radius rho by the lens model (a fisheye
// converter below a focal multiplier of 0.4, a rectilinear-like lens otherwise),
// and whether the solid-angle divisor differs from 1 there.
void offAxisAngleByModel(const LensModel& lens, double rho, double& theta, bool& divisorApplies);
// The same straight from the library's atanl; offAxisAngleByModel gives these
// bits, taking the arc tangent from a kernel (geometry/extended_kernels.h)
// wherever that provably rounds to the same double.
void offAxisAngleByLibrary(const LensModel& lens, double rho, double& theta, bool& divisorApplies);

// The fisheye model's angle beyond its edge (h of 0.717 or more): 0.63 pi.
inline constexpr double kFisheyeEdgeAngle =
    static_cast<double>(0.63L * geometry_terms::kPi);

// Beyond the fisheye model's edge: every off-axis radius rho at or above this
// one has h = rho / 2.4, rounded as offAxisAngleByModel rounds it, at or above the
// edge of 0.717, because the division and both roundings never decrease. It
// lies 2^-40 (relative) above 2.4 x 0.717, far more than those roundings.
inline constexpr double kFisheyeEdgeRadius =
    static_cast<double>(2.4L * 0.717L * (1.0L + 0x1p-40L));
static_assert(static_cast<long double>(static_cast<double>(kFisheyeEdgeRadius / 2.4L)) >= 0.717L,
              "the edge radius lies beyond the edge");

// offAxisAngleByModel, with the fisheye model's far side, where most of a
// wide-angle frame's cells lie, taken without a call or a division.
inline void offAxisAngleOf(const LensModel& lens, double rho, double& theta, bool& divisorApplies) {
  if (fisheyeLensModel(lens) && rho >= kFisheyeEdgeRadius) {
    theta = kFisheyeEdgeAngle;
    divisorApplies = true;  // h >= 0.717 > 0.01
    return;
  }
  offAxisAngleByModel(lens, rho, theta, divisorApplies);
}

// Light-falloff factor of the evaluated position; the caller divides by it.
double falloffFactor(const LensModel& lens, const PointGeometry& pg);
// The same straight from the library's cosl; falloffFactor gives these bits
// (see geometry.cpp).
double falloffFactorByLibrary(const LensModel& lens, const PointGeometry& pg);
// The light falloff is compensated only at off-axis angles below 95 degrees.
inline constexpr double kFalloffCutOffDeg = 95.0;
inline bool falloffCompensatedAt(const PointGeometry& pg) {
  return pg.offAxisAngleDeg < kFalloffCutOffDeg;
}

