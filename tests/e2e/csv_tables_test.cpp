// The CSV files of -X: which files a command line writes, exact numbers, the
// rows a stopped run keeps with the run's row saying where it stopped, the
// checks against the inputs, and quoted text fields.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

const char* const kSuffixes[] = {"_tiles.csv",       "_histogram.csv", "_darkstrip_histogram.csv",
                                 "_percentiles.csv", "_light.csv",     "_summary.csv",
                                 "_run.csv"};

std::vector<std::string> csvFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".csv") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> expectedNames(const std::string& prefix) {
  std::vector<std::string> names;
  for (const char* s : kSuffixes) names.push_back(prefix + s);
  std::sort(names.begin(), names.end());
  return names;
}

// A small camera-raw-like frame (maximum 4095: a DarkStrip in tile column 0).
std::string stripFrame(unsigned stripValue) {
  return e2e::pgm(160, 100, 4095, [stripValue](int x, int y) {
    return x < 64 ? stripValue : 200u + static_cast<unsigned>((x * 37 + y * 11) % 300);
  });
}

// The run's row as header name -> field (no field of these runs is quoted).
std::map<std::string, std::string> runRow(const std::string& path) {
  const auto lines = e2e::lines(e2e::readFile(path));
  std::map<std::string, std::string> row;
  if (lines.size() != 2) return row;
  const auto names = e2e::splitAt(lines[0], ',');
  const auto fields = e2e::splitAt(lines[1], ',');
  for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
  return row;
}

std::size_t lineCount(const std::string& path) { return e2e::lines(e2e::readFile(path)).size(); }

