// glowtab-tables: turns a standard output of glowtab into CSV files, one per
// table, for spreadsheets, pandas, R or gnuplot.
//
//   glowtab-tables [-p PREFIX] [FILE]
//
// Reads FILE (standard input when it is absent or "-"), writes PREFIX_tiles.csv,
// PREFIX_histogram.csv, PREFIX_darkstrip_histogram.csv, PREFIX_percentiles.csv,
// PREFIX_light.csv and PREFIX_summary.csv. Exit status: 0 when the tables were
// whole; 65 when the run had stopped before its end (the files hold what was
// there) or the input is not glowtab's output (no file written); 64 for a bad
// command line, 66 when the input cannot be opened, 73 when an output file
// cannot be created, 74 for a read or write error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "csv_files.h"
#include "results.h"

namespace {

constexpr int kUsageError = 64;
constexpr int kDataError = 65;
constexpr int kNoInput = 66;
constexpr int kCannotCreate = 73;
constexpr int kIoError = 74;

const char* const kUsage =
    "Usage: glowtab-tables [-p PREFIX] [FILE]\n"
    "Reads a standard output of glowtab from FILE (standard input when FILE is\n"
    "absent or -) and writes its tables as CSV files with a header row:\n"
    "  PREFIX_tiles.csv                 one row per tile and colour\n"
    "  PREFIX_histogram.csv             image histogram: value, colour, count\n"
    "  PREFIX_darkstrip_histogram.csv   DarkStrip histogram: value, colour, count\n"
    "  PREFIX_percentiles.csv           whole-image percentiles and readings\n"
    "  PREFIX_light.csv                 light lines and dark report: quantity, value, unit\n"
    "  PREFIX_summary.csv               per-colour summary\n"
    "PREFIX defaults to FILE without its extension, or \"glowtab\" for standard input.\n"
    "Exit status 65 when the run had stopped (the files hold what was there) or the\n"
    "input is not glowtab's output.\n";

void complain(const std::string& what) { std::fprintf(stderr, "glowtab-tables: %s\n", what.c_str()); }

std::string systemError() { return std::strerror(errno); }

// The whole of a file, or of standard input for "-". False on a failure, with
// the exit status set.
bool readInput(const std::string& name, std::string& text, int& status) {
  std::FILE* in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) {
    complain(name + ": " + systemError());
    status = kNoInput;
    return false;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(in) != 0;
  const std::string error = failed ? systemError() : "";
  if (in != stdin) std::fclose(in);
  if (failed) {
    complain(name + ": read error: " + error);
    status = kIoError;
    return false;
  }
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

// The default prefix: the input's name without its extension.
std::string prefixOf(const std::string& input) {
  if (input == "-") return "glowtab";
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return input.substr(0, dot);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input = "-", prefix;
  bool inputGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : kIoError;
    }
    if (a == "-p" || a == "--prefix") {
      if (i + 1 >= argc) {
        complain(a + " needs a prefix");
        std::fputs(kUsage, stderr);
        return kUsageError;
      }
      prefix = argv[++i];
    } else if (a.rfind("--prefix=", 0) == 0) {
      prefix = a.substr(9);
    } else if (a.rfind("-p", 0) == 0) {
      prefix = a.substr(2);
    } else if (a.size() > 1 && a[0] == '-') {
      complain("unknown option " + a);
      std::fputs(kUsage, stderr);
      return kUsageError;
    } else if (inputGiven) {
      complain("more than one input file");
      std::fputs(kUsage, stderr);
      return kUsageError;
    } else {
      input = a;
      inputGiven = true;
    }
  }
  if (prefix.empty()) prefix = prefixOf(input);
  const std::string name = input == "-" ? "standard input" : input;

  int status = 0;
  std::string text;
  if (!readInput(input, text, status)) return status;

  tables::Results results;
  const tables::ReadReport report = tables::readResults(text, results);
  if (report.outcome == tables::ReadOutcome::NotGlowtab) {
    complain(name + ": not a standard output of glowtab (" + report.message + ")");
    return kDataError;
  }
  for (const tables::CsvFile& f : tables::csvFiles(results))
    if (!writeFile(prefix + f.suffix, tables::csvText(f), status)) return status;
  if (report.outcome == tables::ReadOutcome::Stopped) {
    complain(name + ": the run stopped before its end (" + report.message +
             "); the tables hold what was there");
    return kDataError;
  }
  return 0;
}
