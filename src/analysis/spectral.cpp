#include "analysis/spectral.h"

#include <string_view>

#include "colour_model.h"
#include "text/text.h"

namespace {


// The chosen range holds at least one tile column.
bool rangeHasColumns(const Settings& s) { return s.spectralFirstTile <= s.spectralLastTile; }

// Per-tile columns are written only for a range of two or more tile columns.
bool perTileColumns(const Settings& s) { return s.spectralLastTile > s.spectralFirstTile; }

// Cells of the chosen range in one double line, in full width (more than 16 bits
// for wide tiles); 0 for an empty range.
long double rangeCells(const Settings& s, const TileGrid& grid) {
  if (!rangeHasColumns(s)) return 0.0L;
  return static_cast<long double>(grid.cellsOfColumns(s.spectralFirstTile, s.spectralLastTile));
}

// Sum over a number of cells, as a mean; 0 when there are no cells to divide by.
long double meanOf(long double sum, long double cells) {
  return cells > 0.0L ? sum / cells : 0.0L;
}

}  // namespace

void openSpectral(SpectralSums& sums, const Settings& settings) {
  if (!settings.spectralSums) return;
  sums.file.create(settings.spectralFile);
  sums.line.reserve(256);
  sums.file.put("#line");
  for (int k = 0; k < 4; ++k) {
    if (k > 0) sums.file.put(' ');
    sums.file.put(' ');
    sums.file.put(colourName(settings.ycgmColours, k));
    sums.file.put(" av  min   max");
  }
  if (perTileColumns(settings)) {
    for (int t = settings.spectralFirstTile; t <= settings.spectralLastTile; ++t) {
      sums.file.put(" tile ");
      sums.file.put(intText(t, 2));
    }
  }
  sums.file.put('\n');
}

void endSpectralLine(SpectralSums& sums, const Settings& settings, const TileGrid& grid,
                     std::uint16_t offset, int d) {
  const long double cells = rangeCells(settings, grid);
  const long double tileCells = static_cast<long double>(grid.width);
  const bool tiles = perTileColumns(settings);

  // The line is formed whole, then written at once.
  std::string& line = sums.line;
  line.clear();
  appendIntText(line, d, 4);
  for (int k = 0; k < 4; ++k) {
    const int p = positionOf(settings, k);
    // An empty range sums nothing; its mean is shown as 0 (less the offset).
    appendFixedText(line, meanOf(sums.lineSum[p], cells) - offset, 8, 1);
    appendIntText(line, sums.lineMinimum[p] - offset, 6);
    appendIntText(line, sums.lineMaximum[p] - offset, 6);
    if (tiles) {
      for (int t = settings.spectralFirstTile; t <= settings.spectralLastTile; ++t) {
        // Tile columns beyond the table lie beyond every image's right edge:
        // they hold no values.
        const long double tileSum =
            t < limits::kMaxTileColumns ? static_cast<long double>(sums.tileLineSum[p][t]) : 0.0L;
        appendFixedText(line, meanOf(tileSum, tileCells) - offset, 8, 1);
      }
    }
  }
  line += '\n';
  sums.file.put(line);

  // Every position is reset after all colours are written, so that two colours
  // given the same position (-C1134) both show that position's values.
  for (int p = 0; p < 4; ++p) {
    sums.lineSum[p] = 0.0;
    sums.lineMinimum[p] = limits::kValueTop;
    sums.lineMaximum[p] = 0;
    for (int t = 0; t < limits::kMaxTileColumns; ++t) sums.tileLineSum[p][t] = 0;
  }
}

void closeSpectral(SpectralSums& sums) { sums.file.close(); }
