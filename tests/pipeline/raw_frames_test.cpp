// Real camera raw files decoded by dcraw -D -4 (and cut or given a flat dark
// frame with netpbm) through glowtab: every tile line, the histograms, the
// percentiles, the dark report and the per-colour summary are checked against
// the same tables worked out from the decoded graymap's samples. Frames wider
// than this build's row limit are refused with the limit's message instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "pipeline/pipeline_util.h"
#include "table_limits.h"

namespace {

using pipeline::ExpectedTables;
using pipeline::Graymap;
using pipeline::quoted;
using pipeline::RunOptions;
using pipeline::shell;
using pipeline::TempDir;

enum class Frame {
  Whole,         // the decoded frame as dcraw wrote it
  Cut1440,       // its left 1440 columns (the widest row of the default build)
  ClassicRaw,    // cut to 1440 and given the maximum 16383 of a camera raw graymap
};

struct RawCase {
  const char* name;
  const char* dng;  // in raw/ of the data folder
  Frame frame;
  std::vector<std::string> options;  // besides the frame and a dark frame
  RunOptions model;                  // the same settings for the worked-out tables
  int topValue = 0;                  // when not 0: the largest value the run reads
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

const char* kCanon = "canon-5d3-mlv-1920x818.dng";
const char* kBmpcc = "bmpcc4k-4128x2176.dng";

RunOptions withDark(int value) {
  RunOptions o;
  o.flatDark = value;
  return o;
}
RunOptions shifted(int bitShift, int black) {
  RunOptions o;
  o.bitShift = bitShift;
  o.blackLevel = black;
  return o;
}
RunOptions tiles(int width, int height) {
  RunOptions o;
  o.tileWidth = width;
  o.tileHeight = height;
  return o;
}

const RawCase kCases[] = {
    // 14-bit values with black 2048, no DarkStrip (maximum 65535).
    {"Canon5D3Cut", kCanon, Frame::Cut1440, {}, {}},
    // Black 2048 taken off with a flat dark frame made by netpbm.
    {"Canon5D3CutFlatDark2048", kCanon, Frame::Cut1440, {"-nh"}, withDark(2048)},
    // Tile column 0 becomes the DarkStrip and the top 12 rows are skipped.
    {"Canon5D3AsClassicRaw", kCanon, Frame::ClassicRaw, {}, {}},
    {"Canon5D3CutTiles50x20", kCanon, Frame::Cut1440, {"-S50:20", "-nh"}, tiles(50, 20)},
    // The camera's black level given as it is, 16 bits wide.
    {"Canon5D3CutBlack2048", kCanon, Frame::Cut1440, {"-D2048"}, shifted(0, 2048)},
    // 12-bit linearised to 16 bits: saturated highlights, values far above the
    // statistics range, some zeros.
    {"Bmpcc4kCut", kBmpcc, Frame::Cut1440, {}, {}},
    // Shifted into 14 bits, black 512 >> 2 = 128 given as the black level.
    {"Bmpcc4kCutShiftedBlack128", kBmpcc, Frame::Cut1440, {"-P2", "-D128"}, shifted(2, 128)},
    // Shifted into 14 bits with the overfull limit at the top of 14 bits: values
    // up to 65472 >> 2 = 16368 are counted, above 15862 at their true value.
    {"Bmpcc4kCutShiftedOverfull16383", kBmpcc, Frame::Cut1440, {"-P2", "-O16383"}, [] {
       RunOptions o = shifted(2, 0);
       o.overfullLimit = 16383;
       return o;
     }(), 16368},
    // Full widths: only a build with raised row limits reads them.
    {"Canon5D3Whole", kCanon, Frame::Whole, {}, {}},
    {"Canon5D3WholeBlack2048", kCanon, Frame::Whole, {"-D2048", "-nh"}, shifted(0, 2048)},
    // 2064 cells take more than 49 tiles of 32: the square tile of 42 cells is
    // the one glowtab takes without -S.
    {"Bmpcc4kWhole", kBmpcc, Frame::Whole, {"-nh", "-S42"}, tiles(42, 42)},
    {"Bmpcc4kWholeShiftedFlatDark", kBmpcc, Frame::Whole, {"-P2", "-S42"}, [] {
       RunOptions o = shifted(2, 0);
       o.flatDark = 512;
       o.tileWidth = o.tileHeight = 42;
       return o;
     }()},
};

// Decoded and derived frames, made once for all cases and removed at the end.
class RawPipeline : public ::testing::TestWithParam<RawCase> {
 protected:
  static void TearDownTestSuite() {
    made_.clear();
    work_.reset();
  }

