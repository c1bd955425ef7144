/*
 * Checks that the tiles of a results table fit the grid computed from the image size and tile
 * sides. gridMismatch stops at the first contradiction and returns it as a sentence for the
 * reader; an empty string means that the two agree.
 */
#include "tile_grid.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace report {

namespace {

// A table number that must be a whole non-negative number; -1 otherwise.
long whole(const std::string& s) {
  // Nine digits at most fit a 32-bit long, so larger numbers are refused before parsing.
  if (s.empty() || s.size() > 9) return -1;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0) return -1;
  return v;
}

std::string size(const TileGrid& g) {
  return std::to_string(g.cells) + " x " + std::to_string(g.doubleLines) + " cells in tiles of " +
         std::to_string(g.tileWidth) + " x " + std::to_string(g.tileHeight);
}

}  // namespace

// The last column may be narrower: with 100 cells and a left edge at 90, a tile width of 30 gives
// 10.
int TileGrid::width(int column) const { return std::min(tileWidth, cells - left(column)); }
int TileGrid::height(int row) const { return std::min(tileHeight, doubleLines - top(row)); }

std::string gridMismatch(const TileGrid& g, const tables::Results& results, bool darkStrip, bool complete) {
  if (g.tileWidth < 1 || g.tileHeight < 1) return "the tile sides of the parameter echo are not usable";
  for (const tables::Tile& t : results.tiles) {
    const long row = whole(t.row), column = whole(t.column), count = whole(t.count);
    const std::string name = "tile " + t.row + " " + t.column;
    if (row < 1 || column < 0 || count < 0) return name + " has no usable row, column or count";
    // Rows count from 1 and columns from 0, hence the different comparisons. This comes before
    // width and height, which expect a tile inside the grid.
    if (row > g.rows() || column >= g.columns())
      return name + " lies outside the image (" + size(g) + ", " + std::to_string(g.rows()) + " rows of " +
             std::to_string(g.columns()) + " tiles)";
    const long w = g.width(static_cast<int>(column)), h = g.height(static_cast<int>(row));
    const bool strip = darkStrip && column == 0;
    // Overfull cells count even in the DarkStrip's first column.
    const bool fits = strip ? count >= (w - 1) * h && count <= w * h : count == w * h;
    if (!fits)
      return name + " holds " + t.count + " cells, where the image (" + size(g) + ") gives it " +
             std::to_string(strip ? (w - 1) * h : w * h);
  }
  const std::size_t all = static_cast<std::size_t>(g.rows()) * static_cast<std::size_t>(g.columns());
  // An incomplete run may lack tiles, so the total is compared only for a complete one.
  if (complete && results.tiles.size() != all)
    return "the tables hold " + std::to_string(results.tiles.size()) + " tiles, where the image (" + size(g) +
           ") has " + std::to_string(all);
  return "";
}

}  // namespace report
