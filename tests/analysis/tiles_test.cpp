// Tile statistics: the accumulation of one position, the percentile walk, both
// table lines of a tile, the tile luminance and flux density, the totals and the
// table heading. Every expected line is worked out by hand from the counts.
#include "analysis/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A frame of 8 cells (two tile columns of 4) and 4 double lines; no DarkStrip,
// no dark frame, exposure unknown unless a test says otherwise.
class TileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.tileWidth = 4;
    settings.tileHeight = 4;
    geometry.darkStripFlag = false;
    geometry.lastCell = 7;
    geometry.doubleLines = 4;
    regrid();  // tile columns 0 .. 1
    stdout_.openMemory();
    setupTiles(*tiles, geometry);
  }

  // The tile grid of the settings' tile sides and the geometry's cells.
  void regrid() {
    geometry.grid = makeTileGrid(settings.tileWidth, settings.tileHeight, geometry.lastCell,
                                 geometry.darkStripFlag);
  }

  // Adds one value at position p (0-based) of cell x; u is the value before
  // dark subtraction.
  void add(int x, int p, std::uint16_t v, std::uint16_t u, bool overfull = false) {
    accumulateCell(*tiles, x / settings.tileWidth, x, p, v, u, overfull, settings.dmspPower,
                   geometry.darkStripFlag);
  }
  // The same value at all four positions.
  void addAll(int x, std::uint16_t v, std::uint16_t u, bool overfull = false) {
    for (int p = 0; p < 4; ++p) add(x, p, v, u, overfull);
  }

  // Runs the tile-row step, with the blacks of the settings and geometry the
  // test set up, and returns the lines it wrote.
  std::vector<std::string> rowStep(int doubleLine) {
    regrid();
    settleBlacks(settings, geometry, dark);
    const std::size_t before = stdout_.text().size();
    tileRowStep(*tiles, settings, geometry, calibration, lens, dark, doubleLine, stdout_, labels);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : stdout_.text().substr(before)) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    EXPECT_EQ(cur, "") << "the step leaves a line unfinished";
    return lines;
  }

  Settings settings;
  FrameGeometry geometry;
  Calibration calibration;
  LensModel lens;
  DarkState dark;
  TileRowLabels labels;
  OutChannel stdout_;
  std::unique_ptr<TileTables> tiles = std::make_unique<TileTables>();
};

struct PercentileCase {
  const char* name;
  std::vector<std::uint16_t> values;  // one cell each, in the order added
  const char* group;                  // expected 10/50/90/non-zero group
};

class TilePercentiles : public TileTest, public ::testing::WithParamInterface<PercentileCase> {};

