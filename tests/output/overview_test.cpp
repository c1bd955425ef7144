/*
 * Pins the one-line summary of a run down to the character, first as text and then as appended to
 * a file in the current directory. RunRecord bundles the inputs of a line, and exampleRun() fills
 * them with figures whose averages work out by hand. Tests then change single fields and compare
 * the result with kExampleLine or a slice of it. The file tests share a fixture that moves the
 * process into a temporary folder, and the last one forks many writers onto the same file.
 */
#include "output/overview.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output_test_util.h"

namespace {

// What one run leaves for its overview line.
struct RunRecord {
  Settings s;
  FrameGeometry g;
  ExifInfo info;
  Calibration cal;
  DarkState dark;
  // Indexed by cell position from 0, whereas the colour positions in the settings count from 1.
  ImageTotals totals[4];

  std::string text() const { return overviewText(s, g, info, cal, dark, totals); }
};

// A run of img0815 with an info file: 1/2 s, f/2.8, ISO 400, 7.1 mm.
RunRecord exampleRun() {
  RunRecord r;
  r.g.mainBaseName = "img0815";
  r.info.exposureTime = 0.5;
  r.info.fNumber = 2.8;
  r.info.isoSpeed = 400;
  r.cal.focalLength = 7.1;
  r.cal.luminanceBase = 0.0123456;
  r.info.timeTaken = "21:05:33";
  r.info.dateTaken = "2003:07:05";
  r.dark.darkLevel = 128;
  // Per position: sum, cells, non-zero cells.
  const double sums[4] = {2000.0, 4001.0, 1300.0, 10000.0};
  const std::int64_t cells[4] = {10, 10, 10, 20};
  // Differs from the cell count in two positions, so that dividing by the wrong count shows: 720 /
  // 10 would give 72 instead of 90.
  const std::int64_t nonZero[4] = {8, 10, 4, 20};
  for (int p = 0; p < 4; ++p) {
    r.totals[p].sum = sums[p];
    r.totals[p].cellCount = cells[p];
    r.totals[p].nonZeroCount = nonZero[p];
  }
  return r;
}

// (2000 - 1280) / 8 = 90, (4001 - 1280) / 10 = 272.1, (1300 - 1280) / 4 = 5,
// (10000 - 2560) / 20 = 372.
const char* const kExampleLine =
    "img0815  0.500  2.8 400   7.1 0.012     90.0  272.1    5.0  372.0 21:05:33 2003:07:05";

TEST(OverviewText, FieldsAndWidths) {
  EXPECT_EQ(exampleRun().text(), std::string(kExampleLine) + "\n");
}

TEST(OverviewText, AveragesFollowTheColourPositions) {
  RunRecord r = exampleRun();
  // The first colour column now takes position 4, that is totals[3] with 372.0, and the last one
  // takes position 1 with 90.0.
  r.s.colourPositions = {4, 3, 2, 1};
  EXPECT_EQ(r.text(),
            "img0815  0.500  2.8 400   7.1 0.012    372.0    5.0  272.1   90.0 21:05:33 "
            "2003:07:05\n");
}

TEST(OverviewText, WithoutInfoFile) {
  RunRecord r;
  r.g.mainBaseName = "a";
  // Exposure fields 0, coefficient 0, no time and date: two blanks at the end.
  EXPECT_EQ(r.text(), "a  0.000  0.0   0   0.0 0.0        0.0    0.0    0.0    0.0  \n");
}

TEST(OverviewText, ColourWithoutNonZeroCellsShowsZero) {
  RunRecord r = exampleRun();
  // The sum stays at 4001, so a plain division would be 2721 / 0; the column has to read 0.0
  // instead.
  r.totals[1].nonZeroCount = 0;
  const std::string line = r.text();
  // The averages start at column 37, after the name and the exposure fields, and take four columns
  // of 7 characters.
  EXPECT_EQ(line.substr(37, 28), "   90.0    0.0    5.0  372.0");
}

TEST(OverviewText, WideFieldsAreWrittenWhole) {
  RunRecord r = exampleRun();
  r.info.exposureTime = 1234.5;
  r.info.isoSpeed = 12800;
  // An exact tie at one decimal: 12345.3 is expected, where rounding half to even would give
  // 12345.2.
  r.cal.focalLength = 12345.25;
  EXPECT_EQ(r.text().substr(0, 32), "img08151234.500  2.81280012345.3");
}

TEST(OverviewText, HeadingLinesFollowTheNameLength) {
  const char* const rgb =
      "Expos.  f/ ISO foc.  val2lumi.  R     G1     G2     B     taken at UTC+1h";
  const char* const ycgm =
      "Expos.  f/ ISO foc.  val2lumi.  Y     C      G      M     taken at UTC+1h";
  const char* const second =
      "    durat.        length  coeff.    pixel values averages     time      date";
  struct Case {
    std::string name;
    bool ycgm;
    // Name length less the two letters of "No", but not below 0: 7 gives 5, 3 gives 1, and both 2
    // and 1 give 0.
    int blanks;
  } cases[] = {
      {"img0815", false, 5},
      {"img0815", true, 5},
      {"ab", false, 0},
      {"a", false, 0},
      {"abc", true, 1},
  };
  for (const auto& c : cases) {
    RunRecord r = exampleRun();
    r.g.mainBaseName = c.name;
    r.s.ycgmColours = c.ycgm;
    r.s.overviewHeading = true;
    const auto lines = e2e::lines(r.text());
    ASSERT_EQ(lines.size(), 3u) << c.name;
    const std::string pad(static_cast<std::size_t>(c.blanks), ' ');
    EXPECT_EQ(lines[0], "No  " + pad + (c.ycgm ? ycgm : rgb)) << c.name;
    EXPECT_EQ(lines[1], pad + second) << c.name;
    EXPECT_EQ(lines[2].substr(0, c.name.size()), c.name);
  }
}

// Appending in a folder of its own: the run sequence calls it in the current
// directory.
class OverviewFileTest : public ::testing::Test {
 protected:
  outtest::TempDir dir;
  std::string previous;
  void SetUp() override {
    char buf[4096];
    previous = ::getcwd(buf, sizeof buf) ? buf : "/";
    // The working directory belongs to the whole process. A failed change ends the test here,
    // before its body could append to a file elsewhere.
    ASSERT_EQ(::chdir(dir.path.c_str()), 0);
  }
  // Runs before the dir member is destroyed, so the process has left the folder by the time it is
  // removed.
  void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }
  static void append(const RunRecord& r) {
    appendOverviewLine(r.s, r.g, r.info, r.cal, r.dark, r.totals);
  }
};

