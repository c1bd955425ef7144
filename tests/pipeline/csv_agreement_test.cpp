// glowtab's own CSV files (-X) against its text tables, over a table of whole
// runs: the sample at dividers from 0.001 to 10000, real camera frames with
// jhead's dumps of real JPEGs, values above the top of the histograms, a frame
// of 32767 rows whose histogram counts reach seven digits, and (in a build with
// raised row limits) the Blackmagic frame in tiles of 8 cells. For every run
// the text lines are written again from the CSV numbers, rounded the way the
// text rounds them, with this test's own column layouts, and must equal the
// text; the run's row must repeat the tables' numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "pipeline/pipeline_util.h"
#include "table_limits.h"
#include "table_rows.h"
#include "text/text.h"

namespace {

using pipeline::quoted;
using pipeline::shell;
using pipeline::TempDir;

enum class Frame {
  Sample,     // make_sample's night.pgm, dark.pgm and night.txt
  Canon5D3,   // the 5D Mark III DNG, decoded and cut to 1440 columns
  Bmpcc1440,  // the Blackmagic DNG, cut to 1440 columns
  Bmpcc,      // the whole Blackmagic frame (raised row limits only)
  AboveTop,   // a 65535 graymap with values above the histograms' top
  Tall,       // 1440 x 32767 samples, seven-digit histogram counts
};

struct AgreementCase {
  const char* name;
  Frame frame;
  // Arguments after the frame; "INFO" is replaced by the info file, "DARK" by
  // the sample's dark frame.
  std::vector<std::string> options;
  // The info file: "" none, "night" the sample's, "fisheye" the sample's with an
  // 8 mm lens, else a JPEG of the data folder whose jhead dump is taken.
  std::string info;
  int status = 0;
};

const std::vector<AgreementCase> kCases = {
    {"SampleT0001", Frame::Sample, {"-IINFO", "-D", "DARK", "-O4095", "-T0.001"}, "night"},
    {"SampleT056", Frame::Sample, {"-IINFO", "-D", "DARK", "-O4095", "-T0.56"}, "night"},
    {"SampleT5", Frame::Sample, {"-IINFO", "-D", "DARK", "-O4095", "-T5"}, "night"},
    {"SampleT56", Frame::Sample, {"-IINFO", "-D", "DARK", "-O4095"}, "night"},
    {"SampleT10000", Frame::Sample, {"-IINFO", "-D", "DARK", "-O4095", "-T10000"}, "night"},
    {"SampleNoInfo", Frame::Sample, {}, ""},
    {"SampleDarkStripVeilingFlux", Frame::Sample, {"-IINFO", "-G", "-FT", "-L0.0001"}, "night"},
    {"SampleBlackAverages", Frame::Sample, {"-IINFO", "-D128", "-FA", "-U5"}, "night"},
    {"SampleFisheyeSqm", Frame::Sample, {"-IINFO", "-FC1", "-T0.2"}, "fisheye"},
    {"SampleYcgm", Frame::Sample, {"-IINFO", "-CYCGM", "-D", "DARK"}, "night"},
    {"SampleNoHistograms", Frame::Sample, {"-IINFO", "-nh"}, "night"},
    {"SamplePermutedColours", Frame::Sample, {"-IINFO", "-C3412", "-D", "DARK"}, "night"},
    {"Canon5D3Walkthrough", Frame::Canon5D3, {"-IINFO", "-D2048"}, "canon-300d.jpg"},
    {"Canon5D3Sony", Frame::Canon5D3, {"-IINFO", "-D2048", "-S16"}, "sony.jpg"},
    {"Canon5D3Olympus", Frame::Canon5D3, {"-IINFO", "-D2048", "-T1"}, "olympus.jpg"},
    {"Canon5D3DigitalRebel", Frame::Canon5D3, {"-IINFO", "-D2048", "-T0.01"}, "digital-rebel.jpg"},
    {"Canon5D3FujiDx10", Frame::Canon5D3, {"-IINFO", "-D2048", "-S16:4"}, "fuji-dx10.jpg"},
    {"Bmpcc1440Minolta", Frame::Bmpcc1440, {"-IINFO", "-D256", "-G"}, "minolta-dimage-e223.jpg"},
    {"Bmpcc1440S100", Frame::Bmpcc1440, {"-IINFO", "-D256", "-S16:8"}, "S100.jpg"},
    {"AboveTheTop", Frame::AboveTop, {"-O65535", "-S4"}, ""},
    {"TallFrameSevenDigitCounts", Frame::Tall, {"-O65535"}, ""},
    // The whole width in the tiles of 43 cells that keep it within 50 tile columns.
    {"BmpccS43Wide", Frame::Bmpcc, {"-IINFO", "-D512", "-S43"}, "powershot_g2.jpg"},
    // More than 100 tile rows and columns (258 x 136 tiles of 8 cells), where the
    // build has the tile columns for it (GLOWTAB_MAX_TILE_COLUMNS).
    {"BmpccS8ManyTiles", Frame::Bmpcc, {"-IINFO", "-D512", "-S8"}, "powershot_g2.jpg"},
};

void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }

