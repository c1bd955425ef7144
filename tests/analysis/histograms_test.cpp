// Whole-image histograms and percentiles: counting, the count check, the
// lossless histograms, the percentile walk with its extended-precision
// thresholds, and the readings rows with their luminances.
#include "analysis/histograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace {

class HistogramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry.darkStripFlag = false;
    geometry.lastCell = 9;  // 10 cells a double line
    geometry.doubleLines = 1;
    settings.tileWidth = 4;
    dark.darkLevel = 1;
    dark.darkMean = 1.0;
    setupHistograms(histograms);
    o.openMemory();
  }

  // count cells of value v at position p outside the DarkStrip, with the tile
  // totals they would have produced.
  void addImage(int p, std::uint16_t v, int count = 1) {
    for (int i = 0; i < count; ++i) countCellValue(histograms, p, v, false, 5);
    ImageTotals& t = totals[p];
    t.sum += static_cast<double>(v) * count;
    t.cellCount += count;
    t.nonZeroCount += count;
    // As the tile totals: the first value replaces the reset minimum.
    t.minimum = t.minimum > t.maximum ? v : std::min<std::int32_t>(t.minimum, v);
    t.maximum = std::max<std::int32_t>(t.maximum, v);
  }

  // Writes the tables with the multipliers of the settings, settled as a run
  // does, and the tile grid of the settings' tile sides.
  std::string write() {
    calibration.multipliers = settleMultipliers(settings);
    geometry.grid = makeTileGrid(settings.tileWidth, settings.tileHeight, geometry.lastCell,
                                 geometry.darkStripFlag);
    const HistogramRows rows = histogramRows(histograms, totals, strip, geometry.darkStripFlag);
    writeHistogramsAndPercentiles(
        histograms, rows,
        imagePercentiles(histograms, rows.image, totals, settings, geometry, calibration, dark),
        settings, geometry, calibration, dark, o);
    return o.text();
  }

  // R 1..10, G1 2..11, G2 ten times 5, B nine times 2 and once 20 (N = 10 each).
  void addMixedImage() {
    for (std::uint16_t v = 1; v <= 10; ++v) addImage(0, v);
    for (std::uint16_t v = 2; v <= 11; ++v) addImage(1, v);
    addImage(2, 5, 10);
    addImage(3, 2, 9);
    addImage(3, 20);
  }

  Settings settings;
  FrameGeometry geometry;
  Calibration calibration;
  DarkState dark;
  Histograms histograms;
  ImageTotals totals[4];
  DarkStripTotals strip;
  OutChannel o;
};

// With N = 10 the thresholds are 0, 0 (10 x 0.01 x 10 falls just below 1 in
// extended precision), 5, 9, 9 and 10. Levels with threshold 0 take the first
// value of the walk (1) in every position.
const char* const kMixedPercentiles =
    "\n"
    "# Image percentils         \n"
    "# %    R     G1    G2    B readings\n"
    "  1     0     0     0     0\n"
    " 10     0     0     0     0\n"
    " 50     4     5     4     1\n"
    " 90     8     9     4     1\n"
    " 99     8     9     4     1\n"
    "100     9    10     4    19\n";

TEST_F(HistogramTest, WholeOutputWithHistogram) {
  addMixedImage();
  const std::string expected = std::string(
                                   "\n"
                                   "# Image histogram, lossless\n"
                                   "# value   R     G1     G2      B   counts \n"
                                   "   0      1      0      0      0\n"
                                   "   1      1      1      0      9\n"
                                   "   2      1      1      0      0\n"
                                   "   3      1      1      0      0\n"
                                   "   4      1      1     10      0\n"
                                   "   5      1      1      0      0\n"
                                   "   6      1      1      0      0\n"
                                   "   7      1      1      0      0\n"
                                   "   8      1      1      0      0\n"
                                   "   9      1      1      0      0\n"
                                   "  10      0      1      0      0\n"
                                   "  19      0      0      0      1\n") +
                               kMixedPercentiles;
  EXPECT_EQ(write(), expected);
}

TEST_F(HistogramTest, NoHistogramLeavesThePercentilesUnchanged) {
  settings.writeHistograms = false;
  addMixedImage();
  EXPECT_EQ(write(), kMixedPercentiles);
}

TEST_F(HistogramTest, QueerCountAndDarkStripHistogram) {
  geometry.darkStripFlag = true;  // expected (10 - 4) x 1 = 6 cells, there are 10
  for (int p = 0; p < 4; ++p) addImage(p, 50, 10);
  // The DarkStrip: the first cell of the double line is left out.
  countCellValue(histograms, 0, 100, true, 0);
  countCellValue(histograms, 0, 128, true, 1);
  countCellValue(histograms, 0, 130, true, 2);
  countCellValue(histograms, 3, 130, true, 1);
  strip.minimum = 100;
  strip.maximum = 130;
  const std::string out = write();
  const std::string expected =
      "# Queer count: 10\n"
      "# Queer count: 10\n"
      "# Queer count: 10\n"
      "# Queer count: 10\n"
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      "  49     10     10     10     10\n"
      "\n"
      "# Dark strip histogram, lossless\n"
      "# value  R    G1    G2     B   counts\n"
      " 127     1     0     0     0\n"
      " 129     1     0     0     1\n"
      "\n"
      "# Image percentils         \n";
  EXPECT_EQ(out.substr(0, expected.size()), expected);
}

