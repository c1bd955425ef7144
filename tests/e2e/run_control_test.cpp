// End-to-end: how a run starts and ends — usage text, orderly stops, the final
// line end, run-time errors and exit statuses.
#include <gtest/gtest.h>

#include "e2e/e2e_util.h"

using e2e::runGlowtab;
using e2e::runProgram;

namespace {

// One command line with its exact standard output and exit status. The first argument also labels
// a failure, so `args` must not be empty.
struct StopCase {
  std::vector<std::string> args;
  std::string expectedOut;
  int status;
};

// GoogleTest builds a new fixture for each test, so every test starts in its own fresh folder, and
// a frame it did not write itself is really missing.
class RunControl : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::makeTempDir(); }
  std::string dir;
};

TEST_F(RunControl, UsageTextForNoArgumentAndHelpOptions) {
  auto plain = runGlowtab({}, dir);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  // Stops the test on a short output, since the `size() - 2` below would wrap around on an empty
  // one.
  ASSERT_GT(plain.out.size(), 100u);
  // `rfind` with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(plain.out.rfind("\n glowtab <graymap file> [options]\n", 0), 0u);
  // The usage text ends with its own line end, then the end handler's one.
  EXPECT_EQ(plain.out.substr(plain.out.size() - 2), "\n\n");
  EXPECT_NE(plain.out.find("-T# divider to get cd/m2, default  56.0\n"), std::string::npos);
  // Every spelling is held against the output of the run without arguments, so the text itself
  // needs checking only once.
  for (const char* help : {"-h", "-H", "-Hx", "-?", "--anything", "--"}) {
    auto r = runGlowtab({help}, dir);
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, plain.out) << help;
    EXPECT_EQ(r.err, "") << help;
  }
  // The help option reports the settings read before it.
  auto t60 = runGlowtab({"-T60", "-H"}, dir);
  EXPECT_NE(t60.out.find("-T# divider to get cd/m2, default  60.0\n"), std::string::npos);
  auto ycgm = runGlowtab({"-CYCGM", "-H"}, dir);
  EXPECT_NE(ycgm.out.find("\n    1.300 0.000-0.372 0.000\n"), std::string::npos);
  EXPECT_NE(ycgm.out.find("\n    1.000 1.060 1.240 1.310\n"), std::string::npos);
  EXPECT_NE(ycgm.out.find("\n    1.300 0.000-0.300 0.000\n"), std::string::npos);
  // A `-Cfuji` after `-CYCGM` leaves the help text as `-CYCGM` alone gives it.
  auto both = runGlowtab({"-CYCGM", "-Cfuji", "-H"}, dir);
  EXPECT_EQ(both.out, ycgm.out);
  // The last row looked for repeats the three option values; the line ends around each row make it
  // match as a whole line.
  auto ml = runGlowtab({"-ML0.2:0.7:0.1", "-H"}, dir);
  EXPECT_NE(ml.out.find("\n    0.552 0.700 0.107\n"), std::string::npos);
  EXPECT_NE(ml.out.find("\n    2.758  1.00 1.071\n"), std::string::npos);
  EXPECT_NE(ml.out.find("\n    0.200 0.700 0.100\n"), std::string::npos);
}

TEST_F(RunControl, OrderlyStopsWriteOneLineThenTheFinalLineEnd) {
  // Wrong parameters end with 64 and missing input with 66. Each text ends in two line ends, its
  // own and the final one.
  const std::vector<StopCase> cases = {
      {{"-BL0"}, "-bL parameter is wrong\n\n", 64},
      {{"-BL0.1:0"}, "-bL parameter is wrong\n\n", 64},
      // The tile check comes before the main frame is looked for.
      {{"missing.pgm", "-S1"}, "Please, choose a larger tile size\n\n", 64},
      {{"missing.pgm", "-S", "8:1"}, "Please, choose a larger tile size\n\n", 64},
      {{"missing.pgm", "-SM1"}, "Please, choose larger parameters for smoothing than 1\n\n", 64},
      {{"missing.pgm", "-SM50:1"}, "Please, choose larger parameters for smoothing than 1\n\n", 64},
      {{"missing.pgm"}, "The Main Frame not found.\n\n", 66},
      // A missing frame is not found whatever its name.
      {{"missing.raw"}, "The Main Frame not found.\n\n", 66},
      {{"nodir/missing.raw"}, "The Main Frame not found.\n\n", 66},
      {{"IMG_0815.CR2"}, "The Main Frame not found.\n\n", 66},
  };
  for (const auto& c : cases) {
    auto r = runGlowtab(c.args, dir);
    // Comparing the whole output also proves that no heading was written before the stop.
    EXPECT_EQ(r.out, c.expectedOut) << c.args[0];
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
}

TEST_F(RunControl, MissingDarkAndOffsetFramesStopBeforeTheHeading) {
  // The main frame has to exist here, or the run would already stop with its own "not found"
  // message.
  e2e::writeFile(dir + "/f.pgm", e2e::pgm(8, 8, 65535, [](int, int) { return 100u; }));
  auto dark = runGlowtab({"f.pgm", "-D", "nodark.pgm", "-nr"}, dir);
  EXPECT_EQ(dark.out, "The Dark Frame not found.\n\n");
  EXPECT_EQ(dark.status, 66);
  auto offset = runGlowtab({"f.pgm", "-Onooffset.pgm", "-nr"}, dir);
  EXPECT_EQ(offset.out, "The Offset Frame not found.\n\n");
  EXPECT_EQ(offset.status, 66);
}

TEST_F(RunControl, FailedWritesToStandardOutputEndWithTheirCode) {
  // Standard output that cannot take the text: "disk full".
  auto full = runProgram("sh", {"-c", std::string("'") + GLOWTAB_BINARY + "' -h > /dev/full"}, dir);
  EXPECT_EQ(full.status, 101);
  EXPECT_EQ(full.err, "");
  // Standard output closed before the start.
  auto closed = runProgram("sh", {"-c", std::string("'") + GLOWTAB_BINARY + "' -h >&-"}, dir);
  EXPECT_NE(closed.status, 0);
  EXPECT_EQ(closed.err, "");
}

TEST_F(RunControl, ShortFrameEndsWithReadErrorAfterTheResultsWritten) {
  std::string frame = e2e::pgm(8, 40, 65535, [](int, int) { return 1000u; });
  // Cuts 100 bytes, which is 50 samples of two bytes, off the end. The header stays whole and
  // still promises 40 rows, so the failure comes while samples are read.
  frame.resize(frame.size() - 100);
  e2e::writeFile(dir + "/short.pgm", frame);
  auto r = runGlowtab({"short.pgm", "-S2", "-nr"}, dir);
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "");
  // The opening heading must still be there: output written before the error is kept.
  EXPECT_EQ(r.out.rfind("\nResults of \"glowtab\" (version 1.17) with parameters:\n  short.pgm -S2 -nr\n", 0), 0u);
  const std::string tail = "\n\nRuntime Error 100: Disk read error.\n";
  // Guards the unsigned subtraction in the next check, which would wrap if the output were shorter
  // than the tail.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_FALSE(e2e::fileExists(dir + "/overview_gtb.txt"));
}

}  // namespace