  void SetUp() override {
    if (!pipeline::haveData(std::string("raw/") + GetParam().dng))
      SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
    for (const char* tool : {"dcraw", "pamcut", "pamfunc"})
      if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
    if (!work_) work_ = std::make_unique<TempDir>();
  }

  // Makes `path` with `make` unless an earlier case already did.
  static std::string made(const std::string& path, const std::function<bool()>& make) {
    if (!made_.count(path)) {
      EXPECT_TRUE(make()) << "could not make " << path;
      made_.insert(path);
    }
    return path;
  }

  // dcraw -D -4: the undemosaiced sensor values as a 16-bit graymap.
  static std::string decoded(const std::string& dng) {
    const std::string in = pipeline::dataDir() + "/raw/" + dng;
    return made(*work_ / (dng + ".pgm"), [&] {
      return shell("dcraw -D -4 -c " + quoted(in) + " > " + quoted(*work_ / (dng + ".pgm")));
    });
  }

  static std::string frameFile(const RawCase& c) {
    const std::string whole = decoded(c.dng);
    if (c.frame == Frame::Whole) return whole;
    const std::string stem = whole.substr(0, whole.size() - 4);
    const std::string cut = made(stem + "-1440.pgm", [&] {
      return shell("pamcut -left 0 -width 1440 " + quoted(whole) + " > " + quoted(stem + "-1440.pgm"));
    });
    if (c.frame == Frame::Cut1440) return cut;
    // The same samples under the header a camera raw converter writes for a
    // 14-bit sensor (the values stay below 16383).
    return made(stem + "-classic.pgm", [&] {
      std::string bytes = e2e::readFile(cut);
      const std::string from = "\n65535\n", to = "\n16383\n";
      const std::size_t at = bytes.find(from);
      if (at == std::string::npos) return false;
      bytes.replace(at, from.size(), to);
      e2e::writeFile(stem + "-classic.pgm", bytes);
      return true;
    });
  }

  // A dark frame of the frame's size whose every sample is `value`.
  static std::string flatDark(const std::string& frame, int value) {
    const std::string out = frame.substr(0, frame.size() - 4) + "-dark" + std::to_string(value) + ".pgm";
    return made(out, [&] {
      return shell("pamfunc -multiplier=0 " + quoted(frame) + " | pamfunc -adder=" +
                   std::to_string(value) + " > " + quoted(out));
    });
  }

  static std::unique_ptr<TempDir> work_;
  static std::set<std::string> made_;
};

std::unique_ptr<TempDir> RawPipeline::work_;
std::set<std::string> RawPipeline::made_;

// Compares two lists of lines, reporting the count and the first difference.
void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                     const std::string& what, std::size_t fromColumn = 0) {
  EXPECT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    const std::string a = actual[i].size() >= fromColumn ? actual[i].substr(fromColumn) : "";
    if (a != expected[i]) {
      ADD_FAILURE() << what << ", line " << i + 1 << ":\n  got      \"" << actual[i]
                    << "\"\n  expected \"" << expected[i] << "\"";
      return;
    }
  }
}

// Checks a line "<label><number><rest>", the number to one decimal of `value`.
void expectLabelledAverage(const std::string& line, const std::string& label, long double value,
                           const std::string& rest) {
  ASSERT_EQ(line.compare(0, label.size(), label), 0) << line;
  char* end = nullptr;
  const double shown = std::strtod(line.c_str() + label.size(), &end);
  EXPECT_NEAR(shown, static_cast<double>(value), 0.05 + 1e-9) << line;
  EXPECT_EQ(std::string(end), rest) << line;
}

std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& l : lines)
    if (l.compare(0, start.size(), start) == 0) return l;
  return "";
}

