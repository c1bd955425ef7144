// glowtab-tables: turns a standard output of glowtab into CSV files, one per
// table, for spreadsheets, pandas, R or gnuplot; and the run summaries of a
// series of runs into one table.
//
//   glowtab-tables [-p PREFIX] [FILE]
//   glowtab-tables --series FILE... > series.csv
//
// The first form reads FILE (standard input when it is absent or "-"), writes
// PREFIX_tiles.csv, PREFIX_histogram.csv, PREFIX_darkstrip_histogram.csv,
// PREFIX_percentiles.csv, PREFIX_light.csv, PREFIX_summary.csv and
// PREFIX_run.csv. The second reads stored outputs of glowtab and run
// summaries (PREFIX_run.csv, from glowtab -X or from the first form) and
// writes one row per run to standard output. Exit status: 0 when the tables
// were whole (every input of a series could be read); 65 when the run had
// stopped before its end (the files hold what was there) or an input is not
// glowtab's output or cannot be read without guessing (no file written); 64
// for a bad command line or an output file that is the input, 66 when an
// input cannot be opened, 73 when an output file cannot be created, 74 for a
// read or write error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "csv_files.h"
#include "exit_status.h"
#include "results.h"
#include "series.h"

namespace {

using tables::kCannotCreate;
using tables::kDataError;
using tables::kIoError;
using tables::kNoInput;
using tables::kUsageError;

const char* const kUsage =
    "Usage: glowtab-tables [-p PREFIX] [FILE]\n"
    "       glowtab-tables --series FILE... > series.csv\n"
    "Reads a standard output of glowtab from FILE (standard input when FILE is\n"
    "absent or -) and writes its tables as CSV files with a header row:\n"
    "  PREFIX_tiles.csv                 one row per tile and colour\n"
    "  PREFIX_histogram.csv             image histogram: value, colour, count\n"
    "  PREFIX_darkstrip_histogram.csv   DarkStrip histogram: value, colour, count\n"
    "  PREFIX_percentiles.csv           whole-image percentiles and readings\n"
    "  PREFIX_light.csv                 light lines and dark report: quantity, value, unit\n"
    "  PREFIX_summary.csv               per-colour summary\n"
    "  PREFIX_run.csv                   one row of the run's figures\n"
    "PREFIX defaults to FILE without its extension, or \"glowtab\" for standard input.\n"
    "With --series, reads stored outputs of glowtab and run summaries (PREFIX_run.csv)\n"
    "and writes one row per run, in the order of the frame names, to standard output.\n"
    "Exit status 65 when the run had stopped (the files hold what was there), or the\n"
    "input is not glowtab's output or cannot be read without guessing.\n";

void complain(const std::string& what) { std::fprintf(stderr, "glowtab-tables: %s\n", what.c_str()); }

std::string systemError() { return std::strerror(errno); }

int usageError(const std::string& what) {
  complain(what);
  std::fputs(kUsage, stderr);
  return kUsageError;
}

// An input read whole: its text, and the device and inode it came from.
struct Input {
  std::string text;
  bool tooLong = false;  // more than kMaxOutputBytes: not read on
  dev_t device = 0;
  ino_t inode = 0;
  bool identified = false;
};

// Reads a file, or standard input for "-", up to the first NUL byte or
// kMaxOutputBytes + 1 bytes (neither is glowtab's output, so an endless device
// or a huge file ends at once). False on a failure, with the exit status set.
bool readInput(const std::string& name, Input& input, int& status) {
  std::FILE* in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) {
    complain(name + ": " + systemError());
    status = kNoInput;
    return false;
  }
  struct stat st {};
  if (::fstat(::fileno(in), &st) == 0) {
    input.device = st.st_dev;
    input.inode = st.st_ino;
    input.identified = true;
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > tables::kMaxOutputBytes)
      input.tooLong = true;
  }
  char buffer[65536];
  std::size_t got = 0;
  while (!input.tooLong && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    input.text.append(buffer, got);
    if (std::memchr(buffer, '\0', got) != nullptr || input.text.size() > tables::kMaxOutputBytes) break;
  }
  const bool failed = std::ferror(in) != 0;
  const std::string error = failed ? systemError() : "";
  if (in != stdin) std::fclose(in);
  if (failed) {
    complain(name + ": read error: " + error);
    status = kIoError;
    return false;
  }
  if (input.text.size() > tables::kMaxOutputBytes) input.tooLong = true;
  return true;
}

