/*
 * Checks how single cells add to the light sums and how those sums become the printed light lines.
 * The cell tests hand addLightCell a cell built from chosen geometry and compare each sum with a
 * value worked out by hand. The text tests skip that step: they fill sums, calibration and
 * per-position counts directly, let writeLightLines write to an in-memory channel, and compare the
 * whole text. Sums are kept per cell, without the solid angle of a cell, which is multiplied in
 * only when the lines are written, so the two halves can be tested apart.
 */
#include "analysis/light_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// A counted cell x of double line d with luminance L and point geometry pg.
CellState countedCell(double L, const PointGeometry& pg, int x, int d) {
  // The position goes into 16-bit fields, so a negative or larger x or d would wrap.
  CellState cell;
  cell.cellLuminance = L;
  cell.geometry = pg;
  cell.x = static_cast<std::uint16_t>(x);
  cell.doubleLine = static_cast<std::uint16_t>(d);
  return cell;
}

// ---------------------------------------------------------------------------
// Adding counted cells

PointGeometry cellGeometry(double cosTheta, double s, double w) {
  PointGeometry pg;
  pg.cosOffAxis = cosTheta;
  pg.solidAngleDivisor = s;
  pg.sqmWeight = w;
  return pg;
}

// The second line holds one cell's inputs, the third what that cell alone must add to the four
// sums.
struct CellCase {
  const char* name;
  double L, cosTheta, s, w;
  double luminance, illuminance, sqm, solidAngle;
};

// For the off-axis row, L 2, cosine 0.5, divisor 2 and weight 0.25 give illuminance 2 x 0.5 / 2 =
// 0.5, SQM 2 x 0.25 / 2 = 0.25 and solid angle 1 / 2 = 0.5, while luminance stays 2. A cosine of
// exactly 0 already counts as outside: only the plain luminance sum grows. Negative luminance is
// added with its sign and not clipped.
TEST(AddLightCell, SumsByDirection) {
  const CellCase cases[] = {
      {"on the axis", 2.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 1.0},
      {"off the axis: cos, divisor and meter weight", 2.0, 0.5, 2.0, 0.25, 2.0, 0.5, 0.25, 0.5},
      {"at 90 degrees: luminance only", 2.0, 0.0, 1.0, 1.0, 2.0, 0.0, 0.0, 0.0},
      {"beyond 90 degrees: luminance only", 2.0, -0.5, 1.0, 1.0, 2.0, 0.0, 0.0, 0.0},
      {"negative luminance after dark subtraction", -1.0, 1.0, 1.0, 0.5, -1.0, -1.0, -0.5, 1.0},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    Calibration cal;
    LightSums sums;
    // Twice, so that the sums are seen to grow.
    for (int k = 0; k < 2; ++k)
      addLightCell(sums, s, cal, countedCell(c.L, cellGeometry(c.cosTheta, c.s, c.w), 3, 4));
    // Two identical cells were added, hence the factor 2; a sum that was overwritten instead of
    // added to would show half of this.
    EXPECT_DOUBLE_EQ(sums.luminanceSum, 2 * c.luminance);
    EXPECT_DOUBLE_EQ(sums.illuminanceSum, 2 * c.illuminance);
    EXPECT_DOUBLE_EQ(sums.sqmSum, 2 * c.sqm);
    EXPECT_DOUBLE_EQ(sums.solidAngleSum, 2 * c.solidAngle);
    EXPECT_EQ(sums.veilingSum, 0.0);  // -G not given
  }
}

// Holds the settings and calibration that select one of the ways to measure the distance from the
// seeing point. They persist between calls of add within a test, so a later change there builds on
// the earlier ones.
class Veiling : public ::testing::Test {
 protected:
  void SetUp() override {
    cal.geometryKnown = true;
    cal.veilingLuminance = true;
  }
  // Starts from fresh sums on each call, so the result is this one cell's contribution and not a
  // running total. The position matters only where the distance is counted in cells; the converter
  // tests leave it at 0, 0.
  double add(double L, const PointGeometry& pg, int x = 0, int d = 0) {
    LightSums sums;
    addLightCell(sums, s, cal, countedCell(L, pg, x, d));
    return sums.veilingSum;
  }
  Settings s;
  Calibration cal;
};