TEST_P(TilePercentiles, SecondLineOfTheTile) {
  const PercentileCase& c = GetParam();
  int x = 0;
  for (std::uint16_t v : c.values) addAll(x++ % 4, v, v == 0 ? 1 : v);
  const auto lines = rowStep(4);
  ASSERT_EQ(lines.size(), 4u);
  const std::string g = c.group;
  EXPECT_EQ(lines[1], "          " + g + g + g + g) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Walk, TilePercentiles,
    ::testing::Values(
        // N = 5: thresholds 0, 0, 2, 4, 4, 5.
        PercentileCase{"one to five", {1, 2, 3, 4, 5}, "     1    2    4    5"},
        PercentileCase{"five to one", {5, 4, 3, 2, 1}, "     1    2    4    5"},
        // N = 4: thresholds 0, 0, 2, 3, 3, 4.
        PercentileCase{"one to four", {1, 2, 3, 4}, "     1    2    3    4"},
        PercentileCase{"one value", {7, 7, 7}, "     7    7    7    3"},
        // N = 10: thresholds 0, 1, 5, 9, 9, 10; the value 9 holds cells 2 to 9,
        // so the median and the 90 % level both take it.
        PercentileCase{"a heavy value", {3, 9, 9, 9, 9, 9, 9, 9, 9, 20}, "     3    9    9   10"},
        PercentileCase{"one to ten", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, "     1    5    9   10"},
        // N = 3: thresholds 0, 0, 1, 2, 2, 3; the top of the value range counts.
        PercentileCase{"gaps", {15862, 0, 100}, "     0    0  100    3"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST_F(TileTest, FirstLineCountsAverageAndOverfull) {
  // Positions 1 to 3: values 100, 0 (raw 0), 300 and one overfull cell above
  // the top of the histogram. N = 4, valueSum 400 over 2 non-zero cells, 3
  // counted cells.
  for (int p = 0; p < 3; ++p) {
    add(0, p, 100, 100);
    add(1, p, 0, 0);
    add(2, p, 15900, 15900, true);
    add(3, p, 300, 300);
  }
  // Position 4: four cells of raw value 0, so no average.
  for (int x = 0; x < 4; ++x) add(x, 3, 0, 0);
  const auto lines = rowStep(4);
  ASSERT_EQ(lines.size(), 4u);
  const std::string g1 = "     0  20015900    1";
  EXPECT_EQ(lines[0], " 1  0    4" + g1 + g1 + g1 + "     0    0    0    0");
  // Sorted values 0, 100, 300, 15900 with thresholds 0, 2, 3 for 10/50/90 %.
  const std::string g2 = "     0  100  300    2";
  EXPECT_EQ(lines[1], "          " + g2 + g2 + g2 + "     0    0    0    0");
  // Tile column 1 has no cells: the minimum stays at its reset value 15862 and
  // every level takes it.
  const std::string e1 = " 15862    0    0    0";
  EXPECT_EQ(lines[2], " 1  1    0" + e1 + e1 + e1 + e1);
  const std::string e2 = " 158621586215862    0";
  EXPECT_EQ(lines[3], "          " + e2 + e2 + e2 + e2);
}

TEST_F(TileTest, ColourGroupsFollowTheColourPositions) {
  settings.colourPositions = {4, 3, 2, 1};
  for (int p = 0; p < 4; ++p) add(0, p, static_cast<std::uint16_t>(10 * (p + 1)), 1);
  const auto lines = rowStep(4);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " 1  0    1    40   40   40    0    30   30   30    0"
                      "    20   20   20    0    10   10   10    0");
  EXPECT_EQ(lines[1], "              40   40   40    1    30   30   30    1"
                      "    20   20   20    1    10   10   10    1");
}

TEST_F(TileTest, DarkFramePedestalIsSubtractedFromEveryPrintedValue) {
  geometry.darkFrameUsed = true;  // the pedestal 512
  // Corrected values 0 (clipped), 512, 612, 1012: valueSum 2136 over 4 cells,
  // average (2136 - 4 x 512) div 4 = 22.
  const std::uint16_t values[4] = {0, 512, 612, 1012};
  for (int x = 0; x < 4; ++x) addAll(x, values[x], 500);
  const auto lines = rowStep(4);
  ASSERT_GE(lines.size(), 2u);
  const std::string g1 = "  -512   22  500    0";
  EXPECT_EQ(lines[0], " 1  0    4" + g1 + g1 + g1 + g1);
  const std::string g2 = "  -512    0  100    4";
  EXPECT_EQ(lines[1], "          " + g2 + g2 + g2 + g2);
}

TEST_F(TileTest, DarkStripKeepsTheFirstCellOutOfSumsAndCounts) {
  geometry.darkStripFlag = true;
  addAll(0, 50, 50);  // x = 0: only minimum, maximum and histogram
  addAll(1, 130, 130);
  addAll(2, 140, 140);
  const auto lines = rowStep(4);
  ASSERT_EQ(lines.size(), 4u);
  // Count 2, average 270 div 2 = 135, minimum 50 from the first cell.
  const std::string g1 = "    50  135  140    0";
  EXPECT_EQ(lines[0], " 1  0    2" + g1 + g1 + g1 + g1);
  // N = 2 gives thresholds 0, 0, 1, 1, 1, 2; the histogram holds the first
  // cell's 50 too, so the running count reaches 1 there.
  const std::string g2 = "    50   50   50    2";
  EXPECT_EQ(lines[1], "          " + g2 + g2 + g2 + g2);
  EXPECT_EQ(tiles->darkStrip.sum, 4 * 270);
  EXPECT_EQ(tiles->darkStrip.count, 8);
  EXPECT_EQ(tiles->darkStrip.minimum, 50);
  EXPECT_EQ(tiles->darkStrip.maximum, 140);
  for (const ImageTotals& t : tiles->imageTotals) {
    EXPECT_EQ(t.cellCount, 0);
    EXPECT_EQ(t.overflowCount, 0);
  }
}

TEST_F(TileTest, TotalsLeaveOutTilesWithoutNonZeroCellsButKeepTheirOverflow) {
  // Tile 0, position 1: two counted cells and one overfull one.
  add(0, 0, 200, 200);
  add(1, 0, 400, 400);
  add(2, 0, 16000, 16000, true);
  // Tile 1, position 1: raw zeros and one overfull cell: no sums, but overflow.
  add(4, 0, 0, 0);
  add(5, 0, 15999, 15999, true);
  rowStep(4);
  const ImageTotals& t = tiles->imageTotals[0];
  EXPECT_EQ(t.sum, 600.0);
  EXPECT_EQ(t.cellCount, 2);
  EXPECT_EQ(t.nonZeroCount, 2);
  EXPECT_EQ(t.minimum, 200);
  EXPECT_EQ(t.maximum, 16000);
  EXPECT_EQ(t.overflowCount, 2);
}

TEST_F(TileTest, ValuesAboveTheHistogramKeepTheirValueOutsideThePercentiles) {
  // Tile 0, position 1: every value above 15862; position 2: 15850 and above.
  // valueSum 48300 and 47763 over 3 cells; all four values of position 1 and
  // the upper three of position 2 are counted at 15862.
  const std::uint16_t above[4] = {16100, 16000, 16200, 16383};
  const std::uint16_t mixed[4] = {15850, 15863, 16050, 16383};
  for (int x = 0; x < 4; ++x) {
    add(x, 0, above[x], above[x], x == 3);
    add(x, 1, mixed[x], mixed[x], x == 3);
  }
  // Tile 1, position 1: one value far above, the only one of its tile.
  add(4, 0, 65535, 65535);
  const auto lines = rowStep(4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 52), " 1  0    4 160001610016383    1 158501592116383    1");
  EXPECT_EQ(lines[1].substr(10, 42), " 158621586215862    3 158501586215862    3");
  EXPECT_EQ(lines[2].substr(0, 31), " 1  1    1 655356553565535    0");
  EXPECT_EQ(lines[3].substr(10, 21), " 158621586215862    1");
  // The totals take the tiles' true minima and maxima, the first tile in place
  // of the reset values.
  EXPECT_EQ(tiles->imageTotals[0].minimum, 16000);
  EXPECT_EQ(tiles->imageTotals[0].maximum, 65535);
  EXPECT_EQ(tiles->imageTotals[0].sum, 48300.0 + 65535.0);
  EXPECT_EQ(tiles->imageTotals[1].minimum, 15850);
  EXPECT_EQ(tiles->imageTotals[1].maximum, 16383);
  // The step clears every count it made, the ones at the top included.
  EXPECT_EQ(std::count_if(tiles->tileHistogram.begin(), tiles->tileHistogram.end(),
                          [](std::uint32_t c) { return c != 0; }),
            0);
}

TEST_F(TileTest, DarkStripTotalsTakeTheirTrueMinimumAboveTheHistogram) {
  geometry.darkStripFlag = true;
  addAll(0, 16300, 16300);  // the first cell: minimum and maximum only
  addAll(1, 15900, 15900);
  addAll(2, 15870, 15870);
  rowStep(4);
  EXPECT_EQ(tiles->darkStrip.minimum, 15870);
  EXPECT_EQ(tiles->darkStrip.maximum, 16300);
  EXPECT_EQ(tiles->darkStrip.sum, 4 * (15900 + 15870));
}

TEST_F(TileTest, EachTileRowStartsAfresh) {
  addAll(0, 900, 900);
  addAll(1, 1000, 1000);
  rowStep(4);
  addAll(0, 5, 5);
  const auto lines = rowStep(8);
  ASSERT_EQ(lines.size(), 4u);
  const std::string g1 = "     5    5    5    0";
  EXPECT_EQ(lines[0], " 2  0    1" + g1 + g1 + g1 + g1);
  const std::string g2 = "     5    5    5    1";
  EXPECT_EQ(lines[1], "          " + g2 + g2 + g2 + g2);
  // Totals grow over the rows.
  EXPECT_EQ(tiles->imageTotals[0].cellCount, 3);
  EXPECT_EQ(tiles->imageTotals[0].maximum, 1000);
  EXPECT_EQ(tiles->imageTotals[0].minimum, 5);
}

TEST_F(TileTest, LargeTilesDoNotWrapTheirCounts) {
  settings.tileWidth = 1000;
  settings.tileHeight = 1000;
  geometry.lastCell = 99;
  regrid();  // one tile column
  setupTiles(*tiles, geometry);
  for (int i = 0; i < 100000; ++i) add(i % 100, 0, 7, 7);
  const auto lines = rowStep(1000);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 22), " 1  0100000     7    7");
  EXPECT_EQ(lines[1].substr(0, 32), "               7    7    7100000");
  EXPECT_EQ(tiles->imageTotals[0].cellCount, 100000);
}

