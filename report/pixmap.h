// The binary pixmaps glowtab writes ("P6", 8 or 16 bits a sample), read back
// for the report, and the PNG text that embeds a picture in a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace report {

struct Pixmap {
  int width = 0, height = 0;
  int maxValue = 0;
  int rowsRead = 0;                   // fewer than height for a file cut short
  std::vector<std::uint16_t> samples;  // red, green, blue per pixel, row by row
};

// The largest pixmap the report reads (pixels); glowtab's widest build writes
// far smaller pictures.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// Reads a "P6" pixmap. Rows missing at the end of the file (a run that
// stopped) are left black and counted in rowsRead. False with a message
// when the file cannot be read or is not such a pixmap.
bool readPixmap(const std::string& path, Pixmap& pixmap, std::string& message);

// An 8-bit RGB picture, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// The PNG file of the picture, as base64 text for a data URL.
std::string pngBase64(const Picture& picture);

}  // namespace report
