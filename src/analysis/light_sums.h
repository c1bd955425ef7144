// Light sums over the counted cells: luminance, illuminance, sky-quality-meter
// sum, solid angle and veiling luminance, and the light lines after the pass.
#pragma once

#include <string>

#include "cell.h"
#include "totals.h"
#include "calibration/calibration.h"
#include "geometry/geometry.h"
#include "settings.h"
#include "table_rows.h"
#include "text/checked_io.h"

struct LightSums {
  double luminanceSum = 0.0;
  double illuminanceSum = 0.0;
  double sqmSum = 0.0;
  double solidAngleSum = 0.0;
  double veilingSum = 0.0;
};

// Adds a counted cell by its luminance, point geometry and place. It reads the
// luminance and, with the geometry known, each cell's own geometry (the
// azimuth too for the veiling luminance toward a seeing point off the centre;
// with the geometry unknown the axis's geometry is every cell's).
inline CellReads lightCellReads(const Settings& settings, const Calibration& calibration) {
  return CellReads{.luminance = true,
                   .positionsDiffer = calibration.geometryKnown,
                   .azimuth = calibration.veilingLuminance && settings.focalMultiplier > 0.0 &&
                              !settings.seeingPointCentre};
}
void addLightCell(LightSums& sums, const Settings& settings, const Calibration& calibration,
                  const CellState& cell);
// Whether the veiling luminance reads nothing of a cell but its place, its
// luminance, its divisor s and its off-axis angle: in the image plane, or through
// a fisheye converter toward a seeing point at the centre.
inline bool veilingTakesAngleOrPlace(const Settings& settings) {
  return !(settings.focalMultiplier > 0.0) || settings.seeingPointCentre;
}
// The veiling sum's term of a counted cell of luminance L at x on double line d
// (addLightCell's last term), with its divisor s and, through a fisheye
// converter, its angular distance tv from the seeing point in degrees.
void addVeilingTerm(LightSums& sums, const Settings& settings, const Calibration& calibration,
                    int x, int d, double L, double s, long double tv);

// The sums of luminance, illuminance, meter reading and solid angle of a
// counted cell of luminance l, from its cos theta, meter weight and divisor s
// (addLightCell's terms before the veiling luminance), with inverse the cell's
// solid angle 1 / s in extended precision (1.0L / s, which a caller may keep
// for cells of the same s). Each sum is formed in extended precision and kept
// as a double after every cell.
inline void addLightTermsWithInverse(LightSums& sums, double l, double cosOffAxis,
                                     double sqmWeight, double solidAngleDivisor,
                                     long double inverse) {
  const long double lum = l;
  sums.luminanceSum = static_cast<double>(sums.luminanceSum + lum);
  const long double s = solidAngleDivisor;
  if (cosOffAxis > 0.0) {
    sums.illuminanceSum = static_cast<double>(sums.illuminanceSum + lum * cosOffAxis / s);
    sums.sqmSum = static_cast<double>(sums.sqmSum + lum * sqmWeight / s);
    sums.solidAngleSum = static_cast<double>(sums.solidAngleSum + inverse);
  }
}
inline void addLightTerms(LightSums& sums, double l, double cosOffAxis, double sqmWeight,
                          double solidAngleDivisor) {
  addLightTermsWithInverse(sums, l, cosOffAxis, sqmWeight, solidAngleDivisor,
                           1.0L / static_cast<long double>(solidAngleDivisor));
}

// With the geometry unknown every cell lies on the optical axis, where cos theta,
// the divisor s and the meter weight are 1: the illuminance and meter sums grow
// exactly as the luminance sum does, and the solid-angle sum (1 / s per cell)
// counts the cells. The pass then adds only these two, or, when every
// luminance is a zero (which leaves the luminance sum at +0), only the count,
// and finishAxisLightSums copies the luminance sum to the other two after the
// last cell.
inline bool lightSumsOnTheAxis(const Calibration& calibration) {
  return !calibration.geometryKnown && !calibration.veilingLuminance;
}
// It reads a cell's luminance alone.
inline constexpr CellReads kAxisLightCellReads{.luminance = true};
inline void addAxisLightCell(LightSums& sums, double L) {
  sums.luminanceSum =
      static_cast<double>(static_cast<long double>(sums.luminanceSum) + static_cast<long double>(L));
  sums.solidAngleSum += 1.0;
}
// It reads nothing of a cell but that it is counted.
inline constexpr CellReads kCountedLightCellReads{};
inline void countAxisLightCell(LightSums& sums) { sums.solidAngleSum += 1.0; }
// The same for n cells at once: the count is a whole number far below 2^53, so
// adding n gives the sum that n additions of 1 give.
inline void countAxisLightCells(LightSums& sums, int n) {
  sums.solidAngleSum += static_cast<double>(n);
}
inline void finishAxisLightSums(LightSums& sums) {
  sums.illuminanceSum = sums.luminanceSum;
  sums.sqmSum = sums.luminanceSum;
}

// The numbers of the light lines.
LightFigures lightFigures(const LightSums& sums, const Settings& settings,
                          const Calibration& calibration, const ImageTotals totals[4]);

// The light lines (to standard output), after the percentiles; the sums stay
// as they are for the radial table.
void writeLightLines(const LightSums& sums, const Settings& settings,
                     const Calibration& calibration, const ImageTotals totals[4], OutChannel& out);

// Appends the sky-quality-meter reading of the sum sqm (before the multiplication
// by omega): S (cd/m2) padded to 7, " nt,", the magnitude per square arcsecond
// M:6:2 and " mag)". Shared by the light lines and the radial table heading.
void appendSqmReading(std::string& line, long double sqm, long double omega);
