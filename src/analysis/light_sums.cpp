// Light sums over the counted cells and the light lines written after the pass:
// illuminance at the lens, covered solid angle, the sky-quality-meter reading,
// the veiling luminance at the seeing point and the luminance limits in force.
#include "analysis/light_sums.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "geometry/geometry_terms.h"
#include "text/text.h"

namespace {

using geometry_terms::kPi;
// Cells closer to the seeing point than this (squared degrees) are left out.
constexpr long double kMinVeilingDistance2 = 0.1L;

inline double stored(long double x) { return static_cast<double>(x); }

}  // namespace

namespace {

// The sky-quality-meter reading of the sum sqm (before the multiplication by
// omega): S in cd/m2 and, for S above 0, the magnitude per square arcsecond.
void sqmReading(long double sqm, long double omega, long double& s, bool& magnitudeDefined,
                long double& magnitude) {
  s = sqm * omega / 1.53L;
  magnitudeDefined = s > 0.0L;
  if (magnitudeDefined) {
    const long double arcsec = kPi / 180.0L / 3600.0L;
    magnitude = -2.5L * std::log(s * (arcsec * arcsec) / 2.54e-06L) / 2.302585093L;
  }
}

void appendSqmFigures(std::string& line, long double s, bool magnitudeDefined,
                      long double magnitude) {
  line += sigTextPadded(2, 7, s);
  line += " nt,";
  line += magnitudeDefined ? fixedText(magnitude, 6, 2) : std::string("   ???");
  line += " mag)";
}

// The DMSP line: the average luminance over the covered solid angle, "???"
// when no solid angle was covered.
std::string averageLuminanceLine(const LightFigures& f) {
  std::string line = "# and average luminance is";
  line += f.averageDefined ? sigText(3, f.averageLuminance) : std::string(" ???");
  return line;
}

}  // namespace

// The magnitude is undefined for a reading of 0 or less; it is then written as
// "???" in its field.
void appendSqmReading(std::string& line, long double sqm, long double omega) {
  long double s = 0.0L, magnitude = 0.0L;
  bool defined = false;
  sqmReading(sqm, omega, s, defined, magnitude);
  appendSqmFigures(line, s, defined, magnitude);
}

void addLightCell(LightSums& sums, const Settings& settings, const Calibration& calibration,
                  const CellState& cell) {
  const PointGeometry& pg = cell.geometry;
  const int x = cell.x;
  const int d = cell.doubleLine;
  addLightTerms(sums, cell.cellLuminance, pg.cosOffAxis, pg.sqmWeight, pg.solidAngleDivisor);

  if (!calibration.veilingLuminance) return;
  // Angular distance from the seeing point, in degrees, through a fisheye converter.
  long double tv = 0.0L;
  if (settings.focalMultiplier > 0.0) {
    tv = settings.seeingPointCentre
             ? static_cast<long double>(pg.offAxisAngleDeg)
             : static_cast<long double>(
                   angularDistanceFrom(calibration.seeingOrigin, pg.imageAzimuth, pg.offAxisAngle));
  }
  addVeilingTerm(sums, settings, calibration, x, d, cell.cellLuminance, pg.solidAngleDivisor, tv);
}

void addVeilingTerm(LightSums& sums, const Settings& settings, const Calibration& calibration,
                    int x, int d, double L, double solidAngleDivisor, long double tv) {
  const long double l = L;
  const long double s = solidAngleDivisor;
  if (settings.focalMultiplier > 0.0) {
    const long double tv2 = tv * tv;
    if (tv2 > kMinVeilingDistance2) sums.veilingSum = stored(sums.veilingSum + l / tv2 / s);
  } else {
    // Rectilinear view: distance in the image plane, in degrees.
    const long double ex = (static_cast<long double>(x) - calibration.seeingX) *
                           static_cast<long double>(calibration.cellWidthDeg);
    const long double ey = (static_cast<long double>(d) - calibration.seeingY) *
                           static_cast<long double>(calibration.cellHeightDeg);
    const long double tv2 = ex * ex + ey * ey;
    if (tv2 > kMinVeilingDistance2) sums.veilingSum = stored(sums.veilingSum + l / tv2);
  }
}

