#include "calibration/exif_info.h"

#include <cmath>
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
    info.given |= kGivenExposure;
    info.exposureTime = exposureOf(line);
    echo(out, line);
  } else if (label == "Aperture     " || key == "Aperture") {
    info.given |= kGivenAperture;
    if (fieldCount('/', line) == 2) info.fNumber = textToReal(fieldAt('/', 2, line));
    echo(out, line);
  } else if (label == "ISO equiv.   " || key == "ISO speed") {
    info.given |= kGivenIso;
    // Read whole: today's speeds exceed 16 bits. A negative value is no speed.
    if (fieldCount(':', line) == 2) {
      const std::int32_t iso = textToInt32(fieldAt(':', 2, line));
      info.isoSpeed = iso > 0 ? static_cast<std::uint32_t>(iso) : 0;
    }
    echo(out, line);
  } else if (label == "Date/Time    ") {
    info.given |= kGivenDate;
    echo(out, line);
    info.dateTaken = wordAt(3, line);
    info.timeTaken = wordAt(4, line);
  } else if (label == "Focal length " || label == "Focal Length:") {
    info.given |= kGivenFocalLength;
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
    info.given |= kGivenSensorWidth;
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

namespace {

// jhead's form of an exposure time: the fraction one over an integer where the
// time is one ("0.004 s  (1/250)"), else the seconds ("0.019 s").
std::string exposureText(float t) {
  const long double reciprocal = 1.0L / t;
  const long double d = std::round(reciprocal);
  const std::string seconds = shortestFloatText(t) + " s";
  if (d >= 2 && d <= 65535 && std::fabs(1.0L / d - t) <= t * 1e-4L)
    return seconds + "  (1/" + intText(static_cast<long long>(d), 0) + ")";
  return seconds;
}

std::string missingLine(std::string_view label, std::string_view how) {
  return std::string(label) + ": not recorded in the file; " + std::string(how);
}

}  // namespace

void echoCameraRawFigures(const Settings& settings, const FrameGeometry& geometry,
                          ExifInfo& info, OutChannel& out) {
  const CameraRawFigures& f = geometry.camera;
  if (!f.fromFile) return;
  const unsigned fromInfoFile = info.given;
  echo(out, "Camera make  : " + blankControls(f.make));
  echo(out, "Camera model : " + blankControls(f.model));
  // A value is taken from the file as the line it is echoed as, read as an
  // info file's line; one the info file gave is left as the info file gave it.
  auto take = [&](unsigned bit, bool present, const std::string& line, std::string_view label,
                  std::string_view how) {
    if ((fromInfoFile & bit) != 0) return;
    if (present)
      readInfoLine(line, settings, geometry, info, out);
    else
      echo(out, missingLine(label, how));
  };
  const std::string fromInfo = "give it in an info file (-I), line ";
  take(kGivenDate, !f.dateTime.empty(), "Date/Time    : " + blankControls(f.dateTime),
       "Date/Time    ", fromInfo + "\"Date/Time\"");
  take(kGivenFocalLength, f.focalLength > 0, "Focal length : " + shortestFloatText(static_cast<float>(f.focalLength)) + "mm",
       "Focal length ", fromInfo + "\"Focal length\"");
  take(kGivenSensorWidth, f.sensorWidth > 0,
       "CCD width    : " + fixedText(f.sensorWidth, 0, 2) + "mm (from the " + f.sensorWidthFrom + ")",
       "CCD width    ", "give the sensor width with -W (mm)");
  take(kGivenExposure, f.exposureTime > 0,
       "Exposure time: " + exposureText(static_cast<float>(f.exposureTime)), "Exposure time",
       fromInfo + "\"Exposure time\"");
  take(kGivenAperture, f.fNumber > 0, "Aperture     : f/" + shortestFloatText(static_cast<float>(f.fNumber)),
       "Aperture     ", fromInfo + "\"Aperture\"");
  take(kGivenIso, f.isoSpeed > 0, "ISO equiv.   : " + intText(f.isoSpeed, 0), "ISO equiv.   ",
       fromInfo + "\"ISO equiv.\"");
  info.infoRead = true;

  // The figures that set the black level, the overfull limit, the colour
  // positions and the shift, and what the run took of them.
  std::string black = "Black level  : " + intText(f.black, 0) + " (cell positions";
  for (std::uint16_t b : f.positionBlack) {
    black += ' ';
    black += intText(b, 0);
  }
  black += "; their mean, rounded";
  black += settings.blackLevelGiven ? "; -D gives the level instead)" : ")";
  echo(out, black);
  std::string white = "White level  : " + intText(f.white, 0);
  if (settings.overfullLimitGiven)
    white += " (-O gives the overfull limit instead)";
  else
    white += " (overfull from " + intText(settings.overfullLimit, 0) + ")";
  echo(out, white);
  std::string layout = "Bayer layout : " + f.layout + " (-C";
  for (std::uint8_t p : f.colourPositions) layout += intText(p, 0);
  layout += settings.colourPositionsGiven ? "; -C gives the colours instead)" : ")";
  echo(out, layout);
  if (f.shift > 0) {
    std::string shift = "Bit shift    : " + intText(f.shift, 0) + " (-P" + intText(f.shift, 0) +
                        ", the white level above 15862";
    shift += settings.bitShiftGiven ? "; -P gives the shift instead)" : ")";
    echo(out, shift);
  }
}
