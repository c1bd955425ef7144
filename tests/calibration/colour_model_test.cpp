// The colour model shared by the cell luminance, the tile luminance, the
// percentile luminances and the half-size image.
#include "colour_model.h"

#include <gtest/gtest.h>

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

TEST(ColourModel, CellLuminanceReadsTheColoursAtTheirPositions) {
  Settings s;
  Calibration c;
  c.kR = 1.0;
  c.kG = 0.25;
  c.kB = 4.0;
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

TEST(ColourModel, NamesAndAverages) {
  EXPECT_EQ(colourName(false, 1), "GrUp");
  EXPECT_EQ(colourName(true, 3), "Mage");
  EXPECT_EQ(colourName(false, 4), "    ");
  EXPECT_EQ(colourAverage(1000.0L, 10.0L, 8.0L, 20.0L), 100.0L);
  EXPECT_EQ(colourAverage(1000.0L, 10.0L, 0.0L, 20.0L), 0.0L);  // no non-zero value
}

}  // namespace
