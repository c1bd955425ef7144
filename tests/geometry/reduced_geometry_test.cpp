// The faster forms of the point geometry against the library's own expressions,
// bit for bit: the results of the off-axis angle, the falloff and the horizon
// latitude on every off-axis angle of whole frames (the benchmark's frames
// and the golden cases' lenses), on random angles over the whole range that
// occurs, and on long runs of doubles either side of every reduction edge;
// the off-axis angle beyond the fisheye edge; the distance of whole cells.
#include "geometry/reduced_sincos.h"
#include "geometry/symmetric_geometry.h"

#include "geometry/calibrated_lens.h"
#include "geometry/geometry_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

LensModel lensOf(int width, int doubleLines, double focal, double sensor, double multiplier) {
  Settings settings;
  settings.focalMultiplier = multiplier;
  return calibratedLens(settings, width, doubleLines, focal, sensor);
}

// Every result that depends on theta, both ways; the text says where on failure.
void expectSameResults(const LensModel& lens, double theta, bool divisorApplies,
                       const std::string& where) {
  RadialGeometry got, want;
  angleResultsOf(lens, theta, divisorApplies, got);
  angleResultsByLibrary(lens, theta, divisorApplies, want);
  ASSERT_EQ(bits(got.cosOffAxis), bits(want.cosOffAxis)) << where;
  ASSERT_EQ(bits(got.solidAngleDivisor), bits(want.solidAngleDivisor)) << where;
  ASSERT_EQ(bits(got.sqmWeight), bits(want.sqmWeight)) << where;
  ASSERT_EQ(bits(got.offAxisAngleDeg), bits(want.offAxisAngleDeg)) << where;
  PointGeometry pg;
  pg.offAxisAngle = theta;
  ASSERT_EQ(bits(falloffFactor(lens, pg)), bits(falloffFactorByLibrary(lens, pg))) << where;
  HorizonLatitude h, hw;
  horizonLatitudeOf(theta, h);
  horizonLatitudeByLibrary(theta, hw);
  ASSERT_EQ(bits(h.latitude), bits(hw.latitude)) << where;
  ASSERT_EQ(bits(h.sine), bits(hw.sine)) << where;
  ASSERT_EQ(bits(h.cosine), bits(hw.cosine)) << where;
}

struct Lens {
  std::string name;
  int width, doubleLines;
  double focal, sensor, multiplier;
  int step;  // every step-th |dy|
};

TEST(ReducedGeometry, EveryAngleOfWholeFramesAsTheLibrary) {
  // The benchmark's largest frame and a 6000 x 4000 frame with the benchmark's
  // info file (the fisheye model: no multiplier), the same with multipliers of
  // the rectilinear-like model, the golden cases' fisheye converter, and
  // shorter and longer focal lengths.
  const std::vector<Lens> lenses = {
      {"largest frame", 1442, 16383, 7.1, 7.18, 0.0, 1},
      {"6000 x 4000", 6000, 2000, 7.1, 7.18, 0.0, 4},
      {"largest, rectilinear", 1442, 16383, 7.1, 7.18, 0.5, 16},
      {"6000 x 4000, rectilinear", 6000, 2000, 7.1, 7.18, 1.0, 16},
      {"fisheye converter", 1440, 474, 7.1, 7.18, 0.21, 1},
      {"short focal length", 1440, 960, 3.0, 7.18, 1.0, 2},
      {"long focal length", 1440, 960, 50.0, 7.18, 0.0, 4},
  };
  for (const Lens& l : lenses) {
    const LensModel lens = lensOf(l.width, l.doubleLines, l.focal, l.sensor, l.multiplier);
    const int highDx = std::max<int>(lens.imageCentreX, l.width / 2 - 1 - lens.imageCentreX);
    const int highDy = std::max<int>(lens.imageCentreY - 1, l.doubleLines - lens.imageCentreY);
    double last = -1.0;
    for (int ady = 0; ady <= highDy; ady += l.step) {
      const long double v = static_cast<double>(ady * static_cast<long double>(lens.cellAngleY));
      for (int adx = 0; adx <= highDx; ++adx) {
        const long double u = static_cast<double>(adx * static_cast<long double>(lens.cellAngleX));
        const double rho = static_cast<double>(std::sqrt(u * u + v * v));
        double theta, byModel;
        bool divisorApplies, divisorByModel;
        offAxisAngleOf(lens, rho, theta, divisorApplies);
        offAxisAngleByLibrary(lens, rho, byModel, divisorByModel);
        ASSERT_EQ(bits(theta), bits(byModel)) << l.name << " rho " << rho;
        ASSERT_EQ(divisorApplies, divisorByModel) << l.name << " rho " << rho;
        if (theta == last) continue;  // beyond the fisheye edge
        last = theta;
        expectSameResults(lens, theta, divisorApplies,
                          l.name + " dx " + std::to_string(adx) + " dy " + std::to_string(ady));
      }
    }
  }
}

