// glowtab-tables as a program: glowtab's output of the sample scene and of
// small generated frames under several option sets, stopped runs, text that is
// not glowtab's output, and the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "tables_util.h"

namespace {

using tables_test::csvHeader;
using tables_test::csvRows;
using tables_test::sibling;
using tables_test::words;

e2e::RunResult runTables(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& stdinPath = "") {
  return e2e::runProgram(GLOWTAB_TABLES_BINARY, args, cwd, stdinPath);
}


const char* const kFiles[] = {"_tiles.csv", "_histogram.csv", "_darkstrip_histogram.csv",
                              "_percentiles.csv", "_light.csv", "_summary.csv"};

// The names of the files in a folder, sorted.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SampleFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::fileExists(sibling("make_sample"))) SKIP_FOR_MISSING("make_sample is not built");
    dir_ = e2e::makeTempDir();
    ASSERT_EQ(e2e::runProgram(sibling("make_sample"), {}, dir_).status, 0);
  }
  // glowtab's output of the sample with these options, in out.txt.
  std::string glowtab(const std::vector<std::string>& options, int status = 0) {
    std::vector<std::string> args = {"night.pgm", "-nr"};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = e2e::runGlowtab(args, dir_);
    EXPECT_EQ(r.status, status) << r.out;
    e2e::writeFile(path("out.txt"), r.out);
    return r.out;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// The sample's values are small, so there its tile lines split at white space:
// an independent reading of every number the tile table holds.
void expectTilesAsWords(const std::string& out, const std::string& csv, bool withValue) {
  const auto lines = e2e::lines(out);
  std::vector<std::string> tileLines;
  bool in = false;
  for (const auto& l : lines) {
    if (l == "#percentils:  10   50   90       etc.") {
      in = true;
    } else if (in && (l.empty() || !(l[0] == ' ' || (l[0] >= '0' && l[0] <= '9')))) {
      if (!l.empty() && l[0] == '#' && tileLines.empty()) continue;  // the luminance heading
      break;
    } else if (in) {
      tileLines.push_back(l);
    }
  }
  const auto rows = csvRows(csv);
  ASSERT_EQ(rows.size(), tileLines.size() * 2);
  for (std::size_t t = 0; t < tileLines.size() / 2; ++t) {
    const auto first = words(tileLines[2 * t]);
    auto second = words(tileLines[2 * t + 1]);
    ASSERT_EQ(first.size(), 19u) << tileLines[2 * t];
    std::string value;
    if (second.size() == 17) {
      value = second[0];
      second.erase(second.begin());
    }
    ASSERT_EQ(second.size(), 16u) << tileLines[2 * t + 1];
    for (int k = 0; k < 4; ++k) {
      const auto& row = rows[4 * t + k];
      ASSERT_EQ(row.size(), 14u);
      const std::vector<std::string> expected = {
          first[0], first[1], first[2], first[3 + 4 * k], first[4 + 4 * k], first[5 + 4 * k],
          first[6 + 4 * k], second[3 + 4 * k], second[4 * k], second[1 + 4 * k], second[2 + 4 * k],
          withValue ? value : ""};
      const std::vector<std::string> got = {row[0], row[1], row[4], row[5], row[6], row[7],
                                            row[8], row[9], row[10], row[11], row[12], row[13]};
      EXPECT_EQ(got, expected) << tileLines[2 * t] << "\n" << tileLines[2 * t + 1];
    }
  }
}

struct OptionCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> quantities;  // names in the light file, in order
  const char* colours;                  // the colour column of the tile rows
  const char* valueColumn;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kDarkAverage = {"dark average", "DarkStrip minimum", "DarkStrip maximum"};
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<std::string> kFlux = {"solid angle", "solid angle of a cell", "illuminance"};

const OptionCase kOptionCases[] = {
    {"DarkFrame", {"-Inight.txt", "-D", "dark.pgm", "-O4095"},
     kFlux + std::vector<std::string>{"summing pixels below", "DarkStrip average", "DarkStrip minimum",
                                      "DarkStrip maximum"},
     "R G1 G2 B", "luminance"},
    {"ScaledDarkFrameAfterOffsetFrame", {"-Inight.txt", "-D", "dark.pgm:1.5", "-O", "dark.pgm", "-O4095"},
     kFlux + std::vector<std::string>{"summing pixels below", "dark frame scale", "DarkStrip average",
                                      "DarkStrip minimum", "DarkStrip maximum"},
     "R G1 G2 B", "luminance"},
    {"Ycgm", {"-Inight.txt", "-O4095", "-CYCGM"}, kFlux + std::vector<std::string>{"summing pixels below"} + kDarkAverage,
     "Y C G M", "luminance"},
    {"Fuji", {"-Inight.txt", "-O4095", "-Cfuji"},
     kFlux + std::vector<std::string>{"summing pixels below", "Fuji devignetting zone"} + kDarkAverage,
     "R G1 G2 B", "luminance"},
    {"VeilingAndLimits", {"-Inight.txt", "-O4095", "-G", "-L0.001", "-U1"},
     std::vector<std::string>{"veiling luminance"} + kFlux +
         std::vector<std::string>{"luminances over", "luminances below"} + kDarkAverage,
     "R G1 G2 B", "luminance"},
    {"AveragesFluxDensityAndDmsp", {"-Inight.txt", "-O4095", "-FT", "-R"},
     kFlux + std::vector<std::string>{"average luminance", "summing pixels below"} + kDarkAverage, "R G1 G2 B",
     "flux_density"},
    {"ArbitraryScale", {"-Inight.txt", "-O4095", "-A", "-R"},
     std::vector<std::string>{"solid angle", "some illum", "average luminance"} + kDarkAverage, "R G1 G2 B",
     "luminance"},
    {"NoExposure", {"-O4095"}, kDarkAverage, "R G1 G2 B", "luminance"},
};

class SampleOptions : public SampleFolder, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SampleOptions, WholeTablesConvert) {
  const OptionCase& c = GetParam();
  const std::string out = glowtab(c.options);
  const auto r = runTables({"-p", "night", "out.txt"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const bool exposure = c.options[0] == "-Inight.txt";
  expectTilesAsWords(out, path("night_tiles.csv"), exposure);
  EXPECT_EQ(csvHeader(path("night_tiles.csv")),
            std::string("tile_row,tile_column,dark_strip,colour,count,minimum,average,maximum,overfull,"
                        "nonzero,p10,p50,p90,") + c.valueColumn);
  const auto tiles = csvRows(path("night_tiles.csv"));
  ASSERT_GE(tiles.size(), 8u);
  EXPECT_EQ(tiles[0][3] + " " + tiles[1][3] + " " + tiles[2][3] + " " + tiles[3][3], c.colours);
  EXPECT_EQ(tiles[0][2] + tiles[4][2], "10");  // tile column 0 is the DarkStrip
  EXPECT_EQ(tiles[0][13], "");
  EXPECT_EQ(tiles[4][13] != "", exposure);

  std::vector<std::string> names;
  for (const auto& row : csvRows(path("night_light.csv"))) names.push_back(row[0]);
  EXPECT_EQ(names, c.quantities);

  const auto summary = csvRows(path("night_summary.csv"));
  ASSERT_EQ(summary.size(), 4u);
  for (const auto& row : summary) EXPECT_EQ(row.size(), 7u);
  const auto percentiles = csvRows(path("night_percentiles.csv"));
  ASSERT_EQ(percentiles.size(), 6u);
  const bool ycgm = std::string(c.colours) == "Y C G M";
  EXPECT_EQ(percentiles[0].size(), exposure ? (ycgm ? 10u : 9u) : 5u);
  EXPECT_EQ(csvRows(path("night_histogram.csv")).size() % 4, 0u);
  EXPECT_GT(csvRows(path("night_histogram.csv")).size(), 0u);
  EXPECT_GT(csvRows(path("night_darkstrip_histogram.csv")).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Options, SampleOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame without DarkStrip, with a black level; values so high that the
// averages of their powers (-R) are wider than their field and touch the
// maximum: 12345 ^ 1.5 = 1371628.9. The 10, 50 and 90 % values touch too. The tile table shows the values as they
// are (no print offset without a dark frame).
TEST(GeneratedFrames, WidenedAveragesAndDarkLevel) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/bright.pgm", e2e::pgmCells(40, 40, 65535, [](int, int, unsigned v[4]) {
                   v[0] = v[1] = v[2] = v[3] = 12345;
                 }));
  const auto g = e2e::runGlowtab({"bright.pgm", "-nr", "-R", "-D7", "-S20"}, dir);
  ASSERT_EQ(g.status, 0);
  const long long power = std::llround(std::exp(1.5L * std::log(12345.0L)));
  ASSERT_EQ(power, 1371629);
  EXPECT_NE(g.out.find("\n 1  0  400 12345137162912345    0 12345137162912345    0"), std::string::npos)
      << g.out;
  EXPECT_NE(g.out.find("\n           123451234512345  400 123451234512345  400"), std::string::npos);
  e2e::writeFile(dir + "/bright.txt", g.out);
  const auto r = runTables({"bright.txt"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto tiles = csvRows(dir + "/bright_tiles.csv");
  ASSERT_EQ(tiles.size(), 16u);
  for (const auto& row : tiles) {
    EXPECT_EQ(row[2], "0");
    EXPECT_EQ(row[5] + " " + row[6] + " " + row[7], "12345 " + std::to_string(power) + " 12345");
    EXPECT_EQ(row[4] + " " + row[9] + " " + row[10] + " " + row[11] + " " + row[12], "400 400 12345 12345 12345");
  }
  bool level = false;
  for (const auto& row : csvRows(dir + "/bright_light.csv")) level |= row[0] == "dark level" && row[1] == "7";
  EXPECT_TRUE(level);
}

// A position whose cells of one tile are all 0 leaves that tile out of the
// image totals, and glowtab notes the short count before the histograms.
TEST(GeneratedFrames, QueerCount) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/dim.pgm", e2e::pgmCells(40, 40, 65535, [](int x, int y, unsigned v[4]) {
                   v[0] = x < 20 && y < 20 ? 0 : 100;
                   v[1] = v[2] = v[3] = 100;
                 }));
  const auto g = e2e::runGlowtab({"dim.pgm", "-nr", "-S20"}, dir);
  ASSERT_EQ(g.status, 0);
  ASSERT_NE(g.out.find("\n# Queer count: 1200\n"), std::string::npos) << g.out;
  e2e::writeFile(dir + "/dim.txt", g.out);
  const auto r = runTables({"dim.txt"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto light = csvRows(dir + "/dim_light.csv");
  ASSERT_FALSE(light.empty());
  EXPECT_EQ(light[0], (std::vector<std::string>{"queer count", "1200", ""}));
  EXPECT_EQ(csvRows(dir + "/dim_tiles.csv").size(), 16u);
}

// Green cells of raw value 0 (half of them): the green share after the solid
// angle, the share in the limits line and the zero shares of the summary.
TEST_F(SampleFolder, GreenZeroShares) {
  e2e::writeFile(path("green.pgm"), e2e::pgmCells(40, 40, 65535, [](int x, int, unsigned v[4]) {
                   v[0] = v[3] = 100;
                   v[1] = v[2] = x % 2 ? 100 : 0;
                 }));
  const auto g = e2e::runGlowtab({"green.pgm", "-Inight.txt", "-nr", "-nh", "-S20"}, dir_);
  ASSERT_EQ(g.status, 0);
  ASSERT_NE(g.out.find(" and with non-zero green: there is 50.0 % of them)\n"), std::string::npos) << g.out;
  e2e::writeFile(path("green.txt"), g.out);
  const auto r = runTables({"green.txt"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> q;
  for (const auto& row : csvRows(path("green_light.csv"))) q[row[0]] = row[1];
  EXPECT_EQ(q["non-zero green share"], "0.50");
  EXPECT_EQ(q["non-zero green"], "50.0");
  EXPECT_EQ(q["summing pixels below"], "15850");
  EXPECT_EQ(q["dark level"], "0");
  const auto summary = csvRows(path("green_summary.csv"));
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0][6] + "," + summary[1][6] + "," + summary[2][6] + "," + summary[3][6], ",50.0,50.0,");
}

// Runs that stopped: the tables hold what was there, the status is 65.
struct StopCase {
  const char* name;
  std::function<std::string(const std::string& whole)> cut;  // from the whole output
  std::size_t tiles;       // rows of the tile file, 4 per tile
  bool lastTileComplete;   // the last tile has its second line
  bool histogram;          // histogram rows
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

std::size_t nthLineEnd(const std::string& text, const std::string& lineStart, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = text.find("\n" + lineStart, at + 1);
  return at;
}

const StopCase kStops[] = {
    // Cut in the middle of the first line of tile 1 5 (the sixth tile).
    {"InTheMiddleOfATileLine", [](const std::string& s) { return s.substr(0, nthLineEnd(s, " 1  5", 1) + 12); },
     20, true, false},
    // Cut after the first line of tile 1 5.
    {"BetweenTheTwoLinesOfATile",
     [](const std::string& s) {
       const std::size_t at = nthLineEnd(s, " 1  5", 1);
       return s.substr(0, s.find('\n', at + 1) + 1);
     },
     24, false, false},
    {"InTheHistogram",
     [](const std::string& s) { return s.substr(0, s.find('\n', s.find("# Image histogram") + 200) + 1); },
     96, true, true},
    {"AfterTheSummary",
     [](const std::string& s) { return s.substr(0, s.find("End of results")); },
     96, true, true},
};

class StoppedRuns : public SampleFolder, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRuns, WriteWhatWasThere) {
  const StopCase& c = GetParam();
  const std::string whole = glowtab({"-Inight.txt", "-O4095"});
  e2e::writeFile(path("cut.txt"), c.cut(whole));
  const auto r = runTables({"cut.txt"}, dir_);
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find("glowtab-tables: cut.txt: the run stopped before its end"), std::string::npos) << r.err;
  const auto tiles = csvRows(path("cut_tiles.csv"));
  EXPECT_EQ(tiles.size(), c.tiles);
  ASSERT_FALSE(tiles.empty());
  EXPECT_EQ(tiles.back()[10] != "", c.lastTileComplete);
  EXPECT_EQ(csvRows(path("cut_histogram.csv")).empty(), !c.histogram);
  for (const char* f : kFiles) EXPECT_TRUE(e2e::fileExists(path(std::string("cut") + f))) << f;
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRuns, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame shorter than its header: glowtab's read error ends the tile table.
TEST_F(SampleFolder, ReadErrorOfGlowtabIsAStop) {
  const std::string frame = e2e::readFile(path("night.pgm"));
  e2e::writeFile(path("short.pgm"), frame.substr(0, frame.size() / 2));
  const auto g = e2e::runGlowtab({"short.pgm", "-nr", "-Inight.txt"}, dir_);
  ASSERT_EQ(g.status, 100) << g.out;
  e2e::writeFile(path("short.txt"), g.out);
  const auto r = runTables({"short.txt"}, dir_);
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find("Runtime Error 100"), std::string::npos) << r.err;
  EXPECT_EQ(csvRows(path("short_tiles.csv")).size(), 32u);  // the first tile row
  EXPECT_EQ(csvRows(path("short_summary.csv")).size(), 0u);
}

