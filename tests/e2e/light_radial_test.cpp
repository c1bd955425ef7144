// End-to-end: the light lines after the pass, the radial luminance table and the
// cylinder image, on small frames whose expected figures were worked out by hand
// (and, for the fisheye scene, with a calculator from the lens model).
//
// Every run uses -M0.5:0.5:0 and -T0.04 with an exposure of 1 s at f/2 and
// ISO 100: then 1/H = 0.04, the luminance base is 1, and a cell whose four
// values are v has the luminance 0.5 v + 0.25 (v + v) = v cd/m2.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

const std::string kExposure =
    "Exposure time: 1.000 s\n"
    "Aperture     : f/2.0\n"
    "ISO equiv.   : 100\n";

std::vector<std::string> withUnitLuminance(std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"-Iinfo.txt", "-M0.5:0.5:0", "-T0.04"});
  args.push_back("-nr");
  return args;
}

// The lines of standard output from the first one that starts with `start`, n of them.
std::vector<std::string> linesFrom(const std::string& out, const std::string& start, int n) {
  const std::vector<std::string> all = e2e::lines(out);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind(start, 0) != 0) continue;
    std::vector<std::string> result;
    for (std::size_t k = i; k < all.size() && k < i + n; ++k) result.push_back(all[k]);
    return result;
  }
  return {};
}

// A frame of 65535 maximum (no skipped rows, no DarkStrip) whose cell (x, d),
// d counted from 1, holds v(x, d) at all four positions.
std::string frame(int cells, int doubleLines, const std::function<unsigned(int, int)>& v) {
  return e2e::pgmCells(cells, doubleLines, 65535, [&](int cx, int dl, unsigned out[4]) {
    for (int p = 0; p < 4; ++p) out[p] = v(cx, dl + 1);
  });
}

class LightLinesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/info.txt", kExposure);
  }
  // Runs glowtab on the frame and returns the light lines: from the flux line
  // up to the dark report that follows them.
  std::vector<std::string> run(const std::string& frameBytes, std::vector<std::string> options,
                               const std::string& first = "# flux from") {
    e2e::writeFile(dir + "/f.pgm", frameBytes);
    std::vector<std::string> args{"f.pgm"};
    args.insert(args.end(), options.begin(), options.end());
    const e2e::RunResult r = e2e::runGlowtab(withUnitLuminance(args), dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> block = linesFrom(r.out, first, 5);
    std::vector<std::string> light;
    for (const std::string& l : block) {
      if (l.rfind("# dark=", 0) == 0) break;
      light.push_back(l);
    }
    return light;
  }
  std::string dir;
};

TEST_F(LightLinesRun, FluxWithoutGeometry) {
  // Eight cells of 10 cd/m2 on the axis: 80 lx from ??? sr; eight cells count as
  // more than 3 sr, so the SQM line follows: S = 80 / 1.53 = 52.29 cd/m2,
  // M = -2.5 log10(52.29 x 2.3504e-11 / 2.54e-6) = 8.29.
  EXPECT_EQ(run(frame(4, 2, [](int, int) { return 10u; }), {}),
            (std::vector<std::string>{"# flux from ??? sr 80.0   lx",
                                      " (SQM 52.3   nt,  8.29 mag)",
                                      " (summing pixels below 15850)"}));
}

TEST_F(LightLinesRun, SqmLineFromMoreThanThreeCells) {
  EXPECT_EQ(run(frame(3, 1, [](int, int) { return 10u; }), {}),
            (std::vector<std::string>{"# flux from ??? sr 30.0   lx",
                                      " (summing pixels below 15850)"}));
  EXPECT_EQ(run(frame(4, 1, [](int, int) { return 10u; }), {}),
            (std::vector<std::string>{"# flux from ??? sr 40.0   lx",
                                      " (SQM 26.1   nt,  9.04 mag)",
                                      " (summing pixels below 15850)"}));
}

