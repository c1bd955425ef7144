// The layouts of glowtab's table lines, field by field, and the fixed lines
// (heads and headings) that introduce them.
#pragma once

#include <string>

#include "fixed_fields.h"

namespace tables {

inline const std::string kResultsStart = "Results of \"glowtab\" (version ";
inline const std::string kResultsEnd = ") with parameters:";
inline const std::string kClosingStart = "End of results of \"glowtab\" (version ";

inline const std::string kTileHeadRgb =
    "#c li count  min  Rav  max  ovf   min  G1   max  ovf   min  G2   max  ovf   min  Bav  max  ovf";
inline const std::string kTileHeadYcgm =
    "#c li count  min  Yav  max  ovf   min  Cav   max  ovf   min  Gav   max  ovf   min  Mav  max  ovf";
inline const std::string kPercentileHead = "#percentils:  10   50   90       etc.";
inline const std::string kMedianLuminance = "# Median Luminance / 1 cd.m-2";
inline const std::string kMedianFlux = "# Median Luminous flux density (Brightness) / 1 lm.m-2";
inline const std::string kAverageLuminance = "# Average Luminance / 1 cd.m-2";
inline const std::string kAverageFlux = "# Average Luminous flux density (Brightness) / 1 lm.m-2";

inline const std::string kImageHistogram = "# Image histogram, lossless";
inline const std::string kImageHistogramHeadRgb = "# value   R     G1     G2      B   counts ";
inline const std::string kImageHistogramHeadYcgm = "# value   Y      C      G      M   counts ";
inline const std::string kStripHistogram = "# Dark strip histogram, lossless";
inline const std::string kStripHistogramHeadRgb = "# value  R    G1    G2     B   counts";
inline const std::string kStripHistogramHeadYcgm = "# value  Y     C     G     M   counts";
inline const std::string kImagePercentiles = "# Image percentils         ";
inline const std::string kReadingsHeadRgb = "# %    R     G1    G2    B readings";
inline const std::string kReadingsHeadYcgm = "# %    Y     C     G     M readings";
inline const std::string kReadingsLuminanceRgb = "  R        G        B        L / cd/m2";
inline const std::string kReadingsLuminanceYcgm = "  Y        C        G        M        L / cd/m2";
inline const std::string kQueerCount = "# Queer count: ";

// First line of a tile: tile row, tile column, cell count, then per colour
// minimum, average, maximum and overfull count. The per-colour counts (16-bit)
// and values (16-bit, less an offset of at most 512) always fit their columns;
// the tile row, the tile column, the cell count (the sum of two 16-bit counts)
// and the average (of powers of the values with -R) can be longer.
inline Layout tileFirstLine() {
  Layout l{right(2), right(3), right(5)};
  for (int k = 0; k < 4; ++k) l = l + Layout{fitted(6), right(5), fitted(5), fitted(5)};
  return l;
}

// Second line of a tile after its tile value: per colour the 10, 50 and 90 %
// values and the count of cells with a non-zero raw value.
inline Layout tilePercentiles() {
  Layout l;
  for (int k = 0; k < 4; ++k) l = l + Layout{fitted(6), fitted(5), fitted(5), fitted(5)};
  return l;
}
// The tile value: three blanks and a significant-digit number of 3 digits in 7
// columns, or ten blanks (the DarkStrip, or no value known).
inline Layout tileSecondLineWithValue() { return Layout{text("   "), sig(2, 7)} + tilePercentiles(); }
inline Layout tileSecondLineBlank() { return Layout{text("          ")} + tilePercentiles(); }

inline Layout imageHistogramRow() {
  return {right(4), right(7), right(7), right(7), right(7)};
}
inline Layout stripHistogramRow() {
  return {right(4), right(6), right(6), right(6), right(6)};
}

inline Layout percentileRow() {
  return {right(3), right(6), right(6), right(6), right(6)};
}
// The readings after the four values: colour values of 2 significant digits
// and the luminance (3 digits in the RGB system, 2 in the YCGM system).
inline Layout readingsRgb() {
  return {text("        "), sig(1, 7), text("  "), sig(1, 7), text("  "), sig(1, 7), text("  "), sig(2, 7)};
}
inline Layout readingsYcgm() {
  return {text("      "), sig(1, 7), text("  "), sig(1, 7), text("  "), sig(1, 7), text("  "),
          sig(1, 7), text("  "), sig(1, 7)};
}

// A line of the per-colour summary for the colour named `name` (4 characters),
// without and with its share of zero values.
inline Layout summaryLine(const std::string& name) {
  return {text("# " + name + " average="), fixed(6, 1), text("  minimum="), right(5),
          text("  maximum="), right(5), text("   over "), right(4), text(": "), right(3)};
}
inline Layout summaryZero() { return {text(" zero:"), fixed(5, 1), text(" %")}; }

}  // namespace tables
