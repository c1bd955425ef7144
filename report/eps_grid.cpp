/*
 * Matches an EPS grid against one run's results and stops at the first disagreement, whose text
 * goes into the returned check. The header and page size are tested first, then the labels are
 * taken in file order and looked up by row and column. An empty problem means nothing disagreed.
 */
#include "eps_grid.h"

#include <cstdio>
#include <map>
#include <regex>
#include <utility>

namespace report {

EpsCheck checkEpsGrid(const std::string& text, const tables::Results& results, const TileGrid* grid) {
  EpsCheck c;
  if (text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0) != 0) {
    c.problem = "not an EPS file of glowtab";
    return c;
  }
  const std::size_t box = text.find("\n%%BoundingBox: 0 0 ");
  // The 20 is the length of the text searched for, newline included, so scanning starts at the
  // width.
  if (box == std::string::npos || std::sscanf(text.c_str() + box + 20, "%d %d", &c.pageWidth, &c.pageHeight) != 2) {
    c.problem = "no bounding box";
    return c;
  }
  // Problems from here on are disagreements with the run, not an unreadable file.
  c.readable = true;
  if (grid != nullptr && c.pageHeight != 2 * grid->doubleLines) {
    c.problem = "its page is " + std::to_string(c.pageHeight) + " points high, where the image has " +
                std::to_string(grid->doubleLines) + " double lines (" + std::to_string(2 * grid->doubleLines) +
                " pixels)";
    return c;
  }
  std::map<std::pair<std::string, std::string>, const tables::Tile*> tiles;
  for (const tables::Tile& t : results.tiles) tiles[{t.row, t.column}] = &t;
  // The median is of the first green (RGB) or of Y (YCGM).
  const std::size_t labelColour = results.ycgm ? 0 : 1;
  // The value group is optional: "( 3) ( 12) ( 410) sc " gives 3, 12 and 410 and leaves m[4]
  // unmatched.
  static const std::regex label(R"(\( *(\d+)\) \( *(\d+)\) \( *(-?\d+)\) sc (?:\( ?(\S+)\) sl )?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), label); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++c.labels;
    const auto found = tiles.find({m[1], m[2]});
    const std::string name = "the label of tile " + std::string(m[1]) + " " + std::string(m[2]);
    if (found == tiles.end()) {
      c.problem = name + " has no tile in the table";
      return c;
    }
    const tables::Tile& t = *found->second;
    if (m[3] != t.colours[labelColour].p50) {
      c.problem = name + " gives the median " + std::string(m[3]) + ", the table " + t.colours[labelColour].p50;
      return c;
    }
    if (m[4].matched && m[4] != t.value) {
      c.problem = name + " gives " + std::string(m[4]) + ", the table " + t.value;
      return c;
    }
  }
  return c;
}

}  // namespace report
