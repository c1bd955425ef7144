#include "analysis/spectral.h"
#include "frames/dark_correction.h"

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_util.h"

namespace {

// One colour group of a line with no value added: mean 0, minimum at its reset
// value 15862, maximum 0.
const std::string kEmptyGroup = "     0.0 15862     0";

Settings rangeSettings(int first, int last) {
  Settings s;
  s.spectralSums = true;
  s.spectralFirstTile = static_cast<std::uint8_t>(first);
  s.spectralLastTile = static_cast<std::uint8_t>(last);
  s.tileWidth = 32;
  return s;
}

// The tile grid of the settings' tile sides (the spectral lines read only its
// tile width).
TileGrid gridOf(const Settings& s) { return makeTileGrid(s.tileWidth, s.tileHeight, 0, false); }

std::string headingOf(const Settings& base) {
  Settings s = base;
  const std::string dir = e2e::makeTempDir();
  s.spectralFile = dir + "/spectral.txt";
  SpectralSums sums;
  openSpectral(sums, s);
  closeSpectral(sums);
  return e2e::readFile(s.spectralFile);
}

// Adds value v at every position of cells first..last (as the pass does for the
// cells of the chosen tile columns).
void addCells(SpectralSums& sums, const Settings& s, int first, int last, int p,
              std::uint16_t v) {
  for (int x = first; x <= last; ++x) addSpectralValue(sums, p, x / s.tileWidth, v);
}

TEST(SpectralHeading, ColourGroupsAndTileColumns) {
  const std::string groupsRgb =
      "#line Red  av  min   max  GrUp av  min   max  GrDw av  min   max  Blue av  min   max";
  const std::string groupsYcgm =
      "#line Yell av  min   max  Cyan av  min   max  Gree av  min   max  Mage av  min   max";

  // -TI5: one tile column, no per-tile headings.
  EXPECT_EQ(headingOf(rangeSettings(5, 5)), groupsRgb + "\n");
  // The default range 23..25.
  Settings defaults = rangeSettings(23, 25);
  EXPECT_EQ(headingOf(defaults), groupsRgb + " tile 23 tile 24 tile 25\n");
  // Tile numbers are right-aligned in two columns; YCGM names.
  Settings ycgm = rangeSettings(3, 4);
  ycgm.ycgmColours = true;
  EXPECT_EQ(headingOf(ycgm), groupsYcgm + " tile  3 tile  4\n");
}

TEST(SpectralHeading, NoFileWhenSwitchedOff) {
  Settings s = rangeSettings(5, 5);
  s.spectralSums = false;
  const std::string dir = e2e::makeTempDir();
  s.spectralFile = dir + "/spectral.txt";
  SpectralSums sums;
  openSpectral(sums, s);
  EXPECT_FALSE(e2e::fileExists(s.spectralFile));
}

class SpectralLine : public ::testing::Test {
 protected:
  void SetUp() override { sums.file.openMemory(); }
  SpectralSums sums;
};

TEST_F(SpectralLine, SingleTileColumnMeansOverTheTileWidthAndResets) {
  const Settings s = rangeSettings(5, 5);  // cells 160..191
  addCells(sums, s, 160, 191, 0, 100);
  for (int x = 160; x <= 191; ++x) addSpectralValue(sums, 1, 5, static_cast<std::uint16_t>(x - 160));
  addCells(sums, s, 160, 175, 2, 10);  // the image ends after 16 cells of the tile
  addSpectralValue(sums, 3, 5, 3);
  endSpectralLine(sums, s, gridOf(s), 0, 1);
  endSpectralLine(sums, s, gridOf(s), 0, 2);
  EXPECT_EQ(sums.file.text(),
            // 3200/32; 496/32 = 15.5; 160/32 = 5; 3/32 = 0.09375
            "   1   100.0   100   100    15.5     0    31     5.0    10    10     0.1     3     3\n"
            "   2" + kEmptyGroup + kEmptyGroup + kEmptyGroup + kEmptyGroup + "\n");
}

// Values above 15862 keep their true value in the minimum, as in the sums and
// the maximum; a position without values keeps the reset minimum.
TEST_F(SpectralLine, MinimumOfValuesAboveTheHistogramTopIsTheirOwn) {
  const Settings s = rangeSettings(5, 5);  // cells 160..191
  addCells(sums, s, 160, 190, 0, 16100);
  addSpectralValue(sums, 0, 5, 16383);
  addCells(sums, s, 160, 191, 1, 15863);
  addSpectralValue(sums, 2, 5, 16000);
  addSpectralValue(sums, 2, 5, 100);
  endSpectralLine(sums, s, gridOf(s), 0, 1);
  EXPECT_EQ(sums.file.text(),
            // (31 x 16100 + 16383) / 32 = 16108.84375; 16100 / 32 = 503.125
            "   1 16108.8 16100 16383 15863.0 15863 15863   503.1   100 16000" + kEmptyGroup +
                "\n");
}

TEST_F(SpectralLine, DefaultRangeHasThreePerTileMeansPerColour) {
  const Settings s = rangeSettings(23, 25);  // cells 736..831, 96 wide
  addCells(sums, s, 736, 767, 0, 96);        // tile 23: 3072
  addCells(sums, s, 768, 799, 0, 0);         // tile 24: zeros lower the mean
  addCells(sums, s, 800, 807, 0, 192);       // tile 25, narrow: 1536
  addCells(sums, s, 736, 831, 1, 1);
  addSpectralValue(sums, 2, 24, 5);
  endSpectralLine(sums, s, gridOf(s), 0, 7);
  EXPECT_EQ(sums.file.text(),
            "   7"
            // 4608/96 = 48; tiles 3072/32, 0, 1536/32
            "    48.0     0   192    96.0     0.0    48.0"
            "     1.0     1     1     1.0     1.0     1.0"
            // 5/96 = 0.052; tile 24: 5/32 = 0.156
            "     0.1     5     5     0.0     0.2     0.0" +
                kEmptyGroup + "     0.0     0.0     0.0\n");
}

TEST_F(SpectralLine, ColoursArePrintedInColourOrderFromTheirPositions) {
  Settings s = rangeSettings(5, 5);
  s.colourPositions = {3, 1, 4, 2};
  for (int p = 0; p < 4; ++p) addCells(sums, s, 160, 191, p, static_cast<std::uint16_t>(p + 1));
  endSpectralLine(sums, s, gridOf(s), 0, 1);
  EXPECT_EQ(sums.file.text(),
            "   1     3.0     3     3     1.0     1     1     4.0     4     4     2.0     2     2\n");
}

TEST_F(SpectralLine, ColoursSharingAPositionBothShowItsValues) {
  Settings s = rangeSettings(5, 6);  // two tile columns: per-tile means are written
  s.colourPositions = {1, 1, 3, 4};  // red and GrUp both read position 1
  addCells(sums, s, 160, 191, 0, 64);  // tile 5: 2048
  addCells(sums, s, 192, 223, 0, 0);   // tile 6: zeros
  endSpectralLine(sums, s, gridOf(s), 0, 1);
  // 2048 / 64 = 32.0; tiles 2048 / 32 = 64.0 and 0.0
  const std::string red = "    32.0     0    64    64.0     0.0";
  const std::string empty = kEmptyGroup + "     0.0     0.0";
  EXPECT_EQ(sums.file.text(), "   1" + red + red + empty + empty + "\n");
  // The next line starts from the reset values at every position.
  sums.file.openMemory();
  endSpectralLine(sums, s, gridOf(s), 0, 2);
  EXPECT_EQ(sums.file.text(), "   2" + empty + empty + empty + empty + "\n");
}

TEST_F(SpectralLine, PedestalIsSubtractedOnlyWithADarkFrame) {
  struct Case {
    bool dark;
    std::uint16_t pedestal;
    int value;  // added at every cell of the tile, or -1 for no cell at all
    std::string group;
  } cases[] = {
      {false, 0, 0, "     0.0     0     0"},
      {true, 512, 0, "  -512.0  -512  -512"},   // every value clipped to 0
      {false, 20, 0, "     0.0     0     0"},   // black level as pedestal: not subtracted
      {true, 512, 600, "    88.0    88    88"},
      {false, 20, 600, "   600.0   600   600"},
      {false, 0, -1, kEmptyGroup},              // image narrower than the range
      {true, 512, -1, "  -512.0 15350  -512"},
  };
  const Settings s = rangeSettings(5, 5);
  for (const Case& c : cases) {
    SpectralSums local;
    local.file.openMemory();
    if (c.value >= 0)
      for (int p = 0; p < 4; ++p) addCells(local, s, 160, 191, p, static_cast<std::uint16_t>(c.value));
    FrameGeometry g;
    g.darkFrameUsed = c.dark;
    Settings black = s;
    black.blackLevel = c.pedestal;
    DarkState blacks;
    settleBlacks(black, g, blacks);
    endSpectralLine(local, s, gridOf(s), blacks.spectralOffset, 12);
    EXPECT_EQ(local.file.text(), "  12" + c.group + c.group + c.group + c.group + "\n")
        << "dark " << c.dark << " pedestal " << c.pedestal << " value " << c.value;
  }
}

TEST_F(SpectralLine, EmptyRangeShowsResetValuesWithoutPerTileColumns) {
  // first = last + 1 gives a 16-bit width of 0, first = last + 2 a wrapped one.
  for (int first : {24, 25}) {
    SpectralSums local;
    local.file.openMemory();
    const Settings s = rangeSettings(first, 23);
    EXPECT_EQ(headingOf(s),
              "#line Red  av  min   max  GrUp av  min   max  GrDw av  min   max  Blue av  min   max\n");
    endSpectralLine(local, s, gridOf(s), 0, 1);
    endSpectralLine(local, s, gridOf(s), 512, 2);
    const std::string dark = "  -512.0 15350  -512";
    EXPECT_EQ(local.file.text(), "   1" + kEmptyGroup + kEmptyGroup + kEmptyGroup + kEmptyGroup +
                                     "\n   2" + dark + dark + dark + dark + "\n")
        << "first " << first;
  }
}

TEST_F(SpectralLine, TileColumnsBeyondTheTableHoldNoValues) {
  Settings s = rangeSettings(48, 60);  // 13 tile columns, 416 cells
  addSpectralValue(sums, 0, 49, 320);
  // A tile column the table cannot hold: it counts in the line but never spills
  // into another position's tile sums.
  addSpectralValue(sums, 0, limits::kMaxTileColumns + 5, 96);
  endSpectralLine(sums, s, gridOf(s), 0, 3);
  std::string tilesOf0 = "     0.0    10.0";  // tiles 48, 49
  for (int t = 50; t <= 60; ++t) tilesOf0 += "     0.0";
  std::string tilesEmpty;
  for (int t = 48; t <= 60; ++t) tilesEmpty += "     0.0";
  // (320 + 96) / 416 = 1.0
  EXPECT_EQ(sums.file.text(), "   3     1.0    96   320" + tilesOf0 + kEmptyGroup + tilesEmpty +
                                  kEmptyGroup + tilesEmpty + kEmptyGroup + tilesEmpty + "\n");
}

TEST_F(SpectralLine, MeanUsesTheFullWidthWhenSixteenBitsWouldWrap) {
  Settings s = rangeSettings(0, 40);
  s.tileWidth = 2000;  // 41 x 2000 = 82000 cells, more than 16 bits hold
  for (int t = 0; t <= 40; ++t) addSpectralValue(sums, 0, t, 2000);
  endSpectralLine(sums, s, gridOf(s), 0, 1);
  const std::string& text = sums.file.text();
  // 41 x 2000 / 82000 = 1.0
  EXPECT_EQ(text.substr(0, 4 + 20), "   1     1.0  2000  2000");
}

}  // namespace