// A CSV file as rows of fields (glowtab's numeric files hold no quoted field).
using Csv = std::vector<std::vector<std::string>>;
Csv readCsv(const std::string& path) {
  Csv rows;
  for (const std::string& line : e2e::lines(e2e::readFile(path)))
    rows.push_back(e2e::splitAt(line, ','));
  return rows;
}

long long integer(const std::string& s) { return std::stoll(s); }
long double real(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

// The lines of a block: those after the line `head` (and `skip` more) up to the
// next empty line.
std::vector<std::string> block(const std::vector<std::string>& lines, const std::string& head,
                               std::size_t skip = 0) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != head) continue;
    for (std::size_t j = i + 1 + skip; j < lines.size() && !lines[j].empty(); ++j)
      out.push_back(lines[j]);
    break;
  }
  return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// Compares the text lines with those written from the CSV rows, reporting the
// first few that differ and how many.
void expectSameLines(const char* table, const std::vector<std::string>& text,
                     const std::vector<std::string>& fromCsv) {
  EXPECT_EQ(text.size(), fromCsv.size()) << table;
  int differing = 0;
  for (std::size_t i = 0; i < std::min(text.size(), fromCsv.size()); ++i) {
    if (text[i] == fromCsv[i]) continue;
    if (++differing <= 3)
      ADD_FAILURE() << table << " line " << i << "\n text: \"" << text[i] << "\"\n  csv: \""
                    << fromCsv[i] << "\"";
  }
  EXPECT_EQ(differing, 0) << table;
}

void expectTiles(const std::string& dir, const std::vector<std::string>& lines) {
  const Csv csv = readCsv(dir + "/x_tiles.csv");
  ASSERT_FALSE(csv.empty());
  std::vector<std::string> text = block(lines, "#percentils:  10   50   90       etc.");
  if (!text.empty() && text[0].rfind("# ", 0) == 0) text.erase(text.begin());
  std::vector<std::string> written;
  for (std::size_t r = 1; r + 3 < csv.size(); r += 4) {
    const auto& head = csv[r];
    ASSERT_EQ(head.size(), 14u);
    std::string first =
        intText(integer(head[0]), 2) + intText(integer(head[1]), 3) + intText(integer(head[4]), 5);
    std::string second =
        head[13].empty() ? std::string(10, ' ') : "   " + sigTextPadded(2, 7, real(head[13]));
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& c = csv[r + k];
      EXPECT_EQ(c[0], head[0]);
      EXPECT_EQ(c[1], head[1]);
      EXPECT_EQ(c[13], head[13]);
      first += intText(integer(c[5]), 6) + intText(integer(c[6]), 5) + intText(integer(c[7]), 5) +
               intText(integer(c[8]), 5);
      second += intText(integer(c[10]), 6) + intText(integer(c[11]), 5) +
                intText(integer(c[12]), 5) + intText(integer(c[9]), 5);
    }
    written.push_back(first);
    written.push_back(second);
  }
  EXPECT_EQ((csv.size() - 1) % 4, 0u);
  expectSameLines("tiles", text, written);
}

