// Plane and spherical geometry on doubles, computed in extended precision, and the
// point geometry of the camera.
//
// Every routine works in long double and rounds to double exactly where a value
// is kept: the results, the coordinates handed between routines (their
// parameters are doubles), and the few intermediates that are stored on purpose
// (q in toSpherical, c in unitVector and rotationMatrix, h in offAxisAngleByModel,
// t in the meter weight, the accumulator of rotateVector).
#include "geometry/geometry.h"

#include <cmath>

#include "geometry/geometry_terms.h"
#include "geometry/reduced_sincos.h"
#include "geometry/symmetric_geometry.h"

namespace {

using namespace geometry_terms;

// Light falloff of the ordinary layout: F = a / cos(k theta) + 1 - a.
constexpr long double kFalloffA = -0.0937959L;
constexpr long double kFalloffK = 0.844643L;

// Light falloff of the fuji layout: polynomial fits in the distance from the
// centre, one per devignetting zone.
double fujiFalloff(const LensModel& lens, const PointGeometry& pg) {
  const long double q = static_cast<long double>(pg.centreDistance) / 3.0L;
  long double f;
  switch (lens.devignettingZone) {
    case 1:
      f = 1.0079L - 0.000255331L * q;
      if (q > 105.0L) {
        const long double e = q - 105.0L;
        f = f - 0.000185811L * e * e;
      }
      break;
    case 2:
      f = 1.00733L - 0.000109419L * q;
      if (q > 121.0L) {
        const long double e = q - 121.0L;
        f = f - 0.000370727L * e * e + 1.22305e-06L * e * e * e;
      }
      break;
    case 3:
      f = 1.00502L;
      if (q > 39.0L) {
        const long double e = q - 39.0L;
        f = f - 0.00243771L * e - 3.1987e-05L * e * e + 1.38421e-07L * e * e * e;
      }
      if (q > 145.0L) {
        const long double e = q - 145.0L;
        f = f - 0.00018012L * e * e;
      }
      break;
    default:
      f = 1.0L;
      break;
  }
  return stored(f);
}

}  // namespace

double degToRad(double d) { return stored(static_cast<long double>(d) * kPi / 180.0L); }

double radToDeg(double r) { return stored(static_cast<long double>(r) * 180.0L / kPi); }

double planeAngle(double x, double y) {
  if (x == 0.0) return stored(y >= 0.0 ? kHalfPi : kThreeHalvesPi);
  long double t = std::atan(static_cast<long double>(y) / static_cast<long double>(x));
  if (x < 0.0) {
    t += kPi;
  } else if (y < 0.0) {
    t += kTwoPi;
  }
  return stored(t);
}

void toPolar(double x, double y, double& r, double& phi) {
  const long double lx = x;
  const long double ly = y;
  r = stored(std::sqrt(lx * lx + ly * ly));
  phi = planeAngle(x, y);
}

void toSpherical(double x, double y, double z, double& r, double& lon, double& lat) {
  lon = planeAngle(x, y);
  const long double lx = x;
  const long double ly = y;
  const long double lz = z;
  const double q = stored(lx * lx + ly * ly);
  if (q == 0.0) {
    lat = stored(z >= 0.0 ? kHalfPi : -kHalfPi);
  } else {
    lat = stored(std::atan(lz / std::sqrt(static_cast<long double>(q))));
  }
  r = stored(std::sqrt(static_cast<long double>(q) + lz * lz));
}

void vectorAngles(const Vector3& v, double& lon, double& lat) {
  double r;
  toSpherical(v.v[0], v.v[1], v.v[2], r, lon, lat);
}

void unitVector(double lon, double lat, Vector3& v) {
  const long double llon = lon;
  const long double llat = lat;
  v.v[2] = stored(std::sin(llat));
  const long double c = stored(std::cos(llat));
  v.v[0] = stored(c * std::cos(llon));
  v.v[1] = stored(c * std::sin(llon));
}

