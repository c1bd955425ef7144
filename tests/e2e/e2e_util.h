// Helpers for the end-to-end tests: temporary folders, small frames made on the
// fly, and running the built glowtab binary with its output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "needs.h"

namespace e2e {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;      // exit status, or -1 when killed by a signal or the time limit
  double seconds = 0.0;
};

// Temporary folders live until the test program ends; then they are removed
// (set GLOWTAB_KEEP_TEST_DIRS to keep them for a look).
struct TempDirs {
  std::vector<std::string> made;
  ~TempDirs() {
    if (std::getenv("GLOWTAB_KEEP_TEST_DIRS") != nullptr) return;
    for (const std::string& d : made) {
      std::error_code ignored;
      std::filesystem::remove_all(d, ignored);
    }
  }
};

inline std::string makeTempDir() {
  static TempDirs dirs;
  char pattern[] = "/tmp/glowtab-test-XXXXXX";
  char* dir = ::mkdtemp(pattern);
  if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
  dirs.made.emplace_back(dir);
  return dir;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A file a test makes in its folder.
struct File {
  std::string name;
  std::string bytes;
};

// Another name for a file of the folder: a symlink, or a hard link.
struct Link {
  std::string name;
  std::string target;
  bool hard = false;
};

// Writes the files into dir, then makes the links.
inline void makeFiles(const std::string& dir, const std::vector<File>& files,
                      const std::vector<Link>& links) {
  for (const File& f : files) writeFile(dir + "/" + f.name, f.bytes);
  for (const Link& l : links) {
    const std::string name = dir + "/" + l.name;
    const int made = l.hard ? ::link((dir + "/" + l.target).c_str(), name.c_str())
                            : ::symlink(l.target.c_str(), name.c_str());
    if (made != 0) throw std::runtime_error("cannot link " + name);
  }
}

// Runs a program with its arguments in folder cwd; stdinPath "" gives /dev/null.
// inChild, when given, runs in the child just before the program starts, with
// standard input, output and error in place and no other descriptor open (to
// set limits or drop privileges); it may _exit to refuse the run.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& stdinPath = "",
                            double timeLimit = 60.0,
                            const std::function<void()>& inChild = {}) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    int in = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
    if (in < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // Only standard input, output and error go to the program.
    if (::close_range(3, ~0U, 0) != 0)
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (inChild) inChild();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  char buf[65536];
  while (open > 0) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > timeLimit && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    int n = ::poll(fds, 2, 200);
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(got));
      }
    }
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = (!killed && WIFEXITED(wstatus)) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Runs the built glowtab.
inline RunResult runGlowtab(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& stdinPath = "", double timeLimit = 60.0,
                            const std::function<void()>& inChild = {}) {
  return runProgram(GLOWTAB_BINARY, args, cwd, stdinPath, timeLimit, inChild);
}

// True when a program is found on PATH.
inline bool haveTool(const std::string& name) {
  std::string cmd = "command -v " + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

using SampleFn = std::function<unsigned(int x, int y)>;

// A binary graymap "P5": header lines (magic, optional comments, size, maximum),
// then the samples, 2 bytes big-endian when maxval > 255, else 1 byte.
inline std::string pgm(int width, int height, int maxval, const SampleFn& sample,
                       const std::vector<std::string>& comments = {}) {
  std::string s = "P5\n";
  for (const auto& c : comments) s += c + "\n";
  s += std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned v = sample(x, y);
      if (maxval > 255) {
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
        s.push_back(static_cast<char>(v & 0xFF));
      } else {
        s.push_back(static_cast<char>(v & 0xFF));
      }
    }
  return s;
}

// A graymap whose every 2 x 2 Bayer cell holds the four values of cellFn(cx, row),
// row counted from 0 over the stored rows' double lines (so with 12 skipped top
// rows the first processed double line is row 6).
using CellFn = std::function<void(int cx, int dl, unsigned v[4])>;
inline std::string pgmCells(int cellsWide, int doubleLinesHigh, int maxval, const CellFn& cell,
                            const std::vector<std::string>& comments = {}) {
  return pgm(2 * cellsWide, 2 * doubleLinesHigh, maxval,
             [&](int x, int y) {
               unsigned v[4] = {0, 0, 0, 0};
               cell(x / 2, y / 2, v);
               return v[(y % 2) * 2 + (x % 2)];
             },
             comments);
}

// A headerless frame: rows of `rowSamples` little-endian 16-bit samples.
inline std::string headerless(int rowSamples, int rows, const SampleFn& sample) {
  std::string s;
  s.reserve(static_cast<std::size_t>(rowSamples) * rows * 2);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < rowSamples; ++x) {
      unsigned v = sample(x, y);
      s.push_back(static_cast<char>(v & 0xFF));
      s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  return s;
}

// A binary pixmap "P6" with 8-bit samples.
using PixelFn = std::function<void(int x, int y, unsigned char rgb[3])>;
inline std::string ppm(int width, int height, const PixelFn& pixel) {
  std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char rgb[3] = {0, 0, 0};
      pixel(x, y, rgb);
      s.append(reinterpret_cast<const char*>(rgb), 3);
    }
  return s;
}

// Splits text into lines (without their line feeds).
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      result.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) result.push_back(cur);
  return result;
}

// Splits a line at every sep (n separators give n + 1 fields, empty ones too).
inline std::vector<std::string> splitAt(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(sep, start);
    fields.push_back(line.substr(start, at - start));
    if (at == std::string::npos) return fields;
    start = at + 1;
  }
}

// True when some line of text equals line.
// The dark report line of a black level (-D<number> or the header's) without a
// dark frame and a DarkStrip: the tile table and the spectral lines keep the
// values as read, so the line names what the level was taken off; a level of 0
// changes nothing and keeps the short line.
inline std::string blackLevelReport(int level) {
  if (level == 0) return "# dark=0 has been substracted from all values";
  return "# dark=" + std::to_string(level) +
         " has been substracted from the luminances, histograms, percentiles and summaries;"
         " the tile table and the spectral lines show the values as read";
}

inline bool hasLine(const std::string& text, const std::string& line) {
  for (const auto& l : lines(text))
    if (l == line) return true;
  return false;
}

}  // namespace e2e