// The histogram rows of the text from the CSV rows: the text's columns are the
// cell positions, the CSV rows the colours, colour k read from position
// positions[k] (1..4).
void expectHistogram(const std::string& path, const std::vector<std::string>& text, int countWidth,
                     const std::array<int, 4>& positions) {
  const Csv csv = readCsv(path);
  std::vector<std::string> written;
  for (std::size_t r = 1; r + 3 < csv.size(); r += 4) {
    std::string line = intText(integer(csv[r][0]), 4);
    for (int p = 1; p <= 4; ++p) {
      const std::size_t k = static_cast<std::size_t>(
          std::find(positions.begin(), positions.end(), p) - positions.begin());
      ASSERT_LT(k, 4u);
      EXPECT_EQ(csv[r + k][0], csv[r][0]);
      line += intText(integer(csv[r + k][2]), countWidth);
    }
    written.push_back(line);
  }
  expectSameLines(path.c_str(), text, written);
}

// The light file as quantity -> value (the first of each name).
std::map<std::string, std::string> quantities(const std::string& dir) {
  std::map<std::string, std::string> q;
  const Csv csv = readCsv(dir + "/x_light.csv");
  for (std::size_t r = 1; r < csv.size(); ++r) {
    EXPECT_EQ(csv[r].size(), 3u);
    q.emplace(csv[r][0], csv[r][1]);
  }
  return q;
}

void expectLightAndSummary(const std::string& dir, const std::vector<std::string>& lines, bool ycgm,
                           bool exposure) {
  const auto q = quantities(dir);
  auto has = [&](const char* name) { return q.count(name) > 0; };
  auto v = [&](const char* name) { return real(q.at(name)); };
  if (exposure) {
    ASSERT_TRUE(has("illuminance"));
    std::string flux;
    if (has("solid angle of a cell")) {
      flux = has("veiling luminance")
                 ? "# veiling luminance " + sigTextPadded(1, 6, v("veiling luminance")) + " cd/m2,"
                 : std::string("#");
      flux += " flux from" + sigText(2, v("solid angle"));
      if (has("non-zero green share")) flux += "*" + fixedText(v("non-zero green share"), 4, 2);
      flux += " sr (" + sigText(2, v("solid angle of a cell")) + " sr/4px) is ";
    } else {
      flux = "# flux from ??? sr";
    }
    flux += sigTextPadded(2, 7, v("illuminance")) + " lx";
    EXPECT_TRUE(contains(lines, flux)) << flux;
    if (has("SQM luminance")) {
      const std::string sqm = " (SQM" + sigTextPadded(2, 7, v("SQM luminance")) + " nt," +
                              fixedText(v("SQM magnitude"), 6, 2) + " mag)";
      EXPECT_TRUE(contains(lines, sqm)) << sqm;
    }
    std::string limits;
    if (has("summing pixels below")) {
      limits = " (summing pixels below " + intText(integer(q.at("summing pixels below")), 5);
    } else if (has("luminances over") && has("luminances below")) {
      limits = " (points with luminances over " + sigTextPadded(1, 7, v("luminances over")) +
               " and below " + sigTextPadded(1, 7, v("luminances below"));
    } else if (has("luminances over")) {
      limits = " (points with luminances over " + sigTextPadded(1, 7, v("luminances over"));
    } else {
      limits = " (points with luminances below " + sigTextPadded(1, 7, v("luminances below"));
    }
    limits += has("non-zero green") ? " and with non-zero green: there is" +
                                          fixedText(v("non-zero green"), 5, 1) + " % of them)"
                                    : std::string(")");
    EXPECT_TRUE(contains(lines, limits)) << limits;
  } else {
    EXPECT_FALSE(has("illuminance"));
  }

  // The dark report.
  std::string report;
  if (has("dark average")) {
    report = "# dark average=" + fixedText(v("dark average"), 5, 1) +
             "  minimum=" + intText(integer(q.at("DarkStrip minimum")), 5) +
             "  maximum=" + intText(integer(q.at("DarkStrip maximum")), 5) +
             " (dark is subtracted from the other data)";
  } else if (has("DarkStrip average")) {
    report = "# DarkStrip av.=" + fixedText(v("DarkStrip average"), 5, 1) +
             "  min.=" + intText(integer(q.at("DarkStrip minimum")), 5) +
             "  max.=" + intText(integer(q.at("DarkStrip maximum")), 5) + " (dark frame ";
  } else {
    ASSERT_TRUE(has("dark level"));
    report = "# dark=" + q.at("dark level") + " has been substracted from ";
  }
  bool found = false;
  for (const std::string& l : lines) found |= l.rfind(report, 0) == 0;
  EXPECT_TRUE(found) << report;

  // The per-colour summary.
  const char* const names[2][4] = {{"Red ", "GrUp", "GrDw", "Blue"},
                                   {"Yell", "Cyan", "Gree", "Mage"}};
  const Csv summary = readCsv(dir + "/x_summary.csv");
  ASSERT_EQ(summary.size(), 5u);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& s = summary[k + 1];
    std::string line =
        std::string("# ") + names[ycgm ? 1 : 0][k] + " average=" + fixedText(real(s[1]), 6, 1) +
        "  minimum=" + intText(integer(s[2]), 5) + "  maximum=" + intText(integer(s[3]), 5) +
        "   over " + intText(integer(s[4]), 4) + ": " + intText(integer(s[5]), 3);
    if (!s[6].empty()) line += " zero:" + fixedText(real(s[6]), 5, 1) + " %";
    EXPECT_TRUE(contains(lines, line)) << line;
  }
}