TEST_F(TileTest, DmspSumsRoundEachPowerAndDoNotOverflow) {
  settings.dmspPower = true;
  // Position 1: 2^1.5 = 2.83 -> 3 and 3^1.5 = 5.20 -> 5: average 8 div 2 = 4.
  add(0, 0, 2, 2);
  add(1, 0, 3, 3);
  // Position 2: 2000 cells of 15000, 15000^1.5 = 1837117.3 -> 1837117 each,
  // a sum of 3674234000 (beyond 2^31).
  for (int i = 0; i < 2000; ++i) add(i % 4, 1, 15000, 15000);
  // Position 3: 16384, above the histogram range, is raised as it is:
  // 16384^1.5 = 2097152.
  add(0, 2, 16384, 16384);
  add(1, 2, 16384, 16384);
  const auto lines = rowStep(4);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 44), " 1  0    2     2    4    3    0 15000" "1837117");
  EXPECT_EQ(lines[0].substr(54, 23), " 16384" "2097152" "16384" "    0");
  EXPECT_EQ(tiles->imageTotals[1].sum, 2000.0 * 1837117.0);
}

// With the exposure known: coefficients kR 1, kG 0.5, kB 2 and a DarkStrip
// whose running average (135) is the black.
class TileLuminanceTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    geometry.darkStripFlag = true;
    calibration.exposureKnown = true;
    calibration.kR = 1.0;
    calibration.kG = 0.5;
    calibration.kB = 2.0;
    calibration.cellSolidAngle = 0.25;
    // DarkStrip: per position the cells 130 and 140 (x = 0 left out of the sums).
    addAll(0, 1, 1);
    addAll(1, 130, 130);
    addAll(2, 140, 140);
    // Tile 1, two cells: R 200, 210; G1 300, 310; G2 301, 311; B 150, 160.
    const std::uint16_t first[4] = {200, 300, 301, 150};
    for (int p = 0; p < 4; ++p) {
      add(4, p, first[p], first[p]);
      add(5, p, static_cast<std::uint16_t>(first[p] + 10), static_cast<std::uint16_t>(first[p] + 10));
    }
  }
  // The tile value field of tile 1's second line.
  std::string tileValue() {
    const auto lines = rowStep(4);
    EXPECT_EQ(lines.size(), 4u);
    if (lines.size() < 4) return "";
    EXPECT_EQ(lines[1].substr(0, 10), "          ") << "the DarkStrip tile has no value";
    return lines[3].substr(0, 10);
  }
};

