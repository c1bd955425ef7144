// glowtab's standard output through glowtab-tables, on the sample scene and on
// real camera frames: every number of the CSV files is checked against the
// tables worked out from the decoded samples (the statistics model of
// pipeline_util.h). The numbers that model does not work out (tile
// luminances, the luminance readings, the light lines) are checked against
// glowtab's own text, read there without the converter: the tile value is
// what stands before the 84 fixed columns of a second tile line, the readings
// are the words after the fifth of a percentile row, the light numbers follow
// their labels. The 14-bit frames have touching columns that white space
// cannot split.
#include <gtest/gtest.h>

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

enum class Source { Sample, Canon, Bmpcc };
// Cut1440 keeps the left 1440 samples of each row. ClassicRaw and Truncated are both made from
// that cut, not from the whole frame.
enum class Frame { Whole, Cut1440, ClassicRaw, Truncated };

// One run of glowtab and what must come of it. The options go to glowtab and the model goes to
// expectedTables, and nothing derives one from the other, so a change to either has to be made in
// both. The flat dark frame is the exception: its option is built from model.flatDark.
struct CsvCase {
  const char* name;
  Source source;
  Frame frame;
  std::vector<std::string> options;  // besides the frame and a flat dark frame
  RunOptions model;
  bool sampleDark = false;  // -D with the sample's own dark frame
  bool info = false;        // -I with the sample's info file (the exposure is known)
  bool stopped = false;     // the run stops before its end
  bool touching = false;    // some tile lines have columns that touch
};

// gtest finds this by its name and signature and prints the case name in messages instead of the
// bytes of the struct.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

RunOptions overfull(int limit) {
  RunOptions o;
  o.overfullLimit = limit;
  return o;
}
RunOptions flatDark(int value, int bitShift = 0) {
  RunOptions o;
  o.flatDark = value;
  o.bitShift = bitShift;
  return o;
}

// The entries are filled by position, and the trailing booleans are sampleDark, info, stopped and
// touching in that order. So "false, true, true" after the model means no sample dark frame, an
// info file and a stopped run. The order of the cases does not matter, because each one makes the
// files it needs if they are not there yet.
const CsvCase kCases[] = {
    {"SampleDarkFrame", Source::Sample, Frame::Whole, {"-O4095"}, overfull(4095), true, true},
    {"SampleYcgm", Source::Sample, Frame::Whole, {"-O4095", "-CYCGM"}, overfull(4095), false, true},
    {"SampleAverageFluxDensity", Source::Sample, Frame::Whole, {"-O4095", "-FT", "-G"}, overfull(4095),
     false, true},
    {"SampleNoExposureNoHistograms", Source::Sample, Frame::Whole, {"-O4095", "-nh"}, overfull(4095)},
    // Every cell overfull: no DarkStrip cell counts, the run stops after the tiles.
    {"SampleStoppedAfterTiles", Source::Sample, Frame::Whole, {"-O1"}, overfull(1), false, true, true},
    {"Canon5D3Cut", Source::Canon, Frame::Cut1440, {}, {}, false, false, false, true},
    {"Canon5D3AsClassicRaw", Source::Canon, Frame::ClassicRaw, {}, {}, false, false, false, true},
    {"Canon5D3CutFlatDarkWithExposure", Source::Canon, Frame::Cut1440, {}, flatDark(2048), false, true,
     false, true},
    // The frame cut off in the middle: a read error ends the tile table.
    {"Canon5D3Truncated", Source::Canon, Frame::Truncated, {}, {}, false, false, true},
    {"Bmpcc4kCutShifted", Source::Bmpcc, Frame::Cut1440, {"-P2", "-D128"},
     [] {
       // These two settings repeat -P2 and -D128 for the model.
       RunOptions o;
       o.bitShift = 2;
       o.blackLevel = 128;
       return o;
     }(),
     false, false, false, true},
    // Full widths: only a build with raised row limits reads them.
    {"Canon5D3Whole", Source::Canon, Frame::Whole, {}, {}, false, true, false, true},
    // 2064 cells: the square tile of 42 that glowtab takes without -S.
    {"Bmpcc4kWholeShiftedFlatDark", Source::Bmpcc, Frame::Whole, {"-P2", "-S42"},
     [] {
       // The level 512 and the shift 2 go with -P2 and the flat dark frame. Both tile sides are
       // set because -S42 stands for a square tile.
       RunOptions o = flatDark(512, 2);
       o.tileWidth = o.tileHeight = 42;
       return o;
     }(),
     false, true, false, true},
};