TEST_P(RawPipeline, TablesMatchTheDecodedSamples) {
  const RawCase& c = GetParam();
  const std::string framePath = frameFile(c);
  const std::optional<Graymap> frame = pipeline::readGraymap(framePath);
  ASSERT_TRUE(frame.has_value()) << "dcraw did not write a 16-bit graymap";
  ASSERT_EQ(frame->maxval, c.frame == Frame::ClassicRaw ? 16383 : 65535);
  if (c.topValue != 0) {
    const int top = *std::max_element(frame->samples.begin(), frame->samples.end());
    ASSERT_EQ(top >> c.model.bitShift, c.topValue);
  }

  std::vector<std::string> args = {framePath};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::string darkPath;
  if (c.model.flatDark) {
    darkPath = flatDark(framePath, *c.model.flatDark);
    args.insert(args.end(), {"-D", darkPath});
  }
  TempDir cwd;
  const auto r = e2e::runGlowtab(args, cwd.path(), "", 300.0);
  EXPECT_EQ(r.err, "");

  // A frame beyond this build's limits stops with one line before any result,
  // as an input it cannot take (status 65).
  const int cells = frame->width / 2;
  const bool beyondLimits = cells / c.model.tileWidth > limits::kMaxTileColumns - 1 ||
                            cells - 1 > limits::kLastCellLimit;
  EXPECT_EQ(r.status, beyondLimits ? 65 : 0);
  if (cells / c.model.tileWidth > limits::kMaxTileColumns - 1) {
    EXPECT_EQ(r.out, "Please, choose a larger tile size, to have less than 100 tiles a row\n\n");
    return;
  }
  if (cells - 1 > limits::kLastCellLimit) {
    const std::string width = pipeline::format("%6d", 2 * limits::kLastCellLimit);
    EXPECT_EQ(r.out, "Sorry, maximum line length is linlhC*2" + width +
                         " change this constant in source code if more is needed.\n\n");
    if (limits::kLastCellLimit == 720) {
      EXPECT_NE(r.out.find("linlhC*2  1440 change"), std::string::npos);
    }
    return;
  }

  const ExpectedTables e = pipeline::expectedTables(*frame, c.model);
  if (c.topValue != 0) {
    int largest = 0;
    for (const auto& t : e.totals) largest = std::max(largest, t.maximum);
    EXPECT_EQ(largest, c.topValue) << "the summary's maxima keep the largest value";
  }
  const auto lines = e2e::lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Results of \"glowtab\" (version 1.17) with parameters:");

  // Tile table: the first line of each tile whole, the second after its tile
  // value field (there is no luminance without exposure data).
  const auto tileLines = pipeline::blockAfter(lines, "#percentils:  10   50   90       etc.");
  ASSERT_EQ(tileLines.size(), e.tileLines.size());
  std::vector<std::string> firsts, seconds, expectedFirsts, expectedSeconds;
  for (std::size_t i = 0; i < tileLines.size(); ++i) {
    (i % 2 ? seconds : firsts).push_back(tileLines[i]);
    (i % 2 ? expectedSeconds : expectedFirsts).push_back(e.tileLines[i]);
  }
  expectSameLines(firsts, expectedFirsts, "tile first lines");
  expectSameLines(seconds, expectedSeconds, "tile second lines", 10);

  const bool histograms =
      std::find(c.options.begin(), c.options.end(), "-nh") == c.options.end();
  if (histograms) {
    expectSameLines(pipeline::blockAfter(lines, "# value   R     G1     G2      B   counts "),
                    e.histogram, "image histogram");
    if (e.darkStrip) {
      expectSameLines(pipeline::blockAfter(lines, "# value  R    G1    G2     B   counts"),
                      e.stripHistogram, "DarkStrip histogram");
    }
  } else {
    EXPECT_FALSE(e2e::hasLine(r.out, "# Image histogram, lossless"));
  }
  EXPECT_EQ(e2e::hasLine(r.out, "# Dark strip histogram, lossless"), histograms && e.darkStrip);
  EXPECT_EQ(r.out.find("# Queer count"), std::string::npos);

  EXPECT_TRUE(e2e::hasLine(r.out, "# Image percentils         "));
  expectSameLines(pipeline::blockAfter(lines, "# %    R     G1    G2    B readings"), e.percentileRows,
                  "percentiles");

  // Dark report.
  if (c.model.flatDark) {
    EXPECT_TRUE(e2e::hasLine(r.out, "# dark frame " + darkPath + " subtracted from all values"));
  } else if (e.darkStrip) {
    expectLabelledAverage(
        lineStartingWith(lines, "# dark average="), "# dark average=", e.darkMean,
        pipeline::format("  minimum=%5d  maximum=%5d (dark is subtracted from the other data)",
                         e.stripMinimum - e.darkLevel, e.stripMaximum - e.darkLevel));
  } else {
    EXPECT_TRUE(e2e::hasLine(r.out, e2e::blackLevelReport(e.darkLevel)));
  }

  // Per-colour summary.
  const char* names[4] = {"Red ", "GrUp", "GrDw", "Blue"};
  for (int p = 0; p < 4; ++p) {
    const auto& t = e.totals[p];
    std::string rest = pipeline::format("  minimum=%5d  maximum=%5d   over %4d: %3lld",
                                        t.minimum - e.darkLevel, t.maximum - e.darkLevel,
                                        c.model.overfullLimit, (long long)t.overflowCount);
    const std::string label = std::string("# ") + names[p] + " average=";
    std::string line = lineStartingWith(lines, label);
    if (t.nonZeroCount * 1.01 < t.cellCount) {
      const std::size_t zero = line.find(" zero:");
      ASSERT_NE(zero, std::string::npos) << line;
      EXPECT_NEAR(std::strtod(line.c_str() + zero + 6, nullptr),
                  (1.0 - double(t.nonZeroCount) / double(t.cellCount)) * 100.0, 0.05 + 1e-9);
      EXPECT_EQ(line.substr(line.size() - 2), " %");
      line = line.substr(0, zero);
    }
    expectLabelledAverage(line, label, e.average(p), rest);
  }

  // The closing heading, the final line end, and the run's overview line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "End of results of \"glowtab\" (version 1.17) with parameters:");
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
  const auto overview = e2e::lines(e2e::readFile(cwd / "overview_gtb.txt"));
  ASSERT_EQ(overview.size(), 1u);
  std::istringstream fields(overview[0]);
  std::string name, exposure, aperture, iso, focal, coefficient;
  fields >> name >> exposure >> aperture >> iso >> focal >> coefficient;
  const std::string base = framePath.substr(framePath.rfind('/') + 1);
  EXPECT_EQ(name, base.substr(0, base.size() - 4));
  EXPECT_EQ(exposure + aperture + iso + focal, "0.0000.000.0");
  for (int p = 0; p < 4; ++p) {
    double average = 0;
    fields >> average;
    EXPECT_NEAR(average, static_cast<double>(e.average(p)), 0.05 + 1e-9) << overview[0];
  }
}

