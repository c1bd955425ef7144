// glowtab-report: one self-contained HTML page of a glowtab run, or of a
// series of runs, to look at in a browser.
//
//   glowtab-report TABLES [-N IMAGE] [-K IMAGE] [-E GRID] [-o report.html]
//   glowtab-report --series TABLES... [-o series.html]
//
// TABLES is a standard output of glowtab. The luminance image (-N), the
// half-size image (-K) and the EPS grid (-E, checked against the tile table)
// default to the names the run's parameter echo gives,
// looked up from the current folder and then from the folder of TABLES. The
// page goes to standard output, or to the file of -o, whole, only when the
// report can be made (so with -o a failed report leaves no file).
// Exit status: 0 for a page written (also for a run that stopped early: the
// page says so); 64 for a bad command line; 65 when an input is not a
// standard output of glowtab, or an image is not a pixmap or does not fit the
// tables; 66 when an input cannot be opened; 73 when the -o file cannot be
// created; 74 for a read or write error.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pixmap.h"
#include "exit_status.h"
#include "results.h"
#include "run_context.h"
#include "run_page.h"
#include "series_page.h"
#include "tile_grid.h"

namespace {

using tables::kCannotCreate;
using tables::kDataError;
using tables::kIoError;
using tables::kNoInput;
using tables::kUsageError;
// The largest tables file read; glowtab's outputs stay far below it.
constexpr std::size_t kMaxInput = 512u * 1024 * 1024;
// The columns of glowtab's scale bar at the right of the luminance image.
constexpr int kScaleBarColumns = 10;
// A failed run's output: glowtab's one line of an orderly stop or a
// run-time error.
constexpr int kMaxStopLines = 1;
constexpr std::size_t kMaxStopLine = 300;

const char* const kUsage =
    "Usage: glowtab-report TABLES [-N IMAGE] [-K IMAGE] [-E GRID] [-o report.html]\n"
    "       glowtab-report --series TABLES... [-o series.html]\n"
    "Writes one self-contained HTML page of one run of glowtab (TABLES is its\n"
    "standard output; -N names its luminance image, -K its half-size image, -E its\n"
    "EPS grid, by default the names of the run's parameter echo), or of a series\n"
    "of runs with a link to each frame's own report (TABLES with .html for its\n"
    "ending), to standard output or to the file of -o. Exit status 65 when an\n"
    "input is not glowtab's output, or an image or the grid does not fit the\n"
    "tables; no page is written then.\n";

struct Failure {
  int status = 0;
  std::string message;
};

void complain(const std::string& what) { std::fprintf(stderr, "glowtab-report: %s\n", what.c_str()); }

bool readInput(const std::string& name, std::string& text, Failure& failure) {
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) {
    failure = {kNoInput, name + ": " + std::strerror(errno)};
    return false;
  }
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    text.append(buffer, got);
    if (text.size() > kMaxInput) {
      std::fclose(in);
      failure = {kDataError, name + ": not a standard output of glowtab (longer than any)"};
      return false;
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    failure = {kIoError, name + ": read error"};
    return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// An image named by the echo: from the current folder, else beside the tables.
std::string findEchoed(const std::string& name, const std::string& tables) {
  if (name.empty()) return "";
  if (exists(name)) return name;
  if (!name.empty() && name[0] != '/' && exists(folderOf(tables) + name)) return folderOf(tables) + name;
  return "";
}

// The lines of a failed run's output (such as "The Main Frame not found."),
// or nothing when the text is not so short a message.
bool stopLines(const std::string& text, std::string& lines) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    if (l.empty()) continue;
    if (++count > kMaxStopLines || l.size() > kMaxStopLine) return false;
    for (char c : l)
      if (static_cast<unsigned char>(c) < ' ' && c != '\t') return false;
    lines += (lines.empty() ? "" : " ") + l;
  }
  return count > 0;
}