// A missing info file stops the run right after the parameter echo.
TEST_F(SampleFolder, StopBeforeTheTablesGivesEmptyTables) {
  const auto g = e2e::runGlowtab({"night.pgm", "-nr", "-Inothere.txt"}, dir_);
  ASSERT_NE(g.out.find("The Info File not found."), std::string::npos) << g.out;
  e2e::writeFile(path("noinfo.txt"), g.out);
  const auto r = runTables({"noinfo.txt"}, dir_);
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find("The Info File not found."), std::string::npos) << r.err;
  for (const char* f : kFiles) {
    EXPECT_TRUE(e2e::fileExists(path(std::string("noinfo") + f))) << f;
    EXPECT_EQ(csvRows(path(std::string("noinfo") + f)).size(), 0u) << f;
  }
}

// Text that is not glowtab's output: a message, status 65, no file written.
TEST_F(SampleFolder, TextThatIsNotGlowtabOutput) {
  const std::string whole = glowtab({"-Inight.txt", "-O4095"});
  std::string garbled = whole;
  const std::size_t tile = garbled.find("\n 2  3 ");
  garbled.replace(tile + 12, 3, "x.y");
  const auto usage = e2e::runGlowtab({}, dir_);
  const auto missing = e2e::runGlowtab({"nothere.pgm"}, dir_);
  const std::pair<const char*, std::string> inputs[] = {
      {"empty input", ""},
      {"glowtab's usage text", usage.out},
      {"a stop before the results", missing.out},
      {"other text", "tile_row,tile_column\n1,2\n"},
      {"a garbled tile line", garbled},
      {"two runs in one file", whole + whole},
      {"the heading alone, then other text", whole.substr(0, whole.find("# Date")) + "hello\nworld\n"},
  };
  for (const auto& [what, text] : inputs) {
    const std::string dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/in.txt", text);
    const auto r = runTables({"in.txt"}, dir);
    EXPECT_EQ(r.status, 65) << what;
    EXPECT_EQ(r.err.rfind("glowtab-tables: in.txt: not a standard output of glowtab (", 0), 0u) << what << ": " << r.err;
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"in.txt"}) << what;
  }
}

