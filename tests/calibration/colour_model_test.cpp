// The colour model shared by the cell luminance, the tile luminance, the
// percentile luminances and the half-size image.
#include "colour_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <tuple>

#include "calibration/calibration.h"

namespace {

TEST(ColourModel, WeightedSumsOfBothSystems) {
  const long double v[4] = {110.0L, 40.0L, 61.0L, 30.0L};
  // RGB: (110 - 10) x 2 + (40 + 61 - 20) x 0.5 + (30 - 10) x 4 = 200 + 40.5 + 80.
  EXPECT_EQ(colourSum(ColourWeights{false, {2.0L, 0.5L, 99.0L, 4.0L}}, v, 10.0L), 320.5L);
  // YCGM: every colour with its own weight.
  EXPECT_EQ(colourSum(ColourWeights{true, {1.0L, 2.0L, -1.0L, 0.5L}}, v, 10.0L),
            100.0L + 60.0L - 51.0L + 10.0L);
}

// A calibration with the RGB weights r, g (each green) and b.
Calibration rgbWeights(double r, double g, double b) {
  Calibration c;
  std::tie(c.kR, c.kG, c.kB) = std::tie(r, g, b);
  return c;
}

TEST(ColourModel, CellLuminanceReadsTheColoursAtTheirPositions) {
  Settings s;
  Calibration c = rgbWeights(1.0, 0.25, 4.0);
  const double black = 2.0;
  const std::uint16_t byPosition[4] = {10, 20, 30, 40};
  EXPECT_EQ(cellLuminance(cellLuminanceForm(s, c, black), byPosition), 8.0 + 11.5 + 152.0);
  s.colourPositions = {4, 3, 2, 1};  // R at position 4, B at position 1
  EXPECT_EQ(cellLuminance(cellLuminanceForm(s, c, black), byPosition), 38.0 + 11.5 + 32.0);
  s.dmspPower = true;  // the sum of the values to the power 1.5, times the base
  c.luminanceBase = 0.5;
  const std::uint16_t squares[4] = {4, 0, 9, 16};
  EXPECT_DOUBLE_EQ(cellLuminance(cellLuminanceForm(s, c, black), squares),
                   0.5 * (8.0 + 27.0 + 64.0));
}

// The whole-number form gives cellLuminance's bits: over awkward weights of
// either sign and many sizes, whole blacks up to 65535, both colour systems and
// two orders of positions, on values at the edges and spread over 0..65535.
TEST(ColourModel, WholeNumberLuminanceHasTheBitsOfTheCellLuminance) {
  const double weights[][3] = {{0.827 * 0.0542, 0.59 * 0.0542, 0.118 * 0.0542},
                               {1.0 / 3.0, -2.0 / 7.0, 0.1},
                               {1e-300, 3e-310, -1e-305},
                               {1e300, 7.7e299, -3.3e301},
                               {0.0, 0.0, 0.0}};
  const int blacks[] = {0, 1, 128, 130, 2048, 65535};
  const std::uint16_t edges[] = {0, 1, 127, 128, 129, 130, 131, 2047, 2049, 32767, 32768, 65534, 65535};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint16_t>(seed >> 16);
  };
  for (const auto& w : weights) {
    for (int black : blacks) {
      for (bool ycgm : {false, true}) {
        for (bool swapped : {false, true}) {
          Settings s;
          s.ycgmColours = ycgm;
          if (swapped) s.colourPositions = {3, 1, 4, 2};
          Calibration c = rgbWeights(w[0], w[1], w[2]);
          c.kY = w[2];
          c.kC = -w[0];
          c.kM = w[1] * 3.0;
          const CellLuminanceForm form = cellLuminanceForm(s, c, black);
          const WholeLuminanceForm whole = wholeLuminanceForm(form);
          ASSERT_TRUE(whole.usable);
          auto check = [&](const std::uint16_t v[4]) {
            const double want = cellLuminance(form, v);
            const double got = luminanceOf(whole, v);
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0)
                << want << " " << got << " black " << black << " " << v[0] << " " << v[1]
                << " " << v[2] << " " << v[3];
          };
          for (std::uint16_t a : edges)
            for (std::uint16_t b : edges) {
              const std::uint16_t v[4] = {a, b, edges[(a + b) % 13], static_cast<std::uint16_t>(a ^ b)};
              check(v);
            }
          for (int i = 0; i < 20000; ++i) {
            const std::uint16_t v[4] = {next(), next(), next(), next()};
            check(v);
          }
        }
      }
    }
  }
}

// Only a whole black of at most 65535 in size, double weights and the colour
// model take the whole-number form.
TEST(ColourModel, WholeNumberLuminanceOnlyWhereItIsExact) {
  Settings s;
  const Calibration c = rgbWeights(0.25, 0.5, 0.125);
  EXPECT_TRUE(wholeLuminanceForm(cellLuminanceForm(s, c, 65535.0)).usable);
  EXPECT_TRUE(wholeLuminanceForm(cellLuminanceForm(s, c, -3.0)).usable);
  for (double black : {0.5, 65536.0, -70000.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(wholeLuminanceForm(cellLuminanceForm(s, c, black)).usable) << black;
  CellLuminanceForm extended = cellLuminanceForm(s, c, 0.0);
  extended.weights.w[3] = 1.0L / 3.0L;  // no double
  EXPECT_FALSE(wholeLuminanceForm(extended).usable);
  s.dmspPower = true;
  EXPECT_FALSE(wholeLuminanceForm(cellLuminanceForm(s, c, 0.0)).usable);
}

TEST(ColourModel, NamesAndAverages) {
  EXPECT_EQ(colourName(false, 1), "GrUp");
  EXPECT_EQ(colourName(true, 3), "Mage");
  EXPECT_EQ(colourName(false, 4), "    ");
  EXPECT_EQ(colourAverage(1000.0L, 10.0L, 8.0L, 20.0L), 100.0L);
  EXPECT_EQ(colourAverage(1000.0L, 10.0L, 0.0L, 20.0L), 0.0L);  // no non-zero value
}

}  // namespace
