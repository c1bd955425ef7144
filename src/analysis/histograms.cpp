// Lossless image and DarkStrip histograms, the count check, and the six
// whole-image percentiles with their luminances, written after the pass.
#include "analysis/histograms.h"

#include <algorithm>
#include <span>
#include <string>

#include "colour_model.h"
#include "text/text.h"

namespace {

using tile_percentiles::kLevelCount;
using tile_percentiles::kPercentileLevels;

std::uint32_t countAt(std::span<const std::uint32_t> table, int p, int v) {
  const std::size_t index = static_cast<std::size_t>(p) * limits::kValueCount +
                            static_cast<std::size_t>(v);
  return index < table.size() ? table[index] : 0u;
}

// The radiance and luminance multipliers of colours 1..4 of the active system
// (in the RGB system both greens use the green multipliers).
void activeMultipliers(const Settings& settings, const ColourMultipliers& m, double mr[4],
                       double ml[4]) {
  if (settings.ycgmColours) {
    for (std::size_t k = 0; k < 4; ++k) {
      mr[k] = m.radianceYCGM[k];
      ml[k] = m.luminanceYCGM[k];
    }
  } else {
    const std::size_t rgb[4] = {0, 1, 1, 2};
    for (std::size_t k = 0; k < 4; ++k) {
      mr[k] = m.radianceRGB[rgb[k]];
      ml[k] = m.luminanceRGB[rgb[k]];
    }
  }
}

void writeLuminanceFormula(const Settings& settings, const ColourMultipliers& m,
                           long double factor, OutChannel& out) {
  std::string line = "L=(";
  if (settings.ycgmColours) {
    const auto& mr = m.radianceYCGM;
    const auto& ml = m.luminanceYCGM;
    const char* names[4] = {"*Y+", "*C+", "*G+", "*M)*"};
    for (std::size_t k = 0; k < 4; ++k) {
      line += fixedText(mr[k], 5, 3) + "*" + fixedText(ml[k], 4, 2) + names[k];
    }
  } else {
    const auto& mr = m.radianceRGB;
    const auto& ml = m.luminanceRGB;
    const char* names[3] = {"*R+", "*G+", "*B)*"};
    for (std::size_t k = 0; k < 3; ++k) {
      line += fixedText(mr[k], 5, 3) + "*" + fixedText(ml[k], 4, 2) + names[k];
    }
  }
  line += sigText(2, factor);
  out.put(line);
}

// The readings of one percentile row; values[k] is the level's value of colour k.
void fillReadings(const Settings& settings, const Calibration& calibration, const DarkState& dark,
                  const int values[4], PercentileRow& row) {
  const long double h = calibration.exposureFactor;
  const long double divider = settings.luminanceDivider;
  const long double mean = dark.darkMean;
  double mr[4], ml[4];
  activeMultipliers(settings, calibration.multipliers, mr, ml);
  // The luminance is the colour model's weighted sum of the radiances (stored
  // as doubles) with the luminance multipliers as weights; in the RGB system
  // the one green radiance stands for both greens.
  const ColourWeights weights{settings.ycgmColours, {ml[0], ml[1], ml[2], ml[3]}};
  if (settings.ycgmColours) {
    double c[4];
    long double radiance[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = static_cast<double>((values[k] - mean) * mr[k] / h);
      radiance[k] = c[k];
    }
    const long double lum = colourSum(weights, radiance, 0.0L);
    for (int k = 0; k < 4; ++k) row.reading[k] = c[k] / divider;
    row.luminance = lum / divider;
  } else {
    const int greens = values[1] + values[2];
    const double r = static_cast<double>((values[0] - mean) * mr[0] / h);
    const double g = static_cast<double>(mr[1] * 0.5L * (greens - 2.0L * mean) / h);
    const double b = static_cast<double>((values[3] - mean) * mr[3] / h);
    const long double radiance[4] = {r, g, 0.0L, b};
    const long double lum = colourSum(weights, radiance, 0.0L);
    row.reading[0] = r / divider;
    row.reading[1] = g / divider;
    row.reading[2] = b / divider;
    row.luminance = lum / divider;
  }
}

// The luminance part of one readings row of the text.
std::string luminancePart(const ImagePercentiles& percentiles, const PercentileRow& row) {
  std::string part = percentiles.readingCount == 4 ? "      " : "        ";
  for (int k = 0; k < percentiles.readingCount; ++k) part += sigTextPadded(1, 7, row.reading[k]) + "  ";
  part += sigTextPadded(percentiles.readingCount == 4 ? 1 : 2, 7, row.luminance);
  return part;
}

// The rows of a histogram: each value present less the dark level, then the
// counts of positions 1 to 4 right-aligned in `width`.
void writeHistogramRows(std::span<const std::uint32_t> table, std::span<const int> rows,
                        std::int32_t darkLevel, int width, OutChannel& out) {
  std::string line;
  for (const int v : rows) {
    line.clear();
    appendIntText(line, static_cast<long long>(v) - darkLevel, 4);
    for (int p = 0; p < 4; ++p) appendIntText(line, countAt(table, p, v), width);
    out.putLine(line);
  }
}

}  // namespace

void setupHistograms(Histograms& histograms, bool darkStrip) {
  const std::size_t size = 4 * static_cast<std::size_t>(limits::kValueCount);
  histograms.image = ZeroedTable<std::uint32_t>(size);
  histograms.darkStrip =
      darkStrip ? ZeroedTable<std::uint32_t>(size) : ZeroedTable<std::uint32_t>();
}