// The percentile rows; returns their luminances (empty without readings).
std::vector<std::string> expectPercentiles(const std::string& dir,
                                           const std::vector<std::string>& lines, bool ycgm) {
  const Csv csv = readCsv(dir + "/x_percentiles.csv");
  EXPECT_EQ(csv.size(), 7u);
  std::vector<std::string> text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(
            ycgm ? "# %    Y     C     G     M readings" : "# %    R     G1    G2    B readings",
            0) == 0)
      for (std::size_t j = i + 1; j < lines.size() && j <= i + 6; ++j) text.push_back(lines[j]);
  std::vector<std::string> written, luminances;
  for (std::size_t r = 1; r < csv.size(); ++r) {
    const auto& f = csv[r];
    std::string line = intText(integer(f[0]), 3);
    for (std::size_t k = 1; k <= 4; ++k) line += intText(integer(f[k]), 6);
    if (f.size() > 5) {
      const std::size_t readings = ycgm ? 4 : 3;
      EXPECT_EQ(f.size(), 5 + readings + 1);
      line += ycgm ? "      " : "        ";
      for (std::size_t k = 0; k < readings; ++k) line += sigTextPadded(1, 7, real(f[5 + k])) + "  ";
      line += sigTextPadded(ycgm ? 1 : 2, 7, real(f.back()));
      luminances.push_back(f.back());
    }
    written.push_back(line);
  }
  expectSameLines("percentiles", text, written);
  return luminances;
}

// ---------------------------------------------------------------------------
// glowtab-tables' reading of the same text, compared with glowtab's own files:
// integers and names equal, reals equal once glowtab's are rounded the way the
// text rounds them.

// How the text rounds a real: significant digits (sigText) or decimals.
struct Rounding {
  bool significant = true;
  int digits = 2;
};

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  const std::size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// True when the field of glowtab-tables is glowtab's real, rounded.
bool sameRounded(const std::string& converted, const std::string& exact, Rounding r) {
  if (converted.empty() || exact.empty()) return converted == exact;
  const long double v = real(exact);
  const std::string text =
      r.significant ? trimmed(sigText(r.digits, v)) : trimmed(fixedText(v, 0, r.digits));
  return real(converted) == real(text);
}

const std::map<std::string, Rounding>& lightRoundings() {
  static const std::map<std::string, Rounding> m = {{"veiling luminance", {true, 1}},
                                                    {"solid angle", {true, 2}},
                                                    {"non-zero green share", {false, 2}},
                                                    {"solid angle of a cell", {true, 2}},
                                                    {"illuminance", {true, 2}},
                                                    {"SQM luminance", {true, 2}},
                                                    {"SQM magnitude", {false, 2}},
                                                    {"average luminance", {true, 3}},
                                                    {"some illum", {true, 1}},
                                                    {"luminances over", {true, 1}},
                                                    {"luminances below", {true, 1}},
                                                    {"non-zero green", {false, 1}},
                                                    {"dark frame scale", {true, 3}},
                                                    {"DarkStrip average", {false, 1}},
                                                    {"dark average", {false, 1}}};
  return m;
}