namespace {

// The rotation about axis k of cosine c and sine s.
void rotationMatrixOf(int k, double c, double s, Matrix3& m) {
  for (auto& row : m.m)
    for (double& e : row) e = 0.0;
  if (k < 1 || k > 3) return;  // no such axis: the zero matrix
  // Axes 1..3 of the rotation become indices 0..2.
  const int kk = k - 1;
  const int i = k % 3;        // (k mod 3 + 1) - 1
  const int j = (k + 1) % 3;  // ((k + 1) mod 3 + 1) - 1
  m.m[kk][kk] = 1.0;
  m.m[i][i] = c;
  m.m[i][j] = s;
  m.m[j][i] = -s;
  m.m[j][j] = c;
}

}  // namespace

void rotationMatrix(int k, double a, Matrix3& m) {
  const long double la = a;
  rotationMatrixOf(k, stored(std::cos(la)), stored(std::sin(la)), m);
}

void rotateVector(const Matrix3& m, Vector3& v) {
  const Vector3 in = v;
  for (int i = 0; i < 3; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 3; ++j)
      sum = stored(static_cast<long double>(sum) +
                   static_cast<long double>(m.m[i][j]) * static_cast<long double>(in.v[j]));
    v.v[i] = sum;
  }
}

void transformDirection(const Matrix3& m, double& lon, double& lat) {
  Vector3 v;
  unitVector(-lon, lat, v);
  rotateVector(m, v);
  vectorAngles(v, lon, lat);
  lon = stored(kTwoPi - static_cast<long double>(lon));
}

void rotateAboutY(double& lon, double& lat, double a) {
  Matrix3 m;
  rotationMatrix(2, a, m);
  transformDirection(m, lon, lat);
}

double angularDistance(double lon1, double pd1, double lon2, double pd2) {
  double a = stored(static_cast<long double>(lon1) - static_cast<long double>(lon2));
  double b = stored(kHalfPi - static_cast<long double>(pd2));
  rotateAboutY(a, b, pd1);
  return stored(90.0L - static_cast<long double>(radToDeg(b)));
}

AngularOrigin angularOrigin(double lon2, double pd2) {
  AngularOrigin o;
  o.longitude = lon2;
  o.latitude = stored(kHalfPi - static_cast<long double>(pd2));
  const long double lat = o.latitude;
  o.latitudeSine = stored(std::sin(lat));
  o.latitudeCosine = stored(std::cos(lat));
  return o;
}

// The products with c differ from the library's by at most the sine's or the
// cosine's kSineCosineUnits, and their roundings by one unit more.
void scaledCosSin(long double c, double lon, double& x, double& y) {
  const long double l = lon;
  SinCos t;
  if (wideSinCos(l, t)) {
    const long double px = c * t.cosine;
    const long double py = c * t.sine;
    if (roundsAlike(px, alikeBound(px, kSineCosineUnits + 1.0L)) &&
        roundsAlike(py, alikeBound(py, kSineCosineUnits + 1.0L))) {
      x = stored(px);
      y = stored(py);
      return;
    }
  }
  x = stored(c * std::cos(l));
  y = stored(c * std::sin(l));
}

namespace {

// The latitude toSpherical gives the direction v, with the kernel's arc
// tangent where it provably rounds as the library's (the two differ by at most
// kKernelArcTangentError + kLibraryError units; atan is odd, and the kernel
// takes |t|).
double latitudeOf(const Vector3& v) {
  const long double lx = v.v[0];
  const long double ly = v.v[1];
  const long double lz = v.v[2];
  const double q = stored(lx * lx + ly * ly);
  if (q == 0.0) return stored(v.v[2] >= 0.0 ? kHalfPi : -kHalfPi);
  const long double t = lz / std::sqrt(static_cast<long double>(q));
  long double arc;
  if (kernelArcTangent(std::fabs(t), arc)) {
    const long double y = std::signbit(t) ? -arc : arc;
    if (roundsAlike(y, alikeBound(y, kKernelArcTangentError + kLibraryError))) return stored(y);
  }
  return stored(std::atan(t));
}

}  // namespace