HistogramRows histogramRows(const Histograms& histograms, const ImageTotals totals[4],
                            const DarkStripTotals& darkStrip, bool stripRows) {
  HistogramRows rows;
  listHistogramRows(histograms.image, imageHistogramRange(totals), rows.image);
  if (stripRows)
    listHistogramRows(histograms.darkStrip, stripHistogramRange(darkStrip), rows.strip);
  return rows;
}

ImagePercentiles imagePercentiles(const Histograms& histograms, std::span<const int> imageRows,
                                  const ImageTotals totals[4], const Settings& settings,
                                  const FrameGeometry& geometry, const Calibration& calibration,
                                  const DarkState& dark) {
  ImagePercentiles result;
  // 1. Range of the values present in the image totals.
  const ValueRange range = imageHistogramRange(totals);

  // 2. Count check and thresholds.
  const std::int64_t cellsPerLine = static_cast<std::int64_t>(geometry.lastCell) + 1;
  const std::int64_t expected =
      (cellsPerLine - geometry.grid.darkStripWidth) *
      static_cast<std::int64_t>(geometry.doubleLines);
  std::int64_t threshold[4][kLevelCount];
  for (int p = 0; p < 4; ++p) {
    const std::int64_t n = totals[p].cellCount + totals[p].overflowCount;
    result.cells[p] = n;
    result.queer[p] = n != expected;
    for (int i = 0; i < kLevelCount; ++i) {
      // Truncated level x 0.01L x N in extended precision, which may fall one below a
      // whole level x N / 100; the tile table's walk uses that exact integer instead.
      threshold[p][i] = static_cast<std::int64_t>(kPercentileLevels[i] * 0.01L * n);
    }
  }

  // 3. The percentile walk over the values present.
  std::int64_t value[4][kLevelCount] = {};
  int next[4] = {0, 0, 0, 0};
  std::int64_t running[4] = {0, 0, 0, 0};
  for (const int v : imageRows) {
    for (int p = 0; p < 4; ++p) {
      running[p] += countAt(histograms.image, p, v);
      while (next[p] < kLevelCount && threshold[p][next[p]] <= running[p]) {
        value[p][next[p]++] = v;
      }
    }
  }

  // 4. Levels still open take the end of the walk.
  const std::int64_t walkEnd = (range.low <= range.high) ? range.high : range.low;
  for (int p = 0; p < 4; ++p) {
    while (next[p] < kLevelCount) value[p][next[p]++] = walkEnd;
  }

  // The rows, with the readings when there is a divider T x H other than 0.
  result.readings = percentileReadings(settings, calibration);
  result.readingCount = settings.ycgmColours ? 4 : 3;
  for (int i = 0; i < kLevelCount; ++i) {
    PercentileRow& row = result.row[i];
    row.percent = kPercentileLevels[i];
    int values[4];
    for (int k = 0; k < 4; ++k) {
      values[k] = static_cast<int>(value[positionOf(settings, k)][i]);
      row.value[k] = static_cast<std::int64_t>(values[k]) - dark.darkLevel;
    }
    if (result.readings) fillReadings(settings, calibration, dark, values, row);
  }
  return result;
}

void writeHistogramsAndPercentiles(const Histograms& histograms, const HistogramRows& rows,
                                   const ImagePercentiles& percentiles, const Settings& settings,
                                   const FrameGeometry& geometry, const Calibration& calibration,
                                   const DarkState& dark, OutChannel& out) {
  for (int p = 0; p < 4; ++p)
    if (percentiles.queer[p]) out.putLine("# Queer count: " + intText(percentiles.cells[p], 0));

  // The image histogram.
  const bool ycgm = settings.ycgmColours;
  if (settings.writeHistograms) {
    out.put('\n');
    out.putLine("# Image histogram, lossless");
    out.putLine(ycgm ? "# value   Y      C      G      M   counts "
                     : "# value   R     G1     G2      B   counts ");
    writeHistogramRows(histograms.image, rows.image, dark.darkLevel, 7, out);
  }

  // 5. DarkStrip histogram.
  if (settings.writeHistograms && geometry.darkStripFlag) {
    out.put('\n');
    out.putLine("# Dark strip histogram, lossless");
    out.putLine(ycgm ? "# value  Y     C     G     M   counts"
                     : "# value  R    G1    G2     B   counts");
    writeHistogramRows(histograms.darkStrip, rows.strip, dark.darkLevel, 6, out);
  }

  // 6. Percentile heading.
  out.put('\n');
  out.put("# Image percentils         ");
  if (percentiles.readings)
    writeLuminanceFormula(settings, calibration.multipliers,
                          1.0L / readingScale(settings, calibration), out);
  out.put('\n');

  // 7. Readings heading.
  std::string heading = ycgm ? "# %    Y     C     G     M readings"
                             : "# %    R     G1    G2    B readings";
  if (percentiles.readings) {
    heading += ycgm ? "  Y        C        G        M        L / cd/m2"
                    : "  R        G        B        L / cd/m2";
  }
  out.putLine(heading);

  // 8. One row per level.
  std::string line;
  for (const PercentileRow& row : percentiles.row) {
    line = intText(row.percent, 3);
    for (int k = 0; k < 4; ++k) line += intText(row.value[k], 6);
    if (percentiles.readings) line += luminancePart(percentiles, row);
    out.putLine(line);
  }
}
