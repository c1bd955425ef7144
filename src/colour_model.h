// The colour model: the four colours of a cell (R, G1, G2, B, or Y, C, G, M in
// the YCGM system), their names, the cell position each is read from, the
// average of one colour's values, and the one weighted sum that turns four
// colour values into a luminance (or another linear mix of them, such as a
// channel of the half-size image). Colours are numbered 0..3 here and 1..4 in
// the tables and messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings.h"

inline constexpr std::string_view kColourNamesRGB[4] = {"Red ", "GrUp", "GrDw", "Blue"};
inline constexpr std::string_view kColourNamesYCGM[4] = {"Yell", "Cyan", "Gree", "Mage"};

// Four-character name of colour k (0..3); four blanks for any other k.
inline std::string_view colourName(bool ycgm, int k) {
  if (k < 0 || k > 3) return "    ";
  return ycgm ? kColourNamesYCGM[k] : kColourNamesRGB[k];
}

// Index (0..3) of the cell position that holds colour k (0..3). The parser keeps
// every position in 1..4; the clamp keeps a record filled any other way from
// indexing outside a cell.
inline int positionOf(const Settings& s, int k) {
  const int p = s.colourPositions[static_cast<std::size_t>(k & 3)] - 1;
  return p < 0 ? 0 : (p > 3 ? 3 : p);
}

// Weights of the four colours, by colour. In the RGB system w[1] weighs each of
// the two greens and w[2] is not used.
struct ColourWeights {
  bool ycgm = false;
  long double w[4] = {0.0L, 0.0L, 0.0L, 0.0L};
};

// The weighing of colourSum, from the differences d0 .. d3 of the four colours
// to the black (in the RGB system d1 is both greens' difference to twice the
// black, and d2 is not read), each product and each sum in extended precision.
// Weights given as doubles weigh as the same values in long double do.
template <typename Weight>
inline long double weighColourDifferences(bool ycgm, const Weight w[4], long double d0,
                                          long double d1, long double d2, long double d3) {
  if (ycgm) return d0 * w[0] + d1 * w[1] + d2 * w[2] + d3 * w[3];
  return d0 * w[0] + d1 * w[1] + d3 * w[3];
}

// The weighted sum of four colour values (by colour) less a black, in extended
// precision:
//   RGB   (R - b) wR + (G1 + G2 - 2 b) wG + (B - b) wB
//   YCGM  (Y - b) wY + (C - b) wC + (G - b) wG + (M - b) wM
// The two greens are added before the black is taken off, so integer values
// sum exactly. The values come one by one, so that they can stay in registers.
inline long double colourSum(const ColourWeights& weights, long double v0, long double v1,
                             long double v2, long double v3, long double black) {
  const long double green = weights.ycgm ? v1 - black : (v1 + v2) - 2.0L * black;
  return weighColourDifferences(weights.ycgm, weights.w, v0 - black, green, v2 - black,
                                v3 - black);
}

inline long double colourSum(const ColourWeights& weights, const long double v[4],
                             long double black) {
  return colourSum(weights, v[0], v[1], v[2], v[3], black);
}

// The values of the four colours of a cell whose values are by position.
template <typename T>
inline void coloursOf(const Settings& s, const T byPosition[4], long double byColour[4]) {
  for (int k = 0; k < 4; ++k) byColour[k] = static_cast<long double>(byPosition[positionOf(s, k)]);
}

// Average of one colour's values less a black: (sum - cells x black) / nonZero,
// over the cells that were counted and divided by those of non-zero raw value;
// 0 when there is none.
inline long double colourAverage(long double sum, long double cells, long double nonZero,
                                 long double black) {
  if (nonZero == 0.0L) return 0.0L;
  return (sum - cells * black) / nonZero;
}