// The steps of angularDistance: the rotation about y by pd1 (its cosine and
// sine from fastSinCos where both round as the library's), the unit vector
// toward (-a, latitude) with the origin's sine and cosine, the rotated
// vector's latitude. The longitudes that angularDistance forms on the way
// are not read.
double angularDistanceFrom(const AngularOrigin& origin, double lon1, double pd1) {
  const double a =
      stored(static_cast<long double>(lon1) - static_cast<long double>(origin.longitude));
  const long double la = pd1;
  Matrix3 m;
  SinCos r;
  if (fastSinCos(la, r) && roundsAlike(r.cosine, alikeBound(r.cosine, kSineCosineUnits)) &&
      roundsAlike(r.sine, alikeBound(r.sine, kSineCosineUnits))) {
    rotationMatrixOf(2, stored(r.cosine), stored(r.sine), m);
  } else {
    rotationMatrix(2, pd1, m);
  }
  Vector3 v;
  v.v[2] = origin.latitudeSine;
  scaledCosSin(origin.latitudeCosine, -a, v.v[0], v.v[1]);
  rotateVector(m, v);
  return stored(90.0L - static_cast<long double>(radToDeg(latitudeOf(v))));
}

void prepareFixedRotation(LensModel& lens) {
  rotationMatrix(2, stored(-kHalfPi), lens.fixedRotation);
}

namespace {

// The lens models' steps around the angle from h, shared by both forms:
// fisheye(lh) gives theta for h below the fisheye edge, rectilinear(lh) gives
// it for the other model.
template <class Fisheye, class Rectilinear>
[[gnu::always_inline]] inline void offAxisAngleWith(const LensModel& lens, double rho,
                                                    double& theta, bool& divisorApplies,
                                                    Fisheye fisheye, Rectilinear rectilinear) {
  const long double lrho = rho;
  if (fisheyeLensModel(lens)) {
    const double h = stored(lrho / 2.4L);
    const long double lh = h;
    theta = lh < 0.717L ? fisheye(lh) : kFisheyeEdgeAngle;
    divisorApplies = lh > 0.01L;
  } else {
    const double h = stored(lrho / 1.4L);
    const long double lh = h;
    theta = rectilinear(lh);
    divisorApplies = lh > 0.01L;
  }
}

double fisheyeAngleByLibrary(long double lh) {
  return stored(2.4L * std::atan(lh / std::sqrt(1.0L - lh * lh)));
}

double rectilinearAngleByLibrary(long double lh) { return stored(1.4L * std::atan(lh)); }

// The rectilinear model's stored(1.4 atan(h)), with the kernel's arc tangent
// where the product provably rounds to the same double as with the library's:
// the two arc tangents differ by at most kKernelArcTangentError + kLibraryError
// units of 2^-63 (relative), and the products' roundings by one more.
[[gnu::always_inline]] inline double rectilinearAngle(long double lh) {
  long double a;
  if (kernelArcTangent(lh, a)) {
    const long double y = 1.4L * a;
    if (roundsAlike(y, alikeBound(y, kKernelArcTangentError + kLibraryError + 1.0L))) {
      return stored(y);
    }
  }
  return rectilinearAngleByLibrary(lh);
}

// The fisheye model's stored(2.4 atan(q)), q = h / sqrt(1 - h^2) as the
// library's chain rounds it, from the kernel's arc sine of h where the product
// provably rounds to the same double. atan q is asin h; q's three roundings
// (h^2, 1 - h^2 with h^2 / (1 - h^2) < 1.06 for h < 0.717, the square root, the
// quotient) leave it within 3.04 u of its true value, which moves atan q by at
// most that much relative (q / ((1 + q^2) atan q) <= 1): 1.52 units of 2^-63.
// So the two arc tangents differ by at most kKernelArcSineError + 1.52 +
// kLibraryError units, and the products' roundings by one more.
[[gnu::always_inline]] inline double fisheyeAngle(long double lh) {
  long double a;
  if (kernelArcSine(lh, a)) {
    const long double y = 2.4L * a;
    if (roundsAlike(y, alikeBound(y, kKernelArcSineError + 1.52L + kLibraryError + 1.0L))) {
      return stored(y);
    }
  }
  return fisheyeAngleByLibrary(lh);
}

}  // namespace

