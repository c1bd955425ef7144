// Where the tiles of a run lie on its images. A tile of row R (from 1) and
// column t (from 0) covers the cells t x tileWidth up to (t + 1) x tileWidth,
// cut at the image's right edge, and the double lines (R - 1) x tileHeight up
// to R x tileHeight, cut at the bottom; one pixel of the luminance image (and
// of the half-size image) is one cell, one pixel row one double line.
#pragma once

#include <string>

#include "results.h"

namespace report {

struct TileGrid {
  int cells = 0, doubleLines = 0;        // the image's size in cells
  int tileWidth = 32, tileHeight = 32;
  int columns() const { return (cells + tileWidth - 1) / tileWidth; }
  int rows() const { return (doubleLines + tileHeight - 1) / tileHeight; }
  int left(int column) const { return column * tileWidth; }
  int top(int row) const { return (row - 1) * tileHeight; }
  int width(int column) const;
  int height(int row) const;
};

// Checks that every tile of the tables lies on the grid with the cell count
// the grid gives it (tile column 0 as the DarkStrip, which leaves out the
// first cell of every double line, when `darkStrip` holds), and, for a
// complete run, that the tables hold every tile of the grid. Returns an empty
// text when they fit, else what does not fit.
std::string gridMismatch(const TileGrid& grid, const tables::Results& results, bool darkStrip, bool complete);

}  // namespace report
