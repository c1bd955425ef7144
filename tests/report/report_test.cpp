// glowtab-report's pieces and its command line: the settings it takes from a
// parameter echo, where tiles lie on an image, the colour coding of the
// legend, the order and times of a series, and what it does with inputs that
// are not what they must be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "colour_code.h"
#include "e2e/e2e_util.h"
#include "results.h"
#include "run_context.h"
#include "series_page.h"
#include "tile_grid.h"

namespace {

std::string sibling(const std::string& name) {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + name;
}

e2e::RunResult runReport(const std::vector<std::string>& args, const std::string& cwd) {
  return e2e::runProgram(GLOWTAB_REPORT_BINARY, args, cwd);
}

// The shell blocks of the README's section on glowtab-report, in order.
std::vector<std::string> readmeBlocks() {
  const std::string readme = e2e::readFile(std::string(GLOWTAB_SOURCE_DIR) + "/README.md");
  const std::size_t section = readme.find("\n## A report to look at: glowtab-report\n");
  std::vector<std::string> blocks;
  if (section == std::string::npos) return blocks;
  const std::size_t end = readme.find("\n## ", section + 1);
  for (std::size_t at = readme.find("```sh\n", section); at < end; at = readme.find("```sh\n", at)) {
    const std::size_t close = readme.find("```\n", at + 6);
    blocks.push_back(readme.substr(at + 6, close - at - 6));
    at = close + 4;
  }
  return blocks;
}

// The README's commands run as written: in build/ beside the sample, and in
// the sample series' folder.
TEST(ReportReadme, CommandsRunAsWritten) {
  const std::vector<std::string> blocks = readmeBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  const std::string dir = e2e::makeTempDir();
  for (const char* program : {"glowtab", "glowtab-report", "make_sample"})
    std::filesystem::create_symlink(sibling(program), dir + "/" + program);
  const auto run = [&](const std::string& folder, const std::string& commands) {
    const std::string line = "cd '" + folder + "' && PATH='" + dir + "':\"$PATH\" sh -e -c '" + commands + "'";
    return std::system(line.c_str());
  };
  ASSERT_EQ(run(dir, "./make_sample"), 0);
  ASSERT_EQ(run(dir, blocks[0]), 0);
  EXPECT_NE(e2e::readFile(dir + "/night.html").find("id=\"luminance-image\""), std::string::npos);
  // The series of the README's series section: 16 frames, night_7.pgm lost.
  ASSERT_EQ(run(dir, "mkdir -p night && for n in $(seq 16); do ./make_sample night $n; done && rm night/night_7.pgm && "
                     "cd night && mkdir -p tables && for f in night_*.txt; do glowtab ${f%.txt}.pgm -I$f -D dark.pgm "
                     "-O4095 -WH > tables/${f%.txt}.txt || true; done"),
            0);
  ASSERT_EQ(run(dir, blocks[1]), 0);
  EXPECT_TRUE(e2e::fileExists(dir + "/night/tables/night_16.html"));
  EXPECT_FALSE(e2e::fileExists(dir + "/night/tables/night_7.html"));
  EXPECT_NE(e2e::readFile(dir + "/night/series.html").find("15 complete, 1 failed"), std::string::npos);
}

TEST(ReportOptions, EchoReadAsGlowtabReadsItsCommandLine) {
  struct Case {
    std::string echo;
    int tileWidth, tileHeight;
    double base;
    int steps;
    std::string coded, half;
    bool white;
  };
  const Case cases[] = {
      {"night.pgm -Inight.txt -D dark.pgm -O4095 -Nnight_luminance.ppm", 32, 32, 4e-05, 5, "night_luminance.ppm", "", true},
      // The tile sides, attached or as the next argument, one side or two.
      {"a.pgm -S64:32 -Ka.ppm", 64, 32, 4e-05, 5, "", "a.ppm", true},
      {"a.pgm -S 48", 48, 48, 4e-05, 5, "", "", true},
      {"a.pgm -SM40:8 -S-", 32, 32, 4e-05, 5, "", "", true},
      // A letter alone takes the next argument as its value, whatever it is.
      {"a.pgm -D -N -K half.ppm", 32, 32, 4e-05, 5, "", "half.ppm", true},
      {"a.pgm -N coded.ppm -nh -nr", 32, 32, 4e-05, 5, "coded.ppm", "", true},
      {"a.pgm -nhx", 32, 32, 4e-05, 5, "hx", "", true},
      // The colour coding and the overfull colour.
      {"a.pgm -BL4e-4:10 -O0:0:255", 32, 32, 4e-04, 10, "", "", false},
      {"a.pgm -bl0.05 -O0:0:300", 32, 32, 0.05, 5, "", "", true},
      {"a.pgm -O 255:0:0", 32, 32, 4e-05, 5, "", "", true},  // an offset frame's name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo);
    const report::RunOptions o = report::readOptions(c.echo);
    EXPECT_EQ(o.tileWidth, c.tileWidth);
    EXPECT_EQ(o.tileHeight, c.tileHeight);
    EXPECT_DOUBLE_EQ(o.baseLuminance, c.base);
    EXPECT_EQ(o.stepsPerDecade, c.steps);
    EXPECT_EQ(o.logImageFile, c.coded);
    EXPECT_EQ(o.halfImageFile, c.half);
    EXPECT_EQ(o.overfullWhite, c.white);
  }
  EXPECT_EQ(report::readOptions("a.pgm -O4095").overfullLimit, 4095);
  EXPECT_EQ(report::readOptions("a.pgm -O4095").mainFrameFile, "a.pgm");
}

TEST(ReportContext, EchoLinesAboveTheTileTable) {
  const report::RunContext c = report::readContext(
      "\nResults of \"glowtab\" (version 1.17) with parameters:\n  n.pgm -In.txt\n# Date/Time    : 2026:12:30 "
      "22:41:07\n# ISO equiv.   : 400\n\n#c li count  min  Rav  max  ovf   ...\n# not EXIF\n");
  EXPECT_EQ(c.parameterEcho, "n.pgm -In.txt");
  EXPECT_EQ(c.dateTime, "2026:12:30 22:41:07");
  EXPECT_EQ(c.exifEcho, (std::vector<std::string>{"# Date/Time    : 2026:12:30 22:41:07", "# ISO equiv.   : 400"}));
}

TEST(ReportColourCode, CodesOfTheLuminanceImage) {
  // Code 0 orange at brightness 66, code 5 blue, code 44 white; component 1
  // of a colour is half the brightness.
  EXPECT_EQ(report::codeColour(0), (std::array<int, 3>{66, 33, 0}));
  EXPECT_EQ(report::codeColour(5), (std::array<int, 3>{0, 0, 66}));
  EXPECT_EQ(report::codeColour(39), (std::array<int, 3>{0, 127, 255}));
  EXPECT_EQ(report::codeColour(44), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(report::luminanceText(report::codeLuminance(0, 4e-05, 5)), "4.00E-5");
  EXPECT_EQ(report::luminanceText(report::codeLuminance(5, 4e-05, 5)), "4.00E-4");
  EXPECT_EQ(report::luminanceText(report::codeLuminance(5, 4e-05, 10)), "1.26E-4");
  EXPECT_EQ(report::luminanceText(report::codeLuminance(44, 4e-05, 5)), "2.52E+4");
  EXPECT_EQ(report::luminanceText(report::codeFloor(4e-04)), "3.18E-4");
  EXPECT_EQ(report::luminanceText(0.5), "5.00E-1");
}

TEST(ReportSeries, NamesInFrameOrderAndCameraTimes) {
  EXPECT_TRUE(report::naturalLess("night_2.txt", "night_10.txt"));
  EXPECT_FALSE(report::naturalLess("night_10.txt", "night_2.txt"));
  EXPECT_TRUE(report::naturalLess("night_02.txt", "night_3.txt"));
  EXPECT_TRUE(report::naturalLess("a", "a1"));
  EXPECT_EQ(report::secondsOf("2026:12:30 22:42:07") - report::secondsOf("2026:12:30 22:41:07"), 60);
  EXPECT_EQ(report::secondsOf("2027:01:01 00:00:00") - report::secondsOf("2026:12:31 23:59:59"), 1);
  EXPECT_EQ(report::secondsOf("2024:03:01 00:00:00") - report::secondsOf("2024:02:28 00:00:00"), 2 * 86400);
  EXPECT_EQ(report::secondsOf("2026-12-30 22:41:07"), -1);
  EXPECT_EQ(report::secondsOf("2026:12:30 22:41:07 x"), -1);
  EXPECT_EQ(report::reportLink("tables/night_1.txt"), "tables/night_1.html");
  EXPECT_EQ(report::reportLink("run.d/tables"), "run.d/tables.html");
}

// Frames with an SQM line get their readings plotted in cd/m2 beside the
// median and in magnitudes on a plot of their own; a failed frame has no point.
TEST(ReportSeries, SqmReadingsWhereTheFramesHaveThem) {
  std::vector<report::SeriesFrame> frames(3);
  frames[0] = {"a.txt", "a.pgm", true, true, "", "2026:12:30 22:00:00", "30 s", "0.00176", "0.00120", "20.31", ""};
  frames[1] = {"b.txt", "b.pgm", true, true, "", "2026:12:30 22:30:00", "30 s", "0.00150", "0.00100", "20.52", ""};
  frames[2] = {"c.txt", "c", false, false, "The Main Frame not found.", "", "", "", "", "", ""};
  const std::string page = report::seriesPage(frames);
  EXPECT_NE(page.find(">SQM reading</text>"), std::string::npos);
  std::size_t circles = 0;
  for (std::size_t at = page.find("<circle "); at != std::string::npos; at = page.find("<circle ", at + 1)) ++circles;
  EXPECT_EQ(circles, 6u);  // median and SQM in cd/m2, SQM in magnitudes, two frames each
  EXPECT_NE(page.find("data-src=\"sqm magnitude a.txt\">20.31</span>"), std::string::npos);
  EXPECT_NE(page.find("<li><b>c</b> (<code>c.txt</code>): <span class=\"stop\">The Main Frame not found.</span></li>"),
            std::string::npos);
  EXPECT_NE(page.find(">22:30</text>"), std::string::npos);
}

// Tiles of a 5 x 3 grid of 4 x 2 cells on an image of 18 x 5 cells: the last
// column 2 cells wide, the last row 1 double line high.
tables::Results gridOf(int rows, int columns, int stripCount, int cornerCount) {
  tables::Results r;
  for (int row = 1; row <= rows; ++row)
    for (int c = 0; c < columns; ++c) {
      tables::Tile t;
      t.row = std::to_string(row);
      t.column = std::to_string(c);
      const int w = c == 4 ? 2 : 4, h = row == 3 ? 1 : 2;
      t.count = std::to_string(c == 0 ? stripCount * h / 2 : row == 3 && c == 4 ? cornerCount : w * h);
      r.tiles.push_back(t);
    }
  return r;
}

TEST(ReportTileGrid, TilesFitTheImageOrNot) {
  const report::TileGrid grid{18, 5, 4, 2};
  EXPECT_EQ(grid.columns(), 5);
  EXPECT_EQ(grid.rows(), 3);
  EXPECT_EQ(grid.width(4), 2);
  EXPECT_EQ(grid.height(3), 1);
  // Counts of whole and partial tiles; the DarkStrip leaves out one cell a double line.
  EXPECT_EQ(report::gridMismatch(grid, gridOf(3, 5, 8, 2), false, true), "");
  EXPECT_EQ(report::gridMismatch(grid, gridOf(3, 5, 6, 2), true, true), "");
  EXPECT_NE(report::gridMismatch(grid, gridOf(3, 5, 6, 2), false, true), "");
  EXPECT_NE(report::gridMismatch(grid, gridOf(3, 5, 8, 4), false, true), "");
  // A stopped run may hold fewer tiles; a complete one must hold all.
  EXPECT_EQ(report::gridMismatch(grid, gridOf(2, 5, 8, 2), false, false), "");
  EXPECT_NE(report::gridMismatch(grid, gridOf(2, 5, 8, 2), false, true), "");
  // An image a tile column narrower, or a tile row shorter.
  EXPECT_NE(report::gridMismatch({14, 5, 4, 2}, gridOf(3, 5, 8, 2), false, true), "");
  EXPECT_NE(report::gridMismatch({18, 4, 4, 2}, gridOf(3, 5, 8, 2), false, true), "");
}

class ReportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::makeTempDir();
    const e2e::RunResult made = e2e::runProgram(sibling("make_sample"), {}, dir_);
    ASSERT_EQ(made.status, 0);
    run_ = e2e::runGlowtab({"night.pgm", "-Inight.txt", "-D", "dark.pgm", "-O4095", "-Nnight_luminance.ppm",
                            "-Knight_half.ppm", "-Enight_grid.eps", "-nr"},
                           dir_);
    ASSERT_EQ(run_.status, 0);
    e2e::writeFile(dir_ + "/night_tables.txt", run_.out);
  }
  std::string dir_;
  e2e::RunResult run_;
};

