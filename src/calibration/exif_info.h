// Reader of the EXIF text dump written by jhead (option -I): recognises a few
// labelled lines, converts their values and echoes them as comments.
#pragma once

#include <cstdint>
#include <string>

#include "frames/frame_geometry.h"
#include "settings.h"
#include "text/checked_io.h"

struct ExifInfo {
  double exposureTime = 0.0;  // s
  double fNumber = 0.0;
  std::uint32_t isoSpeed = 0;  // read whole (no 16-bit wrap)
  double focalLength = 0.0;    // mm
  double sensorWidth = 0.0;    // mm
  std::string dateTaken;
  std::string timeTaken;
  bool infoRead = false;       // an info file (or a camera raw file's figures) was read
  // The values a line has given, by the bits below; a camera raw file's
  // figures fill only those an info file has not given.
  unsigned given = 0;
};
inline constexpr unsigned kGivenExposure = 1, kGivenAperture = 2, kGivenIso = 4, kGivenDate = 8,
                          kGivenFocalLength = 16, kGivenSensorWidth = 32;

// Handles one line of the dump: takes its value and writes its echo.
void readInfoLine(const std::string& line, const Settings& settings,
                  const FrameGeometry& geometry, ExifInfo& info, OutChannel& out);
// Reads the whole file named by settings.infoFile (nothing when it is empty);
// "The Info File not found." ends the run when it cannot be opened.
void readInfoFile(const Settings& settings, const FrameGeometry& geometry, ExifInfo& info,
                  OutChannel& out);
// When the main frame is a camera raw file: echoes what it records, in the
// layout of the info file's echo ("# Label        : value"), and takes its
// exposure values (as the same lines read by readInfoLine) where the info file
// gave none. A value the file lacks gets one line naming it and how to give it.
// Its black level, white level, Bayer layout and shift are echoed with what
// the run takes of them.
void echoCameraRawFigures(const Settings& settings, const FrameGeometry& geometry,
                          ExifInfo& info, OutChannel& out);
