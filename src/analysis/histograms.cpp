// Lossless image and DarkStrip histograms, the count check, and the six
// whole-image percentiles with their luminances, written after the pass.
#include "analysis/histograms.h"

#include <algorithm>
#include <string>

#include "colour_model.h"
#include "text/text.h"

namespace {

using tile_percentiles::kLevelCount;
using tile_percentiles::kPercentileLevels;

std::uint32_t countAt(const std::vector<std::uint32_t>& table, int p, int v) {
  const std::size_t index = static_cast<std::size_t>(p) * limits::kValueCount +
                            static_cast<std::size_t>(v);
  return index < table.size() ? table[index] : 0u;
}

bool anyCount(const std::vector<std::uint32_t>& table, int v) {
  for (int p = 0; p < 4; ++p) {
    if (countAt(table, p, v) > 0) return true;
  }
  return false;
}

// A value of the totals as a histogram value: the totals keep values above
// kValueTop, the histograms count them at kValueTop.
int clampValue(long long v) {
  return static_cast<int>(std::clamp<long long>(v, 0, limits::kValueTop));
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

// The luminance part of one readings row; values[k] is the level's value of colour k.
std::string luminancePart(const Settings& settings, const Calibration& calibration,
                          const DarkState& dark, const int values[4]) {
  const long double h = calibration.exposureFactor;
  const long double divider = settings.luminanceDivider;
  const long double mean = dark.darkMean;
  double mr[4], ml[4];
  activeMultipliers(settings, calibration.multipliers, mr, ml);
  // The luminance is the colour model's weighted sum of the radiances (stored
  // as doubles) with the luminance multipliers as weights; in the RGB system
  // the one green radiance stands for both greens.
  const ColourWeights weights{settings.ycgmColours, {ml[0], ml[1], ml[2], ml[3]}};
  std::string part;
  if (settings.ycgmColours) {
    double c[4];
    long double radiance[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = static_cast<double>((values[k] - mean) * mr[k] / h);
      radiance[k] = c[k];
    }
    const long double lum = colourSum(weights, radiance, 0.0L);
    part = "      ";
    for (int k = 0; k < 4; ++k) part += sigTextPadded(1, 7, c[k] / divider) + "  ";
    part += sigTextPadded(1, 7, lum / divider);
  } else {
    const int greens = values[1] + values[2];
    const double r = static_cast<double>((values[0] - mean) * mr[0] / h);
    const double g = static_cast<double>(mr[1] * 0.5L * (greens - 2.0L * mean) / h);
    const double b = static_cast<double>((values[3] - mean) * mr[3] / h);
    const long double radiance[4] = {r, g, 0.0L, b};
    const long double lum = colourSum(weights, radiance, 0.0L);
    part = "        ";
    for (double x : {r, g, b}) part += sigTextPadded(1, 7, x / divider) + "  ";
    part += sigTextPadded(2, 7, lum / divider);
  }
  return part;
}

}  // namespace

void setupHistograms(Histograms& histograms) {
  const std::size_t size = 4 * static_cast<std::size_t>(limits::kValueCount);
  histograms.image.assign(size, 0u);
  histograms.darkStrip.assign(size, 0u);
}

void countTileRow(Histograms& h, const TileRowValues& row, int darkStripWidth) {
  const std::size_t size = 4 * static_cast<std::size_t>(limits::kValueCount);
  if (h.image.size() != size || h.darkStrip.size() != size) return;
  const int cells = row.cells;
  const int stripEnd = std::clamp(darkStripWidth, 0, cells);
  const std::size_t lineStride = static_cast<std::size_t>(cells) * 4;
  // The image's cells in two halves taken in turn: neighbouring cells often
  // share a value, and counts of one value in a row would wait for each other.
  const int half = (cells - stripEnd) / 2;
  for (int p = 0; p < 4; ++p) {
    std::uint32_t* image = h.image.data() + static_cast<std::size_t>(p) * limits::kValueCount;
    std::uint32_t* strip = h.darkStrip.data() + static_cast<std::size_t>(p) * limits::kValueCount;
    for (int line = 0; line < row.lines; ++line) {
      // Stored values lie within the value range already.
      const std::uint16_t* v = row.values.data() + static_cast<std::size_t>(line) * lineStride + static_cast<std::size_t>(p);
      for (int x = 1; x < stripEnd; ++x) ++strip[v[4 * static_cast<std::size_t>(x)]];
      const std::uint16_t* a = v + 4 * static_cast<std::size_t>(stripEnd);
      const std::uint16_t* b = a + 4 * static_cast<std::size_t>(half);
      for (int i = 0; i < half; ++i) {
        ++image[a[4 * static_cast<std::size_t>(i)]];
        ++image[b[4 * static_cast<std::size_t>(i)]];
      }
      for (int x = stripEnd + 2 * half; x < cells; ++x) ++image[v[4 * static_cast<std::size_t>(x)]];
    }
  }
}

void writeHistogramsAndPercentiles(const Histograms& histograms, const ImageTotals totals[4],
                                   const DarkStripTotals& darkStrip, const Settings& settings,
                                   const FrameGeometry& geometry, const Calibration& calibration,
                                   const DarkState& dark, OutChannel& out) {
  // 1. Range of the values present in the image totals.
  std::int32_t low = limits::kValueTop;
  std::int32_t high = 0;
  for (int p = 0; p < 4; ++p) {
    low = std::min(low, totals[p].minimum);
    high = std::max(high, totals[p].maximum);
  }

  // 2. Count check and thresholds.
  const std::int64_t cellsPerLine = static_cast<std::int64_t>(geometry.lastCell) + 1;
  const std::int64_t expected =
      (cellsPerLine - geometry.grid.darkStripWidth) *
      static_cast<std::int64_t>(geometry.doubleLines);
  std::int64_t threshold[4][kLevelCount];
  for (int p = 0; p < 4; ++p) {
    const std::int64_t n = totals[p].cellCount + totals[p].overflowCount;
    if (n != expected) out.putLine("# Queer count: " + intText(n, 0));
    for (int i = 0; i < kLevelCount; ++i) {
      // Truncated level x 0.01L x N in extended precision, which may fall one below a
      // whole level x N / 100; the tile table's walk uses that exact integer instead.
      threshold[p][i] = static_cast<std::int64_t>(kPercentileLevels[i] * 0.01L * n);
    }
  }

  // 3. Image histogram and the percentile walk.
  const bool ycgm = settings.ycgmColours;
  if (settings.writeHistograms) {
    out.put('\n');
    out.putLine("# Image histogram, lossless");
    out.putLine(ycgm ? "# value   Y      C      G      M   counts "
                     : "# value   R     G1     G2      B   counts ");
  }
  std::int64_t value[4][kLevelCount] = {};
  int next[4] = {0, 0, 0, 0};
  std::int64_t running[4] = {0, 0, 0, 0};
  const int walkLow = clampValue(low);
  const int walkHigh = clampValue(high);
  std::string line;
  for (int v = walkLow; v <= walkHigh && low <= high; ++v) {
    if (!anyCount(histograms.image, v)) continue;
    if (settings.writeHistograms) {
      line = intText(static_cast<long long>(v) - dark.darkLevel, 4);
    }
    for (int p = 0; p < 4; ++p) {
      const std::uint32_t count = countAt(histograms.image, p, v);
      if (settings.writeHistograms) line += intText(count, 7);
      running[p] += count;
      while (next[p] < kLevelCount && threshold[p][next[p]] <= running[p]) {
        value[p][next[p]++] = v;
      }
    }
    if (settings.writeHistograms) out.putLine(line);
  }

  // 4. Levels still open take the end of the walk.
  const std::int64_t walkEnd = (low <= high) ? walkHigh : walkLow;
  for (int p = 0; p < 4; ++p) {
    while (next[p] < kLevelCount) value[p][next[p]++] = walkEnd;
  }

  // 5. DarkStrip histogram.
  if (settings.writeHistograms && geometry.darkStripFlag) {
    out.put('\n');
    out.putLine("# Dark strip histogram, lossless");
    out.putLine(ycgm ? "# value  Y     C     G     M   counts"
                     : "# value  R    G1    G2     B   counts");
    if (darkStrip.minimum <= darkStrip.maximum) {
      const int stripLow = clampValue(darkStrip.minimum);
      const int stripHigh = clampValue(darkStrip.maximum);
      for (int v = stripLow; v <= stripHigh; ++v) {
        if (!anyCount(histograms.darkStrip, v)) continue;
        line = intText(static_cast<long long>(v) - dark.darkLevel, 4);
        for (int p = 0; p < 4; ++p) line += intText(countAt(histograms.darkStrip, p, v), 6);
        out.putLine(line);
      }
    }
  }

  // 6. Percentile heading. The luminance figures need a divider T x H other
  // than 0; without one they are left out as for an unknown exposure.
  const long double scale =
      static_cast<long double>(settings.luminanceDivider) * calibration.exposureFactor;
  const bool luminance = calibration.exposureKnown && scale != 0.0L;
  out.put('\n');
  out.put("# Image percentils         ");
  if (luminance) writeLuminanceFormula(settings, calibration.multipliers, 1.0L / scale, out);
  out.put('\n');

  // 7. Readings heading.
  std::string heading = ycgm ? "# %    Y     C     G     M readings"
                             : "# %    R     G1    G2    B readings";
  if (luminance) {
    heading += ycgm ? "  Y        C        G        M        L / cd/m2"
                    : "  R        G        B        L / cd/m2";
  }
  out.putLine(heading);

  // 8. One row per level.
  for (int i = 0; i < kLevelCount; ++i) {
    line = intText(kPercentileLevels[i], 3);
    int values[4];
    for (int k = 0; k < 4; ++k) {
      values[k] = static_cast<int>(value[positionOf(settings, k)][i]);
      line += intText(static_cast<long long>(values[k]) - dark.darkLevel, 6);
    }
    if (luminance) line += luminancePart(settings, calibration, dark, values);
    out.putLine(line);
  }
}