TEST_F(ReportProgram, InputsThatAreNotWhatTheyMustBe) {
  e2e::writeFile(dir_ + "/words.txt", "just some words\nand more\n");
  // An EPS grid of another run: one tile's label differs.
  std::string eps = e2e::readFile(dir_ + "/night_grid.eps");
  const std::string label = "( 1) (  3) (    4) sc ( 5.53E-4) sl";
  const std::size_t at = eps.find(label);
  ASSERT_NE(at, std::string::npos);
  eps.replace(at, label.size(), "( 1) (  3) (    4) sc ( 5.54E-4) sl");
  e2e::writeFile(dir_ + "/other_grid.eps", eps);
  e2e::writeFile(dir_ + "/small.ppm", e2e::ppm(100, 96, [](int, int, unsigned char rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; }));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // a part of the message on standard error
  };
  const Case cases[] = {
      {{"words.txt"}, 65, "words.txt: not a standard output of glowtab"},
      {{"/dev/zero"}, 65, "not a standard output of glowtab"},
      {{"night.pgm"}, 65, "not a standard output of glowtab"},
      {{"missing.txt"}, 66, "missing.txt: No such file or directory"},
      {{"night_tables.txt", "-N", "small.ppm"}, 65,
       "small.ppm: the image (100 x 96 pixels) does not fit the tables of night_tables.txt"},
      {{"night_tables.txt", "-K", "night_luminance.ppm"}, 65, "does not fit the tables"},
      {{"night_tables.txt", "-N", "night.txt"}, 65, "night.txt: not a binary pixmap (P6)"},
      {{"night_tables.txt", "-N", "gone.ppm"}, 66, "gone.ppm"},
      {{"night_tables.txt", "-E", "other_grid.eps"}, 65,
       "other_grid.eps: the EPS grid does not fit the tables of night_tables.txt: the label of tile 1 3 gives "
       "5.54E-4, the table 5.53E-4"},
      {{"night_tables.txt", "-E", "night.txt"}, 65, "night.txt: not an EPS file of glowtab"},
      {{"--series", "night_tables.txt", "words.txt"}, 65, "words.txt: not a standard output of glowtab"},
      {{}, 64, "no tables file"},
      {{"night_tables.txt", "night_tables.txt"}, 64, "more than one tables file"},
      {{"night_tables.txt", "-X"}, 64, "unknown option -X"},
      {{"night_tables.txt", "-o", "night_tables.txt"}, 64, "night_tables.txt: the output is an input"},
      {{"words.txt", "-o", "words.html"}, 65, "words.txt: not a standard output of glowtab"},
      {{"night_tables.txt", "-o", "no/such/folder/r.html"}, 73, "no/such/folder/r.html.part"},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = runReport(c.args, dir_);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.out.empty()) << "a page of " << r.out.size() << " bytes";
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // With -o a failed report leaves no file, and a good one writes it whole.
  EXPECT_FALSE(e2e::fileExists(dir_ + "/words.html"));
  EXPECT_FALSE(e2e::fileExists(dir_ + "/words.html.part"));
  const e2e::RunResult written = runReport({"night_tables.txt", "-o", "night.html"}, dir_);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(e2e::readFile(dir_ + "/night.html"), runReport({"night_tables.txt"}, dir_).out);
}