// Compares two CSV files row by row; `rounding` gives the rule of column i
// (none: the field is an integer or a name and must be equal).
void expectSameTable(const std::string& name, const Csv& converted, const Csv& exact,
                     const std::function<std::optional<Rounding>(
                         const std::vector<std::string>& row, std::size_t column)>& rounding) {
  EXPECT_EQ(converted.size(), exact.size()) << name;
  int differing = 0;
  for (std::size_t r = 0; r < std::min(converted.size(), exact.size()); ++r) {
    const auto& a = converted[r];
    const auto& b = exact[r];
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) {
      const std::optional<Rounding> rule = r == 0 ? std::nullopt : rounding(b, i);
      same = rule ? sameRounded(a[i], b[i], *rule) : a[i] == b[i];
    }
    if (!same && ++differing <= 3) {
      std::string ta, tb;
      for (const auto& f : a) ta += f + ",";
      for (const auto& f : b) tb += f + ",";
      ADD_FAILURE() << name << " row " << r << "\n glowtab-tables: " << ta
                    << "\n        glowtab: " << tb;
    }
  }
  EXPECT_EQ(differing, 0) << name;
}

void expectGlowtabTablesAgrees(const std::string& dir, bool ycgm) {
  const auto conv = e2e::runProgram(GLOWTAB_TABLES_BINARY, {"-p", "t", "out.txt"}, dir);
  if (conv.status != 0) {
    // A refusal names the line it could not read.
    EXPECT_EQ(conv.status, 65) << conv.err;
    EXPECT_NE(conv.err.find("line "), std::string::npos) << conv.err;
    return;
  }
  using Rule = std::optional<Rounding>;
  const auto none = [](const std::vector<std::string>&, std::size_t) { return Rule{}; };
  const Csv tiles = readCsv(dir + "/x_tiles.csv");
  Csv convertedTiles = readCsv(dir + "/t_tiles.csv");
  // glowtab knows the DarkStrip column where the text may not tell.
  for (std::size_t r = 1; r < convertedTiles.size() && r < tiles.size(); ++r)
    if (convertedTiles[r].size() > 2 && convertedTiles[r][2].empty())
      convertedTiles[r][2] = tiles[r][2];
  expectSameTable("tiles", convertedTiles, tiles,
                  [](const std::vector<std::string>&, std::size_t i) {
                    return i == 13 ? Rule{Rounding{true, 2}} : Rule{};
                  });
  expectSameTable("histogram", readCsv(dir + "/t_histogram.csv"), readCsv(dir + "/x_histogram.csv"),
                  none);
  expectSameTable("DarkStrip histogram", readCsv(dir + "/t_darkstrip_histogram.csv"),
                  readCsv(dir + "/x_darkstrip_histogram.csv"), none);
  const Csv percentiles = readCsv(dir + "/x_percentiles.csv");
  expectSameTable("percentiles", readCsv(dir + "/t_percentiles.csv"), percentiles,
                  [ycgm](const std::vector<std::string>& row, std::size_t i) {
                    if (i < 5) return Rule{};
                    return Rule{Rounding{true, (i + 1 == row.size() && !ycgm) ? 2 : 1}};
                  });
  expectSameTable("light", readCsv(dir + "/t_light.csv"), readCsv(dir + "/x_light.csv"),
                  [](const std::vector<std::string>& row, std::size_t i) {
                    const auto& m = lightRoundings();
                    const auto at = m.find(row[0]);
                    return (i == 1 && at != m.end()) ? Rule{at->second} : Rule{};
                  });
  expectSameTable("summary", readCsv(dir + "/t_summary.csv"), readCsv(dir + "/x_summary.csv"),
                  [](const std::vector<std::string>&, std::size_t i) {
                    return (i == 1 || i == 6) ? Rule{Rounding{false, 1}} : Rule{};
                  });
}

class CsvAgreementPipeline : public ::testing::TestWithParam<AgreementCase> {
 protected:
  static void SetUpTestSuite() { work_ = std::make_unique<TempDir>(); }
  static void TearDownTestSuite() { work_.reset(); }

