// Luminance calibration: the constants that turn raw values into cd/m2 and cell
// positions into directions, derived once before the pass.
#pragma once

#include <array>
#include <cstdint>

#include "calibration/exif_info.h"
#include "cell.h"
#include "colour_model.h"
#include "frames/frame_geometry.h"
#include "geometry/geometry.h"
#include "settings.h"

// The colour multipliers in force: those of the command line, settled for -M
// and the fuji layout.
struct ColourMultipliers {
  std::array<double, 3> radianceRGB{};
  std::array<double, 3> luminanceRGB{};
  std::array<double, 4> radianceYCGM{};
  std::array<double, 4> luminanceYCGM{};
};

struct Calibration {
  ColourMultipliers multipliers;
  bool exposureKnown = false;
  double exposureFactor = 1.0;      // H = ISO x t / N^2
  double reciprocalExposure = 0.0;  // 1 / H; stays 0 without an info file
  double luminanceBase = 0.0;       // (1 / H) / luminanceDivider
  // Colour coefficients. RGB: kR, kG (each green), kB. YCGM: kY, kC, kG, kM.
  double kR = 0.0, kG = 0.0, kB = 0.0;
  double kY = 0.0, kC = 0.0, kM = 0.0;
  bool geometryKnown = false;
  double focalLength = 0.0;  // after the focal multiplier
  double sensorWidth = 0.0;  // after -W
  double cellSolidAngle = 1.0;
  double cellWidthDeg = 0.0;
  double cellHeightDeg = 0.0;
  bool fisheyeConverter = false;  // 0 < focalMultiplier < 0.4
  bool falloffCompensation = false;
  // Veiling luminance (-G): on only when the geometry is known.
  bool veilingLuminance = false;
  double seeingX = 0.0;  // seeing point, a 0 replaced by the image centre
  double seeingY = 0.0;
  double seeingAzimuth = 0.0;   // direction evaluated at the coordinates as given
  double seeingOffAxis = 0.0;
  // That direction's terms of the angular distance from it (placeSeeingPoint).
  AngularOrigin seeingOrigin;
  // Constants of the coded luminance image.
  double logBase = 0.0;   // ln(baseLuminance)
  double codeStep = 0.0;  // ln(10) / stepsPerDecade
};

// The divider T x H of the percentile readings: the luminance divider times
// the exposure factor. The readings need a known exposure and a divider other
// than 0.
inline long double readingScale(const Settings& settings, const Calibration& calibration) {
  return static_cast<long double>(settings.luminanceDivider) * calibration.exposureFactor;
}
inline bool percentileReadings(const Settings& settings, const Calibration& calibration) {
  return calibration.exposureKnown && readingScale(settings, calibration) != 0.0L;
}

// The colour multipliers of the command line (-M, -MR, -ML, fuji) settled.
ColourMultipliers settleMultipliers(const Settings& settings);
// Exposure factor from the info file's values (called at the end of reading it).
void deriveExposure(const ExifInfo& info, Calibration& calibration);
// Everything else (the settled multipliers too), after the info file and
// before the output images. Fills the lens model.
void calibrate(const Settings& settings, const FrameGeometry& geometry, const ExifInfo& info,
               Calibration& calibration, LensModel& lens);

// The luminance weights of the colours (cd/m2 per raw unit) of the colour system.
inline ColourWeights luminanceWeights(const Settings& settings, const Calibration& c) {
  if (settings.ycgmColours) return ColourWeights{true, {c.kY, c.kC, c.kG, c.kM}};
  return ColourWeights{false, {c.kR, c.kG, c.kG, c.kB}};
}

// Luminance of a cell from its corrected values (by position), before falloff
// compensation and limits: the colour model less the luminance black, or with
// -R the DMSP power form, the sum of the positive values raised to 1.5. What
// it reads of the settings and the calibration is gathered once in the form
// (the pass forms every cell's luminance with it).
struct CellLuminanceForm {
  bool dmspPower = false;
  long double luminanceBase = 0.0L;
  int positions[4] = {0, 1, 2, 3};  // of the colours 0..3
  ColourWeights weights;
  long double black = 0.0L;
};
// black: the blacks record's luminanceBlack.
CellLuminanceForm cellLuminanceForm(const Settings& settings, const Calibration& calibration,
                                    double black);
double dmspLuminance(const CellLuminanceForm& form, const std::uint16_t v[4]);

// Whether the pass divides each cell luminance by the light falloff at the
// cell (the DMSP power form takes none).
inline bool luminanceFalloffCompensated(const Settings& settings, const Calibration& calibration) {
  return calibration.falloffCompensation && !settings.dmspPower;
}
// What forming a cell's luminance reads of its point geometry: the falloff
// factor when the falloff is compensated, at each cell's own position where it
// differs from cell to cell (the fuji layout's by the distance from the centre,
// the fisheye converter's by the off-axis angle of a known geometry).
inline CellReads cellLuminanceReads(const Settings& settings, const Calibration& calibration) {
  const bool falloff = luminanceFalloffCompensated(settings, calibration);
  return CellReads{.positionsDiffer = falloff && (settings.fujiLayout || calibration.geometryKnown),
                   .falloff = falloff};
}
// Every cell luminance of the pass is a zero (of one sign or the other): the
// DMSP base or every weight is 0, as without an info file, and no falloff
// factor divides it.
inline bool cellLuminanceAlwaysZero(const Settings& settings, const Calibration& calibration) {
  if (luminanceFalloffCompensated(settings, calibration)) return false;
  if (settings.dmspPower) return calibration.luminanceBase == 0.0;
  const ColourWeights weights = luminanceWeights(settings, calibration);
  const long double* w = weights.w;
  return w[0] == 0.0L && w[1] == 0.0L && w[3] == 0.0L && (!weights.ycgm || w[2] == 0.0L);
}

inline double cellLuminance(const CellLuminanceForm& form, const std::uint16_t v[4]) {
  if (form.dmspPower) return dmspLuminance(form, v);
  const int* at = form.positions;
  return static_cast<double>(colourSum(form.weights, v[at[0]], v[at[1]], v[at[2]], v[at[3]],
                                       form.black));
}

// The same luminances formed from whole numbers, for the pass's line kernels.
// When the black is a whole number of at most 65535 in size, every value less
// the black (and both greens less twice the black) is an int that long double
// holds exactly, so the int converted is the difference that colourSum forms;
// and weights that are doubles (as luminanceWeights makes them) weigh as
// doubles alike. usable says whether both hold and the form is not the DMSP
// power form; luminanceOf then gives cellLuminance's bits.
struct WholeLuminanceForm {
  bool usable = false;
  bool ycgm = false;
  int black = 0;
  int positions[4] = {0, 1, 2, 3};  // of the colours 0..3
  double w[4] = {0.0, 0.0, 0.0, 0.0};
};
WholeLuminanceForm wholeLuminanceForm(const CellLuminanceForm& form);

inline double luminanceOf(const WholeLuminanceForm& form, const std::uint16_t v[4]) {
  const int* at = form.positions;
  const int b = form.black;
  const int v1 = v[at[1]];
  const int v2 = v[at[2]];
  const int green = form.ycgm ? v1 - b : v1 + v2 - 2 * b;
  return static_cast<double>(weighColourDifferences(form.ycgm, form.w, v[at[0]] - b, green,
                                                    v2 - b, v[at[3]] - b));
}