TEST_F(HistogramTest, CountCheckUsesTheCellsThePassReads) {
  // lastCell + 1 cells by doubleLines, the DarkStrip's tileWidth cells left out.
  geometry.darkStripFlag = true;
  geometry.lastCell = 720;
  geometry.doubleLines = 3;
  for (int p = 0; p < 4; ++p) addImage(p, 50, (721 - 4) * 3);
  settings.writeHistograms = false;
  EXPECT_EQ(write().find("Queer"), std::string::npos);
}

TEST_F(HistogramTest, EmptyImageGivesTheTopOfTheRange) {
  dark.darkLevel = 0;
  const std::string expected =
      "# Queer count: 0\n"
      "# Queer count: 0\n"
      "# Queer count: 0\n"
      "# Queer count: 0\n"
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n"
      "  1 15862 15862 15862 15862\n"
      " 10 15862 15862 15862 15862\n"
      " 50 15862 15862 15862 15862\n"
      " 90 15862 15862 15862 15862\n"
      " 99 15862 15862 15862 15862\n"
      "100 15862 15862 15862 15862\n";
  EXPECT_EQ(write(), expected);
}

TEST_F(HistogramTest, TotalsAboveTheRangeWalkTheTopOnly) {
  // R: 16000 twice, counted at 15862, and two overfull cells left out of the
  // histogram (a tile without non-zero cells): N = 4, thresholds 0, 0, 2, 3, 3,
  // 4, so the 90 % and higher levels stay open after the walk and take its end,
  // 15862, not the totals' maximum. G1: 15850 and 16383 (thresholds 0, 0, 1, 1,
  // 1, 2); G2 and B: one 15900 (thresholds 0 up to 99 %, which take the first
  // value of the walk).
  geometry.doubleLines = 0;  // no count check in the way
  addImage(0, 16000, 2);
  totals[0].overflowCount = 2;
  addImage(1, 15850);
  addImage(1, 16383);
  addImage(2, 15900);
  addImage(3, 15900);
  // A DarkStrip whose every counted value lies above the range.
  geometry.darkStripFlag = true;
  countCellValue(histograms, 1, 16100, true, 1);
  countCellValue(histograms, 2, 16200, true, 1);
  strip.minimum = 16100;
  strip.maximum = 16300;
  dark.darkLevel = 0;
  const std::string out = write();
  const std::string expected =
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      "15850      0      1      0      0\n"
      "15862      2      1      1      1\n"
      "\n"
      "# Dark strip histogram, lossless\n"
      "# value  R    G1    G2     B   counts\n"
      "15862     0     1     1     0\n"
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n"
      "  1 15850 15850 15850 15850\n"
      " 10 15850 15850 15850 15850\n"
      " 50 15862 15850 15850 15850\n"
      " 90 15862 15850 15850 15850\n"
      " 99 15862 15850 15850 15850\n"
      "100 15862 15862 15862 15862\n";
  EXPECT_EQ(out.substr(out.find("\n# Image histogram")), expected);
}

// Uniform positions (200 cells each): 30, 40, 41, 50; dark level 10, mean 10.5.
class ReadingsTest : public HistogramTest {
 protected:
  void SetUp() override {
    HistogramTest::SetUp();
    geometry.lastCell = 19;
    geometry.doubleLines = 10;
    settings.writeHistograms = false;
    dark.darkLevel = 10;
    dark.darkMean = 10.5;
    addImage(0, 30, 200);
    addImage(1, 40, 200);
    addImage(2, 41, 200);
    addImage(3, 50, 200);
    calibration.exposureKnown = true;
    calibration.exposureFactor = 1.0;
  }
  static std::string rows(const std::string& values, const std::string& luminance) {
    std::string s;
    for (const char* level : {"  1", " 10", " 50", " 90", " 99", "100"})
      s += level + values + luminance + "\n";
    return s;
  }
};

