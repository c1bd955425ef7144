// End-to-end runs of the photometry tables: tile lines, histograms, percentiles,
// dark report and per-colour summary on small frames made here. Every expected
// number was worked out by hand from the cell values written below.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

std::string heading(const std::string& echo) {
  return "\nResults of \"glowtab\" (version 1.17) with parameters:\n " + echo + "\n";
}
std::string closing(const std::string& echo) {
  return "\nEnd of results of \"glowtab\" (version 1.17) with parameters:\n " + echo + "\n\n";
}
const char* const kRgbTileHeading =
    "\n"
    "#c li count  min  Rav  max  ovf   min  G1   max  ovf   min  G2   max  ovf   min  Bav  max  ovf\n"
    "#percentils:  10   50   90       etc.\n";

// A camera graymap (maximum 4095: 12 rows skipped, tile column 0 is the
// DarkStrip) of 5 cells by 3 processed double lines. With -S2 the tile columns
// are 0 (DarkStrip), 1 and 2 (cell 4 alone), and the third double line forms
// a partial tile row. For processed double line d (1 to 3): cell 0 holds 7,
// cell 1 holds 100 + d, and cells 2 to 4 hold 100 x (p + 2) + x + d at
// position p (0 to 3); blue of cell 3 in double line 2 is overfull (15900).
std::string darkStripFrame() {
  return e2e::pgmCells(5, 9, 4095, [](int cx, int dl, unsigned v[4]) {
    const int d = dl - 5;  // stored double lines 0..5 are the skipped rows
    for (int p = 0; p < 4; ++p) {
      if (d < 1)
        v[p] = 4000;
      else if (cx == 0)
        v[p] = 7;
      else if (cx == 1)
        v[p] = 100 + d;
      else
        v[p] = 100 * (p + 2) + cx + d;
    }
    if (cx == 3 && d == 2) v[3] = 15900;
  });
}

// Tile table of darkStripFrame with -S2 (no print offset without a dark frame).
const char* const kDarkStripTiles =
    // Row 1, DarkStrip: counted cells 101, 102 (the first cell 7 only in the
    // minimum and histogram); N = 2 gives thresholds 0, 0, 1, 1, 1, 2, all met at 7.
    " 1  0    2     7  101  102    0     7  101  102    0     7  101  102    0     7  101  102    0\n"
    "               7    7    7    2     7    7    7    2     7    7    7    2     7    7    7    2\n"
    // Row 1, tile 1: base + 3, 4, 4, 5; blue's 15900 is overfull: its maximum, but
    // counted at 15862 in the percentiles.
    " 1  1    4   203  204  205    0   303  304  305    0   403  404  405    0   503  50315900    1\n"
    "             203  204  204    4   303  304  304    4   403  404  404    4   503  504  504    3\n"
    // Row 1, tile 2 (cell 4 only): base + 5, 6.
    " 1  2    2   205  205  206    0   305  305  306    0   405  405  406    0   505  505  506    0\n"
    "             205  205  205    2   305  305  305    2   405  405  405    2   505  505  505    2\n"
    // Partial row 2 (double line 3).
    " 2  0    1     7  103  103    0     7  103  103    0     7  103  103    0     7  103  103    0\n"
    "               7    7    7    1     7    7    7    1     7    7    7    1     7    7    7    1\n"
    " 2  1    2   205  205  206    0   305  305  306    0   405  405  406    0   505  505  506    0\n"
    "             205  205  205    2   305  305  305    2   405  405  405    2   505  505  505    2\n"
    " 2  2    1   207  207  207    0   307  307  307    0   407  407  407    0   507  507  507    0\n"
    "             207  207  207    1   307  307  307    1   407  407  407    1   507  507  507    1\n";