// Gives a program in the same folder as glowtab: "/b/glowtab" and "make_sample" give
// "/b/make_sample". Without a slash rfind returns npos, npos + 1 wraps to 0, and the bare name is
// left.
std::string siblingProgram(const std::string& name) {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + name;
}

// A CSV file: its header row and rows, split at commas (the converter's
// fields hold no commas or quotes).
struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Text without lines gives an empty header and no rows, so the header and size checks of the
// caller report it.
Csv readCsv(const std::string& path) {
  Csv csv;
  const auto lines = e2e::lines(e2e::readFile(path));
  if (lines.empty()) return csv;
  csv.header = e2e::splitAt(lines[0], ',');
  for (std::size_t i = 1; i < lines.size(); ++i) csv.rows.push_back(e2e::splitAt(lines[i], ','));
  return csv;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// An empty field or one that does not start with a number makes stoll throw, which gtest reports
// as a failure of the case.
long long integer(const std::string& field) { return std::stoll(field); }

class TablesCsvPipeline : public ::testing::TestWithParam<CsvCase> {
 protected:
  // made_ names files inside work_, so both are reset together. If made_ kept its entries when the
  // suite is repeated in one process, the files would count as made while the new folder is still
  // empty.
  static void TearDownTestSuite() {
    made_.clear();
    work_.reset();
  }

  void SetUp() override {
    const CsvCase& c = GetParam();
    if (c.source == Source::Sample) {
      if (!e2e::fileExists(siblingProgram("make_sample"))) SKIP_FOR_MISSING("make_sample is not built");
    } else {
      if (!pipeline::haveData(std::string("raw/") + dng(c)))
        SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
      // dcraw decodes the frame, pamcut makes the narrow cut and pamfunc makes the flat dark
      // frame. All three are asked for in every camera case, even one that uses fewer.
      for (const char* tool : {"dcraw", "pamcut", "pamfunc"})
        if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
    }
    // The folder is created by the first case that gets past the checks above and is then shared,
    // so the slow decoding of a camera frame is done once for all the cases that use it.
    if (!work_) work_ = std::make_unique<TempDir>();
  }

  static const char* dng(const CsvCase& c) {
    return c.source == Source::Canon ? "canon-5d3-mlv-1920x818.dng" : "bmpcc4k-4128x2176.dng";
  }

  // Runs make the first time a path is asked for and returns the path in any case. A failed
  // attempt is recorded too: the case that made it reports the failure, and later cases do not try
  // again.
  static std::string made(const std::string& path, const std::function<bool()>& make) {
    if (!made_.count(path)) {
      EXPECT_TRUE(make()) << "could not make " << path;
      made_.insert(path);
    }
    return path;
  }

  // The sample scene, or the camera frame decoded by dcraw -D -4 and cut.
  static std::string frameFile(const CsvCase& c) {
    if (c.source == Source::Sample) {
      // Run without arguments, make_sample also leaves dark.pgm and night.txt beside night.pgm.
      // The test takes both from work_, so this call has to come before any use of them.
      made(*work_ / "night.pgm", [] {
        return e2e::runProgram(siblingProgram("make_sample"), {}, work_->path()).status == 0;
      });
      return *work_ / "night.pgm";
    }
    const std::string in = pipeline::dataDir() + "/raw/" + dng(c);
    const std::string whole = made(*work_ / (std::string(dng(c)) + ".pgm"), [&] {
      return shell("dcraw -D -4 -c " + quoted(in) + " > " + quoted(*work_ / (std::string(dng(c)) + ".pgm")));
    });
    if (c.frame == Frame::Whole) return whole;
    // Drops ".pgm", so the derived names grow from the decoded one: "x.dng.pgm" leads to
    // "x.dng-1440.pgm", then to "x.dng-1440-cut.pgm" or "x.dng-1440-classic.pgm".
    const std::string stem = whole.substr(0, whole.size() - 4);
    const std::string cut = made(stem + "-1440.pgm", [&] {
      return shell("pamcut -left 0 -width 1440 " + quoted(whole) + " > " + quoted(stem + "-1440.pgm"));
    });
    if (c.frame == Frame::Cut1440) return cut;
    if (c.frame == Frame::Truncated) {
      return made(stem + "-1440-cut.pgm", [&] {
        const std::string bytes = e2e::readFile(cut);
        // Keeps the first three fifths of the bytes. The header still promises the full height, so
        // glowtab runs out of samples partway down the frame. The suffix "-cut.pgm" matters: the
        // test strips those 8 characters to find the uncut file again.
        e2e::writeFile(stem + "-1440-cut.pgm", bytes.substr(0, bytes.size() * 3 / 5));
        return true;
      });
    }
    return made(stem + "-classic.pgm", [&] {
      std::string bytes = e2e::readFile(cut);
      // Looks for the maximum value as a header line of its own. If the header is laid out
      // otherwise, the step fails instead of passing on an unchanged frame.
      const std::size_t at = bytes.find("\n65535\n");
      if (at == std::string::npos) return false;
      // Only the declared maximum changes, to 16383, the largest 14-bit number. Old and new text
      // are both 7 bytes long, and a maximum above 255 still means two bytes per sample, so the
      // sample data stay valid as they are.
      bytes.replace(at, 7, "\n16383\n");
      e2e::writeFile(stem + "-classic.pgm", bytes);
      return true;
    });
  }

  // Multiplying by 0 and then adding the value gives a frame with that value in each sample and
  // the width and height of the main frame. The value is part of the file name, so dark frames of
  // different levels do not replace each other.
  static std::string flatDarkFile(const std::string& frame, int value) {
    const std::string out = frame.substr(0, frame.size() - 4) + "-dark" + std::to_string(value) + ".pgm";
    return made(out, [&] {
      return shell("pamfunc -multiplier=0 " + quoted(frame) + " | pamfunc -adder=" + std::to_string(value) +
                   " > " + quoted(out));
    });
  }

  static std::unique_ptr<TempDir> work_;
  static std::set<std::string> made_;
};

std::unique_ptr<TempDir> TablesCsvPipeline::work_;
std::set<std::string> TablesCsvPipeline::made_;

// Makes the frame, runs glowtab on it, hands the captured text to the converter and compares each
// CSV file with the model or with that text. ASSERT is used where later lines index into what was
// checked, EXPECT where the comparison can go on.
TEST_P(TablesCsvPipeline, EveryNumberMatchesTheDecodedSamples) {
  const CsvCase& c = GetParam();
  const std::string framePath = frameFile(c);
  // The model reads the whole frame (a truncated frame's tables are the first
  // tiles of the whole one's).
  const std::string modelPath = c.frame == Frame::Truncated
                                    ? framePath.substr(0, framePath.size() - 8) + ".pgm"
                                    : framePath;
  const std::optional<Graymap> frame = pipeline::readGraymap(modelPath);
  ASSERT_TRUE(frame.has_value()) << modelPath;
  // A cell is two samples wide, so 1440 samples make 720 cells and 4128 make 2064.
  const int cells = frame->width / 2;
  // Both limits are compared with the index of the last item. With 2064 cells and tiles of 42, the
  // last cell is 2063 and the last tile column is 2064 / 42 = 49, a narrow one of 6 cells.
  if (cells - 1 > limits::kLastCellLimit || cells / c.model.tileWidth > limits::kMaxTileColumns - 1)
    GTEST_SKIP() << "the frame is wider than this build's row limit";

  RunOptions model = c.model;
  std::vector<std::string> args = {framePath};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // Declared out here because model.darkFrame points into it. The graymap has to live until
  // expectedTables has run.
  std::optional<Graymap> dark;
  if (c.sampleDark) {
    args.insert(args.end(), {"-D", *work_ / "dark.pgm"});
    dark = pipeline::readGraymap(*work_ / "dark.pgm");
    ASSERT_TRUE(dark.has_value());
    model.darkFrame = &*dark;
  } else if (model.flatDark) {
    args.insert(args.end(), {"-D", flatDarkFile(framePath, *model.flatDark)});
  }
  if (c.info) {
    // A camera case borrows the exposure data of the sample, so the sample must exist first. The
    // throwaway case is there to reach the sample branch of frameFile, and its result is not
    // needed.
    if (c.source != Source::Sample) frameFile({"", Source::Sample, Frame::Whole, {}, {}});
    // The slash binds tighter than the plus, so the path is joined first and then attached to -I
    // as a single argument.
    args.push_back("-I" + *work_ / "night.txt");
  }
  args.push_back("-nr");
  const bool ycgm = std::find(c.options.begin(), c.options.end(), "-CYCGM") != c.options.end();
  const bool histograms = std::find(c.options.begin(), c.options.end(), "-nh") == c.options.end();

  TempDir dir;
  const auto run = e2e::runGlowtab(args, dir.path(), "", 300.0);
  // glowtab's own status: the read error's code for the truncated frame, 65
  // for the orderly stop of an inconsistent dark value.
  const int glowtabStatus = c.frame == Frame::Truncated ? 100 : c.stopped ? 65 : 0;
  // A truncated frame is also marked as stopped, so its status 100 has to be chosen before the 65
  // of the other stopped run.
  ASSERT_EQ(run.status, glowtabStatus) << run.out.substr(0, 2000);
  e2e::writeFile(dir / "out.txt", run.out);
  const auto conv = e2e::runProgram(GLOWTAB_TABLES_BINARY, {"-p", "run", "out.txt"}, dir.path());
  // The converter sees the text and not glowtab's exit status, so it answers 65 with a message for
  // both kinds of stopped run, also where glowtab itself gave 100.
  EXPECT_EQ(conv.status, c.stopped ? 65 : 0) << conv.err;
  EXPECT_EQ(conv.err.empty(), !c.stopped) << conv.err;
  EXPECT_EQ(conv.out, "");

  const ExpectedTables e = pipeline::expectedTables(*frame, model);
  const auto lines = e2e::lines(run.out);
  // The model is not told about -CYCGM: the option changes the names expected here, while the
  // counts and levels are compared by the same index k.
  const char* const names[2][4] = {{"R", "G1", "G2", "B"}, {"Y", "C", "G", "M"}};
  const auto& colour = names[ycgm ? 1 : 0];

  // Tile table. glowtab's tile lines, for the independent reading of the tile
  // values and to see that the columns touch.
  auto tileLines = pipeline::blockAfter(lines, "#percentils:  10   50   90       etc.");
  // Removes a second heading line if there is one. With the trailing remarks dropped below, two
  // lines per tile must remain, and the indexing by 2 * t relies on that.
  if (!tileLines.empty() && tileLines[0][0] == '#') tileLines.erase(tileLines.begin());
  while (!tileLines.empty() && (tileLines.back().rfind("Some queer", 0) == 0)) tileLines.pop_back();
  bool touching = false;
  // The first line of a tile splits into 19 words when white space parts all its columns, and
  // touching columns give another number. The check that follows makes sure that the cases meant
  // to cover touching columns really have them.
  for (std::size_t i = 0; i < tileLines.size(); i += 2) touching |= words(tileLines[i]).size() != 19;
  EXPECT_EQ(touching, c.touching);

  const Csv tiles = readCsv(dir / "run_tiles.csv");
  const std::string valueColumn =
      std::find(c.options.begin(), c.options.end(), "-FT") != c.options.end() ? "flux_density" : "luminance";
  EXPECT_EQ(tiles.header, (std::vector<std::string>{"tile_row", "tile_column", "dark_strip", "colour", "count",
                                                     "minimum", "average", "maximum", "overfull", "nonzero",
                                                     "p10", "p50", "p90", valueColumn}));
  const std::size_t tileCount = tiles.rows.size() / 4;
  if (c.frame == Frame::Truncated) {
    // The cut must fall inside the tile table. With no tiles or all of them, the case would not
    // test a table that breaks off.
    EXPECT_GT(tileCount, 0u);
    EXPECT_LT(tileCount, e.tiles.size());
  } else {
    EXPECT_EQ(tileCount, e.tiles.size());
  }
  ASSERT_EQ(tiles.rows.size() % 4, 0u);
  ASSERT_LE(tileCount, e.tiles.size());
  ASSERT_EQ(tileLines.size(), 2 * tileCount);
  for (std::size_t t = 0; t < tileCount; ++t) {
    const auto& m = e.tiles[t];
    const std::string second = tileLines[2 * t + 1];
    std::string value = words(second.substr(0, second.size() - 84)).empty() ? ""
                                                                               : words(second.substr(0, second.size() - 84))[0];
    // The value is compared further down with the same text glowtab printed, so two empty strings
    // would pass. With the exposure known, a tile outside the DarkStrip must therefore show one.
    if (c.info && !m.darkStrip) {
      EXPECT_NE(value, "") << second;
    }
    for (int k = 0; k < 4; ++k) {
      // The converter writes four rows per tile in the order of the colours, so colour 3 of tile 2
      // is row 4 * 2 + 3 = 11.
      const auto& row = tiles.rows[4 * t + k];
      const auto& n = m.colours[k];
      ASSERT_EQ(row.size(), 14u);
      // Fields 2, 3 and 13 are left out here and compared as text below, since the strip flag and
      // the tile value may be empty and the colour is a name.
      const std::vector<long long> got = {integer(row[0]), integer(row[1]), integer(row[4]), integer(row[5]),
                                          integer(row[6]), integer(row[7]), integer(row[8]), integer(row[9]),
                                          integer(row[10]), integer(row[11]), integer(row[12])};
      const std::vector<long long> want = {m.row, m.column, m.count, n.minimum, n.average, n.maximum,
                                           n.overfull, n.nonZero, n.p10, n.p50, n.p90};
      EXPECT_EQ(got, want) << "tile " << m.row << "," << m.column << " colour " << k << "\n"
                           << tileLines[2 * t] << "\n" << second;
      // Without a tile value or the dark report, the DarkStrip is not known.
      EXPECT_EQ(row[2], c.stopped && !c.info ? "" : m.darkStrip ? "1" : "0");
      EXPECT_EQ(row[3], colour[k]);
      EXPECT_EQ(row[13], value) << second;
    }
  }

  // Histograms.
  auto expectHistogram = [&](const std::string& file, const std::vector<pipeline::HistogramNumbers>& rows) {
    const Csv h = readCsv(dir / file);
    EXPECT_EQ(h.header, (std::vector<std::string>{"value", "colour", "count"})) << file;
    // With no expected rows, as after -nh or a stopped run, the file must still have its header
    // row and nothing below it.
    ASSERT_EQ(h.rows.size(), 4 * rows.size()) << file;
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (int k = 0; k < 4; ++k) {
        const auto& row = h.rows[4 * i + k];
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(integer(row[0]), rows[i].value) << file << " row " << i;
        EXPECT_EQ(row[1], colour[k]);
        EXPECT_EQ(integer(row[2]), rows[i].counts[k]) << file << " value " << rows[i].value;
      }
  };
  const bool complete = !c.stopped;
  expectHistogram("run_histogram.csv",
                  complete && histograms ? e.histogramRows : std::vector<pipeline::HistogramNumbers>{});
  expectHistogram("run_darkstrip_histogram.csv", complete && histograms && e.darkStrip
                                                     ? e.stripHistogramRows
                                                     : std::vector<pipeline::HistogramNumbers>{});

  // Percentiles and readings.
  const Csv perc = readCsv(dir / "run_percentiles.csv");
  ASSERT_GE(perc.header.size(), 5u);
  EXPECT_EQ(perc.header[0], "percent");
  EXPECT_EQ(perc.rows.size(), complete ? 6u : 0u);
  const std::string readingsHead =
      ycgm ? "# %    Y     C     G     M readings" : "# %    R     G1    G2    B readings";
  // Takes the six lines after the heading, or fewer if the output ends sooner. They are the source
  // for the readings, which the model does not work out.
  std::vector<std::string> percentileLines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(readingsHead, 0) == 0)
      percentileLines.assign(lines.begin() + i + 1, lines.begin() + std::min(lines.size(), i + 7));
  const int kLevels[6] = {1, 10, 50, 90, 99, 100};
  for (std::size_t i = 0; i < perc.rows.size() && i < percentileLines.size(); ++i) {
    const auto& row = perc.rows[i];
    ASSERT_EQ(row.size(), perc.header.size());
    EXPECT_EQ(integer(row[0]), kLevels[i]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(integer(row[1 + k]), e.percentiles[i][k]) << percentileLines[i];
    const auto w = words(percentileLines[i]);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 5, row.end()), std::vector<std::string>(w.begin() + 5, w.end()))
        << percentileLines[i];
    // Five columns are the percent and the four colours. A known exposure adds four readings, or
    // five with -CYCGM.
    EXPECT_EQ(row.size(), c.info ? (ycgm ? 10u : 9u) : 5u);
  }

  // Per-colour summary.
  const Csv summary = readCsv(dir / "run_summary.csv");
  ASSERT_EQ(summary.rows.size(), complete ? 4u : 0u);
  for (std::size_t k = 0; k < summary.rows.size(); ++k) {
    const auto& row = summary.rows[k];
    const auto& t = e.totals[k];
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], colour[k]);
    // The tolerance is half a unit of the first decimal, as for a number rounded to one decimal:
    // 12.34 shown as 12.3 is off by 0.04. The extra 1e-9 covers floating-point error at the exact
    // half.
    EXPECT_NEAR(std::stod(row[1]), static_cast<double>(e.average(static_cast<int>(k))), 0.05 + 1e-9);
    // The model keeps the extremes as they stand in the frame, and the summary gives them above
    // the dark level: 2100 with a dark level of 2048 becomes 52.
    EXPECT_EQ(integer(row[2]), t.minimum - e.darkLevel);
    EXPECT_EQ(integer(row[3]), t.maximum - e.darkLevel);
    EXPECT_EQ(integer(row[4]), model.overfullLimit);
    EXPECT_EQ(integer(row[5]), t.overflowCount);
    // The share of zero cells is expected when the cells outnumber the nonzero ones by more than 1
    // %. Of 1000 cells, 990 nonzero give 999.9 and so a share of 1.0, while 991 give 1000.91 and
    // an empty field.
    if (t.nonZeroCount * 1.01 < t.cellCount) {
      EXPECT_NEAR(std::stod(row[6]), (1.0 - double(t.nonZeroCount) / double(t.cellCount)) * 100.0, 0.05 + 1e-9);
    } else {
      EXPECT_EQ(row[6], "");
    }
  }

  // The light lines and the dark report.
  const Csv light = readCsv(dir / "run_light.csv");
  // Maps the name of a quantity to its number as text. A name that is looked up with at() but was
  // not written throws, and the case fails.
  std::map<std::string, std::string> q;
  for (const auto& row : light.rows) {
    ASSERT_EQ(row.size(), 3u);
    q[row[0]] = row[1];
  }
  // Nothing below applies to a stopped run: its light table must have no rows.
  if (!complete) {
    EXPECT_TRUE(light.rows.empty());
    return;
  }
  auto lineWith = [&](const std::string& piece) {
    for (const auto& l : lines)
      if (l.find(piece) != std::string::npos) return l;
    return std::string();
  };
  if (c.info) {
    const std::string flux = lineWith(" flux from");
    ASSERT_NE(flux, "");
    // Both sides are parsed from the same printed digits, so they must be exactly equal and no
    // tolerance is needed.
    EXPECT_EQ(std::stod(q.at("illuminance")), pipeline::numberAfter(flux, " sr/4px) is ")) << flux;
    EXPECT_EQ(std::stod(q.at("solid angle")), pipeline::numberAfter(flux, " flux from")) << flux;
    EXPECT_EQ(std::stod(q.at("solid angle of a cell")), pipeline::numberAfter(flux, " sr (")) << flux;
    if (std::find(c.options.begin(), c.options.end(), "-G") != c.options.end()) {
      EXPECT_EQ(std::stod(q.at("veiling luminance")), pipeline::numberAfter(flux, "# veiling luminance "));
    }
  } else {
    EXPECT_EQ(q.count("illuminance"), 0u);
  }
  const bool limitsLine = c.info;
  EXPECT_EQ(q.count("summing pixels below"), limitsLine ? 1u : 0u);
  if (limitsLine) {
    EXPECT_EQ(integer(q.at("summing pixels below")), model.overfullLimit);
  }
  // Which dark quantity is reported depends on the run. With a dark frame it is the strip average
  // above the dark level; without one it is the strip mean itself, or the plain dark level if
  // there is no strip.
  if (model.flatDark || model.darkFrame) {
    if (e.darkStrip) {
      EXPECT_NEAR(std::stod(q.at("DarkStrip average")),
                  static_cast<double>(static_cast<long double>(e.stripSum) / e.stripCount - e.darkLevel),
                  0.05 + 1e-9);
    }
  } else if (e.darkStrip) {
    EXPECT_NEAR(std::stod(q.at("dark average")), static_cast<double>(e.darkMean), 0.05 + 1e-9);
  } else {
    EXPECT_EQ(integer(q.at("dark level")), e.darkLevel);
  }
  if (e.darkStrip) {
    EXPECT_EQ(integer(q.at("DarkStrip minimum")), e.stripMinimum - e.darkLevel);
    EXPECT_EQ(integer(q.at("DarkStrip maximum")), e.stripMaximum - e.darkLevel);
  }
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, TablesCsvPipeline, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
