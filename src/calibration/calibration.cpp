#include "calibration/calibration.h"

#include <algorithm>
#include <cmath>

#include "frames/dark_correction.h"
#include "geometry/geometry_terms.h"

namespace {

using geometry_terms::kPi;

// Fisheye converters are named by a focal multiplier below 0.4.
bool isFisheyeConverter(double focalMultiplier) {
  return focalMultiplier > 0.0 && focalMultiplier < 0.4;
}

std::uint16_t clampedCentre(long value) {
  return static_cast<std::uint16_t>(std::clamp<long>(value, 0, 65535));
}

}  // namespace

ColourMultipliers settleMultipliers(const Settings& settings) {
  ColourMultipliers m{settings.radianceMultipliersRGB, settings.luminanceMultipliersRGB,
                      settings.radianceMultipliersYCGM, settings.luminanceMultipliersYCGM};
  if (settings.directMultipliersGiven) {
    if (settings.ycgmColours) {
      for (std::size_t k = 0; k < 4; ++k) {
        m.luminanceYCGM[k] = settings.directMultipliers[k];
        m.radianceYCGM[k] = 1.0;
      }
    } else {
      for (std::size_t k = 0; k < 3; ++k) m.luminanceRGB[k] = settings.directMultipliers[k];
      // The green radiance multiplier keeps its value.
      m.radianceRGB[0] = 1.0;
      m.radianceRGB[2] = 1.0;
    }
  } else if (settings.fujiLayout) {
    if (!settings.radianceMultipliersGiven) {
      m.radianceRGB[0] = 1.73;
      m.radianceRGB[2] = 1.57;
    }
    if (!settings.luminanceMultipliersGiven) m.luminanceRGB = {0.35, 0.65, 0.0};
  }
  return m;
}

void deriveExposure(const ExifInfo& info, Calibration& calibration) {
  // Without an info file the reciprocal is never formed and every luminance is 0.
  if (!info.infoRead) return;
  calibration.exposureKnown =
      info.exposureTime > 0.0 && info.fNumber > 0.0 && info.isoSpeed > 0;
  if (calibration.exposureKnown) {
    const long double n = info.fNumber;
    const auto h = static_cast<double>(static_cast<long double>(info.isoSpeed) *
                                       info.exposureTime / (n * n));
    // Values so extreme that H leaves the range of a double count as unknown,
    // so that no infinite base reaches the coefficients.
    if (h > 0.0 && std::isfinite(h)) {
      calibration.exposureFactor = h;
    } else {
      calibration.exposureKnown = false;
      calibration.exposureFactor = 1.0;
    }
  }
  calibration.reciprocalExposure = static_cast<double>(1.0L / calibration.exposureFactor);
}