TEST_F(TileLuminanceTest, FromMedians) {
  // Medians (N = 2, threshold 1): 200, 300, 301, 150.
  // (200 - 135) + (601 - 270) x 0.5 + (150 - 135) x 2 = 260.5, written "261".
  EXPECT_EQ(tileValue(), "     261  ");
}

TEST_F(TileLuminanceTest, FromAverages) {
  settings.tileMedians = false;
  // Averages less the black: 70, 170, 171, 20; (170 + 171) x 0.5 + 70 + 40 = 280.5.
  EXPECT_EQ(tileValue(), "     281  ");
}

TEST_F(TileLuminanceTest, AsFluxDensity) {
  settings.tileLuminances = false;
  // 260.5 x Omega 0.25 x 2 cells / divisor 1 = 130.25.
  EXPECT_EQ(tileValue(), "     130  ");
}

TEST_F(TileLuminanceTest, AveragesOfATileLackingAColourGiveZero) {
  settings.tileMedians = false;
  rowStep(4);
  // The next tile row: blue of tile 1 has only an overfull cell.
  add(4, 0, 200, 200);
  add(4, 1, 300, 300);
  add(4, 2, 300, 300);
  add(4, 3, 15862, 15900, true);
  addAll(1, 130, 130);
  EXPECT_EQ(tileValue(), "    0.00  ");
}

