// The numbers of the tables' rows as plain records, filled once by the step
// that computes them and read by every writer of that table: the text tables
// on standard output and the CSV files of -X. Values are the ones the run
// computed, before any rounding for the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "table_limits.h"
#include "totals.h"
#include "zeroed_table.h"

// One colour of one tile, every number less the tile table's print offset
// (the nonzero count and the overfull count as they are).
struct TileColourFigures {
  std::int64_t minimum = 0;
  bool hasAverage = false;   // a non-zero cell of positive raw value was counted
  std::int64_t average = 0;  // truncated integer average, when hasAverage
  std::int64_t maximum = 0;
  std::int64_t overfull = 0;
  std::int64_t p10 = 0, p50 = 0, p90 = 0;
  std::int64_t nonZero = 0;
};

// One tile of a closed row of tiles.
struct TileFigures {
  int tileRow = 0;  // 1 for the first row of tiles
  int column = 0;
  bool darkStrip = false;       // tile column 0 holds the DarkStrip
  std::int64_t count = 0;       // cells of position 1, overfull ones included
  TileColourFigures colour[4];  // by colour, in the order of the table head
  bool valueShown = false;      // the tile luminance (or flux density) is printed
  double value = 0.0;
};

// The values of a histogram are printed from low to high where any position
// has a count; an empty range has low above high.
struct ValueRange {
  int low = 0;
  int high = -1;
};

// The histogram range of the image totals: from the smallest minimum to the
// largest maximum of the four positions, within the histograms' value range.
inline ValueRange imageHistogramRange(const ImageTotals totals[4]) {
  std::int32_t low = limits::kValueTop;
  std::int32_t high = 0;
  for (int p = 0; p < 4; ++p) {
    if (totals[p].minimum < low) low = totals[p].minimum;
    if (totals[p].maximum > high) high = totals[p].maximum;
  }
  if (low > high) return ValueRange{low, -1};  // low is at most kValueTop here
  auto clamp = [](std::int32_t v) {
    return v < 0 ? 0 : (v > limits::kValueTop ? limits::kValueTop : v);
  };
  return ValueRange{clamp(low), clamp(high)};
}

// The histogram range of the DarkStrip totals.
inline ValueRange stripHistogramRange(const DarkStripTotals& strip) {
  if (strip.minimum > strip.maximum) return ValueRange{};
  auto clamp = [](int v) { return v > limits::kValueTop ? limits::kValueTop : v; };
  return ValueRange{clamp(strip.minimum), clamp(strip.maximum)};
}

// Whether value v of a histogram table (index p * kValueCount + v) is printed:
// some position has a count there.
inline bool histogramRowPresent(std::span<const std::uint32_t> table, int v) {
  constexpr std::size_t kCount = limits::kValueCount;
  const std::size_t at = static_cast<std::size_t>(v);
  // In a whole table, the four counts at once (the writers walk every value
  // of the range).
  if (v >= 0 && at < kCount && table.size() >= 4 * kCount)
    return (table[at] | table[kCount + at] | table[2 * kCount + at] | table[3 * kCount + at]) != 0;
  for (int p = 0; p < 4; ++p) {
    const std::size_t i =
        static_cast<std::size_t>(p) * limits::kValueCount + static_cast<std::size_t>(v);
    if (i < table.size() && table[i] > 0) return true;
  }
  return false;
}

// The first value of v .. high whose histogram row is present, or a value
// above high when there is none: the writers walk a range from one present
// row to the next. A range may span every value while a small frame fills
// few of them, so in a whole table a run of values absent at every position
// is passed over at once.
inline int nextHistogramRow(std::span<const std::uint32_t> table, int v, int high) {
  constexpr std::size_t kCount = limits::kValueCount;
  if (v < 0 || high >= static_cast<int>(kCount) || table.size() < 4 * kCount) {
    while (v <= high && !histogramRowPresent(table, v)) ++v;
    return v;
  }
  const std::uint32_t* t = table.data();
  while (v <= high) {
    const std::size_t at = static_cast<std::size_t>(v);
    const std::size_t run = std::min(kZeroRun, static_cast<std::size_t>(high - v) + 1);
    if (allZero(t + at, run) && allZero(t + kCount + at, run) &&
        allZero(t + 2 * kCount + at, run) && allZero(t + 3 * kCount + at, run)) {
      v += static_cast<int>(run);
      continue;
    }
    // A row of the run is present: the first one.
    for (std::size_t i = at;; ++i)
      if ((t[i] | t[kCount + i] | t[2 * kCount + i] | t[3 * kCount + i]) != 0)
        return static_cast<int>(i);
  }
  return v;
}