namespace {

// 1. The lens: focal length and sensor width, whether the geometry is known,
// the cell angles and the image centre.
void calibrateLens(const Settings& settings, const FrameGeometry& geometry, const ExifInfo& info,
                   Calibration& cal, LensModel& lens) {
  cal.sensorWidth = settings.ccdWidth > 0.0 ? settings.ccdWidth : info.sensorWidth;
  cal.focalLength = info.focalLength;
  if (settings.focalMultiplier > 0.0)
    cal.focalLength =
        static_cast<double>(static_cast<long double>(cal.focalLength) * settings.focalMultiplier);

  cal.fisheyeConverter = isFisheyeConverter(settings.focalMultiplier);
  cal.falloffCompensation =
      !settings.noFalloffCompensation && (cal.fisheyeConverter || settings.fujiLayout);

  const int imageWidth = geometry.rowSamples;
  cal.geometryKnown = cal.focalLength > 0.0 && cal.sensorWidth > 0.0 && imageWidth > 0;

  lens.focalMultiplier = settings.focalMultiplier;
  lens.fujiLayout = settings.fujiLayout;
  lens.horizonAzimuth = settings.horizonAzimuth;

  cal.seeingX = settings.seeingPointX;
  cal.seeingY = settings.seeingPointY;
  if (cal.geometryKnown) {
    const long double span = static_cast<long double>(imageWidth) * cal.focalLength;
    // A cell is two pixels wide; in the fuji layout a double line is one pixel high.
    const long double angleX = 2.0L * cal.sensorWidth / span;
    const long double angleY = settings.fujiLayout ? cal.sensorWidth / span : angleX;
    lens.cellAngleX = static_cast<double>(angleX);
    lens.cellAngleY = static_cast<double>(angleY);
    cal.cellSolidAngle =
        static_cast<double>(static_cast<long double>(lens.cellAngleX) * lens.cellAngleY);
    cal.cellWidthDeg = static_cast<double>(lens.cellAngleX * 180.0L / kPi);
    cal.cellHeightDeg = static_cast<double>(lens.cellAngleY * 180.0L / kPi);

    long centreX = imageWidth / 4;
    long centreY = geometry.doubleLines / 2;
    if (cal.fisheyeConverter) {
      centreX -= 8;
      centreY += 19;
    }
    if (settings.fujiLayout) {
      centreX += 13;
      centreY += 70;
    }
    lens.imageCentreX = clampedCentre(centreX);
    lens.imageCentreY = clampedCentre(centreY);
  } else {
    // Every position lies on the axis.
    lens.imageCentreX = 0;
    lens.imageCentreY = 0;
    lens.cellAngleX = 0.0;
    lens.cellAngleY = 0.0;
    cal.cellSolidAngle = 1.0;
    cal.cellWidthDeg = 0.0;
    cal.cellHeightDeg = 0.0;
  }

}

// 2. The seeing point and the veiling luminance.
void placeSeeingPoint(const Settings& settings, Calibration& cal, const LensModel& lens) {
  if (cal.geometryKnown) {
    // The seeing point's direction is that of the coordinates as given; only then
    // does a 0 coordinate stand for the image centre.
    if (!settings.seeingPointCentre) {
      PointGeometry pg;
      pointGeometry(lens, settings.seeingPointX, settings.seeingPointY, pg);
      cal.seeingAzimuth = pg.imageAzimuth;
      cal.seeingOffAxis = pg.offAxisAngle;
    }
    cal.seeingOrigin = angularOrigin(cal.seeingAzimuth, cal.seeingOffAxis);
    if (cal.seeingX == 0.0) cal.seeingX = lens.imageCentreX;
    if (cal.seeingY == 0.0) cal.seeingY = lens.imageCentreY;
  }
  cal.veilingLuminance = settings.veilingLuminance && cal.geometryKnown;

}

// 3. What the lens model evaluates beyond the angles.
void completeLensModel(const Settings& settings, const Calibration& cal, LensModel& lens) {
  // The lens model turns directions into the horizon frame only for the
  // consumers that read them there; the fuji falloff follows the focal length.
  lens.horizonFrame = (settings.radialTable && settings.horizonMode) || settings.cylinderImage;
  lens.devignettingZone = settings.fujiLayout ? chooseDevignettingZone(cal.focalLength) : 0;

}

// 4. The constants of the coded luminance image.
void codedImageConstants(const Settings& settings, Calibration& cal) {
  // Constants of the coded image. A base without a logarithm (negative, or out
  // of range) codes as the default base; steps of 0 never pass the option check.
  const long double base = settings.baseLuminance;
  const long double logBase =
      (base > 0.0L && std::isfinite(settings.baseLuminance)) ? std::log(base)
                                                              : std::log(kDefaultBaseLuminance);
  const int steps = settings.stepsPerDecade > 0 ? settings.stepsPerDecade : kDefaultStepsPerDecade;
  cal.logBase = static_cast<double>(logBase);
  cal.codeStep = static_cast<double>(std::log(10.0L) / steps);

}

// 5. The luminance base and the colour coefficients.
void colourCoefficients(const Settings& settings, Calibration& cal) {
  // cd/m2 per raw unit. A zero divider would make it infinite (or undefined
  // without an info file); it then gives no luminance at all.
  const long double luminanceBase =
      static_cast<long double>(cal.reciprocalExposure) / settings.luminanceDivider;
  cal.luminanceBase = std::isfinite(luminanceBase) ? static_cast<double>(luminanceBase) : 0.0;

  const long double lb = cal.luminanceBase;
  const auto& mlRgb = cal.multipliers.luminanceRGB;
  const auto& mrRgb = cal.multipliers.radianceRGB;
  cal.kR = static_cast<double>(static_cast<long double>(mlRgb[0]) * mrRgb[0] * lb);
  cal.kB = static_cast<double>(static_cast<long double>(mlRgb[2]) * mrRgb[2] * lb);
  // Half, because the cell holds two greens, each multiplied by kG.
  cal.kG = static_cast<double>(static_cast<long double>(mrRgb[1]) * 0.5L * mlRgb[1] * lb);
  if (settings.ycgmColours) {
    const auto& ml = cal.multipliers.luminanceYCGM;
    const auto& mr = cal.multipliers.radianceYCGM;
    cal.kY = static_cast<double>(static_cast<long double>(ml[0]) * mr[0] * lb);
    cal.kC = static_cast<double>(static_cast<long double>(ml[1]) * mr[1] * lb);
    cal.kG = static_cast<double>(static_cast<long double>(ml[2]) * mr[2] * lb);
    cal.kM = static_cast<double>(static_cast<long double>(ml[3]) * mr[3] * lb);
  }
}

}  // namespace

void calibrate(const Settings& settings, const FrameGeometry& geometry, const ExifInfo& info,
               Calibration& calibration, LensModel& lens) {
  calibration.multipliers = settleMultipliers(settings);
  calibrateLens(settings, geometry, info, calibration, lens);
  placeSeeingPoint(settings, calibration, lens);
  completeLensModel(settings, calibration, lens);
  codedImageConstants(settings, calibration);
  colourCoefficients(settings, calibration);
}

CellLuminanceForm cellLuminanceForm(const Settings& settings, const Calibration& calibration,
                                    double black) {
  CellLuminanceForm form;
  form.dmspPower = settings.dmspPower;
  form.luminanceBase = calibration.luminanceBase;
  for (int k = 0; k < 4; ++k) form.positions[k] = positionOf(settings, k);
  form.weights = luminanceWeights(settings, calibration);
  form.black = black;
  return form;
}

WholeLuminanceForm wholeLuminanceForm(const CellLuminanceForm& form) {
  WholeLuminanceForm whole;
  whole.ycgm = form.weights.ycgm;
  const long double b = form.black;
  whole.usable = !form.dmspPower && b == std::trunc(b) && std::fabs(b) <= 65535.0L;
  if (whole.usable) whole.black = static_cast<int>(b);
  for (int k = 0; k < 4; ++k) {
    whole.positions[k] = form.positions[k];
    whole.w[k] = static_cast<double>(form.weights.w[k]);
    // A weight that is no double (or a NaN) keeps the general form.
    if (static_cast<long double>(whole.w[k]) != form.weights.w[k]) whole.usable = false;
  }
  return whole;
}

double dmspLuminance(const CellLuminanceForm& form, const std::uint16_t v[4]) {
  long double sum = 0.0L;
  for (int p = 0; p < 4; ++p)
    if (v[p] > 0) sum += std::exp(1.5L * std::log(static_cast<long double>(v[p])));
  return static_cast<double>(form.luminanceBase * sum);
}
