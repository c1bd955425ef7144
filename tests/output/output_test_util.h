// Shared pieces of the output-file tests: a temporary folder that removes
// itself, reading a file back, and the frame geometry and coding constants as
// the frame input and the calibration leave them.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "calibration/calibration.h"
#include "e2e/e2e_util.h"
#include "frames/frame_geometry.h"
#include "settings.h"

namespace outtest {

struct TempDir {
  std::string path = e2e::makeTempDir();
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// A graymap-like geometry: rowSamples samples a row, doubleLines double lines,
// tiles tileWidth cells wide and tileHeight double lines high.
inline FrameGeometry geometryFor(int rowSamples, int doubleLines, int tileWidth,
                                 bool darkStrip, int tileHeight = 32) {
  FrameGeometry g;
  g.rowSamples = static_cast<std::uint16_t>(rowSamples);
  g.doubleLines = static_cast<std::uint16_t>(doubleLines);
  g.darkStripFlag = darkStrip;
  g.topSkipRows = darkStrip ? 12 : 0;
  g.lastCell = static_cast<std::uint16_t>(rowSamples / 2 - 1);
  g.grid = makeTileGrid(tileWidth, tileHeight, g.lastCell, darkStrip);
  g.pgmFormat = true;
  return g;
}

// The coding constants of the coded image for the settings' -BL values, as
// calibrate() derives them.
inline void setCodingConstants(const Settings& s, Calibration& cal) {
  Calibration derived;
  LensModel lens;
  calibrate(s, FrameGeometry{}, ExifInfo{}, derived, lens);
  cal.logBase = derived.logBase;
  cal.codeStep = derived.codeStep;
}

}  // namespace outtest