TEST_F(Veiling, ConverterWithSeeingPointAtTheCentreUsesTheOffAxisAngle) {
  s.focalMultiplier = 0.21;
  PointGeometry pg = cellGeometry(1.0, 2.0, 1.0);
  pg.offAxisAngleDeg = 2.0;
  // 8 / 2^2 / 2 = 1: the squared angle is in degrees, and the solid angle divisor still applies.
  EXPECT_DOUBLE_EQ(add(8.0, pg), 8.0 / 4.0 / 2.0);  // L / theta^2 / s
  pg.offAxisAngleDeg = 0.3;                          // 0.09 square degrees: too close
  EXPECT_EQ(add(8.0, pg), 0.0);
  // Cells beyond 90 degrees still add to the veiling sum.
  pg.cosOffAxis = -0.2;
  // Unlike the illuminance, SQM and solid angle sums, this one has no cut at cosine 0: 8 / 100^2 /
  // 2 = 0.0004.
  pg.offAxisAngleDeg = 100.0;
  EXPECT_DOUBLE_EQ(add(8.0, pg), 8.0 / 10000.0 / 2.0);
}

TEST_F(Veiling, ConverterWithGivenSeeingPointUsesTheAngularDistance) {
  s.focalMultiplier = 0.5;  // any multiplier above 0
  s.seeingPointCentre = false;
  cal.seeingAzimuth = 0.0;
  cal.seeingOffAxis = 0.3;
  // The origin is derived from the two seeing angles above and must be computed again if either
  // changes.
  cal.seeingOrigin = angularOrigin(0.0, 0.3);
  PointGeometry pg = cellGeometry(1.0, 2.0, 1.0);
  // With the same azimuth as the seeing point, the distance is simply the difference of the
  // off-axis angles, 0.3 - 0.1 = 0.2.
  pg.imageAzimuth = 0.0;
  pg.offAxisAngle = 0.1;
  pg.offAxisAngleDeg = 0.1 * 180.0 / M_PI;
  // The two directions are 0.2 radian apart.
  const double degrees = 0.2 * 180.0 / M_PI;
  // 0.2 radian is about 11.46 degrees, so the value is near 3 / 131.3 / 2 = 0.0114. The tolerance
  // allows for rounding in the angular distance.
  EXPECT_NEAR(add(3.0, pg), 3.0 / (degrees * degrees) / 2.0, 1e-12);
  // The seeing point's own direction is left out.
  pg.offAxisAngle = 0.3;
  // At distance 0 the division by the squared angle would have no finite result, so the cell must
  // add exactly nothing.
  EXPECT_EQ(add(3.0, pg), 0.0);
}

TEST_F(Veiling, RectilinearDistanceInCellsWithoutDivisor) {
  // The focal multiplier keeps its default here, which selects distances measured in cells from
  // seeingX and seeingY.
  cal.cellWidthDeg = 0.5;
  cal.cellHeightDeg = 0.5;
  cal.seeingX = 10.0;
  cal.seeingY = 20.0;
  const PointGeometry pg = cellGeometry(1.0, 2.0, 1.0);
  // (3 x 0.5)^2 + (4 x 0.5)^2 = 6.25 square degrees; s is not applied.
  EXPECT_DOUBLE_EQ(add(6.25, pg, 13, 24), 1.0);
  // The mirrored cell, at -3 and -4 cells, must give the same value because the offsets are
  // squared.
  EXPECT_DOUBLE_EQ(add(6.25, pg, 7, 16), 1.0);
  // Half a cell away: 0.0625 square degrees, left out.
  cal.cellWidthDeg = 0.25;
  // One column away at 0.25 degrees per cell gives 0.25^2 = 0.0625; the row offset is 0, so the
  // cell height plays no part.
  EXPECT_EQ(add(6.25, pg, 11, 20), 0.0);
  EXPECT_EQ(add(6.25, pg, 10, 20), 0.0);
}