// Writes one file whole; false with the exit status set on a failure.
bool writeFile(const std::string& path, const std::string& text, int& status) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    complain(path + ": " + systemError());
    status = kCannotCreate;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const std::string error = written ? "" : systemError();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    complain(path + ": write error: " + (written ? systemError() : error));
    status = kIoError;
    return false;
  }
  return true;
}

// True when `path` names the file the input was read from.
bool isTheInput(const std::string& path, const Input& input) {
  struct stat st {};
  return input.identified && ::stat(path.c_str(), &st) == 0 && st.st_dev == input.device &&
         st.st_ino == input.inode;
}

// The default prefix: the input's name without its extension.
std::string prefixOf(const std::string& input) {
  if (input == "-") return "glowtab";
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return input.substr(0, dot);
  return input;
}

tables::ReadReport readText(const Input& input, tables::Results& results) {
  if (input.tooLong) {
    tables::ReadReport report;
    report.message = "is longer than " + std::to_string(tables::kMaxOutputBytes >> 20) + " MiB";
    return report;
  }
  return tables::readResults(input.text, results);
}

std::string refusal(const std::string& name, const tables::ReadReport& report) {
  if (report.ambiguous) return name + ": cannot be read without guessing (" + report.message + ")";
  return name + ": not a standard output of glowtab (" + report.message + ")";
}

int convertOne(const std::string& input, std::string prefix) {
  if (prefix.empty()) prefix = prefixOf(input);
  const std::string name = input == "-" ? "standard input" : input;
  int status = 0;
  Input in;
  if (!readInput(input, in, status)) return status;

  tables::Results results;
  const tables::ReadReport report = readText(in, results);
  if (report.outcome == tables::ReadOutcome::NotGlowtab) {
    complain(refusal(name, report));
    return kDataError;
  }
  const std::vector<tables::CsvFile> files = tables::csvFiles(results, report);
  for (const tables::CsvFile& f : files) {
    if (isTheInput(prefix + f.suffix, in)) {
      complain(prefix + f.suffix + ": is the input " + name + "; choose another prefix");
      return kUsageError;
    }
  }
  for (const tables::CsvFile& f : files)
    if (!writeFile(prefix + f.suffix, tables::csvText(f), status)) return status;
  if (report.outcome == tables::ReadOutcome::Stopped) {
    complain(name + ": the run stopped before its end (" + report.message + "); the tables hold what was there");
    return kDataError;
  }
  return 0;
}

int convertSeries(const std::vector<std::string>& inputs) {
  tables::Series series;
  struct stat out {};
  const bool outFile = ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode);
  for (const std::string& name : inputs) {
    int status = 0;
    Input in;
    if (!readInput(name, in, status)) return status;
    if (outFile && in.identified && in.device == out.st_dev && in.inode == out.st_ino) {
      complain("standard output: is the input " + name);
      return kUsageError;
    }
    std::string why;
    if (in.tooLong) {
      tables::Results results;
      complain(refusal(name, readText(in, results)));
      return kDataError;
    }
    if (!tables::addToSeries(name, in.text, series, why)) {
      complain(name + ": " + why);
      return kDataError;
    }
  }
  std::string why;
  std::string text;
  if (!tables::seriesText(series, text, why)) {
    complain(why);
    return kDataError;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (!written || std::fflush(stdout) != 0) {
    complain("standard output: write error: " + systemError());
    return kIoError;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = "-", prefix;
  bool inputGiven = false, series = false;
  std::vector<std::string> seriesInputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (series) {
      seriesInputs.push_back(a);
      continue;
    }
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : kIoError;
    }
    if (a == "--series") {
      if (inputGiven || !prefix.empty()) return usageError("--series takes no prefix and comes first");
      series = true;
    } else if (a == "-p" || a == "--prefix") {
      if (i + 1 >= argc) return usageError(a + " needs a prefix");
      prefix = argv[++i];
    } else if (a.rfind("--prefix=", 0) == 0) {
      prefix = a.substr(9);
    } else if (a.rfind("-p", 0) == 0) {
      prefix = a.substr(2);
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option " + a);
    } else if (inputGiven) {
      return usageError("more than one input file");
    } else {
      input = a;
      inputGiven = true;
    }
  }
  if (series) {
    if (seriesInputs.empty()) return usageError("--series needs at least one file");
    return convertSeries(seriesInputs);
  }
  return convertOne(input, prefix);
}
