// End-to-end: runs that used to end as if all were well while their answer was
// wrong: a black level that silently became another, an output that destroyed
// an input or another output, a record sent to nowhere, a terminal command in
// an echo, a valid frame refused or a small one reported as a disk error. Each
// case gives the status, the message and the state of every file afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

constexpr const char* kHeading = "\nResults of \"glowtab\" (version 1.17) with parameters:\n";
constexpr const char* kEndHeading = "\nEnd of results of \"glowtab\" (version 1.17) with parameters:\n";
constexpr const char* kOutputIsInput = "An output file is one of the input files.";
constexpr const char* kOutputsCollide = "Two output files are the same file.";
constexpr double kSeconds = 5.0;

// How the run must end, judged on its standard output.
enum class End {
  stop,        // the message alone (and the final line end), before the results
  stopLater,   // the message after the results heading
  errorLater,  // the run-time error line after the results heading
  complete,    // both headings; the message, when given, is one of the lines
  silent,      // nothing at all: standard output is an input that must not grow
};

using e2e::File;
using e2e::Link;

// Standard output: a pipe the test reads, or a file of the case opened as the
// shell does for "> file" (emptied first) or ">> file".
enum class Into { pipe, truncated, appended };

struct Case {
  std::string name;
  std::vector<File> files;
  std::vector<std::string> args;
  End end;
  int status;
  std::string line;
  std::vector<Link> links = {};
  std::vector<std::string> fifos = {};
  Into into = Into::pipe;
  std::string stdoutFile = {};
  // Files whose bytes differ afterwards (every other file keeps its bytes and
  // no file is created or removed).
  std::vector<File> after = {};
  // Run in a process of its own beside glowtab, in the case's folder, and the
  // symlinks it makes.
  std::function<void(const std::string& dir)> beside = {};
  std::vector<Link> madeBeside = {};
};

// --- inputs ------------------------------------------------------------------

std::string frame(const std::vector<std::string>& comments = {}) {
  return e2e::pgmCells(8, 8, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = 1000u + 100u * p + 3u * cx + 5u * dl;
  }, comments);
}

// A graymap of the given header and as many sample bytes as it promises, so
// that the file is complete.
std::string graymap(const std::string& header, std::size_t sampleBytes) {
  return header + std::string(sampleBytes, '\x07');
}

const std::string kInfo =
    "Date/Time    : 2003:04:05 21:30:00\n"
    "Resolution   : 640 x 480\n"
    "Exposure time: 0.017 s  (1/60)\n"
    "Aperture     : f/2.8\n"
    "ISO equiv.   : 100\n";

const std::string kEarlierRecords =
    "a  1.000  2.8 100   7.1 1.0E-4     1.0    1.0    1.0    1.0  \n"
    "b  2.000  2.8 100   7.1 1.0E-4     2.0    2.0    2.0    2.0  \n";

// Beside the run: waits until glowtab opens the info FIFO (it is then past
// every check made before the outputs are opened), makes the symlink, and
// only then gives the info file, so that glowtab goes on to open the output.
std::function<void(const std::string&)> symlinkWhileHeld(const std::string& fifo,
                                                         const std::string& link,
                                                         const std::string& target) {
  return [=](const std::string& dir) {
    const std::string path = dir + "/" + fifo;
    int fd = -1;
    const auto start = std::chrono::steady_clock::now();
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) ::_exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (::symlink(target.c_str(), (dir + "/" + link).c_str()) != 0) ::_exit(4);
    const bool written = ::write(fd, kInfo.data(), kInfo.size()) == static_cast<ssize_t>(kInfo.size());
    ::close(fd);
    ::_exit(written ? 0 : 5);
  };
}

