// The report pages as a browser shows them: headless Chromium opens the pages
// of the bundled sample, of a real camera frame and of the README's series;
// the screenshots must show a page, and every luminance on the page, and the
// hover data of chosen tiles, must equal the numbers of glowtab's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "needs.h"
#include "report/browser.h"
#include "report/tables_text.h"

namespace {

std::string sibling(const std::string& name) {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + name;
}

// Runs a shell command line in a folder; true for status 0.
bool shell(const std::string& folder, const std::string& commands) {
  const std::string line = "cd '" + folder + "' && PATH='" + sibling("") + "':\"$PATH\" sh -e -c '" + commands + "'";
  return std::system(line.c_str()) == 0;
}

// Writes the report of a tables file and returns the page's path.
std::string writeReport(const std::string& folder, const std::string& tables, const std::string& page,
                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> args{tables};
  args.insert(args.end(), more.begin(), more.end());
  const e2e::RunResult r = e2e::runProgram(GLOWTAB_REPORT_BINARY, args, folder);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  e2e::writeFile(folder + "/" + page, r.out);
  return folder + "/" + page;
}

// A screenshot that shows a page: many colours, much that is not white.
void expectPicture(const std::string& path, const std::string& folder) {
  const e2e::RunResult r = browser::open(path, "--screenshot=" + folder + "/shot.png", folder);
  ASSERT_EQ(r.status, 0) << r.err;
  browser::Screenshot shot;
  ASSERT_TRUE(browser::readPng(folder + "/shot.png", shot));
  EXPECT_EQ(shot.width, 1280);
  std::set<int> colours;
  std::size_t inked = 0;
  for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
    colours.insert((shot.rgb[i] >> 3) << 10 | (shot.rgb[i + 1] >> 3) << 5 | (shot.rgb[i + 2] >> 3));
    inked += shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] < 750 ? 1 : 0;
  }
  EXPECT_GT(colours.size(), 200u) << path;
  EXPECT_GT(inked * 20, shot.rgb.size() / 3) << path << ": less than 5 % of the screenshot is not white";
  std::filesystem::copy_file(folder + "/shot.png", path + ".png",
                             std::filesystem::copy_options::overwrite_existing);
}

// Every luminance the page shows is the tables' own text at the place it names.
void expectLuminancesOfTables(const std::string& dom, const tables_text::Truth& truth, std::size_t tiles) {
  std::size_t tileLabels = 0;
  for (const auto& [source, shown] : browser::luminances(dom)) {
    SCOPED_TRACE(source);
    if (source.rfind("tile ", 0) == 0) {
      ASSERT_EQ(truth.tiles.count(source.substr(5)), 1u);
      EXPECT_EQ(shown, truth.tiles.at(source.substr(5)).value);
      ++tileLabels;
    } else if (source.rfind("percentile ", 0) == 0) {
      EXPECT_EQ(shown, truth.percentileL.at(source.substr(11)));
    } else if (source.rfind("quantity ", 0) == 0) {
      ASSERT_EQ(truth.quantities.count(source.substr(9)), 1u);
      EXPECT_EQ(shown, truth.quantities.at(source.substr(9)));
    } else {
      ADD_FAILURE() << "a luminance of no known place: " << shown;
    }
  }
  // Each tile with a value is labelled on the image and in the tile table.
  EXPECT_EQ(tileLabels, 2 * tiles);
}

// The hover data of a tile: the text its element carries on the image.
std::string hoverData(const std::string& dom, const std::string& row, const std::string& column) {
  const std::regex tile("<g class=\"tile[^\"]*\" data-row=\"" + row + "\" data-column=\"" + column +
                        "\"><title>([^<]*)</title>");
  std::smatch m;
  if (!std::regex_search(dom, m, tile)) return "";
  return browser::unescaped(m[1]);
}

void expectHoverOfTile(const std::string& dom, const tables_text::Truth& truth, const std::string& row,
                       const std::string& column, const std::array<std::string, 4>& names, bool strip) {
  SCOPED_TRACE("tile " + row + " " + column);
  const std::string data = hoverData(dom, row, column);
  ASSERT_FALSE(data.empty());
  const tables_text::TileLines& t = truth.tiles.at(row + " " + column);
  const std::vector<std::string> lines = e2e::lines(data);
  ASSERT_EQ(lines.size(), 11u) << data;
  EXPECT_EQ(lines[0], "tile row " + row + ", column " + column + (strip ? " (DarkStrip)" : ""));
  EXPECT_EQ(lines[1], strip ? "no luminance (DarkStrip)" : "luminance " + t.value + " cd/m2");
  EXPECT_EQ(lines[2], "cells " + t.count);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& c = t.colour[k];
    std::string name = names[k];
    name.resize(3, ' ');
    EXPECT_EQ(lines[3 + 2 * k], name + "median " + c[5] + "  10 % " + c[4] + "  90 % " + c[6]);
    EXPECT_EQ(lines[4 + 2 * k], "   min " + c[0] + "  av " + c[1] + "  max " + c[2] + "  ovf " + c[3] + "  >0 " + c[7]);
  }
}

