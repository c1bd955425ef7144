// Shared set-up of the fuzz harnesses: standard input and output on /dev/null
// (the usage text and every table go to standard output, and a run without a
// main frame name reads standard input), a private temporary folder, and
// writing the inputs a harness builds as files in it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "text/checked_io.h"

namespace fuzzing {

// Once per process: stdin and stdout on /dev/null, and a temporary folder
// (under $TMPDIR, else /tmp) that becomes the current directory (outputs such
// as the overview file land there).
// Returns the folder, with a trailing "/".
inline const std::string& setUp() {
  static const std::string folder = [] {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) std::abort();
    ::close(in);
    ::close(out);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/glowtab-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) std::abort();
    return pattern + "/";
  }();
  return folder;
}

// Makes the file hold exactly the bytes (created, or written over and cut to
// their length); aborts when that fails, since the harness could not test
// anything then. A file of the last run is written over rather than emptied
// first, so that its pages in memory are reused instead of freed and taken
// again. Each file stays open from its first write to the end of the process
// (a harness writes the same few names on every run, and nothing renames or
// removes them), so that a run's inputs cost a write and a cut each rather
// than an open and a close as well.
inline void writeFile(const std::string& path, std::string_view bytes) {
  static std::map<std::string, int, std::less<>> open;
  auto at = open.find(path);
  if (at == open.end()) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    at = open.emplace(path, fd).first;
  }
  const int fd = at->second;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) std::abort();
}

// Sends what the run left in the standard output buffer to /dev/null, so that
// one run's text never grows into the next one's.
inline void drainStandardOutput() { out().flushQuietly(); }

}  // namespace fuzzing