TEST_F(LightLinesRun, LimitsLineForms) {
  // Cells 0 and 1 of the first double line are 0: a quarter of the green cells
  // is zero (6 of 8 not), so 6 x 1.01 < 8 and the share 75.0 % is written
  // unless the lower limit is above -10000. The six lit cells give 60 lx; the
  // SQM line reads S = 60 / 1.53 = 39.2 cd/m2, 8.60 mag.
  const std::string partlyDark =
      frame(4, 2, [](int x, int d) { return (d == 1 && x < 2) ? 0u : 10u; });
  const std::string flux = "# flux from ??? sr 60.0   lx";
  const std::string sqm = " (SQM 39.2   nt,  8.60 mag)";
  const std::string share = " and with non-zero green: there is 75.0 % of them)";
  struct Case {
    std::vector<std::string> options;
    std::string limits;
  };
  const Case cases[] = {
      {{}, " (summing pixels below 15850" + share},
      {{"-L0.5"}, " (points with luminances over  0.50  )"},
      {{"-L-20000"}, " (points with luminances over -2.0E4 " + share},
      {{"-U5000"}, " (points with luminances below  5.0E3 " + share},
      {{"-L0.5", "-U5000"}, " (points with luminances over  0.50   and below  5.0E3 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    EXPECT_EQ(run(partlyDark, c.options), (std::vector<std::string>{flux, sqm, c.limits}));
  }
}

TEST_F(LightLinesRun, ArbitraryScaleWithoutGeometry) {
  // -A: the luminance sum times 1 sr, one significant digit more, and no lx,
  // SQM or limits line.
  EXPECT_EQ(run(frame(4, 2, [](int, int) { return 10u; }), {"-A"}, "# (some illum)"),
            (std::vector<std::string>{"# (some illum) from ??? sr  80   "}));
}

// ---------------------------------------------------------------------------
// A fisheye converter (-FC0.21) on a frame of 40 cells by 40 double lines.
// Focal length 10 mm x 0.21 and CCD width 4.2 mm over 80 pixels give cells of
// 2 x 4.2 / (80 x 2.1) = 0.05 rad, 0.0025 sr; the centre moves from (20, 20) by
// -8 cells and +19 double lines to (12, 39). Off-axis angle theta =
// 2.4 asin(rho / 2.4) for rho = 0.05 x distance (0.63 pi from rho / 2.4 = 0.717
// on); the falloff compensation divides by -0.0937959 / cos(0.844643 theta) +
// 1.0937959 below 95 degrees. Bins of 0.01 rad:
//   cell     value  distance  theta   bin  luminance   image azimuth
//   (12,39)   400      0      0        0    400          90 (the axis)
//   (13,39)   100      1      0.0500   5    100.008       0
//   (11,39)   300      1      0.0500   5    300.025     180
//   (13,38)   200      1.41   0.0707   7    200.034      45
//   (13,40)   600      1.41   0.0707   7    600.101     315
//   (22,39)  1000     10      0.5037  50   1009.26        0
//   ( 2,39)  3000     10      0.5037  50   3027.79      180
//   (22,38)  2000     10.05   0.5062  51   2018.73        5.7
//   (22,40)   600     10.05   0.5062  51    605.620     354.3
//   (32,39)   500     20      1.0315 103    527.356       0
//   (12,19)   700     20      1.0315 103    738.298      90
//   (39, 1)    50     46.6    1.9792 198     50         54.6 (113.4 degrees)
//   ( 0, 1)   150     39.8    1.9792 198    150        107.5 (113.4 degrees)
// Every other cell is 0 and left out by -L0.5.

const std::string kFisheyeInfo = kExposure + "Focal length : 10.0mm\nCCD width    : 4.20mm\n";

std::string fisheyeFrame() {
  struct Lit {
    int x, d;
    unsigned v;
  };
  static const Lit lit[] = {{12, 39, 400}, {13, 39, 100},  {11, 39, 300}, {13, 38, 200},
                            {13, 40, 600}, {22, 39, 1000}, {2, 39, 3000}, {22, 38, 2000},
                            {22, 40, 600}, {32, 39, 500},  {12, 19, 700}, {39, 1, 50},
                            {0, 1, 150}};
  return frame(40, 40, [](int x, int d) {
    for (const Lit& l : lit)
      if (l.x == x && l.d == d) return l.v;
    return 0u;
  });
}

const std::string kColumnHeadings =
    "#     number of 4px points\n"
    "#          luminance / 1 nt\n"
    "#                  its relative standard deviation \n";

class FisheyeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/info.txt", kFisheyeInfo);
    e2e::writeFile(dir + "/f.pgm", fisheyeFrame());
  }
  // Runs with -R given as radial; returns standard output, the table in `table`.
  std::string run(const std::string& radial, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"f.pgm", "-FC0.21", "-L0.5"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(radial);
    args = withUnitLuminance(args);
    echo.clear();
    for (const std::string& a : args) echo += " " + a;
    const e2e::RunResult r = e2e::runGlowtab(args, dir);
    EXPECT_EQ(r.status, 0);
    table = e2e::readFile(dir + "/rad.txt");
    return r.out;
  }
  std::string heading() const {
    // From 10.83 central cells (the sum of 1/s over the cells within 90
    // degrees), 0.0271 sr; 19.9 lx; SQM 11.08 cd/m2, 9.97 mag.
    return "# rad.txt radial luminance table\n"
           "# Results of glowtab " + echo + ".\n"
           "# From 0.03 sr ( 0.00250 sr/4px) comes  19.9   lx (assumed SQM 11.1   nt,  9.97 mag)\n";
  }
  std::string dir, echo, table;
};