// The legend's labels: code q stands for base x 10^(q / steps), worked out here
// by hand for a few codes.
void expectLegend(const std::string& dom, const std::map<int, std::string>& labels) {
  for (const auto& [code, label] : labels) {
    const std::regex step("data-code=\"" + std::to_string(code) + "\"><span class=\"swatch\" style=\"background: ?rgb\\(([0-9, ]+)\\);?\"></span><span class=\"legend-lum\">([^<]*)</span>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dom, m, step)) << "no legend step " << code;
    EXPECT_EQ(browser::unescaped(m[2]), label) << "code " << code;
  }
}

long matches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

class ReportBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!browser::available()) SKIP_FOR_MISSING("no Chromium at " << browser::kChromium);
    dir_ = e2e::makeTempDir();
  }
  std::string dir_;
};

TEST_F(ReportBrowser, SampleSceneShowsTheTablesNumbers) {
  ASSERT_TRUE(shell(dir_, sibling("make_sample") +
                              " && glowtab night.pgm -Inight.txt -D dark.pgm -O4095 -Nnight_luminance.ppm "
                              "-Enight_grid.eps -Knight_half.ppm > night_tables.txt"));
  const std::string page = writeReport(dir_, "night_tables.txt", "night.html");
  const tables_text::Truth truth = tables_text::read(e2e::readFile(dir_ + "/night_tables.txt"));
  ASSERT_EQ(truth.tiles.size(), 24u);  // 3 rows of 8 tiles, column 0 the DarkStrip

  expectPicture(page, dir_);
  // The README's picture of the report is this screenshot.
  if (const char* keep = std::getenv("GLOWTAB_REPORT_SCREENSHOT"))
    std::filesystem::copy_file(page + ".png", keep, std::filesystem::copy_options::overwrite_existing);

  const std::string dom = browser::dom(page, dir_);
  ASSERT_NE(dom.find("id=\"luminance-image\""), std::string::npos);
  // Self-contained: every image is embedded, nothing else is loaded.
  EXPECT_EQ(matches(dom, R"RE( (href|src)="data:image/png;base64,)RE"), 2);
  EXPECT_EQ(matches(dom, R"RE( (href|src)=")RE"), 2);
  EXPECT_EQ(matches(dom, R"RE(<link|url\(|@import)RE"), 0);
  expectLuminancesOfTables(dom, truth, 21);
  // The DarkStrip, a tile inside, and a tile of the last column.
  const std::array<std::string, 4> rgb{"R", "G1", "G2", "B"};
  expectHoverOfTile(dom, truth, "1", "0", rgb, true);
  expectHoverOfTile(dom, truth, "2", "3", rgb, false);
  expectHoverOfTile(dom, truth, "3", "7", rgb, false);
  // The DarkStrip tiles are labelled as such on the image.
  EXPECT_EQ(matches(dom, ">DarkStrip</text>"), 3);
  expectLegend(dom, {{0, "4.00E-5"}, {5, "4.00E-4"}, {7, "1.00E-3"}, {42, "1.00E+4"}, {44, "\u22652.52E+4"}});
  EXPECT_NE(dom.find("background:rgb(66,33,0)"), std::string::npos) << "code 0 is orange at brightness 66";
  EXPECT_NE(dom.find("below <span class=\"legend-floor\">3.18E-5</span> cd/m2"), std::string::npos);
  // The EPS grid of the run agrees with the tile table: 6 labelled tiles in each of 3 rows.
  EXPECT_NE(dom.find("(3086 x 192 points) has 18 labels"), std::string::npos);
  // The stretch of the half-size image is stated, and the file is left as glowtab wrote it.
  EXPECT_NE(dom.find("class=\"stretch-white\""), std::string::npos);
  EXPECT_EQ(e2e::readFile(dir_ + "/night_half.ppm").substr(0, 19), "P6\n 256   96\n65535\n");
}

TEST_F(ReportBrowser, RealCameraFrameWithPartialTiles) {
  const std::string dng = std::string(GLOWTAB_DATA_DIR) + "/raw/canon-5d3-mlv-1920x818.dng";
  if (!e2e::fileExists(dng)) SKIP_FOR_MISSING("no camera files at " << GLOWTAB_DATA_DIR);
  for (const char* tool : {"dcraw", "pamcut"})
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
  // The 5D3 frame as an indoor exposure, cut to the default row limit: 720
  // cells of 409 double lines make 23 tile columns and 13 tile rows, the last
  // of each narrower; its tile luminances reach the hundreds of cd/m2.
  e2e::writeFile(dir_ + "/img.txt",
                 "Date/Time    : 2026:11:02 19:05:33\nResolution   : 1920 x 818\nFocal length : 35.0mm\n"
                 "CCD width    : 36.00mm\nExposure time: 0.020 s  (1/50)\nAperture     : f/2.8\nISO equiv.   : 400\n");
  ASSERT_TRUE(shell(dir_, "dcraw -D -4 -c " + dng +
                              " | pamcut -left 0 -width 1440 > img.pgm && glowtab img.pgm -Iimg.txt -D2048 "
                              "-Nimg_lum.ppm -Kimg_half.ppm -nr > img_tables.txt"));
  const std::string page = writeReport(dir_, "img_tables.txt", "img.html");
  const tables_text::Truth truth = tables_text::read(e2e::readFile(dir_ + "/img_tables.txt"));
  ASSERT_EQ(truth.tiles.size(), 23u * 13u);
  expectPicture(page, dir_);
  const std::string dom = browser::dom(page, dir_);
  expectLuminancesOfTables(dom, truth, 23 * 13);
  const std::array<std::string, 4> rgb{"R", "G1", "G2", "B"};
  expectHoverOfTile(dom, truth, "1", "0", rgb, false);
  expectHoverOfTile(dom, truth, "7", "22", rgb, false);   // 16 cells wide
  expectHoverOfTile(dom, truth, "13", "22", rgb, false);  // 16 x 25, the corner
  // The corner tile lies where its cells are: from cell 704 and double line 384.
  EXPECT_NE(dom.find("data-row=\"13\" data-column=\"22\"><title>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(dom, std::regex("data-column=\"22\"><title>[^<]*</title><rect x=\"704\" y=\"384\" "
                                                "width=\"16\" height=\"25\"")));
  EXPECT_NE(dom.find("# ISO equiv.   : 400"), std::string::npos);
}

TEST_F(ReportBrowser, ReadmeSeriesWithAMissingFrame) {
  // The README's sample series: 16 frames, night_7.pgm lost, one run per info file.
  ASSERT_TRUE(shell(dir_, "mkdir -p night && for n in $(seq 16); do " + sibling("make_sample") +
                              " night $n; done && rm night/night_7.pgm && cd night && mkdir -p tables && "
                              "for f in night_*.txt; do glowtab ${f%.txt}.pgm -I$f -D dark.pgm -O4095 -WH > "
                              "tables/${f%.txt}.txt || true; done"));
  const std::string night = dir_ + "/night";
  std::vector<std::string> args{"--series"};
  for (int n = 16; n >= 1; --n) args.push_back("tables/night_" + std::to_string(n) + ".txt");
  const e2e::RunResult r = e2e::runProgram(GLOWTAB_REPORT_BINARY, args, night);
  ASSERT_EQ(r.status, 0) << r.err;
  e2e::writeFile(night + "/series.html", r.out);
  expectPicture(night + "/series.html", dir_);
  const std::string dom = browser::dom(night + "/series.html", dir_);

  static const std::regex row("<tr class=\"(complete|failed)\" data-tables=\"([^\"]*)\">(.*?)</tr>");
  std::vector<std::string> order;
  int complete = 0;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string tables = (*it)[2], cells = (*it)[3];
    order.push_back(tables);
    SCOPED_TRACE(tables);
    const std::string link = tables.substr(0, tables.size() - 4) + ".html";
    if ((*it)[1] == "failed") {
      // Its output is glowtab's stop line alone: no report to link to.
      EXPECT_EQ(tables, "tables/night_7.txt");
      EXPECT_NE(cells.find("The Main Frame not found."), std::string::npos);
      EXPECT_EQ(cells.find("<a href"), std::string::npos);
      continue;
    }
    EXPECT_NE(cells.find("<a href=\"" + link + "\">"), std::string::npos);
    ++complete;
    const tables_text::Truth truth = tables_text::read(e2e::readFile(night + "/" + tables));
    const auto shown = browser::luminances(cells);
    ASSERT_EQ(shown.size(), 2u);  // the median and the illuminance (no SQM under 3 sr)
    EXPECT_EQ(shown[0], std::make_pair("median " + tables, truth.percentileL.at("50")));
    EXPECT_EQ(shown[1], std::make_pair("illuminance " + tables, truth.quantities.at("illuminance")));
  }
  EXPECT_EQ(complete, 15);
  ASSERT_EQ(order.size(), 16u);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(order[static_cast<std::size_t>(n - 1)], "tables/night_" + std::to_string(n) + ".txt");
  EXPECT_NE(dom.find("<li><b>night_7</b>"), std::string::npos);
  // One point per complete frame on the plot of the night.
  EXPECT_EQ(matches(dom, "<circle "), 15);
}

}  // namespace