// The dark level is the DarkStrip mean 1224 / 12 = 102.0, so every printed
// value below is less 102.
const char* const kDarkStripHistograms =
    "\n"
    "# Image histogram, lossless\n"
    "# value   R     G1     G2      B   counts \n"
    " 101      1      0      0      0\n"
    " 102      2      0      0      0\n"
    " 103      3      0      0      0\n"
    " 104      2      0      0      0\n"
    " 105      1      0      0      0\n"
    " 201      0      1      0      0\n"
    " 202      0      2      0      0\n"
    " 203      0      3      0      0\n"
    " 204      0      2      0      0\n"
    " 205      0      1      0      0\n"
    " 301      0      0      1      0\n"
    " 302      0      0      2      0\n"
    " 303      0      0      3      0\n"
    " 304      0      0      2      0\n"
    " 305      0      0      1      0\n"
    " 401      0      0      0      1\n"
    " 402      0      0      0      2\n"
    " 403      0      0      0      2\n"
    " 404      0      0      0      2\n"
    " 405      0      0      0      1\n"
    "15760      0      0      0      1\n"
    "\n"
    "# Dark strip histogram, lossless\n"
    "# value  R    G1    G2     B   counts\n"
    "  -1     1     1     1     1\n"
    "   0     1     1     1     1\n"
    "   1     1     1     1     1\n";

// N = 9 per position (expected (5 - 2) x 3, no "# Queer count"): thresholds 0,
// 0, 4, 8, 8, 9; the threshold-0 levels take the first value of the walk, 203.
const char* const kDarkStripPercentiles =
    "\n"
    "# Image percentils         \n"
    "# %    R     G1    G2    B readings\n"
    "  1   101   101   101   101\n"
    " 10   101   101   101   101\n"
    " 50   103   203   303   403\n"
    " 90   104   204   304   405\n"
    " 99   104   204   304   405\n"
    "100   105   205   305 15760\n";

const char* const kDarkStripReport =
    "\n"  // the light lines without exposure data
    "# dark average=102.0  minimum=  -95  maximum=    1 (dark is subtracted from the other data)\n"
    "# Red  average= 103.0  minimum=  101  maximum=  105   over 15850:   0\n"
    "# GrUp average= 203.0  minimum=  201  maximum=  205   over 15850:   0\n"
    "# GrDw average= 303.0  minimum=  301  maximum=  305   over 15850:   0\n"
    "# Blue average= 403.0  minimum=  401  maximum=15798   over 15850:   1\n";

class TablesRun : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::makeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  e2e::RunResult run(const std::vector<std::string>& args) {
    auto r = e2e::runGlowtab(args, dir);
    EXPECT_EQ(r.err, "");
    return r;
  }
  std::string dir;
};

TEST_F(TablesRun, DarkStripPartialTileColumnAndRowOverfullCell) {
  e2e::writeFile(dir + "/f.pgm", darkStripFrame());
  const auto r = run({"f.pgm", "-S2", "-nr"});
  EXPECT_EQ(r.status, 0);
  const std::string echo = " f.pgm -S2 -nr";
  EXPECT_EQ(r.out, heading(echo) + kRgbTileHeading + kDarkStripTiles + kDarkStripHistograms +
                       kDarkStripPercentiles + kDarkStripReport + closing(echo));
}

TEST_F(TablesRun, NoHistogramsKeepsThePercentiles) {
  e2e::writeFile(dir + "/f.pgm", darkStripFrame());
  const auto r = run({"f.pgm", "-S2", "-nr", "-nh"});
  EXPECT_EQ(r.status, 0);
  const std::string echo = " f.pgm -S2 -nr -nh";
  EXPECT_EQ(r.out, heading(echo) + kRgbTileHeading + kDarkStripTiles + kDarkStripPercentiles +
                       kDarkStripReport + closing(echo));
}