TEST(ReducedGeometry, RandomAnglesAndEveryReductionEdgeAsTheLibrary) {
  const LensModel fisheye = lensOf(1442, 16383, 7.1, 7.18, 0.0);
  const LensModel rectilinear = lensOf(1442, 16383, 7.1, 7.18, 0.5);
  // Random angles over the whole range: up to 0.63 pi in the fisheye model,
  // below 1.4 pi / 2 in the rectilinear one.
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> angle(0.0, 2.2);
  for (int i = 0; i < 200000; ++i) {
    const double theta = angle(random);
    expectSameResults(fisheye, theta, true, "random " + std::to_string(theta));
    expectSameResults(rectilinear, theta, true, "random " + std::to_string(theta));
    expectSameResults(rectilinear, theta, false, "random " + std::to_string(theta));
  }
  // 20000 doubles either side of each angle at which a reduced argument
  // (theta, theta / 1.2, theta / 1.4, the falloff's k theta, the latitude
  // pi/2 - theta) crosses pi/4, pi/2 or 3 pi/4.
  const long double edges[] = {kReducedLow, kReducedHalfPi, kReducedHigh};
  std::vector<long double> starts;
  for (long double e : edges) {
    for (long double scale : {1.0L, 1.2L, 1.4L, 1.0L / 0.844643L}) starts.push_back(e * scale);
    starts.push_back(kReducedHalfPi - e);
  }
  for (long double start : starts) {
    double up = static_cast<double>(start);
    double down = up;
    for (int k = 0; k < 20000; ++k) {
      for (double theta : {up, down}) {
        if (!(theta >= 0.0 && theta <= 2.2)) continue;
        expectSameResults(fisheye, theta, true, "edge " + std::to_string(theta));
        expectSameResults(rectilinear, theta, true, "edge " + std::to_string(theta));
      }
      up = std::nextafter(up, 10.0);
      down = std::nextafter(down, -10.0);
    }
  }
}

TEST(ReducedGeometry, OffAxisAngleOfEveryRadiusAsTheLibrary) {
  // Off-axis radii over the whole range of both models, densely (the fisheye
  // model's edge lies at 1.72; the rectilinear arc tangent takes 1/h above
  // h = 1.125, rho = 1.575) and at random far out, with the results of every
  // tenth angle.
  const LensModel fisheye = lensOf(1442, 16383, 7.1, 7.18, 0.0);
  const LensModel rectilinear = lensOf(1442, 16383, 7.1, 7.18, 0.5);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> far(0.0, 40.0);
  for (int k = 0; k <= 1200000; ++k) {
    const double rho = k < 1000000 ? 2.0 * k / 1000000.0 : far(random);
    for (const LensModel* lens : {&fisheye, &rectilinear}) {
      double theta, want;
      bool divisor, divisorWanted;
      offAxisAngleOf(*lens, rho, theta, divisor);
      offAxisAngleByLibrary(*lens, rho, want, divisorWanted);
      ASSERT_EQ(bits(theta), bits(want)) << "rho " << rho;
      ASSERT_EQ(divisor, divisorWanted) << "rho " << rho;
      if (k % 10 == 0) expectSameResults(*lens, theta, divisor, "rho " + std::to_string(rho));
    }
  }
}