  // Makes a file once per suite; "" when it cannot be made.
  static std::string made(const std::string& path, const std::function<bool()>& make) {
    if (made_.count(path) == 0) {
      if (!make()) return "";
      made_.insert(path);
    }
    return path;
  }

  static std::string sample() {
    return made(*work_ / "night.pgm", [] {
      const std::string program = std::string(GLOWTAB_BINARY);
      const std::string makeSample = program.substr(0, program.rfind('/') + 1) + "make_sample";
      return e2e::runProgram(makeSample, {}, work_->path()).status == 0;
    });
  }

  static std::string decoded(const std::string& dng, bool cut) {
    const std::string whole = made(*work_ / (dng + ".pgm"), [&] {
      return shell("dcraw -D -4 -c " + quoted(pipeline::dataDir() + "/raw/" + dng) + " > " +
                   quoted(*work_ / (dng + ".pgm")));
    });
    if (!cut || whole.empty()) return whole;
    return made(*work_ / (dng + "-1440.pgm"), [&] {
      return shell("pamcut -left 0 -width 1440 " + quoted(whole) + " > " +
                   quoted(*work_ / (dng + "-1440.pgm")));
    });
  }

  static std::string synthetic(const std::string& name, int width, int height,
                               const e2e::SampleFn& sample) {
    return made(*work_ / name, [&] {
      e2e::writeFile(*work_ / name, e2e::pgm(width, height, 65535, sample));
      return true;
    });
  }

  static std::unique_ptr<TempDir> work_;
  static std::set<std::string> made_;
};

std::unique_ptr<TempDir> CsvAgreementPipeline::work_;
std::set<std::string> CsvAgreementPipeline::made_;

