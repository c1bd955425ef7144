// The colour multipliers settled after the command line, the exposure factor and
// every calibration value, worked out by hand from their formulas.
#include "calibration/calibration.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------ the multipliers

TEST(SettleMultipliers, DirectFujiAndDefaults) {
  struct Case {
    const char* what;
    bool direct, ycgm, fuji, mrGiven, mlGiven;
    std::array<double, 3> mlRgb, mrRgb;
    std::array<double, 4> mlYcgm, mrYcgm;
  };
  const std::array<double, 4> dm{0.2, 0.7, 0.6, 0.1};
  const std::array<double, 3> mrGiven{2.0, 3.0, 4.0};
  const std::array<double, 4> mlY{1.3, 0.0, -0.3, 0.0};
  const std::array<double, 4> mrY{1.0, 1.06, 1.24, 1.31};
  const std::vector<Case> cases = {
      {"defaults", false, false, false, false, false, {0.3, 0.59, 0.11}, {2.75766, 1.0, 1.0707},
       mlY, mrY},
      {"-M, RGB", true, false, false, false, false, {0.2, 0.7, 0.6}, {1.0, 1.0, 1.0}, mlY, mrY},
      // The green radiance multiplier of -MR still applies.
      {"-M, RGB, -MR given", true, false, false, true, false, {0.2, 0.7, 0.6}, {1.0, 3.0, 1.0},
       mlY, mrY},
      {"-M, YCGM", true, true, false, false, false, {0.3, 0.59, 0.11}, {2.75766, 1.0, 1.0707}, dm,
       {1.0, 1.0, 1.0, 1.0}},
      {"fuji", false, false, true, false, false, {0.35, 0.65, 0.0}, {1.73, 1.0, 1.57}, mlY, mrY},
      {"fuji, -MR given", false, false, true, true, false, {0.35, 0.65, 0.0}, mrGiven, mlY, mrY},
      {"fuji, -ML given", false, false, true, false, true, {0.3, 0.59, 0.11}, {1.73, 1.0, 1.57},
       mlY, mrY},
      {"fuji with -M", true, false, true, false, false, {0.2, 0.7, 0.6}, {1.0, 1.0, 1.0}, mlY, mrY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.directMultipliersGiven = c.direct;
    if (c.direct) s.directMultipliers = dm;
    s.ycgmColours = c.ycgm;
    s.fujiLayout = c.fuji;
    s.radianceMultipliersGiven = c.mrGiven;
    if (c.mrGiven) s.radianceMultipliersRGB = mrGiven;
    s.luminanceMultipliersGiven = c.mlGiven;
    const ColourMultipliers m = settleMultipliers(s);
    EXPECT_EQ(m.luminanceRGB, c.mlRgb);
    EXPECT_EQ(m.radianceRGB, c.mrRgb);
    EXPECT_EQ(m.luminanceYCGM, c.mlYcgm);
    EXPECT_EQ(m.radianceYCGM, c.mrYcgm);
  }
}

// ------------------------------------------------------------- the exposure

TEST(DeriveExposure, FactorAndReciprocal) {
  struct Case {
    const char* what;
    bool read;
    double t, n;
    std::uint32_t iso;
    bool known;
    double factor, reciprocal;
  };
  const std::vector<Case> cases = {
      // H = 400 x 0.25 / 2.8^2 = 12.7551..., 1 / H = 0.0784.
      {"known", true, 0.25, 2.8, 400, true, 12.755102040816329, 0.0784},
      {"ISO beyond 16 bits", true, 0.01, 1.0, 102400, true, 1024.0, 1.0 / 1024},
      {"no aperture", true, 0.25, 0.0, 400, false, 1.0, 1.0},
      {"no ISO", true, 0.25, 2.8, 0, false, 1.0, 1.0},
      {"no exposure time", true, 0.0, 2.8, 400, false, 1.0, 1.0},
      {"no info file", false, 0.25, 2.8, 400, false, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExifInfo info;
    info.infoRead = c.read;
    info.exposureTime = c.t;
    info.fNumber = c.n;
    info.isoSpeed = c.iso;
    Calibration cal;
    deriveExposure(info, cal);
    EXPECT_EQ(cal.exposureKnown, c.known);
    EXPECT_DOUBLE_EQ(cal.exposureFactor, c.factor);
    EXPECT_DOUBLE_EQ(cal.reciprocalExposure, c.reciprocal);
  }
}

// ---------------------------------------------------------- the calibration

// The test frame (1440 samples, 494 double lines, a DarkStrip) and info file
// (1/4 s, f/2.8, ISO 400, 24 mm, a 22.3 mm sensor), calibrated by run() after
// a test's changes. Each case of a table takes a fresh one.
struct CalibrationRun {
  CalibrationRun() {
    geometry.rowSamples = 1440;
    geometry.doubleLines = 494;
    geometry.darkStripFlag = true;
    info.infoRead = true;
    info.exposureTime = 0.25;
    info.fNumber = 2.8;
    info.isoSpeed = 400;
    info.focalLength = 24.0;
    info.sensorWidth = 22.3;
    prepareFixedRotation(lens);
  }
  void run() {
    deriveExposure(info, cal);
    calibrate(settings, geometry, info, cal, lens);
  }
  Settings settings;
  FrameGeometry geometry;
  ExifInfo info;
  Calibration cal;
  LensModel lens;
};

class CalibrateTest : public ::testing::Test, protected CalibrationRun {};

// 2 x 22.3 mm / (1440 pixels x 24 mm): one cell's angle.
constexpr double kCellAngle = 0.0012905092592592593;

TEST_F(CalibrateTest, RgbValues) {
  run();
  EXPECT_TRUE(cal.exposureKnown);
  // (1 / H) / 56 = 0.0784 / 56.
  EXPECT_DOUBLE_EQ(cal.luminanceBase, 0.0014);
  EXPECT_DOUBLE_EQ(cal.kR, 0.3 * 2.75766 * 0.0014);
  EXPECT_DOUBLE_EQ(cal.kG, 0.5 * 0.59 * 0.0014);
  EXPECT_DOUBLE_EQ(cal.kB, 0.11 * 1.0707 * 0.0014);
  EXPECT_TRUE(cal.geometryKnown);
  EXPECT_DOUBLE_EQ(lens.cellAngleX, kCellAngle);
  EXPECT_DOUBLE_EQ(lens.cellAngleY, kCellAngle);
  EXPECT_DOUBLE_EQ(cal.cellSolidAngle, kCellAngle * kCellAngle);
  EXPECT_DOUBLE_EQ(cal.cellWidthDeg, 0.07394073397810971);
  EXPECT_DOUBLE_EQ(cal.cellHeightDeg, 0.07394073397810971);
  EXPECT_EQ(lens.imageCentreX, 360);  // 1440 div 4
  EXPECT_EQ(lens.imageCentreY, 247);  // 494 div 2
  EXPECT_FALSE(cal.falloffCompensation);
  EXPECT_FALSE(cal.veilingLuminance);
  // The coded image: ln 4e-05 and ln 10 / 5.
  EXPECT_DOUBLE_EQ(cal.logBase, -10.126631103850338);
  EXPECT_DOUBLE_EQ(cal.codeStep, 0.46051701859880917);
  // The solid angle of a cell is the product of the lens model's cell angles.
  EXPECT_EQ(cal.cellSolidAngle, lens.cellAngleX * lens.cellAngleY);
}

TEST_F(CalibrateTest, CellLuminanceEqualsTheExposureFormula) {
  // (v - black) kR + (g1 + g2 - 2 black) kG + (b - black) kB
  // = N^2 / (T ISO t) x (ML_R MR_R (v - black) + ML_G MR_G (g1 + g2 - 2 black) / 2 + ...).
  run();
  const double r = 1130, g1 = 630, g2 = 830, b = 230;
  const double l = (r - 130) * cal.kR + (g1 + g2 - 260) * cal.kG + (b - 130) * cal.kB;
  const double expected = 2.8 * 2.8 / (56 * 400 * 0.25) *
                          (0.3 * 2.75766 * 1000 + 0.59 * 1.0 * 1200 / 2 + 0.11 * 1.0707 * 100);
  EXPECT_NEAR(l, expected, 1e-12);
}

TEST_F(CalibrateTest, YcgmValues) {
  settings.ycgmColours = true;
  run();
  EXPECT_DOUBLE_EQ(cal.kY, 1.3 * 1.0 * 0.0014);
  EXPECT_EQ(cal.kC, 0.0);
  EXPECT_DOUBLE_EQ(cal.kG, -0.3 * 1.24 * 0.0014);  // replaces the RGB green
  EXPECT_EQ(cal.kM, 0.0);
}

// The blacks, which once stood here, are settled in the blacks record
// (SettleBlacks in tests/frames); the divider scales the luminance base.
TEST(Calibrate, LuminanceBaseByDivider) {
  const struct {
    double divider, base;
  } cases[] = {{56.0, 0.0014}, {28.0, 0.0028}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divider);
    CalibrationRun r;
    r.settings.luminanceDivider = c.divider;
    r.run();
    EXPECT_DOUBLE_EQ(r.cal.luminanceBase, c.base);
  }
}

TEST_F(CalibrateTest, WithoutExposureOrInfoFile) {
  info.fNumber = 0.0;  // no aperture line: H stays 1, the base is 1 / 56
  run();
  EXPECT_FALSE(cal.exposureKnown);
  EXPECT_DOUBLE_EQ(cal.luminanceBase, 1.0 / 56);
  EXPECT_DOUBLE_EQ(cal.kR, 0.3 * 2.75766 / 56);

  cal = Calibration{};
  info.infoRead = false;  // no info file: every luminance is 0
  run();
  EXPECT_EQ(cal.luminanceBase, 0.0);
  EXPECT_EQ(cal.kR, 0.0);
  EXPECT_EQ(cal.kG, 0.0);
  EXPECT_EQ(cal.kB, 0.0);
}

TEST_F(CalibrateTest, ZeroDividerGivesNoLuminance) {
  settings.luminanceDivider = 0.0;
  run();
  EXPECT_EQ(cal.luminanceBase, 0.0);
  EXPECT_EQ(cal.kR, 0.0);
}

TEST(Calibrate, LensConvertersFujiAndCcdWidth) {
  struct Case {
    const char* what;
    double focalMultiplier;
    bool noCompensation, fuji;
    double ccdWidth;
    double focalLength, sensorWidth;
    bool falloff;
    int centreX, centreY;
    double angleX, angleY;
  };
  const double a = kCellAngle;
  const std::vector<Case> cases = {
      {"-FC0.21", 0.21, false, false, 0.0, 24.0 * 0.21, 22.3, true, 352, 266, a / 0.21, a / 0.21},
      {"-FC0.21:N", 0.21, true, false, 0.0, 24.0 * 0.21, 22.3, false, 352, 266, a / 0.21, a / 0.21},
      {"-FC0.5", 0.5, false, false, 0.0, 12.0, 22.3, false, 360, 247, 2 * a, 2 * a},
      // A double line of the fuji layout is one pixel high.
      {"fuji", 0.0, false, true, 0.0, 24.0, 22.3, true, 373, 317, a, a / 2},
      {"fuji, :N", 0.0, true, true, 0.0, 24.0, 22.3, false, 373, 317, a, a / 2},
      {"fuji and -FC0.3", 0.3, false, true, 0.0, 7.2, 22.3, true, 365, 336, a / 0.3, a / 0.6},
      {"-W", 0.0, false, false, 11.15, 24.0, 11.15, false, 360, 247, a / 2, a / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalibrationRun r;
    r.settings.focalMultiplier = c.focalMultiplier;
    r.settings.noFalloffCompensation = c.noCompensation;
    r.settings.fujiLayout = c.fuji;
    r.settings.ccdWidth = c.ccdWidth;
    r.run();
    EXPECT_DOUBLE_EQ(r.cal.focalLength, c.focalLength);
    EXPECT_DOUBLE_EQ(r.cal.sensorWidth, c.sensorWidth);
    EXPECT_EQ(r.cal.falloffCompensation, c.falloff);
    EXPECT_EQ(r.lens.imageCentreX, c.centreX);
    EXPECT_EQ(r.lens.imageCentreY, c.centreY);
    EXPECT_DOUBLE_EQ(r.lens.cellAngleX, c.angleX);
    EXPECT_DOUBLE_EQ(r.lens.cellAngleY, c.angleY);
    EXPECT_DOUBLE_EQ(r.cal.cellSolidAngle, c.angleX * c.angleY);
    EXPECT_DOUBLE_EQ(r.cal.cellHeightDeg, c.angleY * 180 / kPi);
    EXPECT_EQ(r.lens.focalMultiplier, c.focalMultiplier);
    EXPECT_EQ(r.lens.fujiLayout, c.fuji);
  }
}

TEST(Calibrate, UnknownGeometry) {
  struct Case {
    const char* what;
    double focal, width;
  };
  for (const Case& c : {Case{"no focal length", 0.0, 22.3}, Case{"no CCD width", 24.0, 0.0}}) {
    SCOPED_TRACE(c.what);
    CalibrationRun r;
    r.info.focalLength = c.focal;
    r.info.sensorWidth = c.width;
    r.settings.veilingLuminance = true;
    r.settings.seeingPointCentre = false;
    r.settings.seeingPointX = 0.0;
    r.settings.seeingPointY = 40.0;
    r.run();
    EXPECT_FALSE(r.cal.geometryKnown);
    EXPECT_EQ(r.cal.cellSolidAngle, 1.0);
    EXPECT_EQ(r.lens.cellAngleX, 0.0);
    EXPECT_EQ(r.lens.cellAngleY, 0.0);
    EXPECT_FALSE(r.cal.veilingLuminance);  // switched off
    EXPECT_EQ(r.cal.seeingX, 0.0);         // not replaced
    EXPECT_EQ(r.cal.seeingY, 40.0);
  }
}

TEST_F(CalibrateTest, SeeingPoint) {
  // -G alone: the seeing point is the image centre.
  settings.veilingLuminance = true;
  run();
  EXPECT_TRUE(cal.veilingLuminance);
  EXPECT_EQ(cal.seeingX, 360.0);
  EXPECT_EQ(cal.seeingY, 247.0);

  // -G100:0 and -G0:0: the direction is that of the coordinates as given (a
  // corner for 0:0); only then does a 0 stand for the centre's column or double
  // line. u = (x - 360) a, v = (247 - y) a; the default lens model (no
  // converter): theta = 2.4 arcsin(rho / 2.4).
  const struct {
    const char* what;
    double x, y;
    double seeingX, seeingY;
  } cases[] = {{"-G100:0", 100.0, 0.0, 100.0, 247.0}, {"-G0:0", 0.0, 0.0, 360.0, 247.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CalibrationRun r;
    r.settings.seeingPointCentre = false;
    r.settings.seeingPointX = c.x;
    r.settings.seeingPointY = c.y;
    r.run();
    EXPECT_EQ(r.cal.seeingX, c.seeingX);
    EXPECT_EQ(r.cal.seeingY, c.seeingY);
    const double u = (c.x - 360.0) * kCellAngle, v = (247.0 - c.y) * kCellAngle;
    EXPECT_NEAR(r.cal.seeingAzimuth, kPi - std::atan(v / -u), 1e-13);
    EXPECT_NEAR(r.cal.seeingOffAxis, 2.4 * std::asin(std::hypot(u, v) / 2.4), 1e-13);
  }
}

}  // namespace
