// The numbers of a glowtab output that the report tests compare the pages
// with, read straight from the text by fixed columns and words, without the
// reader the report uses. The fixtures are runs whose fields never widen; a
// first line whose length shows a widened field fails the fixture.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <string>

#include "e2e/e2e_util.h"

namespace tables_text {

struct TileLines {
  std::string count, value;
  // Per colour: minimum, average, maximum, overfull, 10 %, 50 %, 90 %, non-zero.
  std::array<std::array<std::string, 8>, 4> colour;
};

struct Truth {
  std::map<std::string, TileLines> tiles;            // by "row column"
  std::map<std::string, std::string> percentileL;    // by level: the L reading
  std::map<std::string, std::string> quantities;     // illuminance, solid angle, SQM
};

inline std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Fields by their widths from the start of the line.
inline std::vector<std::string> columns(const std::string& line, std::size_t at, const std::vector<int>& widths) {
  std::vector<std::string> f;
  for (int w : widths) {
    f.push_back(trimmed(line.substr(at, static_cast<std::size_t>(w))));
    at += static_cast<std::size_t>(w);
  }
  return f;
}

inline Truth read(const std::string& text) {
  Truth t;
  const std::vector<std::string> lines = e2e::lines(text);
  static const std::regex tileStart(R"(^[ 0-9]{2}[ 0-9]{3}[ 0-9]{5} )");
  static const std::regex percentile(R"(^ *(1|10|50|90|99|100) +-?\d+ .* (\S+) *$)");
  static const std::regex flux(R"(flux from\s*(\S+) sr \(.* is\s+(\S+)\s+lx$)");
  static const std::regex sqm(R"(^ \(SQM\s*(\S+)\s+nt,\s*(\S+) mag\)$)");
  bool inTiles = false, inPercentiles = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("#percentils:", 0) == 0) inTiles = true;
    if (l.rfind("# Image histogram", 0) == 0 || l.rfind("# Image percentils", 0) == 0) inTiles = false;
    if (l.rfind("# %", 0) == 0) inPercentiles = true;
    std::smatch m;
    if (inTiles && std::regex_search(l, tileStart) && i + 1 < lines.size()) {
      const std::string& second = lines[i + 1];
      EXPECT_EQ(l.size(), 94u) << "a widened field: " << l;
      // The tile value takes what the 84 columns of the percentiles leave.
      EXPECT_GE(second.size(), 94u) << second;
      const std::size_t values = second.size() - 84;
      const auto head = columns(l, 0, {2, 3, 5});
      TileLines tile;
      tile.count = head[2];
      tile.value = trimmed(second.substr(0, values));
      for (std::size_t k = 0; k < 4; ++k) {
        const auto a = columns(l, 10 + 21 * k, {6, 5, 5, 5});
        const auto b = columns(second, values + 21 * k, {6, 5, 5, 5});
        tile.colour[k] = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
      }
      t.tiles[head[0] + " " + head[1]] = tile;
      ++i;
    } else if (inPercentiles && std::regex_match(l, m, percentile)) {
      t.percentileL[m[1]] = m[2];
    } else if (std::regex_search(l, m, flux)) {
      t.quantities["solid angle"] = m[1];
      t.quantities["illuminance"] = m[2];
      inPercentiles = false;
    } else if (std::regex_match(l, m, sqm)) {
      t.quantities["SQM luminance"] = m[1];
      t.quantities["SQM magnitude"] = m[2];
    }
  }
  return t;
}

}  // namespace tables_text