// Writes the page to standard output, or to `path`: first to a file beside
// it, renamed to `path` when whole, so that a failed report leaves no file.
int writeOut(const std::string& page, const std::string& path) {
  if (path.empty()) {
    if (std::fwrite(page.data(), 1, page.size(), stdout) != page.size() || std::fflush(stdout) != 0) {
      complain(std::string("write error: ") + std::strerror(errno));
      return kIoError;
    }
    return 0;
  }
  const std::string part = path + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) {
    complain(part + ": " + std::strerror(errno));
    return kCannotCreate;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    complain(path + ": write error: " + std::strerror(errno));
    std::remove(part.c_str());
    return kIoError;
  }
  return 0;
}

// True when two names are the same existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads one image for the run page; a named image that is missing or not a
// pixmap is a failure.
bool loadImage(const std::string& path, std::optional<report::Pixmap>& image, Failure& failure) {
  report::Pixmap p;
  std::string message;
  if (!report::readPixmap(path, p, message)) {
    failure = {exists(path) ? kDataError : kNoInput, message};
    return false;
  }
  image = std::move(p);
  return true;
}

int runReport(const std::string& tablesName, std::string codedName, std::string halfName, std::string epsName,
              std::string& page) {
  Failure failure;
  std::string text;
  if (!readInput(tablesName, text, failure)) {
    complain(failure.message);
    return failure.status;
  }
  report::RunInput in;
  in.tablesName = tablesName;
  in.read = tables::readResults(text, in.results);
  if (in.read.outcome == tables::ReadOutcome::NotGlowtab) {
    complain(tablesName + ": not a standard output of glowtab (" + in.read.message + ")");
    return kDataError;
  }
  in.context = report::readContext(text);
  in.options = report::readOptions(in.context.parameterEcho);
  // Images named on the command line must be there; those of the echo are
  // shown when they are found.
  for (auto [given, echoed, what] : {std::tuple{&codedName, in.options.logImageFile, "luminance image"},
                                     std::tuple{&halfName, in.options.halfImageFile, "half-size image"},
                                     std::tuple{&epsName, in.options.epsFile, "EPS grid"}}) {
    if (!given->empty() || echoed.empty()) continue;
    *given = findEchoed(echoed, tablesName);
    if (given->empty())
      in.notes.push_back(std::string("The run wrote the ") + what + " " + echoed +
                         ", which is not in the current folder nor beside the tables.");
  }
  if (!codedName.empty() && !loadImage(codedName, in.coded, failure)) {
    complain(failure.message);
    return failure.status;
  }
  if (!halfName.empty() && !loadImage(halfName, in.half, failure)) {
    complain(failure.message);
    return failure.status;
  }
  in.codedName = codedName;
  in.halfName = halfName;
  if (in.options.fujiLayout && (in.coded || in.half)) {
    in.notes.push_back("The run used the fuji layout, whose images the report does not draw.");
    in.coded.reset();
    in.half.reset();
  }
  const bool complete = in.read.outcome == tables::ReadOutcome::Complete;
  const bool darkStrip = in.results.darkStrip.value_or(false);
  if (in.coded && in.coded->width <= kScaleBarColumns) {
    complain(codedName + ": " + std::to_string(in.coded->width) + " pixels across cannot be a luminance image");
    return kDataError;
  }
  for (auto [image, name, bar] : {std::tuple{&in.coded, codedName, kScaleBarColumns}, std::tuple{&in.half, halfName, 0}}) {
    if (!*image) continue;
    const report::TileGrid grid{(*image)->width - bar, (*image)->height, in.options.tileWidth, in.options.tileHeight};
    const std::string mismatch = report::gridMismatch(grid, in.results, darkStrip, complete);
    if (!mismatch.empty()) {
      complain(name + ": the image (" + std::to_string((*image)->width) + " x " + std::to_string((*image)->height) +
               " pixels) does not fit the tables of " + tablesName + ": " + mismatch);
      return kDataError;
    }
  }
  if (!epsName.empty()) {
    std::string eps;
    if (!readInput(epsName, eps, failure)) {
      complain(failure.message);
      return failure.status;
    }
    const std::optional<report::TileGrid> grid =
        in.coded ? std::optional<report::TileGrid>({in.coded->width - kScaleBarColumns, in.coded->height,
                                                    in.options.tileWidth, in.options.tileHeight})
                 : std::nullopt;
    in.eps = report::checkEpsGrid(eps, in.results, grid ? &*grid : nullptr);
    in.epsName = epsName;
    if (!in.eps->problem.empty()) {
      complain(epsName + (in.eps->readable ? ": the EPS grid does not fit the tables of " + tablesName + ": "
                                           : ": ") +
               in.eps->problem);
      return kDataError;
    }
  }
  page = report::runPage(in);
  return 0;
}