TEST_F(TileTest, YcgmMediansWithTheBlackLevel) {
  settings.ycgmColours = true;
  calibration.exposureKnown = true;
  calibration.kY = 1.0;
  calibration.kC = 0.5;
  calibration.kG = 0.25;
  calibration.kM = 2.0;
  settings.blackLevel = 10;  // the black without a dark frame and DarkStrip
  const std::uint16_t v[4] = {110, 210, 410, 60};
  for (int p = 0; p < 4; ++p) add(0, p, v[p], v[p]);
  const auto lines = rowStep(4);
  ASSERT_GE(lines.size(), 2u);
  // 100 x 1 + 200 x 0.5 + 400 x 0.25 + 50 x 2 = 400.
  EXPECT_EQ(lines[1].substr(0, 10), "     400  ");
}

struct HeadingCase {
  bool ycgm, known, medians, luminances;
  const char* third;  // "" when no luminance heading
};

class TileHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(TileHeading, Lines) {
  const HeadingCase& c = GetParam();
  Settings s;
  s.ycgmColours = c.ycgm;
  s.tileMedians = c.medians;
  s.tileLuminances = c.luminances;
  Calibration cal;
  cal.exposureKnown = c.known;
  OutChannel o;
  o.openMemory();
  writeTileHeading(s, cal, o);
  std::string expected = "\n";
  expected += c.ycgm ? "#c li count  min  Yav  max  ovf   min  Cav   max  ovf   "
                       "min  Gav   max  ovf   min  Mav  max  ovf\n"
                     : "#c li count  min  Rav  max  ovf   min  G1   max  ovf   "
                       "min  G2   max  ovf   min  Bav  max  ovf\n";
  expected += "#percentils:  10   50   90       etc.\n";
  if (*c.third) expected += std::string(c.third) + "\n";
  EXPECT_EQ(o.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, TileHeading,
    ::testing::Values(HeadingCase{false, false, true, true, ""},
                      HeadingCase{true, false, false, false, ""},
                      HeadingCase{false, true, true, true, "# Median Luminance / 1 cd.m-2"},
                      HeadingCase{true, true, true, false,
                                  "# Median Luminous flux density (Brightness) / 1 lm.m-2"},
                      HeadingCase{false, true, false, true, "# Average Luminance / 1 cd.m-2"},
                      HeadingCase{false, true, false, false,
                                  "# Average Luminous flux density (Brightness) / 1 lm.m-2"}));

}  // namespace