TEST(CsvTables, CommandLinesNameTheFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string prefix;  // "" for no CSV file
  };
  const std::vector<Case> cases = {
      {{"-Xa"}, "a"}, {{"-X", "b"}, "b"}, {{"-xC"}, "C"},   {{"-X", "sub/d"}, "sub/d"},
      {{}, ""},       {{"-X"}, ""},       {{"-X", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no -X" : c.args.back());
    const std::string dir = e2e::makeTempDir();
    std::filesystem::create_directory(dir + "/sub");
    e2e::writeFile(dir + "/f.pgm", stripFrame(100));
    std::vector<std::string> args = {"f.pgm", "-nr"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = e2e::runGlowtab(args, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string folder = c.prefix.rfind("sub/", 0) == 0 ? dir + "/sub" : dir;
    const std::string stem = c.prefix.rfind("sub/", 0) == 0 ? c.prefix.substr(4) : c.prefix;
    EXPECT_EQ(csvFilesIn(folder),
              c.prefix.empty() ? std::vector<std::string>{} : expectedNames(stem));
  }
}

// Reals are those the run computed, written to the last bit: the summary's
// averages of a frame without zeros, overfull cells or black are the plain
// means of each position's samples.
TEST(CsvTables, AveragesAreTheComputedDoubles) {
  const std::string dir = e2e::makeTempDir();
  auto sample = [](int x, int y) { return 1000u + static_cast<unsigned>((x * 31 + y * 17) % 977); };
  e2e::writeFile(dir + "/f.pgm", e2e::pgm(64, 64, 65535, sample));
  const auto r = e2e::runGlowtab({"f.pgm", "-nr", "-Xe"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto summary = e2e::lines(e2e::readFile(dir + "/e_summary.csv"));
  ASSERT_EQ(summary.size(), 5u);
  const auto run = runRow(dir + "/e_run.csv");
  const char* const names[4] = {"R", "G1", "G2", "B"};
  for (int p = 0; p < 4; ++p) {
    long double sum = 0;
    long double n = 0;
    for (int y = p / 2; y < 64; y += 2)
      for (int x = p % 2; x < 64; x += 2) {
        sum += sample(x, y);
        n += 1;
      }
    const double mean = static_cast<double>(sum / n);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, mean);
    const std::string expected(text, end.ptr);
    const auto fields = e2e::splitAt(summary[static_cast<std::size_t>(p) + 1], ',');
    EXPECT_EQ(fields[0], names[p]);
    EXPECT_EQ(fields[1], expected);
    EXPECT_EQ(run.at(std::string("average_") + names[p]), expected);
  }
  EXPECT_EQ(run.at("completed"), "true");
  EXPECT_EQ(run.at("black_level"), "0");
  EXPECT_EQ(run.at("exposure_time_s"), "");  // no info file
}

// How runs end, each with its status, the last line on standard output, the
// run's row and what the table files hold.
TEST(CsvTables, StoppedRunsKeepTheirRowsAndSayWhere) {
  struct Case {
    const char* name;
    unsigned stripValue;
    bool overviewFolder;   // overview_gtb.txt is a folder: the last write fails
    rlim_t fileSizeLimit;  // 0: none
    int status;
    std::string lastLine;  // the last non-empty line of standard output
    std::string stop;      // the run's row's stop field; "-" for no run file
    bool tablesComplete;   // the summary is there (the rows written before a
                           // failed write stay, as in every output file)
  };
  const std::vector<Case> cases = {
      {"a complete run", 100, false, 0, 0, "  f.pgm -nr -Xs", "", true},
      {"an orderly stop after the tile table", 0, false, 0, 65,
       "Some queer situation with dark value, stopping",
       "\"Some queer situation with dark value, stopping\"", false},
      {"a run-time error after the closing heading", 100, true, 0, 5,
       "Runtime Error 5: File access denied.", "Runtime Error 5: File access denied.", true},
      {"a CSV file beyond the file size limit", 100, false, 2000, 101,
       "Runtime Error 101: Disk write error.", "Runtime Error 101: Disk write error.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/f.pgm", stripFrame(c.stripValue));
    std::vector<std::string> args = {"f.pgm", "-nr", "-Xs"};
    if (c.overviewFolder) {
      std::filesystem::create_directory(dir + "/overview_gtb.txt");
      args = {"f.pgm", "-Xs"};
    }
    const rlim_t limit = c.fileSizeLimit;
    const auto r = e2e::runGlowtab(args, dir, "", 60.0, [limit] {
      if (limit == 0) return;
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit l{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(125);
    });
    EXPECT_EQ(r.status, c.status) << r.out;
    auto out = e2e::lines(r.out);
    while (!out.empty() && out.back().empty()) out.pop_back();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), c.lastLine);

    const std::string runFile = e2e::readFile(dir + "/s_run.csv");
    const auto runLines = e2e::lines(runFile);
    ASSERT_EQ(runLines.size(), 2u) << runFile;
    const std::string ending = std::string(c.status == 0 ? "true," : "false,") + c.stop;
    EXPECT_EQ(runLines[1].substr(runLines[1].size() - std::min(runLines[1].size(), ending.size())),
              ending);

    // Every tile row the text closed is in the tile file (in whole rows of
    // four colours when no write failed).
    std::size_t tileLines = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] == "#percentils:  10   50   90       etc.")
        for (std::size_t j = i + 1;
             j < out.size() && !out[j].empty() && out[j][0] != '#' && out[j].rfind("Some", 0) != 0;
             ++j)
          ++tileLines;
    if (c.fileSizeLimit == 0) {
      EXPECT_EQ(lineCount(dir + "/s_tiles.csv"), 1 + tileLines / 2 * 4);
    } else {
      EXPECT_LE(e2e::readFile(dir + "/s_tiles.csv").size(), c.fileSizeLimit);
    }
    EXPECT_EQ(lineCount(dir + "/s_summary.csv"), c.tablesComplete ? 5u : 1u);
  }
}

// A CSV file that would be one of the inputs, or another output, stops the
// run before anything is written; the files already there are kept.
TEST(CsvTables, NamesThatMeetInputsOrOutputsStopTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-Ip_light.csv", "-Xp"}, "An output file is one of the input files."},
      {{"-X", "p", "-Np_run.csv"}, "Two output files are the same file."},
      {{"-Xp", "-Xp_light.csv"}, ""},  // the last -X wins: no file meets another
  };
  const std::string info = "Exposure time: 4.000 s\nISO equiv.   : 400\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string dir = e2e::makeTempDir();
    e2e::writeFile(dir + "/f.pgm", stripFrame(100));
    e2e::writeFile(dir + "/p_light.csv", info);
    std::vector<std::string> args = {"f.pgm", "-nr"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = e2e::runGlowtab(args, dir);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(csvFilesIn(dir).size(), 8u);
    } else {
      EXPECT_EQ(r.status, 64);
      EXPECT_TRUE(e2e::hasLine(r.out, c.message)) << r.out;
      EXPECT_EQ(csvFilesIn(dir), std::vector<std::string>{"p_light.csv"});
    }
    EXPECT_EQ(e2e::readFile(dir + "/p_light.csv"), info);
  }
}

// A run killed while it waits for its frame (a FIFO that gives the header and
// a few rows, then nothing) leaves the run's file with its header row alone.
TEST(CsvTables, AKilledRunLeavesTheRunHeaderAlone) {
  const std::string dir = e2e::makeTempDir();
  const std::string fifo = dir + "/f.pgm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for reading and writing, so that neither side waits to open it.
  const int fd = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const std::string frame = stripFrame(100);
  const std::string start = frame.substr(0, frame.size() / 2);
  ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
  const auto r = e2e::runGlowtab({"f.pgm", "-nr", "-Xk"}, dir, "", 1.0);
  ::close(fd);
  EXPECT_EQ(r.status, -1);  // killed at the time limit
  const auto lines = e2e::lines(e2e::readFile(dir + "/k_run.csv"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 16), "frame,date,time,");
}

TEST(CsvTables, TextFieldsAreQuotedWhereTheyHoldACommaOrAQuote) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/a,\"b\".pgm", stripFrame(100));
  const auto r = e2e::runGlowtab({"a,\"b\".pgm", "-nr", "-Xq"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto lines = e2e::lines(e2e::readFile(dir + "/q_run.csv"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 10), "\"a,\"\"b\"\"\",");
}

}  // namespace
