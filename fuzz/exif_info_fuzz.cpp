// The EXIF dump reader: the input's bytes (after two bytes of settings) are the
// info file. They are read line by line from a file, as the run does, and then
// the calibration is derived from the values taken, with a point geometry
// evaluated at the corners of the frame.
//
// Byte 0: bit 0 fuji layout, bit 1 a -W sensor width, bit 2 a focal multiplier
// (the fisheye converter when bit 3 is set too); byte 1: the frame's double
// lines and cells come from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "calibration/calibration.h"
#include "calibration/exif_info.h"
#include "frames/frame_geometry.h"
#include "fuzz_util.h"
#include "geometry/geometry.h"
#include "settings.h"
#include "text/checked_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::setUp();
  if (size < 2) return 0;
  Settings settings;
  settings.fujiLayout = (data[0] & 1) != 0;
  if (data[0] & 2) settings.ccdWidth = 5.76;
  if (data[0] & 4) settings.focalMultiplier = (data[0] & 8) ? 0.21 : 1.5;
  settings.mainFrameFile = "scene.pgm";
  settings.infoFile = dir + "info.txt";
  FrameGeometry geometry;
  geometry.doubleLines = static_cast<std::uint16_t>(1 + 4 * data[1]);
  geometry.lastCell = static_cast<std::uint16_t>(data[1] % 200);
  geometry.rowSamples = static_cast<std::uint16_t>(2 * (geometry.lastCell + 1));
  fuzzing::writeFile(settings.infoFile,
                     std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

  ExifInfo info;
  Calibration calibration;
  LensModel lens;
  try {
    (void)settleMultipliers(settings);
    prepareFixedRotation(lens);
    readInfoFile(settings, geometry, info, out());
    deriveExposure(info, calibration);
    calibrate(settings, geometry, info, calibration, lens);
    PointGeometry pg;
    for (double x : {0.0, static_cast<double>(geometry.lastCell)})
      for (double d : {1.0, static_cast<double>(geometry.doubleLines)}) pointGeometry(lens, x, d, pg);
  } catch (const RunEnd&) {
  }
  if (info.dateTaken.size() > 255 || info.timeTaken.size() > 255) __builtin_trap();
  fuzzing::drainStandardOutput();
  return 0;
}