TEST(ReducedGeometry, FastSineAndCosineWithinTheirBound) {
  // Each fast value lies within kSineCosineUnits of the library's (what the
  // rounding tests rely on): the kernel below its limit, the reduction above;
  // the range ends and pi/2 itself go to the library.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> angle(-2.36, 2.36);
  const long double bound = kSineCosineUnits * kUnit63;
  for (int i = 0; i < 400000; ++i) {
    const long double a = angle(random) * (1.0L + 0x1p-40L);
    SinCos sc;
    if (!fastSinCos(a, sc)) continue;
    EXPECT_LE(std::fabs(sc.sine - std::sin(a)), std::fabs(sc.sine) * bound) << a;
    EXPECT_LE(std::fabs(sc.cosine - std::cos(a)), std::fabs(sc.cosine) * bound) << a;
  }
  SinCos sc;
  EXPECT_FALSE(sinCosAboveQuarter(kReducedLow, sc));
  EXPECT_FALSE(sinCosAboveQuarter(kReducedHigh, sc));
  EXPECT_FALSE(sinCosAboveQuarter(kReducedHalfPi, sc));
  EXPECT_FALSE(sinCosAboveQuarter(static_cast<double>(kReducedHalfPi), sc));
  EXPECT_TRUE(sinCosAboveQuarter(std::nextafter(kReducedLow, 2.0L), sc));
  EXPECT_FALSE(fastSinCos(kReducedHigh, sc));
  EXPECT_FALSE(fastSinCos(-kReducedHigh, sc));
  EXPECT_TRUE(fastSinCos(kKernelSinCosLimit, sc));
}

TEST(ReducedGeometry, AngularDistanceAsTheLibrary) {
  // The angular distance from a seeing point with the origin's terms formed
  // once and the kernels, against the library's chain, bit for bit: random
  // directions over every azimuth and off-axis angle that occurs (up to the
  // rectilinear model's 2.2 rad), longitude differences either side of every
  // multiple of pi/2 and of the points half-way between, and the seeing point
  // on the axis.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> azimuth(0.0, 2.0 * M_PI);
  std::uniform_real_distribution<double> offAxis(0.0, 2.2);
  std::vector<double> seeing = {0.0, 1e-9, 0.3, M_PI / 4, 1.2, M_PI / 2, 1.98, 2.2};
  for (int i = 0; i < 40; ++i) seeing.push_back(offAxis(random));
  int cases = 0;
  for (const double pd2 : seeing) {
    const double lon2 = azimuth(random);
    const AngularOrigin origin = angularOrigin(lon2, pd2);
    auto check = [&](double lon1, double pd1) {
      ASSERT_EQ(bits(angularDistanceFrom(origin, lon1, pd1)),
                bits(angularDistance(lon1, pd1, lon2, pd2)))
          << lon1 << " " << pd1 << " from " << lon2 << " " << pd2;
      ++cases;
    };
    for (int i = 0; i < 4000; ++i) check(azimuth(random), offAxis(random));
    for (int n = -8; n <= 8; ++n) {
      double lon1 = lon2 + n * (M_PI / 4);
      if (lon1 < 0.0 || lon1 >= 2.0 * M_PI) continue;
      double up = lon1, down = lon1;
      for (int k = 0; k < 30; ++k) {
        check(up, offAxis(random));
        check(down, offAxis(random));
        up = std::nextafter(up, 10.0);
        down = std::nextafter(down, -10.0);
      }
    }
    for (const double pd1 : {0.0, M_PI / 4, M_PI / 2, 2.2}) check(azimuth(random), pd1);
  }
  EXPECT_GT(cases, 200000);
}