int seriesReport(std::vector<std::string> names, std::string& page) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto base = [](const std::string& s) { return s.substr(s.rfind('/') + 1); };
    return report::naturalLess(base(a), base(b));
  });
  std::vector<report::SeriesFrame> frames;
  for (const std::string& name : names) {
    Failure failure;
    std::string text;
    if (!readInput(name, text, failure)) {
      complain(failure.message);
      return failure.status;
    }
    report::SeriesFrame f;
    f.tablesName = name;
    std::string base = name.substr(name.rfind('/') + 1);
    f.frame = base.substr(0, base.rfind('.') == 0 ? base.size() : base.rfind('.'));
    tables::Results results;
    const tables::ReadReport read = tables::readResults(text, results);
    if (read.outcome == tables::ReadOutcome::NotGlowtab) {
      if (!stopLines(text, f.stopLine)) {
        complain(name + ": not a standard output of glowtab (" + read.message + ")");
        return kDataError;
      }
    } else {
      const report::RunContext context = report::readContext(text);
      const report::RunOptions options = report::readOptions(context.parameterEcho);
      if (!options.mainFrameFile.empty()) f.frame = options.mainFrameFile;
      f.complete = read.outcome == tables::ReadOutcome::Complete;
      f.stopLine = read.message;
      f.hasReport = true;
      f.dateTime = context.dateTime;
      for (const std::string& l : context.exifEcho)
        if (l.rfind("# Exposure time: ", 0) == 0) f.exposure = l.substr(17);
      f.medianLuminance = report::percentileLuminance(results, "50");
      f.sqmLuminance = report::quantityValue(results, "SQM luminance");
      f.sqmMagnitude = report::quantityValue(results, "SQM magnitude");
      f.illuminance = report::quantityValue(results, "illuminance");
    }
    frames.push_back(std::move(f));
  }
  page = report::seriesPage(frames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string coded, half, eps, output;
  bool series = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : kIoError;
    }
    if (a == "--series") {
      series = true;
    } else if (a == "-N" || a == "-K" || a == "-E" || a == "-o") {
      if (i + 1 >= argc) {
        complain(a + " needs a file name");
        std::fputs(kUsage, stderr);
        return kUsageError;
      }
      (a == "-N" ? coded : a == "-K" ? half : a == "-E" ? eps : output) = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      complain("unknown option " + a);
      std::fputs(kUsage, stderr);
      return kUsageError;
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty() || (!series && inputs.size() > 1) ||
      (series && (!coded.empty() || !half.empty() || !eps.empty()))) {
    complain(inputs.empty() ? "no tables file" : series ? "--series takes no images" : "more than one tables file");
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  for (const std::string& input : inputs)
    if (!output.empty() && sameFile(output, input)) {
      complain(output + ": the output is an input");
      return kUsageError;
    }
  std::string page;
  const int status = series ? seriesReport(inputs, page) : runReport(inputs[0], coded, half, eps, page);
  return status != 0 ? status : writeOut(page, output);
}
