// glowtab-tables --series: run summaries and stored outputs in one table, in
// the name order of glowtab-merge-overview (sort -V), and the inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "series.h"
#include "tables_util.h"

namespace {

using tables_test::sibling;

// The order of `LC_ALL=C sort -V`, which glowtab-merge-overview sorts by.
TEST(SeriesOrder, AsSortV) {
  if (!e2e::haveTool("sort")) SKIP_FOR_MISSING("sort is not installed");
  // Names equal but for leading zeros (night_2 and night_02, n01 and n001) and the empty name, a
  // blank line in names.txt, are the hard cases.
  std::vector<std::string> names = {"night_10", "night_2",  "night_1",   "night_02", "night_2a", "night_2.b",
                                    "IMG_0815", "img0815",  "img.0815",  "a~b",      "a-b",      "ab",
                                    "night",    "night_",   "x1.tar.gz", "x1.tar",   "x10",      "X2",
                                    "n1.5",     "n1.10",    "n01",       "n001",     "",         "_a"};
  const std::string dir = e2e::makeTempDir();
  std::string list;
  for (const auto& n : names) list += n + "\n";
  e2e::writeFile(dir + "/names.txt", list);
  const auto sorted = e2e::runProgram("sh", {"-c", "LC_ALL=C sort -V names.txt"}, dir);
  ASSERT_EQ(sorted.status, 0);
  // The sort is stable, so names that compareNames calls equal would stay in list order. There n01
  // stands before n001, while sort puts n001 first, so such a tie would show as a difference.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return tables::compareNames(a, b) < 0; });
  std::string ours;
  for (const auto& n : names) ours += n + "\n";
  EXPECT_EQ(ours, sorted.out);
}

// Each test gets its own folder of sample frames; run() stores a glowtab output there and series()
// hands such files to glowtab-tables.
class SeriesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = e2e::makeTempDir();
    std::filesystem::create_directory(dir_ + "/s");
    // The numbers are out of order, and 10 sorts before 2 as plain text, so neither creation order
    // nor byte order passes for name order. A failed assertion here keeps the test body from
    // running.
    for (int n : {2, 10, 3}) ASSERT_EQ(e2e::runProgram(sibling("make_sample"), {"s", std::to_string(n)}, dir_).status, 0);
    // From here on the programs run inside the sample folder, so the tests can pass bare file
    // names.
    dir_ += "/s";
  }
  // Returns the bare name of the stored output, which series() resolves in dir_. A second run of
  // the same frame overwrites the first one's file.
  std::string run(const std::string& frame, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {frame + ".pgm", "-I" + frame + ".txt", "-D", "dark.pgm", "-O4095", "-nr"};
    args.insert(args.end(), options.begin(), options.end());
    const auto g = e2e::runGlowtab(args, dir_);
    e2e::writeFile(dir_ + "/" + frame + ".out", g.out);
    return frame + ".out";
  }
  // Files are passed in the caller's order; an empty list leaves --series without inputs.
  e2e::RunResult series(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--series"};
    args.insert(args.end(), files.begin(), files.end());
    return e2e::runProgram(GLOWTAB_TABLES_BINARY, args, dir_);
  }
  std::string dir_;
};

// A run summary file and stored outputs, a run that stopped before its heading
// and one that stopped in its tables: one row each, by frame name.
TEST_F(SeriesFolder, SummariesAndOutputsInNameOrder) {
  const std::string tenth = run("night_10"), third = run("night_3");
  ASSERT_EQ(e2e::runProgram(GLOWTAB_TABLES_BINARY, {"-p", "second", run("night_2")}, dir_).status, 0);
  const std::string whole = e2e::readFile(dir_ + "/" + third);
  // The text before the percentiles heading still names the frame, so this row has a frame name
  // but counts as incomplete.
  e2e::writeFile(dir_ + "/cut.out", whole.substr(0, whole.find("# Image percentils")));
  e2e::writeFile(dir_ + "/lost.out", "\nThe Main Frame not found.\n\n");
  // The inputs are given out of name order, so the order of the rows has to come from the program.
  const auto r = series({tenth, "second_run.csv", "lost.out", "cut.out", third});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = e2e::lines(r.out);
  ASSERT_EQ(lines.size(), 6u);
  std::vector<std::string> order;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = e2e::splitAt(lines[i], ',');
    ASSERT_EQ(f.size(), 29u) << lines[i];
    // File, frame, completeness and reason are joined by blanks: an empty frame shows as two
    // blanks in a row, an empty reason as a blank at the end.
    order.push_back(f[0] + " " + f[1] + " " + f[27] + " " + f[28]);
  }
  // lost.out has no frame name and comes first; second_run.csv is placed by its frame night_2, not
  // by its file name.
  EXPECT_EQ(order, (std::vector<std::string>{"lost.out  false The Main Frame not found.", "second_run.csv night_2 true ",
                                             "cut.out night_3 false output cut off", "night_3.out night_3 true ",
                                             "night_10.out night_10 true "}));
  // The row of the run summary file is that file's row.
  const auto summary = e2e::lines(e2e::readFile(dir_ + "/second_run.csv"));
  EXPECT_EQ(lines[2], "second_run.csv," + summary[1]);
}

TEST_F(SeriesFolder, Refusals) {
  const std::string rgb = run("night_2"), ycgm = run("night_3", {"-CYCGM"});
  e2e::writeFile(dir_ + "/other.txt", "tile_row,tile_column\n1,2\n");
  e2e::writeFile(dir_ + "/bad_run.csv", "frame,date,time,exposure_time_s\nx,y,z,1\n");
  // Each bad input follows a good one, so the empty standard output checked below shows that no
  // row is written before a later input is refused. /dev/zero never ends and has no line break, so
  // the reader must stop at the NUL byte.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{rgb, ycgm}, "have different colour systems"},
      {{rgb, "other.txt"}, "other.txt: not a standard output of glowtab"},
      {{rgb, "bad_run.csv"}, "bad_run.csv: not a run summary"},
      {{rgb, "/dev/zero"}, "/dev/zero: not a standard output of glowtab (line 1: holds a NUL byte)"},
  };
  for (const auto& [files, message] : cases) {
    const auto r = series(files);
    EXPECT_EQ(r.status, 65) << message;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  // A missing file has its own status, apart from the 65 for unusable content.
  EXPECT_EQ(series({rgb, "nothere.txt"}).status, 66);
  // Standard output appended to one of the inputs.
  const std::string before = e2e::readFile(dir_ + "/" + rgb);
  // With >> the shell leaves the file's content in place, where > would empty it before the
  // program starts. The comparison below can therefore show that nothing was appended.
  const auto r = e2e::runProgram("sh", {"-c", std::string(GLOWTAB_TABLES_BINARY) + " --series " + rgb + " >> " + rgb}, dir_);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("standard output: is the input"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::readFile(dir_ + "/" + rgb), before);
  EXPECT_EQ(series({}).status, 64);
}

}  // namespace