TEST_F(Veiling, OffWithoutTheSwitch) {
  cal.veilingLuminance = false;
  // With cells of size 0 the distance would be 0 and the cell left out anyway, so sizes are set to
  // make the switch the reason for the zero.
  cal.cellWidthDeg = 1.0;
  cal.cellHeightDeg = 1.0;
  EXPECT_EQ(add(5.0, cellGeometry(1.0, 1.0, 1.0), 40, 40), 0.0);
}

// ---------------------------------------------------------------------------
// The light lines

// A cell's solid angle of 2^-12 sr keeps every product below exact.
constexpr double kOmega = 1.0 / 4096.0;

// A case changes the common starting state through setUp and gives the complete text expected,
// line ends included.
struct LinesCase {
  const char* name;
  // The pointer leads to four totals, one per colour position; index p stands for position p + 1.
  std::function<void(Settings&, Calibration&, LightSums&, ImageTotals*)> setUp;
  std::string expected;
};

// Sets up a state with known exposure, no geometry and no dark cells, lets the case alter it, and
// returns the written text. The starting solid angle of 2 stays below the bound of 3, so the SQM
// line appears only in cases that raise it.
std::string linesOf(const LinesCase& c) {
  Settings s;
  Calibration cal;
  cal.exposureKnown = true;
  LightSums sums;
  sums.illuminanceSum = 12.5;
  sums.solidAngleSum = 2.0;
  ImageTotals totals[4];
  for (ImageTotals& t : totals) {
    t.cellCount = 100;
    t.nonZeroCount = 100;
  }
  c.setUp(s, cal, sums, totals);
  OutChannel out;
  out.openMemory();
  writeLightLines(sums, s, cal, totals, out);
  return out.text();
}

// Gives sums in cells that become round numbers after multiplication by the cell's solid angle:
// 8192 / 4096 = 2 and 4096 / 4096 = 1.
void withGeometry(Calibration& cal, LightSums& sums) {
  cal.geometryKnown = true;
  cal.cellSolidAngle = kOmega;
  sums.solidAngleSum = 8192.0;   // 2 sr
  sums.illuminanceSum = 4096.0;  // 1 lx
}

// Three green cells of four are not zero (positions 2 and 3).
void quarterDarkGreens(ImageTotals* totals) {
  // 75 of 100 in both green positions gives (75 + 75) / (100 + 100) = 75 %.
  totals[1].nonZeroCount = 75;
  totals[2].nonZeroCount = 75;
}