TEST_F(FisheyeRun, LightLinesAndRadialTable) {
  const std::string out = run("-Rrad.txt");
  // Bin 0 holds the axis cell alone and is left out; 198 holds the two cells
  // beyond 90 degrees (0.63 pi), which add to no flux.
  EXPECT_EQ(table, heading() + "# angle / 100 / rad\n" + kColumnHeadings +
                       "  5      2   200    0.707\n"
                       "  7      2   400    0.707\n"
                       " 50      2  2.02E3  0.707\n"
                       " 51      2  1.31E3  0.761\n"
                       "103      2   633    0.236\n"
                       "198      2   100    0.707\n");
  EXPECT_EQ(linesFrom(out, "# flux from", 2),
            (std::vector<std::string>{"# flux from 0.0271 sr ( 0.00250 sr/4px) is  19.9   lx",
                                      " (points with luminances over  0.50  )"}));
}

TEST_F(FisheyeRun, AzimuthRangeThroughZero) {
  // 350 .. 10 degrees: (13,39), (22,39) and (32,39) at 0 are alone in their
  // bins; (22,38) at 5.7 and (22,40) at 354.3 share bin 51.
  run("-Rrad.txt:350:10");
  EXPECT_EQ(table, heading() + "# angle / 100 / rad\n" + kColumnHeadings +
                       " 51      2  1.31E3  0.761\n");
}

TEST_F(FisheyeRun, HorizonBand) {
  // Horizon along image azimuth 0, heights -5 .. 5 degrees: (13,38) and (13,40)
  // at +-2.9 degrees, (22,38) and (22,40) at +-2.8; (13,39) and (22,39) lie on
  // the horizon but alone in their bins; the left side (azimuth 180) and the
  // axis itself are not taken, and (12,19) is 59 degrees high.
  run("-Rrad.txt:0:-5:5");
  EXPECT_EQ(table, heading() + "# angle / 100 / rad\n" + kColumnHeadings +
                       "  7      2   400    0.707\n"
                       " 51      2  1.31E3  0.761\n");
}

TEST_F(FisheyeRun, RingsOfFiveCellWidths) {
  // Distances rounded, then div 5: ring 0 holds the axis and the four cells at
  // distance 1 (and 1.41); ring 2 the four at 10; ring 4 the two at 20; the
  // corners at 47 and 40 are alone in rings 9 and 8.
  run("-R:5:rad.txt");
  EXPECT_EQ(table, heading() + "# 4pix-hor-dim from centre div  5\n" + kColumnHeadings +
                       "  0      5   320    0.601\n"
                       "  2      4  1.67E3  0.652\n"
                       "  4      2   633    0.236\n");
}

TEST_F(FisheyeRun, ArbitraryScale) {
  // The luminance sum, 9627.3, times 0.0025 sr; the radial table has no
  // heading lines with -A.
  const std::string out = run("-Rrad.txt", {"-A"});
  const std::vector<std::string> light = linesFrom(out, "# (some illum)", 2);
  ASSERT_EQ(light.size(), 2u);
  EXPECT_EQ(light[0], "# (some illum) from 0.03 sr  24   ");
  EXPECT_EQ(light[1].rfind("# dark=", 0), 0u) << light[1];  // the dark report follows
  EXPECT_TRUE(linesFrom(out, "# flux from", 1).empty());
  EXPECT_TRUE(linesFrom(out, " (points with", 1).empty());
  EXPECT_EQ(table.substr(0, 20), "# angle / 100 / rad\n");
}