std::vector<Case> cases() {
  const std::string f = frame();
  const std::string dark100 =
      "# dark=100 has been substracted from the luminances, histograms, percentiles and "
      "summaries; the tile table and the spectral lines show the values as read";
  const std::string outOfRange = "-D black level is out of range";
  const std::string headerBlack = "The black level in the Main Frame header is out of range";
  return {
      // 1: a black level that is a number but no integer of 0 .. 65535.
      {"1: -D with a fraction", {{"f.pgm", f}}, {"f.pgm", "-D2048.5"}, End::stop, 64, outOfRange},
      {"1: -D with an exponent", {{"f.pgm", f}}, {"f.pgm", "-D1e3"}, End::stop, 64, outOfRange},
      // 2: the same range for the header's black level, as a format stop.
      {"2: header black beyond 16 bits", {{"f.pgm", frame({"# 70000 = black"})}}, {"f.pgm"},
       End::stop, 65, headerBlack},
      {"2: negative header black", {{"f.pgm", frame({"# -5 = black"})}}, {"f.pgm"}, End::stop, 65,
       headerBlack},
      // 3: a black comment without a number leaves -D's level.
      {"3: black comment without a number", {{"f.pgm", frame({"#2048 = black"})}},
       {"f.pgm", "-D100", "-nr"}, End::complete, 0, dark100},
      // 4: standard output into an input: "> info.txt" (emptied by the shell, so
      // the message may stand there) and ">> f.pgm" (left as it was).
      {"4: standard output emptied the info file", {{"f.pgm", f}, {"info.txt", kInfo}},
       {"f.pgm", "-Iinfo.txt"}, End::stop, 64, kOutputIsInput, {}, {}, Into::truncated,
       "info.txt", {{"info.txt", std::string(kOutputIsInput) + "\n\n"}}},
      {"4: standard output appended to the main frame", {{"f.pgm", f}}, {"f.pgm"}, End::silent, 64,
       "", {}, {}, Into::appended, "f.pgm"},
      // 5: two outputs that are one file, by name, by folder or by inode.
      {"5: coded and half image of one name", {{"f.pgm", f}}, {"f.pgm", "-Na.ppm", "-Ka.ppm"},
       End::stop, 64, kOutputsCollide},
      {"5: one name written two ways", {{"f.pgm", f}}, {"f.pgm", "-Na.ppm", "-K", "./a.ppm"},
       End::stop, 64, kOutputsCollide},
      {"5: EPS grid into the overview file", {{"f.pgm", f}, {"overview_gtb.txt", kEarlierRecords}},
       {"f.pgm", "-Eoverview_gtb.txt"}, End::stop, 64, kOutputsCollide},
      {"5: half image a hard link of the coded image", {{"f.pgm", f}, {"c.ppm", "old"}},
       {"f.pgm", "-Nc.ppm", "-Kh.ppm"}, End::stop, 64, kOutputsCollide, {{"h.ppm", "c.ppm", true}}},
      {"5: standard output into the overview file",
       {{"f.pgm", f}, {"overview_gtb.txt", kEarlierRecords}}, {"f.pgm"}, End::stop, 64,
       kOutputsCollide, {}, {}, Into::truncated, "overview_gtb.txt",
       {{"overview_gtb.txt", std::string(kOutputsCollide) + "\n\n"}}},
      // A device named twice destroys nothing.
      {"5: two outputs into /dev/null", {{"f.pgm", f}}, {"f.pgm", "-N/dev/null", "-K/dev/null", "-nr"},
       End::complete, 0, ""},
      // 6: an output name that becomes a symlink to an input after the checks.
      {"6: coded image swapped for a symlink to the main frame", {{"f.pgm", f}},
       {"f.pgm", "-Ii.txt", "-Nc.ppm", "-nr"}, End::stopLater, 64, kOutputIsInput, {}, {"i.txt"},
       Into::pipe, {}, {}, symlinkWhileHeld("i.txt", "c.ppm", "f.pgm"), {{"c.ppm", "f.pgm"}}},
      {"6: overview file swapped for a symlink to the main frame", {{"f.pgm", f}},
       {"f.pgm", "-Ii.txt"}, End::stopLater, 64, kOutputIsInput, {}, {"i.txt"}, Into::pipe, {}, {},
       symlinkWhileHeld("i.txt", "overview_gtb.txt", "f.pgm"), {{"overview_gtb.txt", "f.pgm"}}},
      // 7: control bytes of an info line become blanks in the echo.
      {"7: escape and bell in an info line",
       {{"f.pgm", f}, {"i.txt", "Resolution   : 640 x 480\x1b]0;owned\x07\n"}},
       {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0,
       "# Resolution   : 640 x 480 ]0;owned  in jpeg (16x16 in f.pgm)"},
      // 8: headers netpbm reads.
      {"8: comment of 65,536 bytes", {{"f.pgm", frame({"#" + std::string(65536, 'c')})}},
       {"f.pgm", "-nr"}, End::complete, 0, ""},
      {"8: 70,000 blanks between tokens",
       {{"f.pgm", "P5\n16" + std::string(70000, ' ') + f.substr(5)}}, {"f.pgm", "-nr"},
       End::complete, 0, ""},
      // 9: complete frames without a double line for the pass.
      {"9: height of 1", {{"f.pgm", graymap("P5\n16 1\n65535\n", 32)}}, {"f.pgm"}, End::stop, 65,
       "Sorry, a frame must have at least 2 rows"},
      {"9: camera graymap within its skipped rows", {{"f.pgm", graymap("P5\n16 13\n4095\n", 416)}},
       {"f.pgm"}, End::stop, 65, "Sorry, a frame must have at least 14 rows"},
      {"9: maximum 256", {{"f.pgm", graymap("P5 8 8 256\n", 128)}}, {"f.pgm"}, End::stop, 65,
       "Sorry, a frame must have at least 14 rows"},
      // 10: a frame 1 sample wide.
      {"10: width of 1", {{"f.pgm", graymap("P5\n1 16\n65535\n", 32)}}, {"f.pgm"}, End::stop, 65,
       "Sorry, a frame must have at least 2 samples a row"},
      // 11: an overview FIFO that nobody reads.
      {"11: overview file a FIFO without reader", {{"f.pgm", f}}, {"f.pgm"}, End::errorLater, 152,
       "Runtime Error 152: Drive not ready.", {}, {"overview_gtb.txt"}},
  };
}

// --- the state of a folder ------------------------------------------------------

// Each entry of a folder as a short text: a file and its bytes, a symlink and
// its target, a FIFO.
std::vector<std::string> stateOf(const std::string& dir) {
  std::vector<std::string> state;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const auto status = std::filesystem::symlink_status(e.path());
    if (std::filesystem::is_symlink(status))
      state.push_back(name + " -> " + std::filesystem::read_symlink(e.path()).string());
    else if (std::filesystem::is_fifo(status))
      state.push_back(name + " (fifo)");
    else
      state.push_back(name + ": " + e2e::readFile(e.path().string()));
  }
  std::sort(state.begin(), state.end());
  return state;
}

