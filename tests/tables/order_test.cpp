// Stored outputs whose numbers touch so that a line has more than one
// reading: the order of the tables settles them (tile rows and columns in
// sequence, histogram values rising, a colour's histogram counts adding up to
// the cells of the tiles), and where it cannot, the output is refused with the
// line number. The outputs are made here with printf formats of glowtab's
// field widths, not with the reader's layouts.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "results.h"

namespace {

using tables::ReadOutcome;

std::string format(const char* f, ...) {
  char buffer[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

// An output of a frame without DarkStrip and without exposure data: `rows` x
// `columns` tiles of `cells` cells each, then the histogram lines given.
struct Output {
  int rows = 1, columns = 40;
  long cells = 50000;
  std::vector<std::string> histogram;
  bool closing = true;
  bool cutInHistogram = false;            // the output ends after the histogram lines
  std::vector<std::pair<int, int>> skip;  // tiles left out (row, column)
};

std::string text(const Output& o) {
  std::string t = "\nResults of \"glowtab\" (version 1.17) with parameters:\n  wide.pgm -nr\n\n";
  t += "#c li count  min  Rav  max  ovf   min  G1   max  ovf   min  G2   max  ovf   min  Bav  max  ovf\n";
  t += "#percentils:  10   50   90       etc.\n";
  for (int r = 1; r <= o.rows; ++r) {
    for (int c = 0; c < o.columns; ++c) {
      if (std::find(o.skip.begin(), o.skip.end(), std::pair{r, c}) != o.skip.end()) continue;
      t += format("%2d%3d%5ld", r, c, o.cells);
      for (int k = 0; k < 4; ++k) t += format("%6d%5d%5d%5d", 100, 150, 200, 0);
      t += "\n          ";
      for (int k = 0; k < 4; ++k) t += format("%6d%5d%5d%5ld", 110, 150, 190, o.cells);
      t += "\n";
    }
  }
  t += "\n# Image histogram, lossless\n# value   R     G1     G2      B   counts \n";
  for (const std::string& l : o.histogram) t += l + "\n";
  if (o.cutInHistogram) return t;
  t += "\n# Image percentils         \n# %    R     G1    G2    B readings\n";
  t += "  1   100   100   100   100\n\n# dark=0 has been substracted from all values\n";
  if (o.closing) t += "\nEnd of results of \"glowtab\" (version 1.17) with parameters:\n  wide.pgm -nr\n\n";
  return t;
}

// The line number of the first line that starts with `start`.
std::size_t lineOf(const std::string& t, const std::string& start) {
  const std::size_t at = t.find("\n" + start);
  return static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n')) + 1;
}

// 101 rows of 101 tiles: tile row 101 at column 100 prints "101100", which
// also reads as row 10 at column 1100.
TEST(TileOrder, RowsAndColumnsAbove99) {
  Output o;
  o.rows = o.columns = 101;
  o.cells = 256;
  o.histogram = {format("%4d%7ld%7ld%7ld%7ld", 150, 101L * 101 * 256, 101L * 101 * 256, 101L * 101 * 256,
                        101L * 101 * 256)};
  const std::string t = text(o);
  ASSERT_NE(t.find("\n101100  256   100  150"), std::string::npos);
  tables::Results r;
  const auto report = tables::readResults(t, r);
  ASSERT_EQ(report.outcome, ReadOutcome::Complete) << report.message;
  ASSERT_EQ(r.tiles.size(), 101u * 101u);
  for (std::size_t i = 0; i < r.tiles.size(); ++i) {
    ASSERT_EQ(r.tiles[i].row, std::to_string(i / 101 + 1));
    ASSERT_EQ(r.tiles[i].column, std::to_string(i % 101));
    ASSERT_EQ(r.tiles[i].count, "256");
  }
}

// A tile left out, or a row longer than the first: no reading is the next tile.
TEST(TileOrder, TilesOutOfSequenceAreRefused) {
  for (const auto& [skip, line] : {std::pair{std::pair{1, 1}, std::string(" 1  2")},
                                   std::pair{std::pair{2, 0}, std::string(" 2  1")}}) {
    Output o;
    o.rows = 2;
    o.columns = 3;
    o.cells = 256;
    o.skip = {skip};
    o.histogram = {format("%4d%7d%7d%7d%7d", 150, 5, 5, 5, 5)};
    const std::string t = text(o);
    tables::Results r;
    const auto report = tables::readResults(t, r);
    EXPECT_EQ(report.outcome, ReadOutcome::NotGlowtab) << line;
    EXPECT_EQ(report.line, lineOf(t, line)) << report.message;
    EXPECT_NE(report.message.find("out of sequence"), std::string::npos) << report.message;
  }
}

// "158621363518182367318235691444375" is the value 15862 and four counts of 7
// digits, or the value 1586 with counts 2136351, 8182367, 3182356, 91444375.
const std::string kTouching = "158621363518182367318235691444375";
const long kCounts[4] = {1363518, 1823673, 1823569, 1444375};

// The rest of `cells` cells at one value, so that with the touching line each
// colour's counts add up to them.
std::string restAt(int value, long cells) {
  return format("%4d%7ld%7ld%7ld%7ld", value, cells - kCounts[0], cells - kCounts[1], cells - kCounts[2],
                cells - kCounts[3]);
}

struct HistogramCase {
  const char* name;
  Output output;
  std::vector<std::string> values;  // expected, or empty: refused at the touching line
};

void PrintTo(const HistogramCase& c, std::ostream* os) { *os << c.name; }

// 40 tiles of `cells` cells each (`rows` rows of them).
Output histogramOutput(std::vector<std::string> lines, long cells = 50000, bool cut = false, int rows = 1) {
  Output o;
  o.cells = cells;
  o.rows = rows;
  o.histogram = std::move(lines);
  o.cutInHistogram = cut;
  return o;
}

const HistogramCase kHistograms[] = {
    // After 15861 only 15862 rises.
    {"TheRiseDecides", histogramOutput({restAt(15861, 2000000), kTouching}), {"15861", "15862"}},
    // As the first row, before 15000, only 1586 rises to the next row; of its
    // readings (one of the four counts with 8 digits), the one whose counts
    // add up to the cells (50 x 40 x 50000) with those of the next row.
    {"TheRiseAndTheSumsDecideAtTheFirstRow",
     histogramOutput({kTouching, format("%4d%7d%7d%7d%7d", 15000, 100000000 - 2136351, 100000000 - 8182367,
                                        100000000 - 3182356, 100000000 - 91444375)},
                     50000, false, 50),
     {"1586", "15000"}},
    // Its readings with the value 1586 all rise: refused.
    {"TheRiseAloneLeavesTheCounts", histogramOutput({kTouching, format("%4d%7d%7d%7d%7d", 15000, 1, 1, 1, 1)}),
     {}},
    // After 100 both rise; the cells of the tiles (40 x 50000) decide for 15862.
    {"TheSumsDecide", histogramOutput({restAt(100, 2000000), kTouching}), {"100", "15862"}},
    // The cells (40 x 49999) fit neither reading.
    {"NothingDecides", histogramOutput({restAt(100, 2000000), kTouching}, 49999), {}},
    // A run cut off in its histogram: the sums do not hold.
    {"NoSumsInACutHistogram", histogramOutput({restAt(100, 2000000), kTouching}, 50000, true), {}},
    // Values that fall.
    {"ValuesThatFall",
     histogramOutput({format("%4d%7d%7d%7d%7d", 200, 1, 1, 1, 1), format("%4d%7d%7d%7d%7d", 100, 1, 1, 1, 1)}),
     {}},
};

class HistogramOrder : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(HistogramOrder, SettledOrRefused) {
  const HistogramCase& c = GetParam();
  const std::string t = text(c.output);
  tables::Results r;
  const auto report = tables::readResults(t, r);
  if (c.values.empty()) {
    EXPECT_EQ(report.outcome, ReadOutcome::NotGlowtab) << report.message;
    EXPECT_TRUE(report.ambiguous || report.message.find("does not rise") != std::string::npos) << report.message;
    EXPECT_GT(report.line, 0u);
    return;
  }
  ASSERT_NE(report.outcome, ReadOutcome::NotGlowtab) << report.message;
  std::vector<std::string> values;
  for (const auto& row : r.imageRows) values.push_back(row.value);
  EXPECT_EQ(values, c.values);
  for (const auto& row : r.imageRows) {
    if (row.value == "15862") {
      EXPECT_EQ(row.counts, (std::array<std::string, 4>{"1363518", "1823673", "1823569", "1444375"}));
    }
    if (row.value == "1586") {
      EXPECT_EQ(row.counts, (std::array<std::string, 4>{"2136351", "8182367", "3182356", "91444375"}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HistogramOrder, ::testing::ValuesIn(kHistograms),
                         [](const auto& info) { return std::string(info.param.name); });

// The line number of a refusal is that of the line that cannot be settled.
TEST(HistogramOrderLine, NamesTheTouchingLine) {
  const std::string t = text(histogramOutput({restAt(100, 2000000), kTouching}, 49999));
  tables::Results r;
  const auto report = tables::readResults(t, r);
  ASSERT_TRUE(report.ambiguous) << report.message;
  EXPECT_EQ(report.line, lineOf(t, kTouching));
  EXPECT_NE(report.message.find(kTouching), std::string::npos);
}

}  // namespace