TEST_F(OverviewFileTest, CreatedWhenMissingThenAppended) {
  RunRecord r = exampleRun();
  append(r);
  EXPECT_EQ(e2e::readFile(dir.file(kOverviewFile)), std::string(kExampleLine) + "\n");
  r.s.overviewHeading = true;
  append(r);
  const auto lines = e2e::lines(e2e::readFile(dir.file(kOverviewFile)));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kExampleLine);
  EXPECT_EQ(lines[1].substr(0, 9), "No       ");  // heading also into a file with lines
  EXPECT_EQ(lines[3], kExampleLine);
}

TEST_F(OverviewFileTest, FolderThatCannotTakeTheFileEndsTheRun) {
  // Opening a folder for writing fails whatever the user's rights, which permission bits would not
  // ensure for root.
  ASSERT_EQ(::mkdir(dir.file(kOverviewFile).c_str(), 0755), 0);  // a folder in its place
  try {
    append(exampleRun());
    FAIL() << "no run end";
  } catch (const RunEnd& end) {
    EXPECT_NE(end.code, 0);
  }
}

TEST_F(OverviewFileTest, ConcurrentRunsLeaveWholeLines) {
  // Many processes append at once, each with the heading lines and a long
  // name, so that a line written in pieces would show.
  constexpr int kRuns = 40;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RunRecord r = exampleRun();
      r.s.overviewHeading = true;
      r.g.mainBaseName = "run" + std::to_string(i) + std::string(200, 'x');
      int status = 0;
      try {
        for (int k = 0; k < 5; ++k) append(r);
      } catch (const RunEnd& end) {
        // A run end with code 0 is still an append that did not finish, so it is turned into a
        // failure the parent can see.
        status = end.code == 0 ? 1 : end.code;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  // The file is complete only once each child has ended, so all are collected before it is read.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = e2e::readFile(dir.file(kOverviewFile));
  const auto lines = e2e::lines(text);
  // 3 lines x 5 appends x 40 runs = 600; this also keeps lines[i + 2] below within bounds.
  ASSERT_EQ(lines.size(), 3u * 5u * kRuns);
  ASSERT_EQ(text.back(), '\n');
  // Every group of three is one run's heading and line, in order.
  const std::string tail = std::string(kExampleLine).substr(7);
  int seen[kRuns] = {};
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    ASSERT_EQ(lines[i].substr(0, 4), "No  ") << i;
    ASSERT_EQ(lines[i + 1].substr(0, 4), std::string(4, ' ')) << i;
    const std::string& line = lines[i + 2];
    ASSERT_GT(line.size(), tail.size());
    // The runs differ only in their name, so whatever precedes the common tail is the name.
    const std::string name = line.substr(0, line.size() - tail.size());
    EXPECT_EQ(line.substr(name.size()), tail) << i;
    ASSERT_EQ(name.substr(name.size() - 200), std::string(200, 'x'));
    // Conversion stops at the first 'x': "17xxx..." gives 17.
    const int run = std::stoi(name.substr(3));
    ASSERT_TRUE(run >= 0 && run < kRuns);
    // Ties the heading to the line below it: run 17 has a name of 3 + 2 + 200 = 205 characters, so
    // its heading has 4 + 203 + 73 = 280.
    EXPECT_EQ(lines[i].size(), 4 + (name.size() - 2) + 73u);
    ++seen[run];
  }
  // Exactly five for each run means that no append was lost or overwritten by another process.
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(seen[i], 5) << "run " << i;
}

}  // namespace