TEST_P(CsvAgreementPipeline, TextEqualsTheCsvRounded) {
  const AgreementCase& c = GetParam();
  std::string frame;
  const bool needsDcraw =
      c.frame == Frame::Canon5D3 || c.frame == Frame::Bmpcc1440 || c.frame == Frame::Bmpcc;
  if (needsDcraw) {
    if (!e2e::haveTool("dcraw") || !e2e::haveTool("pamcut"))
      SKIP_FOR_MISSING("dcraw or pamcut is not installed");
    if (!pipeline::haveData("raw"))
      SKIP_FOR_MISSING("the data folder " + pipeline::dataDir() + " is missing");
  }
  switch (c.frame) {
    case Frame::Sample: frame = sample(); break;
    case Frame::Canon5D3: frame = decoded("canon-5d3-mlv-1920x818.dng", true); break;
    case Frame::Bmpcc1440: frame = decoded("bmpcc4k-4128x2176.dng", true); break;
    case Frame::Bmpcc:
      if (limits::kLastCellLimit < 2063)
        GTEST_SKIP() << "the frame is wider than this build's row limit";
      if (std::find(c.options.begin(), c.options.end(), "-S8") != c.options.end() &&
          limits::kMaxTileColumns < 258)
        GTEST_SKIP() << "this build has fewer tile columns than the 258 of tiles of 8 cells";
      frame = decoded("bmpcc4k-4128x2176.dng", false);
      break;
    case Frame::AboveTop:
      // Values from 15000 to 20000 and a few at 65534: above 15862 they are
      // counted at the top of the histograms but keep their value elsewhere.
      frame = synthetic("above.pgm", 96, 64, [](int x, int y) {
        return (x * 7 + y * 13) % 97 == 0
                   ? 65534u
                   : 15000u + static_cast<unsigned>((x * 53 + y * 31) % 5001);
      });
      break;
    case Frame::Tall:
      // 720 x 16383 cells: half of every position's values at the top or above,
      // the rest on three values, so that every count has seven digits.
      frame = synthetic("tall.pgm", 1440, 32767, [](int x, int y) {
        const int k = (x / 2 + y / 2) % 6;
        return k < 3 ? 15862u + static_cast<unsigned>(k * 40) : 1000u * static_cast<unsigned>(k);
      });
      break;
  }
  ASSERT_NE(frame, "");

  std::vector<std::string> args = {frame};
  for (const std::string& o : c.options) {
    if (o == "DARK") {
      args.push_back(*work_ / "dark.pgm");
    } else if (o == "-IINFO") {
      std::string info;
      if (c.info == "night") {
        sample();
        info = *work_ / "night.txt";
      } else if (c.info == "fisheye") {
        sample();
        info = made(*work_ / "fisheye.txt", [] {
          std::string text = e2e::readFile(*work_ / "night.txt");
          const std::size_t at = text.find("Focal length : 24.0mm");
          if (at == std::string::npos) return false;
          text.replace(at, 21, "Focal length : 8.0mm");
          e2e::writeFile(*work_ / "fisheye.txt", text);
          return true;
        });
      } else {
        if (!e2e::haveTool("jhead")) SKIP_FOR_MISSING("jhead is not installed");
        const std::string jpeg = pipeline::dataDir() + "/jpeg-exif/" + c.info;
        if (!e2e::fileExists(jpeg)) SKIP_FOR_MISSING(jpeg + " is missing");
        info = made(*work_ / (c.info + ".txt"), [&] {
          return shell("jhead " + quoted(jpeg) + " > " + quoted(*work_ / (c.info + ".txt")) +
                       " 2>/dev/null");
        });
      }
      ASSERT_NE(info, "");
      args.push_back("-I" + info);
    } else {
      args.push_back(o);
    }
  }
  args.insert(args.end(), {"-Xx", "-nr"});
  const bool ycgm = std::find(c.options.begin(), c.options.end(), "-CYCGM") != c.options.end();

  TempDir dir;
  const auto run = e2e::runGlowtab(args, dir.path(), "", 300.0);
  ASSERT_EQ(run.status, c.status) << run.out.substr(0, 2000);
  const std::vector<std::string> lines = e2e::lines(run.out);
  const bool exposure = contains(lines, "# Median Luminance / 1 cd.m-2") ||
                        contains(lines, "# Average Luminance / 1 cd.m-2") ||
                        contains(lines, "# Median Luminous flux density (Brightness) / 1 lm.m-2") ||
                        contains(lines, "# Average Luminous flux density (Brightness) / 1 lm.m-2");

  expectTiles(dir.path(), lines);
  const bool permuted = std::find(c.options.begin(), c.options.end(), "-C3412") != c.options.end();
  const std::array<int, 4> positions =
      permuted ? std::array<int, 4>{3, 4, 1, 2} : std::array<int, 4>{1, 2, 3, 4};
  expectHistogram(dir / "x_histogram.csv", block(lines, "# Image histogram, lossless", 1), 7,
                  positions);
  expectHistogram(dir / "x_darkstrip_histogram.csv",
                  block(lines, "# Dark strip histogram, lossless", 1), 6, positions);
  const std::vector<std::string> luminances = expectPercentiles(dir.path(), lines, ycgm);
  EXPECT_EQ(luminances.empty(), !exposure);
  expectLightAndSummary(dir.path(), lines, ycgm, exposure);

  e2e::writeFile(dir / "out.txt", run.out);
  expectGlowtabTablesAgrees(dir.path(), ycgm);

  // The run's row repeats the tables' numbers, digit for digit.
  const Csv runCsv = readCsv(dir / "x_run.csv");
  ASSERT_EQ(runCsv.size(), 2u);
  ASSERT_EQ(runCsv[0].size(), 28u);
  ASSERT_EQ(runCsv[1].size(), 28u);
  std::map<std::string, std::string> row;
  for (std::size_t i = 0; i < 28; ++i) row[runCsv[0][i]] = runCsv[1][i];
  EXPECT_EQ(row["completed"], "true");
  EXPECT_EQ(row["stop"], "");
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string name = "L_p" + std::to_string(kPercentileLevels[i]) + "_cd_m2";
    EXPECT_EQ(row[name], luminances.empty() ? "" : luminances[i]) << name;
  }
  const Csv summary = readCsv(dir / "x_summary.csv");
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(row["average_" + summary[k + 1][0]], summary[k + 1][1]);
  const auto q = quantities(dir.path());
  EXPECT_EQ(row["illuminance_lx"], q.count("illuminance") ? q.at("illuminance") : "");
  EXPECT_EQ(row["sqm_cd_m2"], q.count("SQM luminance") ? q.at("SQM luminance") : "");
}

INSTANTIATE_TEST_SUITE_P(Agreement, CsvAgreementPipeline, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