LightFigures lightFigures(const LightSums& sums, const Settings& settings,
                          const Calibration& calibration, const ImageTotals totals[4]) {
  LightFigures f;
  const long double omega = calibration.cellSolidAngle;
  f.exposureKnown = calibration.exposureKnown;
  f.arbitraryScale = settings.arbitraryScale;
  f.geometryKnown = calibration.geometryKnown;
  f.solidAngle = stored(sums.solidAngleSum * omega);
  f.cellSolidAngle = omega;
  f.someIllum = sums.luminanceSum * omega;
  // The average luminance over the covered solid angle (-R); none when no
  // solid angle was covered.
  f.averageShown = settings.dmspPower;
  f.averageDefined = f.solidAngle != 0.0;
  if (f.averageDefined) {
    f.averageLuminance = static_cast<long double>(sums.luminanceSum) * omega /
                         static_cast<long double>(f.solidAngle);
  }

  // The two greens (colours 2 and 3): how many of their cells are not zero.
  const ImageTotals& g1 = totals[positionOf(settings, 1)];
  const ImageTotals& g2 = totals[positionOf(settings, 2)];
  const long double gNonZero = static_cast<long double>(g1.nonZeroCount + g2.nonZeroCount);
  const long double gCells = static_cast<long double>(g1.cellCount + g2.cellCount);
  f.lowerSet = settings.lowerLuminanceLimit != kDefaultLowerLuminanceLimit;
  f.upperSet = settings.upperLuminanceLimit != kDefaultUpperLuminanceLimit;
  f.lowerLimit = settings.lowerLuminanceLimit;
  f.upperLimit = settings.upperLuminanceLimit;
  f.overfullLimit = settings.overfullLimit;

  f.veiling = calibration.geometryKnown && calibration.veilingLuminance;
  f.veilingLuminance = sums.veilingSum * 18.0L * omega;
  f.greenMark = calibration.geometryKnown && gNonZero * 1.01L < gCells && !f.lowerSet;
  if (f.greenMark) f.greenShare = gNonZero / gCells;
  f.illuminance = sums.illuminanceSum * omega;
  f.sqm = f.solidAngle > 3.0;
  if (f.sqm) sqmReading(sums.sqmSum, omega, f.sqmLuminance, f.sqmMagnitudeDefined, f.sqmMagnitude);
  // The share of non-zero green cells, unless nearly all are non-zero, the
  // lower limit already cuts the dark cells, or there is no green cell at all.
  f.greenPercentShown = !(gNonZero * 1.01L > gCells ||
                          settings.lowerLuminanceLimit > kDefaultLowerLuminanceLimit ||
                          gCells == 0.0L);
  if (f.greenPercentShown) f.greenPercent = gNonZero * 100.0L / gCells;
  return f;
}

void writeLightLines(const LightSums& sums, const Settings& settings,
                     const Calibration& calibration, const ImageTotals totals[4], OutChannel& out) {
  const LightFigures f = lightFigures(sums, settings, calibration, totals);
  if (!f.exposureKnown) {
    out.putLine("");
    return;
  }

  if (f.arbitraryScale) {
    std::string line = "# (some illum) from";
    if (f.geometryKnown) {
      line += fixedText(f.solidAngle, 5, 2);
      line += " sr";
    } else {
      line += " ??? sr";
    }
    line += sigTextPadded(1, 7, f.someIllum);
    out.putLine(line);
    if (f.averageShown) out.putLine(averageLuminanceLine(f));
    return;
  }

  std::string line;
  if (f.geometryKnown) {
    if (f.veiling) {
      line = "# veiling luminance ";
      line += sigTextPadded(1, 6, f.veilingLuminance);
      line += " cd/m2,";
    } else {
      line = "#";
    }
    line += " flux from";
    line += sigText(2, f.solidAngle);
    if (f.greenMark) {
      line += "*";
      line += fixedText(f.greenShare, 4, 2);
    }
    line += " sr (";
    line += sigText(2, f.cellSolidAngle);
    line += " sr/4px) is ";
  } else {
    line = "# flux from ??? sr";
  }
  line += sigTextPadded(2, 7, f.illuminance);
  line += " lx";
  out.putLine(line);

  if (f.sqm) {
    line = " (SQM";
    appendSqmFigures(line, f.sqmLuminance, f.sqmMagnitudeDefined, f.sqmMagnitude);
    out.putLine(line);
  }

  if (f.averageShown) out.putLine(averageLuminanceLine(f));

  if (!f.lowerSet && !f.upperSet) {
    line = " (summing pixels below ";
    line += intText(f.overfullLimit, 5);
  } else if (!f.upperSet) {
    line = " (points with luminances over ";
    line += sigTextPadded(1, 7, f.lowerLimit);
  } else if (!f.lowerSet) {
    line = " (points with luminances below ";
    line += sigTextPadded(1, 7, f.upperLimit);
  } else {
    line = " (points with luminances over ";
    line += sigTextPadded(1, 7, f.lowerLimit);
    line += " and below ";
    line += sigTextPadded(1, 7, f.upperLimit);
  }
  if (f.greenPercentShown) {
    line += " and with non-zero green: there is";
    line += fixedText(f.greenPercent, 5, 1);
    line += " % of them)";
  } else {
    line += ")";
  }
  out.putLine(line);
}