TEST_F(TablesRun, DarkStripWithoutCountedCellsStopsAfterTheTileTable) {
  // 2 cells by 1 processed double line, every value 0: the DarkStrip tile has
  // no cell of positive raw value, so the dark level cannot be settled.
  e2e::writeFile(dir + "/f.pgm",
                 e2e::pgmCells(2, 7, 4095, [](int, int, unsigned v[4]) { v[0] = v[1] = v[2] = v[3] = 0; }));
  const auto r = run({"f.pgm", "-S2", "-nr"});
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, heading(" f.pgm -S2 -nr") + kRgbTileHeading +
                       " 1  0    1     0    0    0    0     0    0    0    0     0    0    0    0"
                       "     0    0    0    0\n"
                       "               0    0    0    0     0    0    0    0     0    0    0    0"
                       "     0    0    0    0\n"
                       "Some queer situation with dark value, stopping\n"
                       "\n");
}

// 65535 graymaps (no skipped rows, no DarkStrip) of 2 by 2 cells, one tile with
// -S2. Main: R 1000 + x + 2 dl, G1 600, G2 2000, B 100; dark: 600, 600, 900,
// 1500; offset: 100 everywhere; scale 0.5. Corrected values
// (v - o) + 512 - round((d - o) x 0.5): R 1162 + x + 2 dl, G1 762, G2 2012,
// B 0 - 188 clipped to 0.
TEST_F(TablesRun, DarkFrameOffsetFrameAndScale) {
  e2e::writeFile(dir + "/f.pgm", e2e::pgmCells(2, 2, 65535, [](int cx, int dl, unsigned v[4]) {
                   v[0] = 1000 + cx + 2 * dl;
                   v[1] = 600;
                   v[2] = 2000;
                   v[3] = 100;
                 }));
  e2e::writeFile(dir + "/d.pgm", e2e::pgmCells(2, 2, 65535, [](int, int, unsigned v[4]) {
                   v[0] = 600;
                   v[1] = 600;
                   v[2] = 900;
                   v[3] = 1500;
                 }));
  e2e::writeFile(dir + "/o.pgm", e2e::pgmCells(2, 2, 65535, [](int, int, unsigned v[4]) {
                   v[0] = v[1] = v[2] = v[3] = 100;
                 }));
  const auto r = run({"f.pgm", "-D", "d.pgm:0.5", "-Oo.pgm", "-S2", "-nr"});
  EXPECT_EQ(r.status, 0);
  const std::string echo = " f.pgm -D d.pgm:0.5 -Oo.pgm -S2 -nr";
  // Every printed value is less the pedestal 512; blue's clipped 0 shows -512.
  // R average (4654 - 4 x 512) div 4 = 651.
  const std::string expected =
      heading(echo) + kRgbTileHeading +
      " 1  0    4   650  651  653    0   250  250  250    0  1500 1500 1500    0  -512 -512 -512    0\n"
      "             650  651  652    4   250  250  250    4  1500 1500 1500    4  -512 -512 -512    4\n"
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      "-512      0      0      0      4\n"
      " 250      0      4      0      0\n"
      " 650      1      0      0      0\n"
      " 651      1      0      0      0\n"
      " 652      1      0      0      0\n"
      " 653      1      0      0      0\n"
      "1500      0      0      4      0\n"
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n"
      "  1  -512  -512  -512  -512\n"
      " 10  -512  -512  -512  -512\n"
      " 50   651   250  1500  -512\n"
      " 90   652   250  1500  -512\n"
      " 99   652   250  1500  -512\n"
      "100   653   250  1500  -512\n"
      "\n"
      "# dark frame d.pgm scaled by  0.5000 (after subtracting an offset frame o.pgm from both "
      "images) subtracted\n"
      "# Red  average= 651.5  minimum=  650  maximum=  653   over 15850:   0\n"
      "# GrUp average= 250.0  minimum=  250  maximum=  250   over 15850:   0\n"
      "# GrDw average=1500.0  minimum= 1500  maximum= 1500   over 15850:   0\n"
      "# Blue average=-512.0  minimum= -512  maximum= -512   over 15850:   0\n" +
      closing(echo);
  EXPECT_EQ(r.out, expected);
}