// ---------------------------------------------------------------------------
// The cylinder image. A one-byte frame of 560 x 1600 pixels (280 cells by 800
// double lines) with cells of 0.004 rad (CCD width 2.352 mm, focal length
// 10 mm x 0.21): the centre is at (132, 419), and the cells between 90 and 100
// degrees off axis above and below it reach the image's longitudes 240.0 and
// 240.1 degrees. -FC0.21:N keeps the luminance of every cell at its value.

class CylinderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/info.txt", kExposure + "Focal length : 10.0mm\nCCD width    : 2.352mm\n");
    e2e::writeFile(dir + "/f.pgm", e2e::pgm(560, 1600, 255, [](int, int) { return 100u; }));
  }
  // Runs with the options; returns the cylinder image file.
  std::string run(const std::vector<std::string>& options) {
    std::vector<std::string> args{"f.pgm", "-FC0.21:N"};
    args.insert(args.end(), options.begin(), options.end());
    args = withUnitLuminance(args);
    echo.clear();
    for (const std::string& a : args) echo += " " + a;
    const e2e::RunResult r = e2e::runGlowtab(args, dir, "", 120.0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    return e2e::readFile(dir + "/cyl.pgm");
  }
  std::string header(const std::string& white) const {
    return "P5\n   2 1900\n# 255 + 70*log(luminance / " + white +
           ") coded image,\n# results of glowtab " + echo + "\n255\n";
  }
  std::string dir, echo;
};

// The grey values of the pixels and the number of pixels that are not black.
int litPixels(const std::string& pixels, unsigned char grey) {
  int lit = 0;
  for (unsigned char v : pixels) {
    if (v == 0) continue;
    EXPECT_EQ(v, grey);
    ++lit;
  }
  return lit;
}

TEST_F(CylinderRun, MeanOfValueOverEIsGrey185) {
  // Every cell is 100 cd/m2 and the white level 100 e: 255 + 70 ln(1 / e).
  const std::string file = run({"-Rcyl.pgm:271.8281828459045"});
  const std::string head = header("  272");
  ASSERT_EQ(file.size(), head.size() + 2 * 1900);
  EXPECT_EQ(file.substr(0, head.size()), head);
  const int lit = litPixels(file.substr(head.size()), 185);
  EXPECT_GT(lit, 20);
}

TEST_F(CylinderRun, OverfullOnlyPixelsAreWhite) {
  // -O50: every cell is overfull and counts as the white level 100.
  const std::string grey = run({"-Rcyl.pgm:100"});
  const std::string white = run({"-O50", "-Rcyl.pgm:100"});
  const std::string head = header("  100");
  ASSERT_EQ(white.size(), head.size() + 2 * 1900);
  EXPECT_EQ(white.substr(0, head.size()), head);
  const int lit = litPixels(white.substr(head.size()), 255);
  EXPECT_GT(lit, 20);
  // The same pixels as without -O50, where every mean is the white level too.
  EXPECT_EQ(white.substr(white.size() - 3800), grey.substr(grey.size() - 3800));
}

TEST_F(CylinderRun, ReadByAnImageTool) {
  run({"-Rcyl.pgm:100", "-Rrad.txt"});
  std::string command;
  if (e2e::haveTool("pamfile"))
    command = "pamfile '" + dir + "/cyl.pgm'";
  else if (e2e::haveTool("identify"))
    command = "identify '" + dir + "/cyl.pgm'";
  else
    SKIP_FOR_MISSING("neither pamfile nor identify is installed");
  const e2e::RunResult r = e2e::runProgram("sh", {"-c", command}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const bool pam = command.rfind("pamfile", 0) == 0;
  EXPECT_NE(r.out.find(pam ? "2 by 1900" : "2x1900"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(pam ? "maxval 255" : "8-bit"), std::string::npos) << r.out;
  // The radial table of the same run is written as well (after the image).
  EXPECT_TRUE(e2e::fileExists(dir + "/rad.txt"));
}

}  // namespace
