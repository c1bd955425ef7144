// The angle library and the point geometry of the camera, on known angles and
// round trips.
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Absolute tolerance, about 45 units in the last place of 1.0. Values that pass through more
// conversions get 1e-13, and those in degrees 1e-11 or more, since a radian error grows about
// 57-fold there.
constexpr double kTight = 1e-14;

TEST(Angles, DegreesAndRadians) {
  struct Case {
    double deg, rad;
  };
  const std::vector<Case> cases = {{0.0, 0.0}, {180.0, kPi}, {90.0, kPi / 2}, {-45.0, -kPi / 4},
                                   {360.0, 2 * kPi}, {1.0, kPi / 180}};
  for (const auto& c : cases) {
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the conversions may order their
    // products differently from the table's expressions.
    EXPECT_DOUBLE_EQ(degToRad(c.deg), c.rad) << c.deg;
    EXPECT_DOUBLE_EQ(radToDeg(c.rad), c.deg) << c.deg;
  }
  EXPECT_EQ(degToRad(180.0), kPi);  // pi rounded once to a double
}

TEST(Angles, PlaneAngleCoversTheFullCircle) {
  struct Case {
    double x, y, angle;
  };
  // Angles run from 0 up to 2 pi, not from -pi to pi as atan2 gives them, so (0, -1) is 3 pi/2
  // rather than -pi/2. The origin has no angle and is fixed at pi/2, and a y of -0.0 must give 0,
  // not 2 pi.
  const std::vector<Case> cases = {
      {0, 0, kPi / 2},       {0, 2, kPi / 2},        {0, -1, 3 * kPi / 2},
      {-1, 0, kPi},          {1, 0, 0},              {1, 1, kPi / 4},
      {-1, 1, 3 * kPi / 4},  {-1, -1, 5 * kPi / 4},  {1, -1, 7 * kPi / 4},
      {2, -0.0, 0},          {3, 4, std::atan(4.0 / 3.0)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(planeAngle(c.x, c.y), c.angle, kTight) << c.x << ", " << c.y;
}

TEST(Angles, PolarAndSphericalCoordinates) {
  double r, phi;
  toPolar(3, -4, r, phi);
  EXPECT_EQ(r, 5.0);
  EXPECT_NEAR(phi, 2 * kPi - std::atan(4.0 / 3.0), kTight);

  struct Case {
    double x, y, z, r, lon, lat;
  };
  // On the z axis the longitude is undefined and takes planeAngle's pi/2 for (0, 0); the origin
  // also gets latitude pi/2. For (1, 1, sqrt 2), r = sqrt(1 + 1 + 2) = 2, and the equal horizontal
  // and vertical parts give latitude pi/4.
  const std::vector<Case> cases = {
      {0, 0, -2, 2, kPi / 2, -kPi / 2},
      {0, 0, 0, 0, kPi / 2, kPi / 2},
      {0, -1, 0, 1, 3 * kPi / 2, 0},
      {1, 1, std::sqrt(2.0), 2, kPi / 4, kPi / 4},
      {-3, 0, -4, 5, kPi, -std::atan(4.0 / 3.0)},
  };
  for (const auto& c : cases) {
    double lon, lat;
    toSpherical(c.x, c.y, c.z, r, lon, lat);
    EXPECT_NEAR(r, c.r, kTight) << c.x << c.y << c.z;
    EXPECT_NEAR(lon, c.lon, kTight) << c.x << c.y << c.z;
    EXPECT_NEAR(lat, c.lat, kTight) << c.x << c.y << c.z;
  }
}

TEST(Angles, UnitVectorsRoundTrip) {
  // The longitudes lie between 0 and 2 pi and the latitudes inside +-pi/2, so the angles can come
  // back unchanged. At latitude 1.5 the horizontal part is just cos 1.5 = 0.07, which magnifies
  // rounding errors in the longitude about 14 times.
  const double directions[][2] = {{0.3, 0.2}, {2.0, -1.1}, {4.0, 1.5}, {6.0, -0.01}, {kPi, 0.7}};
  for (const auto& d : directions) {
    Vector3 v;
    unitVector(d[0], d[1], v);
    EXPECT_NEAR(std::hypot(v.v[0], v.v[1], v.v[2]), 1.0, kTight);
    EXPECT_NEAR(v.v[2], std::sin(d[1]), kTight);
    double lon, lat;
    vectorAngles(v, lon, lat);
    EXPECT_NEAR(lon, d[0], 1e-13);
    EXPECT_NEAR(lat, d[1], 1e-13);
  }
}

TEST(Rotations, MatricesAboutEachAxis) {
  const double a = 0.4;
  const double c = std::cos(a), s = std::sin(a);
  // These matrices turn the frame, not the vector, so a positive angle lowers a vector's angle
  // about the axis. Axes count from 1, hence the index k - 1 below.
  const double expected[3][3][3] = {
      {{1, 0, 0}, {0, c, s}, {0, -s, c}},
      {{c, 0, -s}, {0, 1, 0}, {s, 0, c}},
      {{c, s, 0}, {-s, c, 0}, {0, 0, 1}},
  };
  for (int k = 1; k <= 3; ++k) {
    Matrix3 m;
    rotationMatrix(k, a, m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], expected[k - 1][i][j]) << k << i << j;
  }
}

TEST(Rotations, RotateVectorTurnsTheFrame) {
  Matrix3 m;
  // By the rows for axis 1, (2, 1, 0) becomes (2, c, -s) = (2, 0, -1). The cosine of kPi / 2 is
  // about 6e-17 in doubles, not 0, so y and z need a tolerance while x stays exact.
  rotationMatrix(1, kPi / 2, m);
  Vector3 v;
  v.v[0] = 2;
  v.v[1] = 1;
  v.v[2] = 0;
  rotateVector(m, v);
  EXPECT_EQ(v.v[0], 2.0);
  EXPECT_NEAR(v.v[1], 0.0, kTight);
  EXPECT_NEAR(v.v[2], -1.0, kTight);
  // A turn and its inverse give the vector back.
  Matrix3 back;
  rotationMatrix(1, -kPi / 2, back);
  // rotateVector works in place, so v still holds the turned vector here.
  rotateVector(back, v);
  EXPECT_NEAR(v.v[1], 1.0, kTight);
  EXPECT_NEAR(v.v[2], 0.0, kTight);
}

TEST(Rotations, AboutTheThirdAxisTheLongitudeDecreases) {
  // The smallest result is 0.5 - 0.4 = 0.1, so no longitude passes below 0 and wraps round to 2
  // pi.
  for (double lon : {0.5, 1.5, 3.0}) {
    for (double a : {0.1, 0.4}) {
      Matrix3 m;
      rotationMatrix(3, a, m);
      Vector3 v;
      unitVector(lon, 0.0, v);
      rotateVector(m, v);
      double lon2, lat2;
      vectorAngles(v, lon2, lat2);
      EXPECT_NEAR(lon2, lon - a, 1e-13);
      EXPECT_NEAR(lat2, 0.0, kTight);
    }
  }
}

TEST(Rotations, TransformDirectionCountsLongitudeTheOtherWay) {
  Matrix3 identity;
  // Just the diagonal is set; the test needs the other entries to start at zero.
  for (int i = 0; i < 3; ++i) identity.m[i][i] = 1.0;
  struct Case {
    double lon, lat, lonOut, latOut;
  };
  const std::vector<Case> cases = {
      {0, 0, 2 * kPi, 0},  // 0 comes back as 2 pi
      {kPi / 2, 0, kPi / 2, 0},
      {1.0, 0.3, 1.0, 0.3},
      {5.0, -0.8, 5.0, -0.8},
  };
  for (const auto& c : cases) {
    // transformDirection overwrites its arguments, so it gets copies and the case keeps its inputs
    // for the messages.
    double lon = c.lon, lat = c.lat;
    transformDirection(identity, lon, lat);
    EXPECT_NEAR(lon, c.lonOut, 1e-13) << c.lon;
    EXPECT_NEAR(lat, c.latOut, 1e-13) << c.lon;
  }
  // With the matrix about the third axis the sense is reversed: the longitude grows.
  Matrix3 m;
  rotationMatrix(3, 0.25, m);
  double lon = 1.0, lat = 0.0;
  transformDirection(m, lon, lat);
  // Counted the other way, 1.0 is -1.0 in the matrix's own sense; the turn takes that to -1.25,
  // which reads back as 1.25. A plain rotateVector would lead to 0.75.
  EXPECT_NEAR(lon, 1.25, 1e-13);
}

TEST(Rotations, AngularDistance) {
  // Arguments are in radians and the result in degrees: 0.2 rad is 11.459. The second of each pair
  // is the angle from the pole, not a latitude, so at pi/2 in the third check the distance equals
  // the longitude difference of 0.5 rad.
  EXPECT_NEAR(angularDistance(0, 0.1, 0, 0.3), 11.459155902616466, 1e-11);
  EXPECT_NEAR(angularDistance(1.2, 0.4, 1.2, 0.4), 0.0, 1e-11);
  EXPECT_NEAR(angularDistance(0.5, kPi / 2, 0, kPi / 2), 28.64788975654116, 1e-11);
  // Against the spherical law of cosines.
  const double pairs[][4] = {{0.3, 0.2, 2.0, 0.7}, {5.0, 1.0, 1.0, 0.1}, {3.0, 0.05, 0.2, 1.3}};
  // The second pair's longitudes differ by 4 rad, more than pi, so the shorter way round has to be
  // found.
  for (const auto& p : pairs) {
    const double cosD = std::cos(p[1]) * std::cos(p[3]) +
                        std::sin(p[1]) * std::sin(p[3]) * std::cos(p[0] - p[2]);
    EXPECT_NEAR(angularDistance(p[0], p[1], p[2], p[3]), std::acos(cosD) * 180 / kPi, 1e-9);
  }
}

// ------------------------------------------------------------- point geometry

class PointGeometryTest : public ::testing::Test {
 protected:
  // One cell spans 0.01 rad in both directions, so a point 140 cells from the centre has an
  // off-axis radius of 1.4. The fixed rotation is prepared before a test asks for a point.
  void SetUp() override {
    lens.imageCentreX = 100;
    lens.imageCentreY = 80;
    lens.cellAngleX = 0.01;
    lens.cellAngleY = 0.01;
    prepareFixedRotation(lens);
  }
  // Evaluates the lens as it is now, so a test can change a field between two calls and compare.
  PointGeometry at(double x, double d) {
    PointGeometry pg;
    pointGeometry(lens, x, d, pg);
    return pg;
  }
  // GoogleTest builds a new fixture for each test, so changes to the lens do not carry over into
  // the next one.
  LensModel lens;
};

TEST_F(PointGeometryTest, AtTheCentre) {
  // The multipliers 0 and 0.21 select the fisheye model, 0.5 and 1.0 the rectilinear one; on the
  // axis both must give the same exact values.
  for (double fm : {0.0, 0.21, 0.5, 1.0}) {
    lens.focalMultiplier = fm;
    const PointGeometry pg = at(100, 80);
    EXPECT_EQ(pg.offAxisRadius, 0.0);
    EXPECT_EQ(pg.offAxisAngle, 0.0);
    EXPECT_EQ(pg.offAxisAngleDeg, 0.0);
    EXPECT_EQ(pg.solidAngleDivisor, 1.0);
    EXPECT_EQ(pg.cosOffAxis, 1.0);
    EXPECT_EQ(pg.sqmWeight, 1.0);
    EXPECT_EQ(pg.centreDistance, 0);
    EXPECT_NEAR(pg.imageAzimuth, kPi / 2, kTight);
    // The optical axis lies on the horizon.
    EXPECT_NEAR(pg.horizonLatitude, 0.0, kTight);
  }
}

TEST_F(PointGeometryTest, UnknownGeometryLooksAlongTheAxisEverywhere) {
  // Cell angles of 0 stand for an unknown geometry: every offset then scales to a radius of 0, and
  // the point gets the axis values and full weight wherever it lies.
  lens.cellAngleX = 0.0;
  lens.cellAngleY = 0.0;
  for (double x : {0.0, 13.0, 700.0}) {
    const PointGeometry pg = at(x, 3.0);
    EXPECT_EQ(pg.offAxisRadius, 0.0);
    EXPECT_NEAR(pg.imageAzimuth, kPi / 2, kTight);
    EXPECT_EQ(pg.offAxisAngle, 0.0);
    EXPECT_EQ(pg.solidAngleDivisor, 1.0);
    EXPECT_EQ(pg.cosOffAxis, 1.0);
    EXPECT_EQ(pg.sqmWeight, 1.0);
  }
}

TEST_F(PointGeometryTest, ImageAzimuthAndCentreDistance) {
  struct Case {
    double x, d;
    bool fuji;
    double azimuth;
    int distance;
  };
  // The azimuth uses the double-line offset as it is, while the Fuji layout halves it for the
  // distance: (103, 72) gives atan2(8, 3) but sqrt(9 + 16) = 5. Distances are in cells, not
  // angles.
  const std::vector<Case> cases = {
      {110, 80, false, 0, 10},               // right
      {100, 70, false, kPi / 2, 10},         // up: a smaller double line
      {90, 80, false, kPi, 10},              // left
      {100, 95, false, 3 * kPi / 2, 15},     // down
      {103, 76, false, std::atan2(4.0, 3.0), 5},
      {103, 72, true, std::atan2(8.0, 3.0), 5},  // double lines count half
      {102.5, 80, false, 0, 2},              // halves round to even
      {103.5, 80, false, 0, 4},
  };
  for (const auto& c : cases) {
    lens.fujiLayout = c.fuji;
    const PointGeometry pg = at(c.x, c.d);
    EXPECT_NEAR(pg.imageAzimuth, c.azimuth, 1e-13) << c.x << ", " << c.d;
    EXPECT_EQ(pg.centreDistance, c.distance) << c.x << ", " << c.d;
  }
}

TEST_F(PointGeometryTest, LensModels) {
  struct Case {
    const char* what;
    double focalMultiplier;
    double x;  // on the centre's double line, so rho = (x - 100) x 0.01
    double theta, divisor;
  };
  const double fisheyeTheta = 2.4 * std::asin(0.1);
  // The fisheye model divides rho by 2.4, the rectilinear one by 1.4. The points at 280 and 400
  // give h = 0.75 and 1.25; the second has no arcsine, so the fixed angle beyond the edge also
  // keeps the result finite. The near-axis points have h just under 0.01, at 0.0093 and 0.0096.
  const std::vector<Case> cases = {
      // rho 0.24: h = 0.1, theta = 2.4 arcsin h, s = 1.2 sin(theta / 1.2) / sin theta.
      {"fisheye", 0.21, 124, fisheyeTheta, 1.0029571801470305},
      {"no converter uses the fisheye model", 0.0, 124, fisheyeTheta, 1.0029571801470305},
      // h at or above 0.717: theta is 0.63 pi (113.4 degrees).
      {"fisheye beyond its edge", 0.21, 280, 0.63 * kPi,
       1.2 * std::sin(0.63 * kPi / 1.2) / std::sin(0.63 * kPi)},
      {"fisheye far beyond its edge", 0.21, 400, 0.63 * kPi,
       1.2 * std::sin(0.63 * kPi / 1.2) / std::sin(0.63 * kPi)},
      // rho 1.4: h = 1, theta = 1.4 arctan 1 = 0.35 pi (63 degrees).
      {"rectilinear", 0.5, 240, 0.35 * kPi, 2.2220925813375545},
      // h = 0.01 or less: s is 1.
      {"near the axis", 0.5, 101.3, 1.4 * std::atan(0.013 / 1.4), 1.0},
      {"near the axis, fisheye", 0.21, 102.3, 2.4 * std::asin(0.023 / 2.4), 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lens.focalMultiplier = c.focalMultiplier;
    const PointGeometry pg = at(c.x, 80);
    EXPECT_NEAR(pg.offAxisAngle, c.theta, 1e-13);
    EXPECT_NEAR(pg.offAxisAngleDeg, c.theta * 180 / kPi, 1e-11);
    EXPECT_NEAR(pg.solidAngleDivisor, c.divisor, 1e-13);
    EXPECT_NEAR(pg.cosOffAxis, std::cos(c.theta), 1e-13);
  }
  lens.focalMultiplier = 0.5;
  // Checks against plain degrees, apart from the table's formulas: 1.4 x 45 = 63 and 0.63 x 180 =
  // 113.4.
  EXPECT_NEAR(at(240, 80).offAxisAngleDeg, 63.0, 1e-11);
  lens.focalMultiplier = 0.21;
  EXPECT_NEAR(at(400, 80).offAxisAngleDeg, 113.4, 1e-11);
}

TEST_F(PointGeometryTest, MeterWeight) {
  lens.focalMultiplier = 0.5;
  // theta = 0.35 pi: 10^(-(0.5 t + 2.25 t^2) / 2.5), t = theta^2, with the
  // meter's ln 10 of 2.302585093.
  EXPECT_NEAR(at(240, 80).sqmWeight, 0.02770920317396048, 1e-16);
}

TEST_F(PointGeometryTest, HorizonFrame) {
  const double theta = 0.35 * kPi;
  lens.focalMultiplier = 0.5;
  // Straight up in the image: elevation theta, straight ahead.
  PointGeometry up = at(100, 80 - 140);
  EXPECT_NEAR(up.horizonLatitude, theta, 1e-13);
  // The remainder accepts straight ahead as either 0 or 2 pi.
  EXPECT_NEAR(std::remainder(up.horizonLongitude, 2 * kPi), 0.0, 1e-13);
  // To the right: on the horizon, turned by theta.
  PointGeometry right = at(240, 80);
  EXPECT_NEAR(right.horizonLatitude, 0.0, 1e-13);
  EXPECT_NEAR(right.horizonLongitude, theta, 1e-13);
  // The horizon azimuth turns the image: to the right now rises or sinks.
  lens.horizonAzimuth = 0.3;
  right = at(240, 80);
  EXPECT_NEAR(right.horizonLatitude, -std::asin(std::sin(theta) * std::sin(0.3)), 1e-13);
}

TEST_F(PointGeometryTest, FalloffFactor) {
  PointGeometry pg;
  // The geometry is filled in by hand: without the Fuji layout the off-axis angle is varied, with
  // it the zone and the centre distance.
  pg.offAxisAngle = 0.0;
  EXPECT_EQ(falloffFactor(lens, pg), 1.0);
  pg.offAxisAngle = 0.5;
  EXPECT_NEAR(falloffFactor(lens, pg), 0.9909652885764316, 1e-15);

  lens.fujiLayout = true;
  struct Case {
    int zone;
    int centreDistance;
    double factor;
  };
  // Here q is a third of the centre distance. In zone 1 at q = 110 the linear part alone would
  // give 0.97981, so the smaller 0.97517 includes a further correction. Zones 0 and 4 expect 1.0
  // although the off-axis angle is still 0.5, so the angle plays no part in them.
  const std::vector<Case> cases = {
      {1, 0, 1.0079},   {2, 0, 1.00733},  {3, 0, 1.00502},  {0, 0, 1.0},  {4, 300, 1.0},
      {1, 300, 1.0079 - 0.000255331 * 100},  // q = 100: linear part only
      {1, 330, 0.975168315},                 // q = 110
      {2, 393, 0.957146461},                 // q = 131
      {3, 117, 1.00502},                     // q = 39: not beyond the knee
      {3, 450, 0.5251282136509999},          // q = 150: both corrections
  };
  for (const auto& c : cases) {
    lens.devignettingZone = static_cast<std::uint8_t>(c.zone);
    pg.centreDistance = static_cast<std::uint16_t>(c.centreDistance);
    EXPECT_NEAR(falloffFactor(lens, pg), c.factor, 1e-12) << c.zone << " " << c.centreDistance;
  }
}

}  // namespace