TEST(ReducedGeometry, ScaledCosineAndSineAsTheLibrary) {
  // scaledCosSin against unitVector's own expressions, bit for bit, over the
  // longitudes of the horizon frame and of the angular distance (up to 2.5 pi
  // either way), with runs of doubles either side of each multiple of pi/4.
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> longitude(-8.0, 8.0);
  std::uniform_real_distribution<double> cosine(0.0, 1.0);
  auto check = [](double c, double lon) {
    double x, y;
    scaledCosSin(c, lon, x, y);
    const long double lc = c;
    const long double l = lon;
    ASSERT_EQ(bits(x), bits(static_cast<double>(lc * std::cos(l)))) << c << " " << lon;
    ASSERT_EQ(bits(y), bits(static_cast<double>(lc * std::sin(l)))) << c << " " << lon;
  };
  for (int i = 0; i < 300000; ++i) check(cosine(random), longitude(random));
  for (int n = -10; n <= 10; ++n) {
    double up = n * (M_PI / 4), down = up;
    for (int k = 0; k < 300; ++k) {
      check(cosine(random), up);
      check(cosine(random), down);
      up = std::nextafter(up, 10.0);
      down = std::nextafter(down, -10.0);
    }
  }
  check(1.0, 0.0);
  check(1.0, -0.0);
  check(0.0, 1.0);
}

TEST(ReducedGeometry, FisheyeEdgeRadius) {
  // The division the shortcut leaves out puts its radius beyond the edge, and
  // the double below it is still inside (so the shortcut takes nothing early).
  const long double h = static_cast<double>(kFisheyeEdgeRadius / 2.4L);
  EXPECT_GE(h, 0.717L);
  const LensModel fisheye = lensOf(1442, 16383, 7.1, 7.18, 0.0);
  double rho = kFisheyeEdgeRadius;
  for (int k = 0; k < 100000; ++k) rho = std::nextafter(rho, 0.0);
  for (int k = 0; k < 200000; ++k) {
    double theta, byModel;
    bool divisor, divisorByModel;
    offAxisAngleOf(fisheye, rho, theta, divisor);
    offAxisAngleByLibrary(fisheye, rho, byModel, divisorByModel);
    ASSERT_EQ(bits(theta), bits(byModel)) << rho;
    ASSERT_EQ(divisor, divisorByModel) << rho;
    rho = std::nextafter(rho, 10.0);
  }
}

TEST(ReducedGeometry, DistanceOfWholeCells) {
  using geometry_terms::centreDistanceOf;
  using geometry_terms::centreDistanceOfCells;
  const auto expectSame = [](long long dx, long long dy) {
    const long double ldx = static_cast<long double>(dx);
    const long double ldy = static_cast<long double>(dy);
    ASSERT_EQ(centreDistanceOfCells(dx, dy, false), centreDistanceOf(ldx, ldy)) << dx << " " << dy;
    ASSERT_EQ(centreDistanceOfCells(dx, dy, true), centreDistanceOf(ldx, ldy / 2.0L))
        << dx << " " << dy << " fuji";
  };
  // Every pair up to 1500 (the half width of the widest default frame) ...
  for (long long dx = 0; dx <= 1500; ++dx)
    for (long long dy = 0; dy <= 1500; ++dy) expectSame(dx, dy);
  // ... whole and half-way distances and their neighbours far out, the 16-bit
  // wrap, and both sides of the 2^40 limit of the double form.
  for (long long k : {65535LL, 65536LL, 70000LL, 131071LL, 524287LL, 1048575LL, 1048576LL}) {
    for (long long d = -2; d <= 2; ++d) {
      expectSame(k + d, 0);
      expectSame(0, 2 * k + 1 + d);
      expectSame(3 * (k / 5) + d, 4 * (k / 5));
      expectSame(k + d, k);
    }
  }
  std::mt19937_64 random(3);
  std::uniform_int_distribution<long long> far(0, 1 << 21);
  for (int i = 0; i < 200000; ++i) expectSame(far(random), far(random));
}

}  // namespace