// The state the case must leave: its files (with the bytes of `after` where
// given), links and FIFOs, and nothing else. A hard link holds its target's
// bytes.
std::vector<std::string> expectedState(const Case& c) {
  std::vector<File> files = c.files;
  for (const File& changed : c.after)
    for (File& file : files)
      if (file.name == changed.name) file.bytes = changed.bytes;
  std::vector<std::string> state;
  auto bytesOf = [&files](const std::string& name) {
    for (const File& file : files)
      if (file.name == name) return file.bytes;
    return std::string();
  };
  for (const File& file : files) state.push_back(file.name + ": " + file.bytes);
  std::vector<Link> links = c.links;
  links.insert(links.end(), c.madeBeside.begin(), c.madeBeside.end());
  for (const Link& link : links)
    state.push_back(link.hard ? link.name + ": " + bytesOf(link.target)
                              : link.name + " -> " + link.target);
  for (const std::string& fifo : c.fifos) state.push_back(fifo + " (fifo)");
  std::sort(state.begin(), state.end());
  return state;
}

std::string prepare(const Case& c) {
  const std::string dir = e2e::makeTempDir();
  e2e::makeFiles(dir, c.files, c.links);
  for (const std::string& fifo : c.fifos)
    if (::mkfifo((dir + "/" + fifo).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
  return dir;
}

// Runs the case, with its helper beside it; standard output as the case says.
e2e::RunResult run(const Case& c, const std::string& dir) {
  pid_t helper = -1;
  if (c.beside) {
    helper = ::fork();
    if (helper == 0) {
      c.beside(dir);
      ::_exit(0);
    }
  }
  const std::string into = dir + "/" + c.stdoutFile;
  const int flags = c.into == Into::truncated ? O_TRUNC : O_APPEND;
  const bool redirect = c.into != Into::pipe;
  e2e::RunResult r = e2e::runGlowtab(c.args, dir, "", 2 * kSeconds, [redirect, into, flags] {
    if (!redirect) return;
    const int fd = ::open(into.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0 || ::dup2(fd, 1) != 1) ::_exit(125);
    ::close(fd);
  });
  if (helper > 0) {
    // The helper ends right after its last write; one that still waits for
    // glowtab after a few seconds never will.
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (::waitpid(helper, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) {
        ::kill(helper, SIGKILL);
        ::waitpid(helper, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the helper failed";
  }
  // The message written into a file of the case is found there; the file's
  // state is judged with the others.
  if (redirect) r.out = e2e::readFile(into);
  return r;
}

bool startsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The standard output of the case's run (for ">>", what the run added).
void expectOutput(const Case& c, const std::string& out) {
  switch (c.end) {
    case End::stop:
      EXPECT_EQ(out, c.line + "\n\n");
      break;
    case End::stopLater:
      EXPECT_TRUE(startsWith(out, kHeading)) << out.substr(0, 200);
      EXPECT_TRUE(endsWith(out, "\n" + c.line + "\n\n")) << out.substr(out.size() / 2);
      break;
    case End::errorLater:
      EXPECT_TRUE(startsWith(out, kHeading)) << out.substr(0, 200);
      EXPECT_TRUE(endsWith(out, "\n\n" + c.line + "\n")) << out.substr(out.size() / 2);
      break;
    case End::complete:
      EXPECT_TRUE(startsWith(out, kHeading)) << out.substr(0, 200);
      EXPECT_NE(out.find(kEndHeading), std::string::npos);
      EXPECT_TRUE(endsWith(out, "\n\n"));
      if (!c.line.empty()) {
        EXPECT_TRUE(e2e::hasLine(out, c.line)) << out;
      }
      break;
    case End::silent:
      EXPECT_EQ(out, "");
      break;
  }
  // No control byte but the line feed reaches standard output.
  EXPECT_EQ(std::count_if(out.begin(), out.end(),
                          [](char ch) {
                            const auto b = static_cast<unsigned char>(ch);
                            return (b < 32 && b != '\n') || b == 127;
                          }),
            0);
}

TEST(FalseSuccess, EveryCaseEndsWithItsStatusMessageAndFiles) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = prepare(c);
    const std::string before = c.into == Into::appended ? e2e::readFile(dir + "/" + c.stdoutFile) : "";
    const e2e::RunResult r = run(c, dir);
    EXPECT_EQ(r.status, c.status) << r.out.substr(0, 400);
    EXPECT_EQ(r.err, "");
    EXPECT_LT(r.seconds, kSeconds);
    expectOutput(c, c.into == Into::appended ? r.out.substr(before.size()) : r.out);
    EXPECT_EQ(stateOf(dir), expectedState(c));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