TEST_F(ReadingsTest, RgbLuminances) {
  settings.radianceMultipliersRGB = {2.0, 1.0, 0.5};
  settings.luminanceMultipliersRGB = {0.5, 0.25, 1.0};
  settings.luminanceDivider = 1.0;
  // R = 19.5 x 2 = 39; G = 1 x 0.5 x (81 - 21) = 30; B = 39.5 x 0.5 = 19.75;
  // L = 19.5 + 7.5 + 19.75 = 46.75.
  const std::string expected =
      "\n"
      "# Image percentils         L=(2.000*0.50*R+1.000*0.25*G+0.500*1.00*B)* 1.00\n"
      "# %    R     G1    G2    B readings  R        G        B        L / cd/m2\n" +
      rows("    20    30    31    40",
           std::string(8, ' ') + "  39   " + "  " + "  30   " + "  " + "  20   " + "  " + " 46.8  ");
  EXPECT_EQ(write(), expected);
}

TEST_F(ReadingsTest, YcgmLuminances) {
  settings.ycgmColours = true;
  settings.radianceMultipliersYCGM = {1.0, 2.0, 1.0, 1.0};
  settings.luminanceMultipliersYCGM = {0.5, 0.25, -0.25, 0.0};
  settings.luminanceDivider = 2.0;
  // c = 19.5, 59, 30.5, 39.5; L = 9.75 + 14.75 - 7.625 = 16.875; all over T = 2.
  const std::string expected =
      "\n"
      "# Image percentils         L=(1.000*0.50*Y+2.000*0.25*C+1.000*-0.25*G+1.000*0.00*M)* 0.500\n"
      "# %    Y     C     G     M readings  Y        C        G        M        L / cd/m2\n" +
      rows("    20    30    31    40", std::string(6, ' ') + " 9.8   " + "  " + "  30   " + "  " +
                                            "  15   " + "  " + "  20   " + "  " + " 8.4   ");
  EXPECT_EQ(write(), expected);
}

TEST_F(ReadingsTest, ZeroDividerLeavesTheLuminancesOut) {
  settings.luminanceDivider = 0.0;
  const std::string expected =
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n" +
      rows("    20    30    31    40", "");
  EXPECT_EQ(write(), expected);
}

TEST_F(ReadingsTest, ReadingsFollowTheColourPositionsButHistogramColumnsDoNot) {
  calibration.exposureKnown = false;
  settings.writeHistograms = true;
  settings.colourPositions = {2, 1, 3, 4};
  const std::string expected =
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      "  20    200      0      0      0\n"
      "  30      0    200      0      0\n"
      "  31      0      0    200      0\n"
      "  40      0      0      0    200\n"
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n" +
      rows("    30    20    31    40", "");
  EXPECT_EQ(write(), expected);
}

TEST(CountCellValue, DarkStripFirstCellAndValuesAboveTheRange) {
  Histograms h;
  setupHistograms(h);
  countCellValue(h, 2, 40000, false, 3);  // above the range: counted at the top
  countCellValue(h, 1, 7, true, 0);       // first cell of the DarkStrip: not counted
  countCellValue(h, 1, 7, true, 1);
  const auto at = [](std::span<const std::uint32_t> t, int p, int v) {
    return t[static_cast<std::size_t>(p) * limits::kValueCount + static_cast<std::size_t>(v)];
  };
  EXPECT_EQ(at(h.image, 2, limits::kValueTop), 1u);
  EXPECT_EQ(at(h.darkStrip, 1, 7), 1u);
  EXPECT_EQ(at(h.image, 1, 7), 0u);
}

}  // namespace

namespace {

// A table's block is kept when the table ends and taken again by the next
// table of its size: a zeroed table that takes one scribbled over starts at
// zero all the same, as one fresh from calloc does; so do a run's histograms.
TEST(ZeroedTable, ATableTakingAKeptBlockStartsAtZero) {
  const std::size_t n = (std::size_t{1} << 16) + 7;  // a size no other table has
  const std::uint32_t* first = nullptr;
  {
    ZeroedTable<std::uint32_t> table(n);
    ASSERT_EQ(table.size(), n);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0u), static_cast<long>(n));
    first = table.data();
    std::memset(table.data(), 0x5A, n * sizeof(std::uint32_t));
  }
  ZeroedTable<std::uint32_t> again(n);
  EXPECT_EQ(again.data(), first);  // the kept block
  EXPECT_EQ(std::count(again.begin(), again.end(), 0u), static_cast<long>(n));

  for (int run = 0; run < 2; ++run) {
    Histograms h;
    setupHistograms(h);
    ASSERT_EQ(h.image.size(), 4u * limits::kValueCount);
    ASSERT_EQ(h.darkStrip.size(), 4u * limits::kValueCount);
    EXPECT_EQ(std::count(h.image.begin(), h.image.end(), 0u), static_cast<long>(h.image.size()));
    EXPECT_EQ(std::count(h.darkStrip.begin(), h.darkStrip.end(), 0u),
              static_cast<long>(h.darkStrip.size()));
    std::memset(h.image.data(), 0x5A, h.image.size() * sizeof(std::uint32_t));
    std::memset(h.darkStrip.data(), 0xA5, h.darkStrip.size() * sizeof(std::uint32_t));
  }
}

}  // namespace
