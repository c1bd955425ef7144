// Percentile levels of the tiles of one row of tiles, selected from the tiles'
// own values at the end of the row instead of from per-value histograms.
//
// The pass stores the four corrected values of every cell of the current tile
// row, in the order it forms them. At the row's end each tile position's values
// are counted in small tables that stay in the cache: when they span a narrow
// range, in one table of the range; otherwise first by their upper bits (128
// buckets of 128 values), then, for the few buckets that hold a level, value by
// value. A level whose threshold is T takes the value of rank max(T, 1) in
// increasing order (T = 0 takes the smallest value), which is what the walk over
// a histogram from the tile's minimum gives: the first value at which the
// running count reaches T.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table_limits.h"
#include "table_rows.h"
#include "zeroed_table.h"

namespace tile_percentiles {

// The levels (in %) of every percentile table: the tile table's and the
// image's (defined with the table rows every writer reads).
inline constexpr int kLevelCount = kPercentileLevelCount;
using ::kPercentileLevels;

}  // namespace tile_percentiles

struct TileRowValues {
  // Corrected values, clamped to the value range: index (line * cells + x) * 4 + p,
  // line counted from 0 in the current tile row.
  ZeroedTable<std::uint16_t> values;
  int cells = 0;          // cells per double line
  int capacityLines = 0;  // tileHeight
  int lines = 0;          // double lines stored in the current tile row
  // Where the current double line's values go (nullptr when the row is full).
  std::uint16_t* line = nullptr;
  // Work tables of the selection, all zero between two selections: counts by
  // value (or by value less the minimum), and the values of the buckets that
  // hold a level.
  ZeroedTable<std::uint32_t> counts;
  ZeroedTable<std::uint16_t> selected;
};

// Whether the values of a tile row of `cells` cells and `tileHeight` double lines
// fit the buffer budget.
bool tileRowValuesFit(int cells, int tileHeight);

// Allocates the buffer (before the pass); the row starts empty.
void setupTileRowValues(TileRowValues& row, int cells, int tileHeight);

// The start of double line `lines` of the buffer, or nullptr past its end.
inline std::uint16_t* tileRowLineStart(TileRowValues& row) {
  if (row.lines >= row.capacityLines) return nullptr;
  return row.values.data() +
         static_cast<std::size_t>(row.lines) * static_cast<std::size_t>(row.cells) * 4;
}

// Stores the four corrected values of cell x of the current double line.
inline void storeCellValues(TileRowValues& row, int x, const std::uint16_t v[4]) {
  if (row.line == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(row.cells)) return;
  std::uint16_t* out = row.line + static_cast<std::size_t>(x) * 4;
  for (int p = 0; p < 4; ++p)
    out[p] = v[p] > limits::kValueTop ? static_cast<std::uint16_t>(limits::kValueTop) : v[p];
}

// Counts the stored double line (called at the end of every double line).
inline void endTileRowLine(TileRowValues& row) {
  if (row.lines < row.capacityLines) ++row.lines;
  row.line = tileRowLineStart(row);
}

// Empties the row (after the tile-row step).
inline void clearTileRowValues(TileRowValues& row) {
  row.lines = 0;
  row.line = tileRowLineStart(row);
}

// What the selection of one tile needs besides the stored values.
struct TileLevelsQuery {
  int x0 = 0, x1 = 0;  // the tile's cells x0 .. x1 - 1 of the stored double lines
  // Per position: the smallest and largest stored value of the tile (as the tile
  // accumulator keeps them; they choose the counting method only), and the
  // thresholds floor(level_i x N / 100), non-decreasing in i.
  int minimum[4] = {};
  int maximum[4] = {};
  std::int64_t thresholds[4][tile_percentiles::kLevelCount] = {};
  // Where the tile's values are counted as well, when given: per position a
  // histogram's table by value (the image's or the DarkStrip's). With
  // firstCellApart the tile's first cell of every double line is left out of
  // those counts (the DarkStrip's first cell, which no histogram counts).
  std::uint32_t* histogram[4] = {};
  bool firstCellApart = false;
};

// The six levels of each position of the tile, its values counted into the
// histogram tables of the query when it names them. A tile without values
// gives every level kValueTop (the minimum's reset value, which the walk gives
// a tile without cells).
void tilePercentileLevels(TileRowValues& row, const TileLevelsQuery& query,
                          int levels[4][tile_percentiles::kLevelCount]);