// The share text closes the bracket of the limits line itself, so expected strings that use it
// stop just before the bracket.
TEST(LightLines, Forms) {
  const std::string flux = "# flux from ??? sr 12.5   lx\n";
  const std::string fluxGeometry = "# flux from 2.00 sr ( 2.44E-4 sr/4px) is  1.00   lx\n";
  const std::string share = " and with non-zero green: there is 75.0 % of them)\n";
  const std::vector<LinesCase> cases = {
      {"without exposure data a single empty line",
       [](Settings&, Calibration& c, LightSums&, ImageTotals*) { c.exposureKnown = false; }, "\n"},
      {"no geometry, no limits", [](Settings&, Calibration&, LightSums&, ImageTotals*) {},
       flux + " (summing pixels below 15850)\n"},
      {"the overfull limit in the limits line",
       [](Settings& s, Calibration&, LightSums&, ImageTotals*) { s.overfullLimit = 4095; },
       flux + " (summing pixels below  4095)\n"},
      {"three cells on the axis are not above 3 sr: no SQM line",
       [](Settings&, Calibration&, LightSums& l, ImageTotals*) {
         l.solidAngleSum = 3.0;
         l.sqmSum = 1.53;
       },
       flux + " (summing pixels below 15850)\n"},
      {"four cells on the axis: the SQM line",
       [](Settings&, Calibration&, LightSums& l, ImageTotals*) {
         l.solidAngleSum = 4.0;
         l.sqmSum = 1.53;  // S = 1 cd/m2
       },
       flux + " (SQM 1.00   nt, 12.58 mag)\n (summing pixels below 15850)\n"},
      {"an SQM sum below 0 has no magnitude",
       [](Settings&, Calibration&, LightSums& l, ImageTotals*) {
         // The SQM luminance is the sum divided by 1.53, here -1; a logarithm of it does not
         // exist, so question marks stand for the magnitude while the luminance is still printed.
         l.solidAngleSum = 4.0;
         l.sqmSum = -1.53;
       },
       flux + " (SQM-1.00   nt,   ??? mag)\n (summing pixels below 15850)\n"},
      {"geometry known",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals*) { withGeometry(c, l); },
       fluxGeometry + " (summing pixels below 15850)\n"},
      {"geometry known, above 3 sr",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals*) {
         withGeometry(c, l);
         l.solidAngleSum = 16384.0;  // 4 sr
         // 6267 / 4096 = 1.530029, and divided by 1.53 that is just over 1.
         l.sqmSum = 6267.0;          // S = 1.0000191 cd/m2
       },
       "# flux from 4.00 sr ( 2.44E-4 sr/4px) is  1.00   lx\n (SQM 1.00   nt, 12.58 mag)\n"
       " (summing pixels below 15850)\n"},
      {"veiling luminance",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals*) {
         withGeometry(c, l);
         c.veilingLuminance = true;
         l.veilingSum = 1024.0;  // x 18 x omega = 4.5
       },
       "# veiling luminance  4.5   cd/m2, flux from 2.00 sr ( 2.44E-4 sr/4px) is  1.00   lx\n"
       " (summing pixels below 15850)\n"},
      {"green mark and share",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         quarterDarkGreens(t);
       },
       "# flux from 2.00*0.75 sr ( 2.44E-4 sr/4px) is  1.00   lx\n (summing pixels below 15850" +
           share},
      {"red and blue do not count as greens",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         t[0].nonZeroCount = 0;
         t[3].nonZeroCount = 0;
       },
       fluxGeometry + " (summing pixels below 15850)\n"},
      {"the greens follow the colour positions",
       [](Settings& s, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         // Index 0 now holds colour 2 and index 3 colour 3, the two greens, so dark cells there
         // must count although the same indices were ignored in the case before.
         s.colourPositions = {2, 1, 4, 3};  // greens at positions 1 and 4
         t[0].nonZeroCount = 75;
         t[3].nonZeroCount = 75;
       },
       "# flux from 2.00*0.75 sr ( 2.44E-4 sr/4px) is  1.00   lx\n (summing pixels below 15850" +
           share},
      {"-L0.5: no mark, no share",
       [](Settings& s, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         quarterDarkGreens(t);
         s.lowerLuminanceLimit = 0.5;
       },
       fluxGeometry + " (points with luminances over  0.50  )\n"},
      {"-L-20000: set, so no mark, but not above -10000, so the share",
       [](Settings& s, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         quarterDarkGreens(t);
         // The mark and the share follow different conditions: setting a lower limit at all
         // removes the mark, but only a limit above -10000 removes the share.
         s.lowerLuminanceLimit = -20000.0;
       },
       fluxGeometry + " (points with luminances over -2.0E4 " + share},
      {"-U5000", [](Settings& s, Calibration&, LightSums&, ImageTotals*) {
         s.upperLuminanceLimit = 5000.0;
       },
       flux + " (points with luminances below  5.0E3 )\n"},
      {"-U5000 with dark greens: the share",
       [](Settings& s, Calibration&, LightSums&, ImageTotals* t) {
         s.upperLuminanceLimit = 5000.0;
         quarterDarkGreens(t);
       },
       flux + " (points with luminances below  5.0E3 " + share},
      {"-L0.5 -U5000",
       [](Settings& s, Calibration&, LightSums&, ImageTotals*) {
         s.lowerLuminanceLimit = 0.5;
         s.upperLuminanceLimit = 5000.0;
       },
       flux + " (points with luminances over  0.50   and below  5.0E3 )\n"},
      {"every green cell overfull: no share of nothing",
       [](Settings&, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         // Both counts are 0, so the share would be 0 / 0; neither mark nor share may be printed.
         for (int p = 1; p <= 2; ++p) t[p].cellCount = t[p].nonZeroCount = 0;
       },
       fluxGeometry + " (summing pixels below 15850)\n"},
      {"DMSP average luminance",
       [](Settings& s, Calibration& c, LightSums& l, ImageTotals*) {
         withGeometry(c, l);
         s.dmspPower = true;
         l.luminanceSum = 12288.0;  // x omega = 3, over 2 sr
       },
       fluxGeometry + "# and average luminance is 1.500\n (summing pixels below 15850)\n"},
      {"DMSP average without any solid angle",
       [](Settings& s, Calibration&, LightSums& l, ImageTotals*) {
         s.dmspPower = true;
         l.luminanceSum = 5.0;
         // The average divides by the solid angle, so a sum of 0 must yield question marks instead
         // of a quotient.
         l.solidAngleSum = 0.0;
       },
       flux + "# and average luminance is ???\n (summing pixels below 15850)\n"},
      {"-A with geometry",
       [](Settings& s, Calibration& c, LightSums& l, ImageTotals* t) {
         withGeometry(c, l);
         quarterDarkGreens(t);
         s.arbitraryScale = true;
         s.lowerLuminanceLimit = 0.5;
         // 65536 / 4096 = 16 sr is far above the bound of 3, which shows that the arbitrary scale
         // itself suppresses the SQM line. The printed 3.0 is the luminance sum, 12288 / 4096, not
         // the illuminance.
         l.solidAngleSum = 65536.0;  // 16 sr: still no SQM line
         l.luminanceSum = 12288.0;
       },
       "# (some illum) from16.00 sr 3.0   \n"},
      {"-A without geometry, with DMSP",
       [](Settings& s, Calibration&, LightSums& l, ImageTotals*) {
         s.arbitraryScale = true;
         s.dmspPower = true;
         // Without geometry nothing is scaled: 3.0 is printed as it is, and the average is 3 / 2 =
         // 1.5 over the starting solid angle.
         l.luminanceSum = 3.0;
       },
       "# (some illum) from ??? sr 3.0   \n# and average luminance is 1.500\n"},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linesOf(c), c.expected);
  }
}

// The lines show the solid angle in steradians without changing the sums, which
// the radial table reads as well: written twice, they come out the same.
TEST(LightLines, SolidAngleInSteradiansLeavesTheSums) {
  Settings s;
  Calibration cal;
  cal.exposureKnown = true;
  cal.geometryKnown = true;
  cal.cellSolidAngle = kOmega;
  LightSums sums;
  sums.solidAngleSum = 8192.0;
  sums.illuminanceSum = 100.0;
  ImageTotals totals[4];
  OutChannel first, second;
  first.openMemory();
  second.openMemory();
  // If the first call scaled the sum in place, the second would scale 2 again and print 0.00 sr.
  writeLightLines(sums, s, cal, totals, first);
  writeLightLines(sums, s, cal, totals, second);
  EXPECT_EQ(sums.solidAngleSum, 8192.0);
  EXPECT_EQ(first.text(), second.text());
  // Two empty or equally wrong texts would also be equal, so the converted value itself is
  // checked: 8192 / 4096 = 2.00.
  EXPECT_NE(first.text().find("# flux from 2.00 sr ("), std::string::npos) << first.text();
}

}  // namespace