namespace {

// The same cells through both percentile sources, per-value histograms and the
// stored values of each tile row: the tile table must come out the same, with
// a DarkStrip, overfull cells, values above the histogram's top, a narrower last
// tile column and a shorter last tile row.
TEST(TileSources, StoredValuesGiveTheTableOfTheHistograms) {
  Settings settings;
  settings.tileWidth = 8;
  settings.tileHeight = 5;
  FrameGeometry geometry;
  geometry.darkStripFlag = true;
  geometry.lastCell = 29;  // tile columns 0..3, the last 6 cells wide
  geometry.grid = makeTileGrid(settings.tileWidth, settings.tileHeight, geometry.lastCell, true);
  geometry.doubleLines = 13;  // two whole tile rows and one of 3 double lines
  Calibration calibration;
  LensModel lens;
  DarkState dark;
  unsigned seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int spread : {40, 14000, 60000}) {
    std::string text[2];
    // Cell by cell the pass counts the histograms; with stored values the step does.
    Histograms histograms[2];
    for (int stored = 0; stored < 2; ++stored) {
      setupHistograms(histograms[stored]);
      auto tiles = std::make_unique<TileTables>();
      setupTiles(*tiles, geometry, stored ? settings.tileHeight : 0);
      ASSERT_EQ(tiles->storedValues, stored == 1);
      OutChannel out;
      out.openMemory();
      TileRowLabels labels;
      seed = 7;
      for (int d = 1; d <= geometry.doubleLines; ++d) {
        for (int x = 0; x <= geometry.lastCell; ++x) {
          CellState cell;
          cell.x = static_cast<std::uint16_t>(x);
          cell.doubleLine = static_cast<std::uint16_t>(d);
          cell.tileColumn = static_cast<std::uint16_t>(x / settings.tileWidth);
          for (int p = 0; p < 4; ++p) {
            const unsigned r = next() >> 8;
            const std::uint16_t v = static_cast<std::uint16_t>(100 + r % spread);
            cell.rawValue[p] = r % 17 == 0 ? 0 : v;
            cell.cellValue[p] = v;
            cell.overfull[p] = v >= 15850;
          }
          addTileCell(*tiles, cell, false, geometry.darkStripFlag);
          if (!stored) countCell(histograms[0], cell, cell.tileColumn == 0);
        }
        endTileLine(*tiles);
        if (d % settings.tileHeight == 0)
          tileRowStep(*tiles, settings, geometry, calibration, lens, dark, d, out, labels,
                      &histograms[stored]);
      }
      tileRowStep(*tiles, settings, geometry, calibration, lens, dark, geometry.doubleLines, out,
                  labels, &histograms[stored]);
      text[stored] = out.text();
    }
    EXPECT_EQ(text[1], text[0]) << "spread " << spread;
    EXPECT_EQ(histograms[1].image, histograms[0].image) << "spread " << spread;
    EXPECT_EQ(histograms[1].darkStrip, histograms[0].darkStrip) << "spread " << spread;
    EXPECT_EQ(std::count(text[0].begin(), text[0].end(), '\n'), 3 * 4 * 2);
  }
}

}  // namespace

namespace {

// A double line at once against the same cells one by one: every accumulator
// field and every stored value must agree, line after line, with and without a
// DarkStrip, with zeros, overfull values, values above the histogram's top and
// a narrower last tile column; with values that need no correction, and with a
// dark frame (the line corrected in place, so that the overfull marks and the
// non-zero counts read other values than the sums).
TEST(TileSources, ALineAtOnceGivesTheSumsOfItsCells) {
  FrameGeometry geometry;
  geometry.lastCell = 29;  // tile columns 0..3 of 8 cells, the last 6 cells wide
  geometry.doubleLines = 5;
  const int tileWidth = 8;
  geometry.grid = makeTileGrid(tileWidth, 5, geometry.lastCell, false);
  const std::uint16_t overfullLimit = 15000;
  unsigned seed = 11;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (bool corrected : {false, true}) {
    for (bool darkStrip : {false, true}) {
      for (int spread : {3, 40, 65536}) {
        auto byCell = std::make_unique<TileTables>();
        auto byLine = std::make_unique<TileTables>();
        setupTiles(*byCell, geometry, geometry.doubleLines);
        setupTiles(*byLine, geometry, geometry.doubleLines);
        ASSERT_TRUE(byLine->storedValues);
        std::vector<CellSamples> line(static_cast<std::size_t>(geometry.lastCell) + 1);
        for (int d = 1; d <= geometry.doubleLines; ++d) {
          int notOverfull = 0;
          for (int x = 0; x <= geometry.lastCell; ++x) {
            CellState cell;
            cell.x = static_cast<std::uint16_t>(x);
            cell.tileColumn = static_cast<std::uint16_t>(x / tileWidth);
            for (int p = 0; p < 4; ++p) {
              const unsigned r = next() >> 8;
              const auto v = static_cast<std::uint16_t>(r % 7 == 0 ? 0 : (spread * d + r) % spread);
              // A dark value that leaves zeros, negative differences (zeros too) and
              // values above the raw one (the pedestal added).
              const auto dark = static_cast<std::uint16_t>((next() >> 8) % 1100);
              CellSamples& formed = line[static_cast<std::size_t>(x)];
              formed.cellValue[p] = v;
              formed.darkValue[p] = dark;
              cell.rawValue[p] = v;
              cell.cellValue[p] =
                  corrected ? correctValue(v, dark, 0, false, 1.0, kDarkFramePedestal) : v;
              cell.overfull[p] = v >= overfullLimit;
            }
            notOverfull +=
                cell.overfull[0] || cell.overfull[1] || cell.overfull[2] || cell.overfull[3] ? 0 : 1;
            addTileCell(*byCell, cell, false, darkStrip);
          }
          if (corrected) {
            DarkState dark;
            dark.pedestal = kDarkFramePedestal;
            correctLine(line.data(), geometry.lastCell + 1, dark, false, 1.0);
          }
          EXPECT_EQ(addTileLine(*byLine, line.data(), geometry.lastCell + 1,
                                makeTileGrid(tileWidth, 5, geometry.lastCell, darkStrip),
                                overfullLimit, corrected),
                    notOverfull)
              << "corrected " << corrected << " strip " << darkStrip << " spread " << spread
              << " line " << d;
          endTileLine(*byCell);
          endTileLine(*byLine);
          // The line's sums reach the accumulators once folded (in the pass, by
          // the tile-row step); folded every second line, the totals gather lines.
          if (d % 2 == 1 && d != geometry.doubleLines) continue;
          foldTileLines(*byLine);
          for (int t = 0; t <= geometry.grid.lastTile; ++t) {
            for (int p = 0; p < 4; ++p) {
              const TileAccumulator& a = byCell->acc[t][p];
              const TileAccumulator& b = byLine->acc[t][p];
              SCOPED_TRACE(::testing::Message()
                           << "corrected " << corrected << " strip " << darkStrip << " spread "
                           << spread << " line " << d << " tile " << t << " p " << p);
              EXPECT_EQ(b.valueSum, a.valueSum);
              EXPECT_EQ(b.cellCount, a.cellCount);
              EXPECT_EQ(b.nonZeroCount, a.nonZeroCount);
              EXPECT_EQ(b.overflowCount, a.overflowCount);
              EXPECT_EQ(b.minimum, a.minimum);
              EXPECT_EQ(b.maximum, a.maximum);
            }
          }
        }
        EXPECT_EQ(byLine->rowValues.lines, geometry.doubleLines);
        EXPECT_EQ(byLine->rowValues.values, byCell->rowValues.values);
      }
    }
  }
}

}  // namespace