// YCGM with known exposure: H = 1 x 1 / 1^2 = 1, T = 1, radiance multipliers 1,
// luminance multipliers 1, 0.5, 0.25, 2, black level 10. Every cell holds
// Y 110, C 210, G 410, M 60; the tile luminance is
// 100 x 1 + 200 x 0.5 + 400 x 0.25 + 50 x 2 = 400.
struct YcgmCase {
  const char* fOption;  // "" for the defaults
  const char* luminanceHeading;
  const char* tileValue;
};

class YcgmExposureRun : public TablesRun, public ::testing::WithParamInterface<YcgmCase> {};

TEST_P(YcgmExposureRun, TilesAndReadings) {
  const YcgmCase& c = GetParam();
  e2e::writeFile(dir + "/f.pgm", e2e::pgmCells(2, 2, 65535, [](int, int, unsigned v[4]) {
                   v[0] = 110;
                   v[1] = 210;
                   v[2] = 410;
                   v[3] = 60;
                 }));
  e2e::writeFile(dir + "/i.txt",
                 "Exposure time: 1.0 s\nAperture     : f/1.0\nISO equiv.   : 1\n");
  std::vector<std::string> args = {"f.pgm", "-Ii.txt", "-T1",  "-CYCGM", "-MR1:1:1:1",
                                    "-ML1:0.5:0.25:2", "-D10", "-S2", "-nr"};
  if (*c.fOption) args.push_back(c.fOption);
  const auto r = run(args);
  EXPECT_EQ(r.status, 0);
  const std::string tiles =
      "\n"
      "#c li count  min  Yav  max  ovf   min  Cav   max  ovf   min  Gav   max  ovf   min  Mav  max  ovf\n"
      "#percentils:  10   50   90       etc.\n" +
      std::string(c.luminanceHeading) + "\n" +
      " 1  0    4   110  110  110    0   210  210  210    0   410  410  410    0    60   60   60    0\n" +
      c.tileValue + "   110  110  110    4   210  210  210    4   410  410  410    4    60   60   60    4\n";
  EXPECT_NE(r.out.find(tiles), std::string::npos) << r.out;
  // Thresholds 0, 0, 2, 3, 3, 4: the 1 % and 10 % levels take the first value of
  // the walk (60) in every colour. Values less the dark level 10; colour values
  // (P - 10) x 1 / 1, L = cY + 0.5 cC + 0.25 cG + 2 cM.
  const std::string low = "      " "  50   " "  " "  50   " "  " "  50   " "  " "  50   " "  " " 1.9E2 ";
  const std::string high = "      " " 1.0E2 " "  " " 2.0E2 " "  " " 4.0E2 " "  " "  50   " "  " " 4.0E2 ";
  const std::string readings =
      "\n"
      "# Image percentils         L=(1.000*1.00*Y+1.000*0.50*C+1.000*0.25*G+1.000*2.00*M)* 1.00\n"
      "# %    Y     C     G     M readings  Y        C        G        M        L / cd/m2\n"
      "  1    50    50    50    50" + low + "\n" +
      " 10    50    50    50    50" + low + "\n" +
      " 50   100   200   400    50" + high + "\n" +
      " 90   100   200   400    50" + high + "\n" +
      " 99   100   200   400    50" + high + "\n" +
      "100   100   200   400    50" + high + "\n";
  EXPECT_NE(r.out.find(readings), std::string::npos) << r.out;
  const std::string report =
      e2e::blackLevelReport(10) + "\n" +
      "# Yell average= 100.0  minimum=  100  maximum=  100   over 15850:   0\n"
      "# Cyan average= 200.0  minimum=  200  maximum=  200   over 15850:   0\n"
      "# Gree average= 400.0  minimum=  400  maximum=  400   over 15850:   0\n"
      "# Mage average=  50.0  minimum=   50  maximum=   50   over 15850:   0\n";
  EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    TileValues, YcgmExposureRun,
    ::testing::Values(
        YcgmCase{"", "# Median Luminance / 1 cd.m-2", "     400  "},
        // Averages (440 - 10 x 4) / 4 = 100, 200, 400, 50: the same 400.
        YcgmCase{"-FA", "# Average Luminance / 1 cd.m-2", "     400  "},
        // Flux density 400 x Omega 1 x 4 cells / divisor 1 = 1600.
        YcgmCase{"-FT", "# Average Luminous flux density (Brightness) / 1 lm.m-2", "    1.60E3"}));