TEST_F(ReportProgram, StoppedRunGivesAPageThatSaysSo) {
  // The output cut in the middle of the histograms, and a run-time error line.
  const std::size_t cut = run_.out.find("# Image histogram");
  ASSERT_NE(cut, std::string::npos);
  e2e::writeFile(dir_ + "/cut.txt", run_.out.substr(0, cut + 200));
  e2e::writeFile(dir_ + "/error.txt", run_.out.substr(0, cut) + "Runtime Error 101: Disk full.\n\n");
  for (const std::string name : {"cut.txt", "error.txt"}) {
    SCOPED_TRACE(name);
    const e2e::RunResult r = runReport({name}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<b>This run stopped before its end</b>"), std::string::npos);
    EXPECT_NE(r.out.find("stopped run"), std::string::npos);
    // The tiles that were written are there, with the images of the echo.
    EXPECT_NE(r.out.find("data-src=\"tile 3 7\""), std::string::npos);
    EXPECT_NE(r.out.find("id=\"luminance-image\""), std::string::npos);
  }
  EXPECT_NE(runReport({"error.txt"}, dir_).out.find("Runtime Error 101: Disk full."), std::string::npos);
  // A complete run says nothing of the kind.
  EXPECT_EQ(runReport({"night_tables.txt"}, dir_).out.find("This run stopped"), std::string::npos);
}

// The legend follows the run's -BL: base 4e-4 cd/m2 and 10 steps a decade
// make every tenth code a decade, and code 5 half a decade above the base.
TEST_F(ReportProgram, LegendOfTheRunsColourCoding) {
  const e2e::RunResult run = e2e::runGlowtab(
      {"night.pgm", "-Inight.txt", "-D", "dark.pgm", "-O4095", "-BL4e-4:10", "-Nbl.ppm", "-nr"}, dir_);
  ASSERT_EQ(run.status, 0);
  e2e::writeFile(dir_ + "/bl_tables.txt", run.out);
  const std::string page = runReport({"bl_tables.txt"}, dir_).out;
  const std::pair<int, std::string> steps[] = {
      {0, "decade\" data-code=\"0\"><span class=\"swatch\" style=\"background:rgb(66,33,0)\"></span><span "
          "class=\"legend-lum\">4.00E-4<"},
      {5, "<div class=\"legend-step\" data-code=\"5\"><span class=\"swatch\" style=\"background:rgb(0,0,66)\"></span><span "
          "class=\"legend-lum\">1.26E-3<"},
      {10, "decade\" data-code=\"10\"><span class=\"swatch\" style=\"background:rgb(66,0,66)\"></span><span "
           "class=\"legend-lum\">4.00E-3<"},
      {44, "data-code=\"44\"><span class=\"swatch\" style=\"background:rgb(255,255,255)\"></span><span "
           "class=\"legend-lum\">&ge;1.00E+1<"}};
  for (const auto& [code, text] : steps) EXPECT_NE(page.find(text), std::string::npos) << "code " << code;
  EXPECT_NE(page.find("below <span class=\"legend-floor\">3.18E-4</span> cd/m2"), std::string::npos);
}

// A frame's link is its file name as a relative address: no name can make it
// a script, a query or another site.
TEST_F(ReportProgram, SeriesLinksAreRelativeFileNames) {
  e2e::writeFile(dir_ + "/javascript:alert(1)#x?y.txt", run_.out);
  const e2e::RunResult r = runReport({"--series", "javascript:alert(1)#x?y.txt"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<a href=\"javascript%3Aalert%281%29%23x%3Fy.html\">javascript:alert(1)#x?y.html</a>"),
            std::string::npos);
}

TEST_F(ReportProgram, ImagesOfTheEchoFoundBesideTheTables) {
  // From another folder the echo's names are looked up beside the tables.
  const e2e::RunResult r = runReport({dir_ + "/night_tables.txt"}, "/");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("id=\"luminance-image\""), std::string::npos);
  EXPECT_NE(r.out.find("id=\"half-image\""), std::string::npos);
  // Without them the page says which image it lacks.
  std::filesystem::remove(dir_ + "/night_half.ppm");
  const e2e::RunResult without = runReport({"night_tables.txt"}, dir_);
  ASSERT_EQ(without.status, 0);
  EXPECT_EQ(without.out.find("id=\"half-image\""), std::string::npos);
  EXPECT_NE(without.out.find("The run wrote the half-size image night_half.ppm, which is not"), std::string::npos);
}

}  // namespace
