// Lossless histograms of the image and of the DarkStrip, the count check, and
// the six whole-image percentiles with their luminances.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/tile_percentiles.h"
#include "cell.h"
#include "totals.h"
#include "calibration/calibration.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "table_limits.h"
#include "settings.h"
#include "table_rows.h"
#include "text/checked_io.h"
#include "zeroed_table.h"

struct Histograms {
  // index p * kValueCount + v
  ZeroedTable<std::uint32_t> image;
  ZeroedTable<std::uint32_t> darkStrip;
};

// The image's table and, when darkStrip (the frame has a DarkStrip), the
// DarkStrip's, every count 0; without a DarkStrip nothing counts into its
// table, which stays empty.
void setupHistograms(Histograms& histograms, bool darkStrip = true);

// Counts corrected value v at position p of cell x (a value above kValueTop counts
// at the top, as in the tile histograms; the totals keep its true value);
// inDarkStrip when darkStripFlag is set and the cell lies in tile column 0.
inline void countCellValue(Histograms& h, int p, std::uint16_t v, bool inDarkStrip, int x) {
  if (v > limits::kValueTop) v = limits::kValueTop;
  if (inDarkStrip) {
    if (x != 0) ++h.darkStrip[static_cast<std::size_t>(p) * limits::kValueCount + v];
  } else {
    ++h.image[static_cast<std::size_t>(p) * limits::kValueCount + v];
  }
}

// Counts the four corrected values of the cell (as countCellValue does, the
// table chosen once for the four).
inline void countCell(Histograms& h, const CellState& cell, bool inDarkStrip) {
  if (inDarkStrip && cell.x == 0) return;
  std::uint32_t* table = inDarkStrip ? h.darkStrip.data() : h.image.data();
  for (int p = 0; p < 4; ++p) {
    const std::uint16_t v = cell.cellValue[p];
    ++table[static_cast<std::size_t>(p) * limits::kValueCount +
            (v > limits::kValueTop ? limits::kValueTop : v)];
  }
}

// The present rows of the image histogram and, when stripRows, of the
// DarkStrip histogram, after the pass; found once for every writer.
HistogramRows histogramRows(const Histograms& histograms, const ImageTotals totals[4],
                            const DarkStripTotals& darkStrip, bool stripRows);

// The count check and the whole-image percentiles (with their readings when
// the exposure is known), after the pass and the dark settling; imageRows are
// the image histogram's present rows.
ImagePercentiles imagePercentiles(const Histograms& histograms, std::span<const int> imageRows,
                                  const ImageTotals totals[4], const Settings& settings,
                                  const FrameGeometry& geometry, const Calibration& calibration,
                                  const DarkState& dark);

// After the pass and the dark settling: count check, histograms (unless -nh),
// percentile heading and readings, from the histograms' present rows and the
// percentiles imagePercentiles gave.
void writeHistogramsAndPercentiles(const Histograms& histograms, const HistogramRows& rows,
                                   const ImagePercentiles& percentiles, const Settings& settings,
                                   const FrameGeometry& geometry, const Calibration& calibration,
                                   const DarkState& dark, OutChannel& out);