TEST_F(TablesRun, CorrectedValueAboveTheRangeAfterADarkFrame) {
  // One cell of 15800 (not overfull) less a dark frame of 0: 15800 + 512 = 16312,
  // the minimum, average and maximum; counted as 15862 in the percentiles and
  // histograms. Everything printed less 512.
  e2e::writeFile(dir + "/f.pgm", e2e::pgmCells(1, 1, 65535, [](int, int, unsigned v[4]) {
                   v[0] = v[1] = v[2] = v[3] = 15800;
                 }));
  e2e::writeFile(dir + "/d.pgm", e2e::pgmCells(1, 1, 65535, [](int, int, unsigned v[4]) {
                   v[0] = v[1] = v[2] = v[3] = 0;
                 }));
  const auto r = run({"f.pgm", "-D", "d.pgm", "-S2", "-nr"});
  EXPECT_EQ(r.status, 0);
  const std::string g1 = std::string(" 15800") + "15800" + "15800" + "    0";
  const std::string g2 = std::string(" 15350") + "15350" + "15350" + "    1";
  EXPECT_TRUE(e2e::hasLine(r.out, " 1  0    1" + g1 + g1 + g1 + g1)) << r.out;
  EXPECT_TRUE(e2e::hasLine(r.out, "          " + g2 + g2 + g2 + g2)) << r.out;
  EXPECT_TRUE(e2e::hasLine(r.out, "15350      1      1      1      1")) << r.out;
  EXPECT_TRUE(e2e::hasLine(r.out, " 50 15350 15350 15350 15350")) << r.out;
  EXPECT_TRUE(e2e::hasLine(r.out, "# dark frame d.pgm subtracted from all values")) << r.out;
  EXPECT_TRUE(e2e::hasLine(
      r.out, "# Red  average=15800.0  minimum=15800  maximum=15800   over 15850:   0"))
      << r.out;
}

// Frames of values 15850 to 16383 read with -O16383 -S2 -nr: values above 15862
// give the tiles' minima, averages and maxima and the per-colour summary their
// true value, while the percentiles and histograms count them at 15862. A tile
// holds 2 cells by 2 double lines; tileValues[p][i] is the value of position p
// in its cell i = 2 x (double line) + (cell within the tile).
using TileValues = std::vector<std::vector<unsigned>>;

struct AboveRangeCase {
  const char* name;
  int maxval;                        // 65535: no DarkStrip; 16383: 12 skipped rows and a DarkStrip
  std::vector<TileValues> tiles;     // tile columns left to right
  const char* tileLines;
  const char* histograms;            // from the image histogram heading on
  const char* percentiles;           // the six readings rows
  const char* report;                // dark report and per-colour summary
};

void PrintTo(const AboveRangeCase& c, std::ostream* os) { *os << c.name; }

// The graymap of a case: one tile row of two processed double lines.
std::string aboveRangeFrame(const AboveRangeCase& c) {
  const int skipped = c.maxval == 65535 ? 0 : 6;  // stored double lines before the pass
  const int cellsWide = 2 * static_cast<int>(c.tiles.size());
  return e2e::pgmCells(cellsWide, skipped + 2, c.maxval, [&](int cx, int dl, unsigned v[4]) {
    const int d = dl - skipped;
    for (int p = 0; p < 4; ++p)
      v[p] = d < 0 ? 4000 : c.tiles[static_cast<std::size_t>(cx / 2)][p][2 * d + cx % 2];
  });
}

