// What the tile-row step hands the EPS grid for one row of tiles: the label of
// every tile column (the median of the label colour less the print offset, and
// the tile luminance or flux density).
#pragma once

#include "table_limits.h"

struct TileLabel {
  long long median = 0;
  double tileValue = 0.0;
};

struct TileRowLabels {
  int tileRow = 0;   // 1 for the first row of tiles
  int lastTile = -1; // labels 0 .. lastTile are filled
  TileLabel tile[limits::kMaxTileColumns];
};