void offAxisAngleByLibrary(const LensModel& lens, double rho, double& theta, bool& divisorApplies) {
  offAxisAngleWith(lens, rho, theta, divisorApplies, fisheyeAngleByLibrary,
                   rectilinearAngleByLibrary);
}

void offAxisAngleByModel(const LensModel& lens, double rho, double& theta, bool& divisorApplies) {
  offAxisAngleWith(lens, rho, theta, divisorApplies, fisheyeAngle, rectilinearAngle);
}

void pointGeometry(const LensModel& lens, double x, double d, PointGeometry& pg) {
  const long double lx = x;
  const long double ld = d;
  const long double cx = lens.imageCentreX;
  const long double cy = lens.imageCentreY;

  // Position in the focal plane, in units of the focal length.
  const double u = stored((lx - cx) * static_cast<long double>(lens.cellAngleX));
  const double v = stored((cy - ld) * static_cast<long double>(lens.cellAngleY));
  toPolar(u, v, pg.offAxisRadius, pg.imageAzimuth);

  // Distance from the centre in cell widths (double lines are half as high in
  // the fuji layout).
  const long double dx = lx - cx;
  long double dy = cy - ld;
  if (lens.fujiLayout) dy /= 2.0L;
  pg.centreDistance = centreDistanceOf(dx, dy);

  // Off-axis angle by the lens model, then the results of the angle and the
  // horizon-frame direction from the same terms the geometry of whole double
  // lines uses, so that both give the same bits. The angle is kept as a double
  // and every later step reads the kept value.
  double theta;
  bool divisorApplies;
  offAxisAngleOf(lens, pg.offAxisRadius, theta, divisorApplies);
  RadialGeometry r;
  angleResultsOf(lens, theta, divisorApplies, r);
  pg.offAxisAngle = r.offAxisAngle;
  pg.solidAngleDivisor = r.solidAngleDivisor;
  pg.cosOffAxis = r.cosOffAxis;
  pg.sqmWeight = r.sqmWeight;
  pg.offAxisAngleDeg = r.offAxisAngleDeg;

  // The direction with the optical axis as pole and the image azimuth as
  // longitude, turned into the horizon frame.
  if (!lens.horizonFrame) return;
  HorizonLatitude h;
  horizonLatitudeOf(theta, h);
  horizonDirectionOf(lens, pg.imageAzimuth, h, pg.horizonLongitude, pg.horizonLatitude);
}

double falloffFactorByLibrary(const LensModel& lens, const PointGeometry& pg) {
  if (!lens.fujiLayout) {
    const long double theta = pg.offAxisAngle;
    return stored(kFalloffA / std::cos(kFalloffK * theta) + 1.0L - kFalloffA);
  }
  return fujiFalloff(lens, pg);
}

// The cosine of k theta from fastSinCos (geometry/reduced_sincos.h), where the
// factor provably rounds to the same double as with the library's cosine. That
// cosine differs from the library's by at most kSineCosineUnits units of 2^-63
// (relative), so the chain q = a / cos, p = q + 1, f = p - a differs from the
// library's by at most (kSineCosineUnits + 1) |q| + |p| + |f| units: each
// operation rounds both ways by at most half a unit of its result.
double falloffFactor(const LensModel& lens, const PointGeometry& pg) {
  if (!lens.fujiLayout) {
    const long double theta = pg.offAxisAngle;
    SinCos k;
    if (fastSinCos(kFalloffK * theta, k)) {
      const long double q = kFalloffA / k.cosine;
      const long double p = q + 1.0L;
      const long double f = p - kFalloffA;
      const long double units = (kSineCosineUnits + 1.0L) * std::fabs(q) + std::fabs(p) +
                                std::fabs(f);
      if (roundsAlike(f, alikeBound(f, units / std::fabs(f)))) return stored(f);
    }
    return falloffFactorByLibrary(lens, pg);
  }
  return fujiFalloff(lens, pg);
}
