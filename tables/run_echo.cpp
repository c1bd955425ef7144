#include "run_echo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/exif_info.h"
#include "frames/frame_geometry.h"
#include "settings.h"
#include "table_limits.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace tables {

namespace {

// The shortest text that reads back to the same double; empty for 0, which
// stands for a value the info file did not give.
std::string exact(double v) {
  if (v == 0.0) return "";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// The main frame's name without directory and extension.
std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/:\\");
  std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The tile sides of -S: "width[:height]".
void tileSides(std::string_view value, Results& r) {
  const int fields = fieldCount(':', value);
  if (fields < 1) return;
  const auto width = static_cast<std::uint16_t>(textToInt16(fieldAt(':', 1, value)));
  const auto height = fields >= 2 ? static_cast<std::uint16_t>(textToInt16(fieldAt(':', 2, value))) : width;
  r.tileWidth = std::to_string(width);
  r.tileHeight = std::to_string(height);
}

// -C: the Fuji layout, the YCGM colours, or four cell positions of one
// digit each, taken only when all four are 1 to 4.
void colourLayout(std::string_view value, std::string_view fujiWord, Results& r) {
  if (value == fujiWord || value == "YCGM" || value.size() < 4) return;
  std::array<int, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(textToInt16(value.substr(i, 1)));
    if (p[i] < 1 || p[i] > 4) return;
  }
  r.colourPositions = p;
}

}  // namespace

double readParameterEcho(std::string_view echo, Results& r) {
  // One blank, then the echo of at most 255 characters (itself a blank before
  // every argument).
  if (echo.size() >= limits::kMaxText + 1) return 0.0;
  std::string frame, dark;
  Results sides;
  sides.tileWidth = sides.tileHeight = "32";
  double multiplier = 0.0;
  char pending = ' ';
  // Letters that, alone after "-", take the next argument as their value.
  const std::string_view waiting = "BCDEFIKLNOPSTUWX";
  std::size_t at = 0;
  while (at < echo.size()) {
    at = echo.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    std::size_t end = echo.find(' ', at);
    if (end == std::string_view::npos) end = echo.size();
    const std::string_view a = echo.substr(at, end - at);
    at = end;
    if (pending != ' ') {
      if (pending == 'D') dark = fieldAt(':', 1, a);
      if (pending == 'S' && a[0] != 'M' && a[0] != '-') tileSides(a, sides);
      if (pending == 'C') colourLayout(a, "fuji", sides);
      pending = ' ';
      continue;
    }
    if (a[0] != '-') {
      frame = std::string(a);
      continue;
    }
    const std::string u = upperCase(a.substr(1));
    if (u.size() == 1 && waiting.find(u[0]) != std::string_view::npos) {
      pending = u[0];
    } else if (u.starts_with("FC")) {
      multiplier = textToReal(fieldAt(':', 1, std::string_view(u).substr(2)));
    } else if (u.size() > 1 && u[0] == 'S' && u[1] != 'M' && u[1] != '-') {
      tileSides(std::string_view(u).substr(1), sides);
    } else if (u.size() > 1 && u[0] == 'C') {
      colourLayout(std::string_view(u).substr(1), "FUJI", sides);
    }
  }
  r.frame = frame.empty() ? "" : baseName(frame);
  r.darkFrame = dark;
  r.tileWidth = sides.tileWidth;
  r.tileHeight = sides.tileHeight;
  r.colourPositions = sides.colourPositions;
  return multiplier;
}

void readExifEcho(const std::vector<std::string_view>& lines, double focalMultiplier, Results& r) {
  // glowtab's own reading of the info file's lines, its echo kept in memory.
  const Settings settings;
  const FrameGeometry geometry;
  ExifInfo info;
  OutChannel echo;
  echo.openMemory();
  for (std::string_view line : lines) readInfoLine(std::string(line), settings, geometry, info, echo);
  r.exposureTime = exact(info.exposureTime);
  r.fNumber = exact(info.fNumber);
  r.iso = info.isoSpeed == 0 ? "" : std::to_string(info.isoSpeed);
  r.date = info.dateTaken;
  r.time = info.timeTaken;
  // The focal length after the multiplier of -FC, as the calibration works it out.
  double focal = info.focalLength;
  if (focalMultiplier > 0.0)
    focal = static_cast<double>(static_cast<long double>(focal) * focalMultiplier);
  r.focalLength = exact(focal);
}

void readBayerLayout(std::string_view line, Results& r) {
  const std::string_view start = "Bayer layout : ";
  const std::size_t c = line.find(" (-C");
  if (!line.starts_with(start) || c == std::string_view::npos || line.substr(c + 8) != ")") return;
  std::array<int, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) {
    p[i] = line[c + 4 + i] - '0';
    if (p[i] < 1 || p[i] > 4) return;
  }
  r.colourPositions = p;
}

}  // namespace tables