const AboveRangeCase kAboveRangeCases[] = {
    {"EveryValueAbove", 65535,
     {{{15863, 15900, 16000, 16100},
       {16200, 16250, 16300, 16368},
       {16383, 16000, 16001, 16002},  // 16383 is overfull: not in the sum
       {16382, 16382, 16382, 16382}}},
     // Averages 63863 div 4, 65118 div 4, 48003 div 3; every value is counted at
     // 15862, so all levels are 15862.
     " 1  0    4 158631596516100    0 162001627916368    0 160001600116383    1 163821638216382    0\n"
     "           158621586215862    4 158621586215862    4 158621586215862    3 158621586215862    4\n",
     "15862      4      4      4      4\n",
     "  1 15862 15862 15862 15862\n"
     " 10 15862 15862 15862 15862\n"
     " 50 15862 15862 15862 15862\n"
     " 90 15862 15862 15862 15862\n"
     " 99 15862 15862 15862 15862\n"
     "100 15862 15862 15862 15862\n",
     // Minima above 15862 even though the totals' minimum starts at 15862.
     "# dark=0 has been substracted from all values\n"
     "# Red  average=15965.8  minimum=15863  maximum=16100   over 16383:   0\n"
     "# GrUp average=16279.5  minimum=16200  maximum=16368   over 16383:   0\n"
     "# GrDw average=16001.0  minimum=16000  maximum=16383   over 16383:   1\n"
     "# Blue average=16382.0  minimum=16382  maximum=16382   over 16383:   0\n"},
    {"MixBelowAndAbove", 65535,
     {// Tile 0: every value above 15862.
      {{15900, 15950, 16000, 16050},
       {16368, 16368, 16368, 16368},
       {15870, 15880, 15890, 15900},
       {16383, 16100, 16100, 16100}},
      // Tile 1: values on both sides of 15862.
      {{15850, 15862, 15863, 16368},
       {15850, 15851, 15852, 15853},
       {15855, 15860, 15865, 15870},
       {15861, 15862, 15863, 16383}}},
     " 1  0    4 159001597516050    0 163681636816368    0 158701588515900    0 161001610016383    1\n"
     "           158621586215862    4 158621586215862    4 158621586215862    4 158621586215862    3\n"
     // Averages 63943 div 4, 63406 div 4, 63450 div 4, 47586 div 3. N = 4:
     // thresholds 0, 0, 2, 3, 3, 4.
     " 1  1    4 158501598516368    0 158501585115853    0 158551586215870    0 158611586216383    1\n"
     "           158501586215862    4 158501585115852    4 158551586015862    4 158611586215862    3\n",
     "15850      1      1      0      0\n"
     "15851      0      1      0      0\n"
     "15852      0      1      0      0\n"
     "15853      0      1      0      0\n"
     "15855      0      0      1      0\n"
     "15860      0      0      1      0\n"
     "15861      0      0      0      1\n"
     "15862      7      4      6      7\n",
     // N = 8: thresholds 0, 0, 4, 7, 7, 8.
     "  1 15850 15850 15850 15850\n"
     " 10 15850 15850 15850 15850\n"
     " 50 15862 15853 15862 15862\n"
     " 90 15862 15862 15862 15862\n"
     " 99 15862 15862 15862 15862\n"
     "100 15862 15862 15862 15862\n",
     // Sums 127843, 128878, 126990 over 8 cells and 95886 over 6.
     "# dark=0 has been substracted from all values\n"
     "# Red  average=15980.4  minimum=15850  maximum=16368   over 16383:   0\n"
     "# GrUp average=16109.8  minimum=15850  maximum=16368   over 16383:   0\n"
     "# GrDw average=15873.8  minimum=15855  maximum=15900   over 16383:   0\n"
     "# Blue average=15981.0  minimum=15861  maximum=16383   over 16383:   2\n"},
    {"DarkStrip", 16383,
     {// The DarkStrip: cell 0 (only in the minimum and maximum) holds 16300,
      // cell 1 holds 15870 and 15900.
      {{16300, 15870, 16300, 15900},
       {16300, 15870, 16300, 15900},
       {16300, 15870, 16300, 15900},
       {16300, 15870, 16300, 15900}},
      {{15850, 15862, 15863, 16368},
       {16000, 16001, 16002, 16003},
       {15850, 15851, 15852, 15853},
       {15855, 16100, 16200, 16383}}},
     // DarkStrip: count 2, average 31770 div 2; its four values are all counted
     // at 15862 (thresholds 0, 0, 1, 1, 1, 2).
     " 1  0    2 158701588516300    0 158701588516300    0 158701588516300    0 158701588516300    0\n"
     "           158621586215862    2 158621586215862    2 158621586215862    2 158621586215862    2\n"
     " 1  1    4 158501598516368    0 160001600116003    0 158501585115853    0 158551605116383    1\n"
     "           158501586215862    4 158621586215862    4 158501585115852    4 158551586215862    3\n",
     // The dark level is the DarkStrip mean 127080 / 8 = 15885.0, subtracted
     // from every value below.
     " -35      1      0      1      0\n"
     " -34      0      0      1      0\n"
     " -33      0      0      1      0\n"
     " -32      0      0      1      0\n"
     " -30      0      0      0      1\n"
     " -23      3      4      0      3\n"
     "\n"
     "# Dark strip histogram, lossless\n"
     "# value  R    G1    G2     B   counts\n"
     " -23     2     2     2     2\n",
     // N = 4: thresholds 0, 0, 2, 3, 3, 4.
     "  1   -35   -35   -35   -35\n"
     " 10   -35   -35   -35   -35\n"
     " 50   -23   -23   -34   -23\n"
     " 90   -23   -23   -33   -23\n"
     " 99   -23   -23   -33   -23\n"
     "100   -23   -23   -32   -23\n",
     // DarkStrip minimum 15870 and maximum 16300; averages (63943 - 4 x 15885) / 4,
     // (64006 - 63540) / 4, (63406 - 63540) / 4, (48155 - 3 x 15885) / 3.
     "# dark average=15885.0  minimum=  -15  maximum=  415 (dark is subtracted from the other data)\n"
     "# Red  average= 100.8  minimum=  -35  maximum=  483   over 16383:   0\n"
     "# GrUp average= 116.5  minimum=  115  maximum=  118   over 16383:   0\n"
     "# GrDw average= -33.5  minimum=  -35  maximum=  -32   over 16383:   0\n"
     "# Blue average= 166.7  minimum=  -30  maximum=  498   over 16383:   1\n"},
};

