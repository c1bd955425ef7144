#include "output/eps_grid.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "output_test_util.h"
#include "text/text.h"

namespace {

// An EPS grid written into a temporary folder and read back whole.
class EpsGridTest : public ::testing::Test {
 protected:
  outtest::TempDir dir;
  Settings s;
  // 100 cells (200 samples) in 64 double lines: tile columns 0..3, the last
  // one 4 cells wide, and two complete tile rows.
  FrameGeometry g = outtest::geometryFor(200, 64, 32, false);
  Calibration cal;
  EpsGrid eps;

  void SetUp() override {
    s.epsFile = dir.file("grid.eps");
    s.parameterEcho = "img.pgm -Egrid.eps";
  }

  void regeometry() {
    g = outtest::geometryFor(g.rowSamples, g.doubleLines, s.tileWidth, g.darkStripFlag,
                             s.tileHeight);
  }

  std::string text() {
    finishEpsGrid(eps);
    return e2e::readFile(s.epsFile);
  }
  std::vector<std::string> lines() { return e2e::lines(text()); }

  // The lines of the prologue from the grid lines on.
  std::vector<std::string> afterProcedures() {
    auto all = lines();
    std::size_t i = 0;
    while (i < all.size() && all[i] != "l") ++i;
    return std::vector<std::string>(all.begin() + static_cast<long>(i) + 2, all.end());
  }
};

const char* const kDefaultProcedures[] = {
    "/m {moveto} def",
    "/ls {lineto stroke} def",
    "/s {dup stringwidth 2 div exch 2 div neg exch rmoveto show} def",
    "/sc  {gsave 0 -8 rmoveto L s grestore",
    "     gsave  0 20 rmoveto s grestore",
    "     gsave -30 10 rmoveto show grestore} def",
    "/sl {0 -28 rmoveto l s} def",
    "",
    "/L {/Helvetica 16 selectfont} def",
    "/l {/Helvetica 14 selectfont} def",
    "l",
    "",
};

TEST_F(EpsGridTest, DefaultPrologueLineByLine) {
  openEpsGrid(eps, s, g, cal);
  const auto got = lines();
  std::vector<std::string> want = {
      "%!PS-Adobe-3.0 EPSF-3.0",
      "%%BoundingBox: 0 0   200  128",
      "",
      "",
      "% Results of \"glowtab\" (version 1.17) with parameters:",
      "% img.pgm -Egrid.eps",
      "",
  };
  for (const char* l : kDefaultProcedures) want.push_back(l);
  // Tile columns 0..3 at x = 0, 64, 128, 192 up to y = 2 x 64 - 2; a line end
  // after column 0 and after the last one.
  want.push_back("    0 0 m    0  126 ls");
  want.push_back("   64 0 m   64  126 ls  128 0 m  128  126 ls  192 0 m  192  126 ls");
  // Trailer: a line end, "showpage", a line end.
  want.push_back("");
  want.push_back("showpage");
  EXPECT_EQ(got, want);
  EXPECT_TRUE(text().ends_with("192  126 ls\n\nshowpage\n"));
}

TEST_F(EpsGridTest, ProcedureOffsetsAndFontsFollowTheTileSize) {
  struct Case {
    int tw, th;
    std::vector<std::string> procs;  // the lines /sc .. /l
  } cases[] = {
      // Divisions truncate toward zero: -600/32 = -18.75 gives -18, -560/32 -17.
      {20, 20,
       {"/sc  {gsave 0 -5 rmoveto L s grestore", "     gsave  0 12 rmoveto s grestore",
        "     gsave -18 6 rmoveto show grestore} def", "/sl {0 -17 rmoveto l s} def", "",
        "/L {/Helvetica 10 selectfont} def", "/l {/Helvetica 8 selectfont} def"}},
      {64, 16,
       {"/sc  {gsave 0 -4 rmoveto L s grestore", "     gsave  0 10 rmoveto s grestore",
        "     gsave -60 5 rmoveto show grestore} def", "/sl {0 -14 rmoveto l s} def", "",
        "/L {/Helvetica 8 selectfont} def", "/l {/Helvetica 7 selectfont} def"}},
      {2, 2,
       {"/sc  {gsave 0 0 rmoveto L s grestore", "     gsave  0 1 rmoveto s grestore",
        "     gsave -1 0 rmoveto show grestore} def", "/sl {0 -1 rmoveto l s} def", "",
        "/L {/Helvetica 1 selectfont} def", "/l {/Helvetica 0 selectfont} def"}},
  };
  for (const auto& c : cases) {
    EpsGrid grid;
    s.tileWidth = static_cast<std::uint16_t>(c.tw);
    s.tileHeight = static_cast<std::uint16_t>(c.th);
    regeometry();
    openEpsGrid(grid, s, g, cal);
    finishEpsGrid(grid);
    const auto got = e2e::lines(e2e::readFile(s.epsFile));
    ASSERT_GE(got.size(), 17u);
    const std::vector<std::string> procs(got.begin() + 10, got.begin() + 17);
    EXPECT_EQ(procs, c.procs) << "tiles " << c.tw << " x " << c.th;
  }
}

TEST_F(EpsGridTest, GridLineBreaksAfterColumnsZeroTwentyFortyAndTheLast) {
  struct Case {
    int samples, tileWidth;
    bool darkStrip;
    std::vector<int> columnsPerLine;
  } cases[] = {
      {1442, 16, false, {1, 20, 20, 5}},  // 721 cells: columns 0..45
      {1442, 16, true, {20, 20, 5}},      // no line at column 0
      {1312, 16, false, {1, 20, 20, 0}},  // 656 cells: columns 0..40, 40 is the last
      {64, 32, false, {1, 0}},            // a single column
  };
  for (const auto& c : cases) {
    EpsGrid grid;
    s.tileWidth = static_cast<std::uint16_t>(c.tileWidth);
    g = outtest::geometryFor(c.samples, 64, c.tileWidth, c.darkStrip);
    openEpsGrid(grid, s, g, cal);
    finishEpsGrid(grid);
    auto all = e2e::lines(e2e::readFile(s.epsFile));
    const std::vector<std::string> grid_lines(all.begin() + 19, all.end() - 2);
    ASSERT_EQ(grid_lines.size(), c.columnsPerLine.size()) << c.samples << " " << c.darkStrip;
    int t = c.darkStrip ? 1 : 0;
    for (std::size_t i = 0; i < grid_lines.size(); ++i) {
      std::string want;
      for (int k = 0; k < c.columnsPerLine[i]; ++k, ++t) {
        const std::string x = intText(2 * t * c.tileWidth, 5);
        want += x + " 0 m" + x + "  126 ls";
      }
      EXPECT_EQ(grid_lines[i], want) << "line " << i;
    }
    EXPECT_EQ(t, g.grid.lastTile + 1);
  }
}

TEST_F(EpsGridTest, FujiPageIsHalfAsHighAndScaled) {
  s.fujiLayout = true;
  openEpsGrid(eps, s, g, cal);
  const auto got = lines();
  EXPECT_EQ(got[1], "%%BoundingBox: 0 0   200   64");
  EXPECT_EQ(got[19], "1 0.5 scale");
  EXPECT_EQ(got[20], "");
  // The grid still runs in unscaled coordinates up to 2 x doubleLines - 2.
  EXPECT_EQ(got[21], "    0 0 m    0  126 ls");
}

TEST_F(EpsGridTest, DarkStripPageWidthAndShiftedLabels) {
  g = outtest::geometryFor(1442, 64, 32, true);  // columns 0..22
  cal.exposureKnown = false;
  openEpsGrid(eps, s, g, cal);
  for (int t = 0; t <= g.grid.lastTile; ++t) writeEpsTile(eps, g, cal, 1, t, 100 + t, 0.0);
  const auto got = lines();
  EXPECT_EQ(got[1], "%%BoundingBox: 0 0  3086  128");
  EXPECT_EQ(got[19].substr(0, 22), "   64 0 m   64  126 ls");
  // Column 0 (the DarkStrip) has no label; column 1 is centred at
  // 2 x 32 + 32 - 64 = 32, column 2 at 96; without exposure no tile value.
  EXPECT_EQ(got[21], "  32   96 m ( 1) (  1) (  101) sc ");
  EXPECT_EQ(got[22], "  96   96 m ( 1) (  2) (  102) sc  160   96 m ( 1) (  3) (  103) sc ");
  // The rightmost column 22 draws the row's bottom edge across the image.
  EXPECT_EQ(got[got.size() - 4],
            "1248   96 m ( 1) ( 20) (  120) sc 1312   96 m ( 1) ( 21) (  121) sc ");
  EXPECT_EQ(got[got.size() - 3], " 0    64 m  1441   64 ls");
}

TEST_F(EpsGridTest, LabelsOfCompleteRowsWithTileValues) {
  cal.exposureKnown = true;
  openEpsGrid(eps, s, g, cal);
  const double values[] = {1234.5, 0.0123, -0.00012345};
  for (int r = 1; r <= 2; ++r)
    for (int t = 0; t <= g.grid.lastTile; ++t)
      writeEpsTile(eps, g, cal, r, t, 10 * r + t - 5, values[t % 3]);
  const auto all = afterProcedures();
  const std::vector<std::string> labels(all.begin() + 2, all.end() - 2);
  const std::vector<std::string> want = {
      // Row 1: centre y = 128 - 32 = 96; columns 0 and 1 on one line, column 2
      // followed by the bottom edge at y = 64 (the last column gets no label).
      "  32   96 m ( 1) (  0) (    5) sc ( 1.23E3) sl   96   96 m ( 1) (  1) (    6) sc "
      "( 0.0123) sl ",
      " 160   96 m ( 1) (  2) (    7) sc (-1.23E-4) sl  0    64 m   199   64 ls",
      // Row 2: centre y = 128 - 32 - 64 = 32, bottom edge at 0.
      "  32   32 m ( 2) (  0) (   15) sc ( 1.23E3) sl   96   32 m ( 2) (  1) (   16) sc "
      "( 0.0123) sl ",
      " 160   32 m ( 2) (  2) (   17) sc (-1.23E-4) sl  0     0 m   199    0 ls",
  };
  EXPECT_EQ(labels, want);
}

TEST_F(EpsGridTest, ShorterLastTileRowGetsNoLabelsNorEdge) {
  g = outtest::geometryFor(200, 70, 32, false);  // rows 1, 2 complete, row 3 six lines
  openEpsGrid(eps, s, g, cal);
  finishEpsGrid(eps);
  const std::string prologue = e2e::readFile(s.epsFile);
  EpsGrid again;
  openEpsGrid(again, s, g, cal);
  for (int t = 0; t <= g.grid.lastTile; ++t) writeEpsTile(again, g, cal, 3, t, 1, 1.0);
  finishEpsGrid(again);
  EXPECT_EQ(e2e::readFile(s.epsFile), prologue);

  // Row 2 of the same image still counts: its centre lies at 140 - 32 - 64 = 44.
  EpsGrid third;
  openEpsGrid(third, s, g, cal);
  writeEpsTile(third, g, cal, 2, 3, 1, 1.0);
  finishEpsGrid(third);
  EXPECT_NE(e2e::readFile(s.epsFile).find(" 0    12 m   199   12 ls\n"), std::string::npos);
}

TEST_F(EpsGridTest, SeeingPointCross) {
  cal.veilingLuminance = true;
  cal.seeingX = 50.25;  // 2 sx = 100.5
  cal.seeingY = 20.75;  // 2 (64 - sy) = 86.5
  openEpsGrid(eps, s, g, cal);
  const auto all = afterProcedures();
  // Halves round to even: 90.5 -> 90, 110.5 -> 110, 100.5 -> 100, 86.5 -> 86,
  // 66.5 -> 66, 106.5 -> 106.
  EXPECT_EQ(all[2],
            "gsave 3 setlinewidth   90   86 m  110   86 ls  100   66 m  100  106 ls grestore");
  EXPECT_EQ(all[3], "");
  EXPECT_EQ(all[4], "showpage");
}

TEST_F(EpsGridTest, NoFileWithoutName) {
  s.epsFile.clear();
  openEpsGrid(eps, s, g, cal);
  EXPECT_FALSE(eps.active);
  writeEpsTile(eps, g, cal, 1, 1, 1, 1.0);
  finishEpsGrid(eps);
  EXPECT_FALSE(e2e::fileExists(dir.file("grid.eps")));
}

TEST_F(EpsGridTest, FileThatCannotBeCreatedEndsTheRun) {
  s.epsFile = dir.file("missing/grid.eps");
  try {
    openEpsGrid(eps, s, g, cal);
    FAIL() << "no run end";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.code, ioErrorCode(ENOENT, true));
  }
}

}  // namespace
