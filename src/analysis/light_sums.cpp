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

// The magnitude is undefined for a reading of 0 or less; it is then written as
// "???" in its field.
void appendSqmReading(std::string& line, long double sqm, long double omega) {
  const long double s = sqm * omega / 1.53L;
  line += sigTextPadded(2, 7, s);
  line += " nt,";
  if (s > 0.0L) {
    const long double arcsec = kPi / 180.0L / 3600.0L;
    const long double m = -2.5L * std::log(s * (arcsec * arcsec) / 2.54e-06L) / 2.302585093L;
    line += fixedText(m, 6, 2);
  } else {
    line += "   ???";
  }
  line += " mag)";
}

namespace {

// The average luminance over the covered solid angle; "???" when no solid angle
// was covered.
// solidAngle: the covered solid angle, the sum already multiplied by omega.
std::string averageLuminanceLine(const LightSums& sums, double solidAngle, long double omega) {
  std::string line = "# and average luminance is";
  if (solidAngle != 0.0) {
    line += sigText(3, static_cast<long double>(sums.luminanceSum) * omega /
                           static_cast<long double>(solidAngle));
  } else {
    line += " ???";
  }
  return line;
}

}  // namespace

void addLightCell(LightSums& sums, const Settings& settings, const Calibration& calibration,
                  const CellState& cell) {
  const PointGeometry& pg = cell.geometry;
  const int x = cell.x;
  const int d = cell.doubleLine;
  const long double l = cell.cellLuminance;
  sums.luminanceSum = stored(sums.luminanceSum + l);

  const long double s = pg.solidAngleDivisor;
  if (pg.cosOffAxis > 0.0) {
    sums.illuminanceSum = stored(sums.illuminanceSum + l * pg.cosOffAxis / s);
    sums.sqmSum = stored(sums.sqmSum + l * pg.sqmWeight / s);
    sums.solidAngleSum = stored(sums.solidAngleSum + 1.0L / s);
  }

  if (!calibration.veilingLuminance) return;
  if (settings.focalMultiplier > 0.0) {
    // Angular distance from the seeing point, in degrees.
    const long double tv =
        settings.seeingPointCentre
            ? static_cast<long double>(pg.offAxisAngleDeg)
            : static_cast<long double>(angularDistance(pg.imageAzimuth, pg.offAxisAngle,
                                                       calibration.seeingAzimuth,
                                                       calibration.seeingOffAxis));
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

void writeLightLines(const LightSums& sums, const Settings& settings,
                     const Calibration& calibration, const ImageTotals totals[4], OutChannel& out) {
  const long double omega = calibration.cellSolidAngle;
  const double solidAngle = stored(sums.solidAngleSum * omega);

  if (!calibration.exposureKnown) {
    out.putLine("");
    return;
  }

  if (settings.arbitraryScale) {
    std::string line = "# (some illum) from";
    if (calibration.geometryKnown) {
      line += fixedText(solidAngle, 5, 2);
      line += " sr";
    } else {
      line += " ??? sr";
    }
    line += sigTextPadded(1, 7, sums.luminanceSum * omega);
    out.putLine(line);
    if (settings.dmspPower) out.putLine(averageLuminanceLine(sums, solidAngle, omega));
    return;
  }

  // The two greens (colours 2 and 3): how many of their cells are not zero.
  const ImageTotals& g1 = totals[positionOf(settings, 1)];
  const ImageTotals& g2 = totals[positionOf(settings, 2)];
  const long double gNonZero = static_cast<long double>(g1.nonZeroCount + g2.nonZeroCount);
  const long double gCells = static_cast<long double>(g1.cellCount + g2.cellCount);
  const bool lowerSet = settings.lowerLuminanceLimit != kDefaultLowerLuminanceLimit;
  const bool upperSet = settings.upperLuminanceLimit != kDefaultUpperLuminanceLimit;

  std::string line;
  if (calibration.geometryKnown) {
    if (calibration.veilingLuminance) {
      line = "# veiling luminance ";
      line += sigTextPadded(1, 6, sums.veilingSum * 18.0L * omega);
      line += " cd/m2,";
    } else {
      line = "#";
    }
    line += " flux from";
    line += sigText(2, solidAngle);
    if (gNonZero * 1.01L < gCells && !lowerSet) {
      line += "*";
      line += fixedText(gNonZero / gCells, 4, 2);
    }
    line += " sr (";
    line += sigText(2, omega);
    line += " sr/4px) is ";
  } else {
    line = "# flux from ??? sr";
  }
  line += sigTextPadded(2, 7, sums.illuminanceSum * omega);
  line += " lx";
  out.putLine(line);

  if (solidAngle > 3.0) {
    line = " (SQM";
    appendSqmReading(line, sums.sqmSum, omega);
    out.putLine(line);
  }

  if (settings.dmspPower) out.putLine(averageLuminanceLine(sums, solidAngle, omega));

  if (!lowerSet && !upperSet) {
    line = " (summing pixels below ";
    line += intText(settings.overfullLimit, 5);
  } else if (!upperSet) {
    line = " (points with luminances over ";
    line += sigTextPadded(1, 7, settings.lowerLuminanceLimit);
  } else if (!lowerSet) {
    line = " (points with luminances below ";
    line += sigTextPadded(1, 7, settings.upperLuminanceLimit);
  } else {
    line = " (points with luminances over ";
    line += sigTextPadded(1, 7, settings.lowerLuminanceLimit);
    line += " and below ";
    line += sigTextPadded(1, 7, settings.upperLuminanceLimit);
  }
  // The share of non-zero green cells, unless nearly all are non-zero, the
  // lower limit already cuts the dark cells, or there is no green cell at all.
  if (gNonZero * 1.01L > gCells || settings.lowerLuminanceLimit > kDefaultLowerLuminanceLimit ||
      gCells == 0.0L) {
    line += ")";
  } else {
    line += " and with non-zero green: there is";
    line += fixedText(gNonZero * 100.0L / gCells, 5, 1);
    line += " % of them)";
  }
  out.putLine(line);
}