class AboveRangeRun : public TablesRun, public ::testing::WithParamInterface<AboveRangeCase> {};

TEST_P(AboveRangeRun, TrueValuesOutsideTheHistograms) {
  const AboveRangeCase& c = GetParam();
  e2e::writeFile(dir + "/f.pgm", aboveRangeFrame(c));
  const auto r = run({"f.pgm", "-O16383", "-S2", "-nr"});
  EXPECT_EQ(r.status, 0);
  const std::string echo = " f.pgm -O16383 -S2 -nr";
  const std::string expected =
      heading(echo) + kRgbTileHeading + c.tileLines + "\n# Image histogram, lossless\n" +
      "# value   R     G1     G2      B   counts \n" + c.histograms +
      "\n# Image percentils         \n# %    R     G1    G2    B readings\n" + c.percentiles +
      "\n" + c.report + closing(echo);
  EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Values15850To16383, AboveRangeRun, ::testing::ValuesIn(kAboveRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TablesRun, HeaderlessFrameHasNoQueerCount) {
  // The built-in geometry: rows of 3152 samples, 12 skipped rows, 1028 double
  // lines, of which the pass reads cells 0 to 720. Every sample 1000.
  e2e::writeFile(dir + "/f.raw",
                 e2e::headerless(3152, 12 + 2 * 1028, [](int, int) { return 1000u; }));
  const auto r = run({"f.raw", "-nr", "-nh"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Queer"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_TRUE(e2e::hasLine(
      r.out, "# dark average=1000.0  minimum=    0  maximum=    0 (dark is subtracted from the other data)"));
  EXPECT_TRUE(e2e::hasLine(r.out, "# Red  average=   0.0  minimum=    0  maximum=    0   over 15850:   0"));
}

}  // namespace