// The present rows of a histogram table over a range, in increasing order:
// the values every writer of the table prints (the percentile walk, the text
// and the CSV file), found in one walk for all of them.
inline void listHistogramRows(std::span<const std::uint32_t> table, ValueRange range,
                              std::vector<int>& rows) {
  rows.clear();
  if (range.low > range.high) return;
  rows.reserve(static_cast<std::size_t>(range.high - range.low) + 1);
  for (int v = nextHistogramRow(table, range.low, range.high); v <= range.high;
       v = nextHistogramRow(table, v + 1, range.high))
    rows.push_back(v);
}

// The present rows of the image histogram (within the image totals' range)
// and of the DarkStrip histogram (within the DarkStrip's).
struct HistogramRows {
  std::vector<int> image;
  std::vector<int> strip;
};

// The levels (in %) of every percentile table, the tile table's and the
// image's.
inline constexpr int kPercentileLevelCount = 6;
inline constexpr int kPercentileLevels[kPercentileLevelCount] = {1, 10, 50, 90, 99, 100};

// The whole-image percentiles: six levels, their values by colour less the
// dark level and, with a known exposure and a divider, the readings in
// luminance units (three colours in the RGB system, four in the YCGM system)
// and the luminance in cd/m2.
struct PercentileRow {
  int percent = 0;
  std::int64_t value[4] = {0, 0, 0, 0};  // by colour
  long double reading[4] = {0.0L, 0.0L, 0.0L, 0.0L};
  long double luminance = 0.0L;
};

struct ImagePercentiles {
  // Cells counted per position (overfull ones included) and whether that
  // differs from the cells the frame holds ("# Queer count").
  std::int64_t cells[4] = {0, 0, 0, 0};
  bool queer[4] = {false, false, false, false};
  bool readings = false;  // the rows carry readings and a luminance
  int readingCount = 3;   // 3 (R, G, B) or 4 (Y, C, G, M)
  PercentileRow row[kPercentileLevelCount];
};

// The numbers of the light lines after the pass. A part the run does not
// print is marked absent.
struct LightFigures {
  bool exposureKnown = false;   // without it the light lines are one empty line
  bool arbitraryScale = false;  // the "(some illum)" form of -A
  bool geometryKnown = false;
  double solidAngle = 0.0;       // covered solid angle, sr
  long double someIllum = 0.0L;  // -A: the luminance sum times the cell's solid angle
  bool veiling = false;
  long double veilingLuminance = 0.0L;  // cd/m2
  bool greenMark = false;
  long double greenShare = 0.0L;      // non-zero share of the green cells
  long double cellSolidAngle = 0.0L;  // sr per 4-pixel cell
  long double illuminance = 0.0L;     // lx
  bool sqm = false;                   // more than 3 sr covered
  long double sqmLuminance = 0.0L;    // cd/m2
  bool sqmMagnitudeDefined = false;
  long double sqmMagnitude = 0.0L;  // mag/arcsec2
  bool averageShown = false;        // the DMSP line
  bool averageDefined = false;
  long double averageLuminance = 0.0L;  // cd/m2
  bool lowerSet = false, upperSet = false;
  double lowerLimit = 0.0, upperLimit = 0.0;  // cd/m2
  int overfullLimit = 0;
  bool greenPercentShown = false;
  long double greenPercent = 0.0L;  // % of the green cells that are not zero
};
