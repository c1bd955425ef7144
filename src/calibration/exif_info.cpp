#include "calibration/exif_info.h"

#include <string_view>

#include "ending/run_end.h"
#include "table_limits.h"
#include "text/text.h"

namespace {

// The exposure time of an "Exposure time" or "Shutter" line, in its three forms:
// jhead's "0.017 s  (1/60)", a bare fraction "1/60", or seconds with a unit "2.0 s".
double exposureOf(const std::string& line) {
  if (fieldCount('(', line) == 2) {
    const std::string fraction = fieldAt(')', 1, fieldAt('(', 2, line));
    const auto d = static_cast<std::uint16_t>(textToInt16(fieldAt('/', 2, fraction)));
    return d == 0 ? 0.0 : static_cast<double>(1.0L / d);
  }
  if (fieldCount('/', line) == 2) {
    const double d = textToReal(fieldAt(' ', 1, fieldAt('/', 2, line)));
    return d == 0.0 ? 0.0 : static_cast<double>(1.0L / d);
  }
  return textToReal(fieldAt(' ', 1, fieldAt(':', 2, line)));
}

// An info line as it is echoed: "# " and the line with its control characters
// (an escape sequence, a bell) turned into blanks, so that no byte of the file
// reaches a terminal as a command.
void echoStart(OutChannel& out, const std::string& line) {
  out.put("# ");
  out.put(blankControls(line));
}

void echo(OutChannel& out, const std::string& line) {
  echoStart(out, line);
  out.put('\n');
}

}  // namespace

void readInfoLine(const std::string& line, const Settings& settings,
                  const FrameGeometry& geometry, ExifInfo& info, OutChannel& out) {
  // jhead pads its labels to 13 characters; the key is the text before the first colon.
  const std::string_view label = std::string_view(line).substr(0, 13);
  const std::string key = fieldAt(':', 1, line);

  if (label == "Exposure time" || key == "Shutter") {
    info.exposureTime = exposureOf(line);
    echo(out, line);
  } else if (label == "Aperture     " || key == "Aperture") {
    if (fieldCount('/', line) == 2) info.fNumber = textToReal(fieldAt('/', 2, line));
    echo(out, line);
  } else if (label == "ISO equiv.   " || key == "ISO speed") {
    // Read whole: today's speeds exceed 16 bits. A negative value is no speed.
    if (fieldCount(':', line) == 2) {
      const std::int32_t iso = textToInt32(fieldAt(':', 2, line));
      info.isoSpeed = iso > 0 ? static_cast<std::uint32_t>(iso) : 0;
    }
    echo(out, line);
  } else if (label == "Date/Time    ") {
    echo(out, line);
    info.dateTaken = wordAt(3, line);
    info.timeTaken = wordAt(4, line);
  } else if (label == "Focal length " || label == "Focal Length:") {
    echo(out, line);
    info.focalLength = textToReal(fieldAt(' ', 1, fieldAt('m', 1, fieldAt(':', 2, line))));
  } else if (label == "Resolution   ") {
    // The raw frame's size beside the JPEG's: a double line is two pixel rows,
    // except in the fuji layout.
    const long long height =
        settings.fujiLayout ? geometry.doubleLines : 2LL * geometry.doubleLines;
    echoStart(out, line);
    out.put(" in jpeg (");
    out.put(intText(geometry.rowSamples, 0));
    out.put("x");
    out.put(intText(height, 0));
    out.put(" in ");
    out.put(blankControls(settings.mainFrameFile));
    out.putLine(")");
  } else if (label == "CCD width    ") {
    info.sensorWidth = textToReal(fieldAt('m', 1, fieldAt(':', 2, line)));
    echoStart(out, line);
    if (settings.ccdWidth > 0.0)
      out.put(" (in jpg, but " + fixedText(settings.ccdWidth, 5, 2) + " assumed further)");
    out.put('\n');
  }
}

void readInfoFile(const Settings& settings, const FrameGeometry& geometry, ExifInfo& info,
                  OutChannel& out) {
  if (settings.infoFile.empty()) return;
  InFile file;
  if (int err = file.open(settings.infoFile); err != 0) {
    if (!isMissingFile(err)) failIo(err, false);
    out.putLine("The Info File not found.");
    throw RunEnd{0, kStatusNoInput};
  }
  // The first line is taken even from an empty file (as an empty line). Only
  // the first kMaxInfoFileBytes are read, so that an endless input ends.
  std::string line;
  file.readLine(line, limits::kMaxInfoFileBytes);
  readInfoLine(line, settings, geometry, info, out);
  while (file.readLine(line, limits::kMaxInfoFileBytes))
    readInfoLine(line, settings, geometry, info, out);
  file.close();
  info.infoRead = true;
}