TEST_F(SampleFolder, CommandLine) {
  glowtab({"-Inight.txt", "-O4095"});
  // Standard input, with the default prefix.
  auto r = runTables({}, dir_, path("out.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* f : kFiles) EXPECT_TRUE(e2e::fileExists(path(std::string("glowtab") + f))) << f;
  r = runTables({"-pfrom_stdin", "-"}, dir_, path("out.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(e2e::readFile(path("from_stdin_tiles.csv")), e2e::readFile(path("glowtab_tiles.csv")));
  // The prefix from the file name, and given in its other forms.
  r = runTables({"out.txt"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(e2e::readFile(path("out_tiles.csv")), e2e::readFile(path("glowtab_tiles.csv")));
  r = runTables({"--prefix=long", "out.txt"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(e2e::fileExists(path("long_summary.csv")));

  r = runTables({"-h"}, dir_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: glowtab-tables [-p PREFIX] [FILE]\n", 0), 0u);
  EXPECT_EQ(r.err, "");
  const std::pair<std::vector<std::string>, int> bad[] = {
      {{"-x", "out.txt"}, 64},
      {{"out.txt", "out.txt"}, 64},
      {{"out.txt", "-p"}, 64},
      {{"nothere.txt"}, 66},
      {{"-p", "no/such/folder/x", "out.txt"}, 73},
  };
  for (const auto& [args, status] : bad) {
    r = runTables(args, dir_);
    EXPECT_EQ(r.status, status) << args[0];
    EXPECT_EQ(r.err.rfind("glowtab-tables: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace

namespace {

// The sample at luminance dividers from 0.001 to 10000: tile luminances and
// readings of every size, among them "  123" and "  11" (two blanks before a
// number of 3 or 2 digits) and "10.0". Every number of the text, split at
// white space (the sample's values are small), is in the CSV files, and the
// run summary holds the luminances of the percentile rows.
TEST_F(SampleFolder, EveryLuminanceDivider) {
  for (const char* t : {"-T0.001", "-T0.56", "-T5", "-T56", "-T10000"}) {
    SCOPED_TRACE(t);
    const std::string out = glowtab({"-Inight.txt", "-D", "dark.pgm", "-O4095", t});
    const auto r = runTables({"-p", "night", "out.txt"}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    expectTilesAsWords(out, path("night_tiles.csv"), true);
    std::vector<std::vector<std::string>> readings;
    const auto lines = e2e::lines(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with("# %    R     G1    G2    B readings")) continue;
      for (std::size_t j = i + 1; j < i + 7; ++j) readings.push_back(words(lines[j]));
    }
    const auto percentiles = csvRows(path("night_percentiles.csv"));
    EXPECT_EQ(percentiles, readings);
    const auto run = csvRows(path("night_run.csv"));
    ASSERT_EQ(run.size(), 1u);
    ASSERT_EQ(readings.size(), 6u);
    for (std::size_t level = 0; level < 6; ++level) EXPECT_EQ(run[0][11 + level], readings[level].back());
  }
}

// The run summary of a whole run: the facts of the echo lines, the figures
// of the tables as printed.
TEST_F(SampleFolder, RunSummary) {
  glowtab({"-Inight.txt", "-O4095", "-S", "40:20", "-FC0.5", "-G"});
  const auto r = runTables({"out.txt"}, dir_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csvHeader(path("out_run.csv")),
            "frame,date,time,exposure_time_s,f_number,iso,focal_length_mm,black_level,dark_frame,tile_width,"
            "tile_height,L_p1_cd_m2,L_p10_cd_m2,L_p50_cd_m2,L_p90_cd_m2,L_p99_cd_m2,L_p100_cd_m2,average_R,"
            "average_G1,average_G2,average_B,illuminance_lx,solid_angle_sr,sqm_cd_m2,sqm_mag_arcsec2,"
            "veiling_cd_m2,completed,stop");
  const auto run = csvRows(path("out_run.csv"));
  ASSERT_EQ(run.size(), 1u);
  const auto& f = run[0];
  ASSERT_EQ(f.size(), 28u);
  std::map<std::string, std::string> q;
  for (const auto& row : csvRows(path("out_light.csv"))) q[row[0]] = row[1];
  // 4.000 s, f/2.8, ISO 400, 24 mm halved by -FC0.5; the DarkStrip mean as the
  // black level; tiles of 40 by 20 cells.
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 11),
            (std::vector<std::string>{"night", "2026:12:30", "22:41:07", "4", "2.8", "400", "12",
                                      q["dark average"], "", "40", "20"}));
  EXPECT_NE(q["dark average"], "");
  EXPECT_EQ(f[21], q["illuminance"]);
  EXPECT_EQ(f[22], q["solid angle"]);
  EXPECT_EQ(f[25], q["veiling luminance"]);
  EXPECT_NE(f[25], "");
  const auto summary = csvRows(path("out_summary.csv"));
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(f[17 + k], summary[k][1]);
  EXPECT_EQ(f[26] + "|" + f[27], "true|");
}

struct SafetyCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> prepare;
  int status;
  const char* message;  // in the message on standard error
  bool filesWritten;    // the CSV files of prefix "in" exist afterwards
};

void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.name; }

const SafetyCase kSafety[] = {
    {"EndlessZeros", {"-p", "in", "/dev/zero"}, [](const std::string&) {}, 65, "holds a NUL byte", false},
    {"HugeFile", {"in.txt"},
     [](const std::string& d) { std::filesystem::resize_file(d + "/in.txt", std::uintmax_t{300} << 20); }, 65,
     "longer than 256 MiB", false},
    {"LongLine", {"in.txt"},
     [](const std::string& d) {
       e2e::writeFile(d + "/in.txt", e2e::readFile(d + "/in.txt") + std::string(20 << 20, '7') + "\n");
     },
     65, "longer than 4096 characters", false},
    {"PrefixEqualToTheInput", {"-p", "in", "in_tiles.csv"},
     [](const std::string& d) { std::filesystem::rename(d + "/in.txt", d + "/in_tiles.csv"); }, 64,
     "in_tiles.csv: is the input", false},
    {"InputOnStandardInputIsAnOutput", {"-p", "in", "-"},
     [](const std::string& d) { std::filesystem::copy_file(d + "/in.txt", d + "/in_run.csv"); }, 64,
     "in_run.csv: is the input", false},
    {"CutOutput", {"in.txt"},
     [](const std::string& d) {
       const std::string t = e2e::readFile(d + "/in.txt");
       e2e::writeFile(d + "/in.txt", t.substr(0, t.find("# Image percentils") + 40));
     },
     65, "the run stopped before its end (ends in the middle of line", true},
};

class Safety : public SampleFolder, public ::testing::WithParamInterface<SafetyCase> {};

// Inputs that must end at once with their status, and never overwrite the input.
TEST_P(Safety, EndsAtOnceWithItsStatus) {
  const SafetyCase& c = GetParam();
  glowtab({"-Inight.txt", "-O4095"});
  std::filesystem::rename(path("out.txt"), path("in.txt"));
  c.prepare(dir_);
  std::map<std::string, std::uintmax_t> sizes;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) sizes[entry.path()] = entry.file_size();
  const auto start = std::chrono::steady_clock::now();
  const std::string stdinPath = c.args.back() == "-" ? path("in_run.csv") : "";
  const auto r = runTables(c.args, dir_, stdinPath);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 1000u);
  if (c.filesWritten) {
    EXPECT_TRUE(e2e::fileExists(path("in_tiles.csv")) && e2e::fileExists(path("in_run.csv")));
  } else {
    EXPECT_EQ(filesIn(dir_).size(), sizes.size());
    for (const auto& [file, size] : sizes) EXPECT_EQ(std::filesystem::file_size(file), size) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Safety, ::testing::ValuesIn(kSafety),
                         [](const auto& info) { return std::string(info.param.name); });

// The overview file cannot be written (here it is a folder): glowtab's tables
// are whole, then its run-time error follows the closing heading. That run
// stopped: the tables are written, the run summary says where.
TEST_F(SampleFolder, RunTimeErrorAfterTheClosingHeading) {
  std::filesystem::create_directory(path("overview_gtb.txt"));
  const auto g = e2e::runGlowtab({"night.pgm", "-Inight.txt", "-O4095"}, dir_);
  ASSERT_NE(g.status, 0);
  const auto lines = e2e::lines(g.out);
  ASSERT_TRUE(lines.back().starts_with("Runtime Error ")) << g.out;
  e2e::writeFile(path("failed.txt"), g.out);
  const auto r = runTables({"failed.txt"}, dir_);
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.err.find("the run stopped before its end"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(lines.back()), std::string::npos) << r.err;
  EXPECT_EQ(csvRows(path("failed_summary.csv")).size(), 4u);
  const auto run = csvRows(path("failed_run.csv"));
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0][26], "false");
  EXPECT_EQ(run[0][27], lines.back());
  EXPECT_NE(run[0][13], "");
}

}  // namespace

namespace {

// The README's walkthrough on the Canon 5D Mark III frame cut to 1440 samples,
// with its black level of 2048: lamps give tile luminances of 100 to 999 cd/m2
// ("     123    2519 ..."). Every tile value of the text, the characters between
// the three blanks and the 84 columns of the percentiles, is the luminance of
// the CSV.
TEST(RealFrames, Canon5D3Walkthrough) {
  const std::string frame = std::string(GLOWTAB_DATA_DIR) + "/raw/canon-5d3-mlv-1920x818.dng";
  if (!e2e::fileExists(frame)) SKIP_FOR_MISSING("the real camera files are not in " GLOWTAB_DATA_DIR);
  for (const char* tool : {"dcraw", "pamcut"})
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(std::string(tool) + " is not installed");
  const std::string dir = e2e::makeTempDir();
  ASSERT_EQ(e2e::runProgram("sh", {"-c", "dcraw -D -4 -c '" + frame +
                                             "' | pamcut -left 0 -width 1440 > img0815.pgm"},
                            dir)
                .status,
            0);
  e2e::writeFile(dir + "/img0815.txt",
                 "Date/Time    : 2026:12:30 22:41:07\nExposure time: 0.017 s  (1/60)\nAperture     : f/2.8\n"
                 "ISO equiv.   : 400\nFocal length : 24.0mm\nCCD width    : 36.00mm\n");
  const auto g = e2e::runGlowtab({"img0815.pgm", "-Iimg0815.txt", "-D2048", "-nr"}, dir);
  ASSERT_EQ(g.status, 0) << g.out;
  e2e::writeFile(dir + "/img0815_tables.txt", g.out);
  std::vector<std::string> values;
  bool threeDigits = false;
  const auto lines = e2e::lines(g.out);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i + 1];
    if (lines[i].size() < 10 || !std::isdigit(static_cast<unsigned char>(lines[i][1])) || !l.starts_with("   ") ||
        l.size() < 94 || l.starts_with("#"))
      continue;
    std::string v = l.substr(3, l.size() - 84 - 3);
    threeDigits |= v.starts_with("  ") && v.find_first_not_of(' ') == 2;
    v.erase(0, v.find_first_not_of(' '));
    v.erase(v.find_last_not_of(' ') + 1);
    values.push_back(v);
  }
  EXPECT_TRUE(threeDigits) << "no tile luminance of three digits";
  const auto r = runTables({"img0815_tables.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto tiles = csvRows(dir + "/img0815_tables_tiles.csv");
  ASSERT_EQ(tiles.size(), values.size() * 4);
  for (std::size_t t = 0; t < values.size(); ++t) EXPECT_EQ(tiles[4 * t][13], values[t]) << t;
}

}  // namespace

namespace {

// With -C permuting the colours' cell positions, the histogram's columns are
// still the positions 1 to 4: each colour's rows take its own position's count.
TEST_F(SampleFolder, HistogramColoursOfPermutedPositions) {
  for (const std::vector<std::string>& option : {std::vector<std::string>{"-C3412"}, {"-C", "3412"}}) {
    const std::string out = glowtab(std::vector<std::string>{"-O4095"} + option);
    ASSERT_EQ(runTables({"-p", "c", "out.txt"}, dir_).status, 0);
    std::vector<std::vector<std::string>> expected;
    const auto lines = e2e::lines(out);
    const auto head = std::find(lines.begin(), lines.end(), "# value   R     G1     G2      B   counts ");
    ASSERT_NE(head, lines.end());
    const char* names[] = {"R", "G1", "G2", "B"};
    const int positions[] = {3, 4, 1, 2};
    for (auto l = head + 1; l != lines.end() && !l->empty(); ++l) {
      const auto w = words(*l);
      for (int k = 0; k < 4; ++k) expected.push_back({w[0], names[k], w[static_cast<std::size_t>(positions[k])]});
    }
    EXPECT_EQ(csvRows(path("c_histogram.csv")), expected) << option.back();
    EXPECT_GT(expected.size(), 8u);
  }
}

}  // namespace

namespace {

// A frame of 1440 x 32767 samples whose cells are 15862 or 20000 (counted at
// 15862) above, 12345 below: the histogram's counts have 7 digits and touch
// the 5-digit values ("12345" + "5897880" also reads as 1234 and 55897880).
// The counts of the tiles settle each row; every count of the CSV is that of
// the frame.
TEST(GeneratedFrames, TallFrameWithCountsOfSevenDigits) {
  const std::string dir = e2e::makeTempDir();
  const int cells = 720, lines = 16383;
  e2e::writeFile(dir + "/tall.pgm", e2e::pgmCells(cells, lines, 65535, [](int x, int y, unsigned v[4]) {
                   const unsigned high = x % 2 ? 20000 : 15862;
                   v[0] = v[1] = v[2] = v[3] = y < 8191 ? high : 12345;
                 }));
  const auto g = e2e::runGlowtab({"tall.pgm", "-nr", "-O65535", "-S32:512"}, dir);
  ASSERT_EQ(g.status, 0) << g.out.substr(0, 400);
  const long upper = 8191L * cells, lower = 8192L * cells;
  ASSERT_NE(g.out.find("\n12345" + std::to_string(lower) + std::to_string(lower)), std::string::npos);
  e2e::writeFile(dir + "/tall.txt", g.out);
  const auto r = runTables({"tall.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::string>> expected;
  for (const char* c : {"R", "G1", "G2", "B"}) expected.push_back({"12345", c, std::to_string(lower)});
  for (const char* c : {"R", "G1", "G2", "B"}) expected.push_back({"15862", c, std::to_string(upper)});
  EXPECT_EQ(csvRows(dir + "/tall_histogram.csv"), expected);
}

}  // namespace

namespace {

std::string fixedOr0(const std::string& exact, const char* format) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, exact.empty() ? 0.0 : std::strtod(exact.c_str(), nullptr));
  return buffer;
}

// The sample measured with the jhead dumps of real cameras' JPEGs: the
// conversion is whole, its tile numbers are those of the text, and the
// exposure, date and time of the run summary are those of the overview line
// (another route through glowtab's own reading of the info file).
TEST_F(SampleFolder, JheadDumpsOfRealCameras) {
  const std::string folder = std::string(GLOWTAB_DATA_DIR) + "/jpeg-exif";
  if (!std::filesystem::is_directory(folder)) SKIP_FOR_MISSING("the real camera files are not in " GLOWTAB_DATA_DIR);
  if (!e2e::haveTool("jhead")) SKIP_FOR_MISSING("jhead is not installed");
  int dumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".jpg") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++dumps;
    const auto dump = e2e::runProgram("jhead", {entry.path().string()}, dir_);
    e2e::writeFile(path("dump.txt"), dump.out);
    std::filesystem::remove(path("overview_gtb.txt"));
    const auto g = e2e::runGlowtab({"night.pgm", "-Idump.txt", "-O4095"}, dir_);
    ASSERT_EQ(g.status, 0);
    e2e::writeFile(path("out.txt"), g.out);
    const auto r = runTables({"-p", "j", "out.txt"}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    expectTilesAsWords(g.out, path("j_tiles.csv"), g.out.find("# Median Luminance") != std::string::npos);
    const auto run = csvRows(path("j_run.csv"));
    ASSERT_EQ(run.size(), 1u);
    const auto& f = run[0];
    const std::string overview = e2e::lines(e2e::readFile(path("overview_gtb.txt"))).back();
    const auto w = words(overview);
    ASSERT_GE(w.size(), 10u) << overview;
    EXPECT_EQ(w[1], fixedOr0(f[3], "%.3f"));
    EXPECT_EQ(w[2], fixedOr0(f[4], "%.1f"));
    EXPECT_EQ(w[3], f[5].empty() ? "0" : f[5]);
    EXPECT_EQ(w[4], fixedOr0(f[6], "%.1f"));
    EXPECT_TRUE(overview.ends_with(" " + f[2] + " " + f[1])) << overview;
  }
  EXPECT_GE(dumps, 3);
}

}  // namespace
