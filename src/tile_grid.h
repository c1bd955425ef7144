// The tile grid: the tile sides, the last tile column, the DarkStrip's width,
// and where a cell or a tile lies in it. Made once, when the main frame is
// opened (makeTileGrid); every reader takes it from the frame geometry.
#pragma once

struct TileGrid {
  int width = 32;          // cells of a tile (tileWidth)
  int height = 32;         // double lines of a tile row (tileHeight)
  int lastTile = 0;        // tile columns 0 .. lastTile; the last one may be partial
  int wholeTiles = 0;      // tile columns of full width
  int darkStripWidth = 0;  // cells of the DarkStrip, tile column 0 with a DarkStrip; else 0

  // The tile column of cell x.
  int columnOf(int x) const { return x / width; }
  // The first cell of tile column t (the one after its last is firstCell(t + 1)).
  int firstCell(int t) const { return t * width; }
  // The cells of tile columns first .. last, in full width.
  long long cellsOfColumns(long long first, long long last) const {
    return (last - first + 1) * static_cast<long long>(width);
  }
  // The horizontal centre of tile column t, in cells.
  double centreX(int t) const { return static_cast<double>(t) * width + width / 2.0; }
  // The vertical centre of the tile row that ends after double line doubleLine.
  double centreY(int doubleLine) const { return static_cast<double>(doubleLine) - height / 2.0; }
  // Double line doubleLine (1 for the first) ends a tile row.
  bool endsTileRow(int doubleLine) const { return doubleLine % height == 0; }
  // Tile column t is the DarkStrip.
  bool isDarkStrip(int t) const { return darkStripWidth > 0 && t == 0; }
};

// The grid of tiles tileWidth x tileHeight over cells 0 .. lastCell, the first
// tile column the DarkStrip when darkStrip is set. Both sides are at least 1.
inline TileGrid makeTileGrid(int tileWidth, int tileHeight, int lastCell, bool darkStrip) {
  TileGrid grid;
  grid.width = tileWidth;
  grid.height = tileHeight;
  grid.lastTile = grid.columnOf(lastCell);
  grid.wholeTiles = (lastCell + 1) / tileWidth;
  grid.darkStripWidth = darkStrip ? tileWidth : 0;
  return grid;
}