INSTANTIATE_TEST_SUITE_P(CameraRaw, RawPipeline, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The numbers of a line of fixed columns of the given widths (a number that
// fills its column touches the one before it).
std::vector<double> columnsOf(const std::string& line, const std::vector<int>& widths) {
  std::vector<double> numbers;
  std::size_t at = 0;
  for (int w : widths) {
    numbers.push_back(std::strtod(line.substr(at, static_cast<std::size_t>(w)).c_str(), nullptr));
    at += static_cast<std::size_t>(w);
  }
  return numbers;
}

// The camera's black level given with -D and a flat dark frame of that level
// (the netpbm recipe) take off the same black wherever the values lie at or
// above 1536, where the recipe starts to clip: the same luminances, counts,
// histograms, percentiles, light lines and summaries. Only the tile table's
// values differ, by the black: it shows the values above black with a dark
// frame and the values as read without one.
TEST(RawPipelineBlackLevel, BlackLevelOptionAgreesWithTheFlatDarkRecipe) {
  const std::string dng = pipeline::dataDir() + "/raw/" + kCanon;
  if (!e2e::fileExists(dng)) SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  for (const char* tool : {"dcraw", "pamcut", "pamfunc"})
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
  TempDir dir;
  const bool wide = limits::kLastCellLimit >= 959;
  ASSERT_TRUE(shell("dcraw -D -4 -c " + quoted(dng) + (wide ? "" : " | pamcut -left 0 -width 1440") +
                    " > " + quoted(dir / "f.pgm")));
  ASSERT_TRUE(shell("pamfunc -multiplier=0 " + quoted(dir / "f.pgm") +
                    " | pamfunc -adder=2048 > " + quoted(dir / "black2048.pgm")));
  const std::optional<Graymap> frame = pipeline::readGraymap(dir / "f.pgm");
  ASSERT_TRUE(frame.has_value());
  EXPECT_GE(*std::min_element(frame->samples.begin(), frame->samples.end()), 1536);
  e2e::writeFile(dir / "i.txt",
                 "Exposure time: 0.017 s  (1/60)\nAperture     : f/2.8\nISO equiv.   : 100\n"
                 "Focal length :  7.1mm  (35mm equivalent: 35mm)\nCCD width    : 7.18mm\n");
  const auto black = e2e::runGlowtab({"f.pgm", "-Ii.txt", "-D2048", "-nr"}, dir.path(), "", 300.0);
  const auto dark =
      e2e::runGlowtab({"f.pgm", "-Ii.txt", "-D", "black2048.pgm", "-nr"}, dir.path(), "", 300.0);
  ASSERT_EQ(black.status, 0);
  ASSERT_EQ(dark.status, 0);
  EXPECT_EQ(black.err + dark.err, "");
  const auto a = e2e::lines(black.out);
  const auto b = e2e::lines(dark.out);
  ASSERT_EQ(a.size(), b.size());
  const auto tileStart = std::find(b.begin(), b.end(), "# Median Luminance / 1 cd.m-2");
  ASSERT_NE(tileStart, b.end());
  const std::size_t first = static_cast<std::size_t>(tileStart - b.begin()) + 1;
  std::size_t i = first;
  for (; i < b.size() && !b[i].empty(); i += 2) {
    SCOPED_TRACE(b[i]);
    ASSERT_LT(i + 1, b.size());
    // Line 1: row, column, count, then min, average, max, overfull per colour.
    const std::vector<int> firstWidths = {2, 3, 5, 6, 5, 5, 5, 6, 5, 5, 5, 6, 5, 5, 5, 6, 5, 5, 5};
    ASSERT_EQ(a[i].size(), 94u);
    ASSERT_EQ(b[i].size(), 94u);
    const auto na = columnsOf(a[i], firstWidths), nb = columnsOf(b[i], firstWidths);
    for (std::size_t k = 0; k < 19; ++k) {
      const bool value = k >= 3 && (k - 3) % 4 != 3;
      EXPECT_EQ(na[k], nb[k] + (value ? 2048 : 0)) << k;
    }
    // Line 2: the tile luminance, then the 10/50/90 % values and count per colour.
    EXPECT_EQ(a[i + 1].substr(0, 10), b[i + 1].substr(0, 10));
    const std::vector<int> secondWidths = {6, 5, 5, 5, 6, 5, 5, 5, 6, 5, 5, 5, 6, 5, 5, 5};
    ASSERT_EQ(a[i + 1].size(), 94u);
    const auto sa = columnsOf(a[i + 1].substr(10), secondWidths);
    const auto sb = columnsOf(b[i + 1].substr(10), secondWidths);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(sa[k], sb[k] + (k % 4 != 3 ? 2048 : 0)) << k;
  }
  EXPECT_GT(i - first, 100u);
  // After the tile table every line is the same but the echo and the dark report.
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (k >= first && k < i) continue;
    if (a[k] == "  f.pgm -Ii.txt -D2048 -nr") {
      EXPECT_EQ(b[k], "  f.pgm -Ii.txt -D black2048.pgm -nr");
    } else if (a[k] == e2e::blackLevelReport(2048)) {
      EXPECT_EQ(b[k], "# dark frame black2048.pgm subtracted from all values");
    } else {
      EXPECT_EQ(a[k], b[k]) << "line " << k + 1;
    }
  }
}

// The demosaiced DNG decodes to a colour pixmap, which is not a raw graymap.
TEST(RawPipelineRefusal, DemosaicedDngIsRefusedByItsHeader) {
  const std::string dng = pipeline::dataDir() + "/raw/iphone12pro-linearraw.dng";
  if (!e2e::fileExists(dng)) SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  if (!e2e::haveTool("dcraw")) SKIP_FOR_MISSING("dcraw is not installed");
  TempDir dir;
  ASSERT_TRUE(shell("dcraw -D -4 -c " + quoted(dng) + " > " + quoted(dir / "iphone.pgm")));
  ASSERT_EQ(pipeline::firstLine(dir / "iphone.pgm"), "P6");
  const auto r = e2e::runGlowtab({"iphone.pgm", "-Nimage.ppm"}, dir.path());
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, "not a 16-bit PGM\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(e2e::fileExists(dir / "overview_gtb.txt"));
  EXPECT_FALSE(e2e::fileExists(dir / "image.ppm"));
}

}  // namespace
