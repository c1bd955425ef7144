// Tile statistics: per tile and cell position the counts, minimum, average,
// maximum, overfull count and percentiles, the tile luminance, the two table
// lines per tile, and the whole-image totals.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/histograms.h"
#include "analysis/tile_percentiles.h"
#include "cell.h"
#include "totals.h"
#include "calibration/calibration.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "geometry/geometry.h"
#include "table_limits.h"
#include "table_rows.h"
#include "tile_labels.h"
#include "settings.h"
#include "text/checked_io.h"
#include "zeroed_table.h"

struct TileAccumulator {
  std::int64_t valueSum = 0;
  std::uint32_t cellCount = 0;
  std::uint32_t nonZeroCount = 0;
  std::uint16_t minimum = limits::kValueTop;
  std::uint16_t maximum = 0;
  std::uint32_t overflowCount = 0;
};

// What the line kernel (addTileLine) gathered for one tile column's four
// positions since the accumulators last took it, as the lanes of vectors;
// foldTileLines adds it to the accumulators.
struct TileLineTotals {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  using Sums = std::uint64_t __attribute__((vector_size(16)));
  using Range = std::int16_t __attribute__((vector_size(16)));
  Sums sum[2] = {};  // positions 0, 1 and 2, 3
  Lanes counted{}, nonZero{}, overflow{};
  // The values offset by 0x8000 as signed lanes, positions 0 .. 3 twice.
  Range lowest = Range{} + static_cast<std::int16_t>(0x7FFF);
  Range highest = Range{} + static_cast<std::int16_t>(-0x8000);
  bool taken = false;  // some cell was added
};

struct TileTables {
  TileAccumulator acc[limits::kMaxTileColumns][4];
  TileLineTotals lineTotals[limits::kMaxTileColumns];
  // The percentiles come from the stored values of the current tile row when
  // they fit their buffer (storedValues), else from per-value counts.
  bool storedValues = false;
  TileRowValues rowValues;
  // Counts of the current tile row, one tile's counts contiguous:
  // index ((t * 4) + p) * kValueCount + v. Sized for lastTile + 1 tiles at set-up,
  // and empty with stored values.
  ZeroedTable<std::uint32_t> tileHistogram;
  ImageTotals imageTotals[4];
  DarkStripTotals darkStrip;
  std::uint16_t tileRow = 0;
  // The figures of the row of tiles the last tile-row step closed, for every
  // writer of the tile table (columns 0 .. rowFigureCount - 1).
  TileFigures rowFigures[limits::kMaxTileColumns];
  int rowFigureCount = 0;
};

// Allocates and clears the tables for tile columns 0 .. lastTile (before the pass).
// With a tile height (rowHeight > 0) whose tile rows fit the value buffer, the
// percentiles are selected from the stored values of each tile row, which
// addTileCell stores and endTileLine counts; otherwise (and with rowHeight 0)
// per-value histograms count them.
void setupTiles(TileTables& tiles, const FrameGeometry& geometry, int rowHeight = 0);

// Adds position p (0..3) of cell x in tile column t: corrected value v, value
// before dark subtraction u, overfull flag. A value above kValueTop enters the
// sum, minimum and maximum as it is and is counted at the top of the histogram.
inline void accumulateCell(TileTables& tiles, int t, int x, int p, std::uint16_t v,
                           std::uint16_t u, bool overfull, bool dmspPower, bool darkStripFlag);

// Heading of the tile table (to standard output).
void writeTileHeading(const Settings& settings, const Calibration& calibration, OutChannel& out);

// The tile-row step after `doubleLine` double lines: counts the tile row (tileRow
// becomes 1 for the first), writes two lines per tile, fills the row's EPS
// labels, adds to the totals and resets what the row used. With stored values
// and histograms given, it also counts the row's values into them, as
// countCell counts each cell (the DarkStrip's cells but its first in the
// DarkStrip's table), while it counts each tile for its percentiles.
void tileRowStep(TileTables& tiles, const Settings& settings, const FrameGeometry& geometry,
                 const Calibration& calibration, const LensModel& lens, const DarkState& dark,
                 int doubleLine, OutChannel& out, TileRowLabels& labels,
                 Histograms* histograms = nullptr);


