// What a run's standard output says about the run beyond its tables: the
// parameter echo, the EXIF echo, and the few settings of the echoed command
// line that the report needs to draw the run's images (tile sides, the colour
// coding of the luminance image, the names of the image files).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace report {

struct RunContext {
  std::string heading;             // "Results of "glowtab" (version ...) with parameters:"
  std::string parameterEcho;       // the echoed command line, as printed (leading blanks trimmed)
  std::vector<std::string> exifEcho;  // the "# ..." lines between the echo and the tile table
  std::string dateTime;            // the text after "# Date/Time    : ", when echoed
};

// The settings of the echoed command line, read the way glowtab reads its own
// command line, with glowtab's defaults where the echo does not set them.
struct RunOptions {
  int tileWidth = 32, tileHeight = 32;  // in cells and double lines
  double baseLuminance = 4e-05;         // cd/m2 of colour code 0
  int stepsPerDecade = 5;
  bool baseGiven = false;
  bool fujiLayout = false;
  bool overfullWhite = true;
  std::array<int, 3> overfullColour{255, 255, 255};
  long overfullLimit = 15850;
  std::string logImageFile, halfImageFile, epsFile, mainFrameFile;
  bool echoCut = false;  // the echo has the 255 characters of a cut text
};

// The context lines at the top of a standard output of glowtab.
RunContext readContext(const std::string& text);

// The settings named in a parameter echo (arguments split at blanks, as the
// echo joins them).
RunOptions readOptions(const std::string& parameterEcho);

}  // namespace report