namespace {

// The tile grid: the last column of a width that divides the cells or not, the
// DarkStrip's width, the whole columns, where cells and centres lie, the tile
// rows' ends.
TEST(TileGridRecord, MadeFromTheTileSidesAndTheCells) {
  const struct {
    int width, height, lastCell;
    bool darkStrip;
    int lastTile, wholeTiles, stripWidth;
  } cases[] = {
      {32, 32, 720, true, 22, 22, 32},  // 721 cells: 22 whole tiles and one partial
      {32, 32, 703, false, 21, 22, 0},  // 704 cells: 22 whole tiles, no partial one
      {2, 5, 0, false, 0, 0, 0},        // one cell: one partial column
      {1000, 1000, 99, true, 0, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", last cell " << c.lastCell);
    const TileGrid g = makeTileGrid(c.width, c.height, c.lastCell, c.darkStrip);
    EXPECT_EQ(g.lastTile, c.lastTile);
    EXPECT_EQ(g.wholeTiles, c.wholeTiles);
    EXPECT_EQ(g.darkStripWidth, c.stripWidth);
    EXPECT_EQ(g.isDarkStrip(0), c.darkStrip);
    EXPECT_FALSE(g.isDarkStrip(1));
    EXPECT_EQ(g.columnOf(c.lastCell), c.lastTile);
    EXPECT_EQ(g.columnOf(g.firstCell(c.lastTile)), c.lastTile);
    EXPECT_EQ(g.columnOf(g.firstCell(c.lastTile + 1) - 1), c.lastTile);
    EXPECT_EQ(g.centreX(1), 1.5 * c.width);
    EXPECT_EQ(g.centreY(2 * c.height), 1.5 * c.height);
    EXPECT_TRUE(g.endsTileRow(3 * c.height));
    EXPECT_FALSE(g.endsTileRow(3 * c.height + 1));
    EXPECT_EQ(g.cellsOfColumns(23, 25), 3LL * c.width);
  }
}

}  // namespace
