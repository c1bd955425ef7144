// The lens model as calibrate() makes it for a frame of the given width (in
// samples) and double lines, from a focal length and sensor width (0 for an
// unknown geometry) and the settings' multiplier and layout.
#pragma once

#include <cstdint>

#include "calibration/calibration.h"

inline LensModel calibratedLens(const Settings& settings, int width, int doubleLines, double focal,
                                double sensor) {
  FrameGeometry geometry;
  geometry.rowSamples = static_cast<std::uint16_t>(width);
  geometry.doubleLines = static_cast<std::uint16_t>(doubleLines);
  ExifInfo info;
  info.focalLength = focal;
  info.sensorWidth = sensor;
  LensModel lens;
  prepareFixedRotation(lens);
  Calibration calibration;
  calibrate(settings, geometry, info, calibration, lens);
  return lens;
}