// One value of a tile position: an overfull value counts only as overflow; a
// value that is counted (not the DarkStrip's first cell of a double line)
// enters the sum and counts; every value enters the minimum and maximum, a
// value above kValueTop as it is.
inline void addToAccumulator(TileAccumulator& a, std::uint16_t v, std::uint16_t u, bool overfull,
                             bool counted, bool dmspPower) {
  if (overfull) {
    ++a.overflowCount;
  } else if (counted) {
    if (v > 0) {
      if (dmspPower) {
        // rint: nearbyint's rounding without saving the environment.
        a.valueSum += static_cast<std::int64_t>(
            std::rint(std::exp(1.5L * std::log(static_cast<long double>(v)))));
      } else {
        a.valueSum += v;
      }
    }
    if (u > 0) ++a.nonZeroCount;
    ++a.cellCount;
  }
  widenRange(a.minimum, a.maximum, v, v);
}

// Position p of a cell: its accumulator, and the histogram, which alone has a
// bound: a value above kValueTop is counted there at kValueTop.
inline void accumulateCell(TileTables& tiles, int t, int x, int p, std::uint16_t v,
                           std::uint16_t u, bool overfull, bool dmspPower, bool darkStripFlag) {
  // A stray tile column or position never reaches a table.
  if (static_cast<unsigned>(t) >= static_cast<unsigned>(limits::kMaxTileColumns) ||
      static_cast<unsigned>(p) > 3u) {
    return;
  }
  addToAccumulator(tiles.acc[t][p], v, u, overfull, x > 0 || !darkStripFlag, dmspPower);
  const std::size_t counted = v > limits::kValueTop ? limits::kValueTop : v;
  const std::size_t index =
      (static_cast<std::size_t>(t) * 4 + static_cast<std::size_t>(p)) * limits::kValueCount +
      counted;
  // With stored values the histogram is empty.
  if (index < tiles.tileHistogram.size()) ++tiles.tileHistogram[index];
}

// Adds the four positions of the cell to its tile column; with stored values
// the cell's values go to the row's buffer instead of the histogram.
inline void addTileCell(TileTables& tiles, const CellState& cell, bool dmspPower,
                        bool darkStripFlag) {
  if (!tiles.storedValues) {
    for (int p = 0; p < 4; ++p)
      accumulateCell(tiles, cell.tileColumn, cell.x, p, cell.cellValue[p], cell.rawValue[p],
                     cell.overfull[p], dmspPower, darkStripFlag);
    return;
  }
  if (cell.tileColumn >= limits::kMaxTileColumns) return;
  TileAccumulator* acc = tiles.acc[cell.tileColumn];
  const bool counted = cell.x > 0 || !darkStripFlag;
  for (int p = 0; p < 4; ++p)
    addToAccumulator(acc[p], cell.cellValue[p], cell.rawValue[p], cell.overfull[p], counted,
                     dmspPower);
  storeCellValues(tiles.rowValues, cell.x, cell.cellValue);
}

// Adds cells 0 .. cells - 1 of a formed double line, with stored values: the
// same sums, counts, minimum and maximum as addTileCell cell by cell, which are
// integers and so do not depend on the order, tile by tile, and the values
// stored for the percentiles. Without a dark frame the corrected values are
// the raw ones in cellValue; with one (corrected, after correctLine) the sums,
// the range and the stored values take cellValue, and the overfull marks and
// the non-zero counts rawValue.
// What the tile tables read of a cell: its corrected and raw values and overfull
// marks, cell by cell; or, when tilesTakeWholeLines, the formed double line at
// once (the histograms then count the tile row's stored values). Not with the
// DMSP power form, whose sums take a power of each value.
inline bool tilesTakeWholeLines(const TileTables& tiles, bool dmspPower) {
  return tiles.storedValues && !dmspPower;
}
// Returns the number of those cells with no raw value at or above
// overfullLimit. The sums, counts, minimum and maximum reach the accumulators
// when foldTileLines adds them (the tile-row step does so first).
int addTileLine(TileTables& tiles, const CellSamples* line, int cells, const TileGrid& grid,
                std::uint16_t overfullLimit, bool corrected);
// Adds what addTileLine gathered since the last fold to the accumulators.
void foldTileLines(TileTables& tiles);

// The end of a double line: its stored values join the tile row.
inline void endTileLine(TileTables& tiles) {
  if (tiles.storedValues) endTileRowLine(tiles.rowValues);
}
