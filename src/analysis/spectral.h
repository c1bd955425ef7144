// Spectral line sums: per double line and colour the mean, minimum and maximum
// over a range of tile columns, written to their own text file (-V, -TI).
#pragma once

#include <cstdint>
#include <string>

#include "table_limits.h"
#include "cell.h"
#include "settings.h"
#include "tile_grid.h"
#include "totals.h"
#include "text/checked_io.h"

struct SpectralSums {
  double lineSum[4] = {};
  std::uint16_t lineMinimum[4] = {limits::kValueTop, limits::kValueTop, limits::kValueTop,
                                  limits::kValueTop};
  std::uint16_t lineMaximum[4] = {};
  std::int64_t tileLineSum[4][limits::kMaxTileColumns] = {};
  OutChannel file;
  std::string line;  // the text of a line as it is formed, its memory kept from line to line
};

// Creates the file and writes its heading (when spectralSums is on).
void openSpectral(SpectralSums& sums, const Settings& settings);
// Adds corrected value v at position p (0..3) of a cell in tile column t (the
// caller checks that t lies in the chosen range). A tile column outside the table
// still counts in the line's sum, minimum and maximum.
// A line without values shows the reset minimum 15862.
inline void addSpectralValue(SpectralSums& sums, int p, int t, std::uint16_t v) {
  widenRange(sums.lineMinimum[p], sums.lineMaximum[p], v, v);
  if (v > 0) {
    sums.lineSum[p] += v;
    if (t >= 0 && t < limits::kMaxTileColumns) sums.tileLineSum[p][t] += v;
  }
}
// Adds the four corrected values of a cell in the chosen range of tile columns.
// The spectral lines sum the corrected values of every cell in their range.
inline constexpr CellReads kSpectralCellReads{.values = true};
inline void addSpectralCell(SpectralSums& sums, const CellState& cell) {
  for (int p = 0; p < 4; ++p) addSpectralValue(sums, p, cell.tileColumn, cell.cellValue[p]);
}
// Writes the line of double line d, every value less offset (the blacks
// record's spectralOffset), and resets.
void endSpectralLine(SpectralSums& sums, const Settings& settings, const TileGrid& grid,
                     std::uint16_t offset, int d);
void closeSpectral(SpectralSums& sums);
