// End-to-end: malformed inputs of every kind. Whatever glowtab is given, it
// ends cleanly and quickly: with an orderly stop (one line, its status), with the
// run-time error line and its code as status, or with a complete run; always
// with standard output ending in a line end and nothing on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_util.h"
#include "table_limits.h"

namespace {

constexpr const char* kHeading = "\nResults of \"glowtab\" (version 1.17) with parameters:\n";
constexpr const char* kEndHeading = "\nEnd of results of \"glowtab\" (version 1.17) with parameters:\n";
// No row may take longer than this (the runs are on frames of a few cells).
constexpr double kSeconds = 5.0;
// A header that never ends must be refused at once, long before 8 GB of it are
// read. The largest header allowed (16 MiB) takes about a second to read in a
// Debug build under AddressSanitizer while the other tests run beside it, so
// that build is given three.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kHeaderSeconds = 3.0;
#else
constexpr double kHeaderSeconds = 1.0;
#endif

// How a run must end.
enum class End {
  stop,         // an orderly stop before the results heading: its line and the final line end
  stopLater,    // the same after the results heading
  error,        // a run-time error before the results heading: the final line end, then its line
  errorLater,   // the same after the results heading (and whatever was written until then)
  complete,     // a complete run: both headings, then the final line end
};

using e2e::File;
using e2e::Link;

// A limit of the run's process (setrlimit), as "ulimit -f" or "ulimit -n" set it.
struct Limit {
  int resource = -1;  // RLIMIT_FSIZE (bytes) or RLIMIT_NOFILE; -1: none
  rlim_t value = 0;
};

struct Row {
  std::string name;
  std::vector<File> files;
  std::vector<std::string> folders;  // created empty
  std::vector<std::string> args;
  End end;
  int status;
  std::string line;  // the stop's message or the run-time error line
  std::vector<Link> links = {};
  std::string input = {};  // a file of the row as standard input; "" for /dev/null
  Limit limit = {};
};

// --- inputs ------------------------------------------------------------------

// A frame of 8 x 8 cells with maximum 65535 (no skipped rows, no DarkStrip).
std::string goodFrame() {
  return e2e::pgmCells(8, 8, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = 1000u + 100u * p + 3u * cx + 5u * dl;
  });
}

// A camera-like frame, maximum 4095: 12 skipped top rows and a DarkStrip in
// tile column 0 (the first 2 cells with -S2); 8 double lines are processed.
std::string darkStripFrame(unsigned stripValue) {
  return e2e::pgmCells(8, 14, 4095, [=](int cx, int, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = cx < 2 ? stripValue : 600u + 10u * p;
  });
}

std::string header(const std::string& size, const std::string& maxval) {
  return "P5\n" + size + "\n" + maxval + "\n";
}

std::string cut(std::string bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

std::string goodPixmap() {
  return e2e::ppm(16, 16, [](int x, int y, unsigned char rgb[3]) {
    rgb[0] = static_cast<unsigned char>(x * 10);
    rgb[1] = static_cast<unsigned char>(y * 10);
    rgb[2] = 77;
  });
}

const std::string kInfo =
    "Date/Time    : 2003:04:05 21:30:00\n"
    "Resolution   : 640 x 480\n"
    "Focal length :  7.1mm  (35mm equivalent: 35mm)\n"
    "CCD width    : 7.18mm\n"
    "Exposure time: 0.017 s  (1/60)\n"
    "Aperture     : f/2.8\n"
    "ISO equiv.   : 100\n";

// Bytes of every value, line feeds rare, NULs and carriage returns included.
std::string garbage(std::size_t size) {
  std::string s;
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    char c = static_cast<char>(x & 0xFF);
    if (c == '\n' && i % 97 != 0) c = '\0';
    s.push_back(c);
  }
  return s;
}

const File kFrame{"f.pgm", goodFrame()};
const File kInfoFile{"info.txt", kInfo};
const File kPixmap{"pix.ppm", goodPixmap()};

// The line-length message for the row limit of this build (1440 by default).
std::string lineLengthMessage() {
  std::string number = std::to_string(2 * limits::kLastCellLimit);
  return "Sorry, maximum line length is linlhC*2" + std::string(6 - number.size(), ' ') + number +
         " change this constant in source code if more is needed.";
}

// A header whose width gives one cell more than the row limit.
std::string tooWideHeader() {
  return header(std::to_string(2 * (limits::kLastCellLimit + 1) + 2) + " 16", "65535");
}

// A file name of n characters.
std::string nameOf(std::size_t n, const std::string& extension = "") {
  return std::string(n - extension.size(), 'n') + extension;
}

constexpr const char* kOutputIsInput = "An output file is one of the input files.";
constexpr const char* kNameTooLong = "A file name is longer than 255 characters.";

std::vector<Row> rows() {
  const std::string frame = goodFrame();
  const std::string frameHeader = header("16 16", "65535");
  const std::string frame255 = e2e::pgm(16, 16, 1, [](int x, int y) { return 40u + x + y; });
  const std::string pixmapHeader = "P6\n16 16\n255\n";
  const std::string longText(100000, 'x');
  const std::string readError = "Runtime Error 100: Disk read error.";
  const std::string notFound = "Runtime Error 2: File not found.";
  const std::string denied = "Runtime Error 5: File access denied.";
  const std::string notPgm = "not a 16-bit PGM";
  const std::string tooManyTiles =
      "Please, choose a larger tile size, to have less than 100 tiles a row";
  return {
      // Empty files and headers alone.
      {"empty main frame", {{"f.pgm", ""}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"magic line only", {{"f.pgm", "P5\n"}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"size but no maximum", {{"f.pgm", "P5\n16 16\n"}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"comments to the end", {{"f.pgm", "P5\n# a\n\n# b\n"}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"header only", {{"f.pgm", frameHeader}}, {}, {"f.pgm"}, End::errorLater, 100, readError},
      {"magic, size and maximum on one line", {{"f.pgm", "P5 16 16 65535\n" + frame.substr(15)}},
       {}, {"f.pgm", "-nr"}, End::complete, 0, ""},
      {"ASCII graymap", {{"f.pgm", "P2\n2 2\n255\n1 2 3 4\n"}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"pixmap as main frame", {{"f.pgm", goodPixmap()}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      // An empty frame ends with the read error before any output exists.
      {"empty headerless frame", {{"f.raw", ""}}, {}, {"f.raw"}, End::error, 100, readError},
      // Nothing on standard input ends before any output exists.
      {"no frame name, empty standard input", {}, {}, {"-nr"}, End::error, 100, readError},
      {"empty dark frame", {kFrame, {"d.pgm", ""}}, {}, {"f.pgm", "-D", "d.pgm"}, End::stop, 65, notPgm},
      {"empty headerless dark frame",
       {{"f.raw", e2e::headerless(3152, 2068, [](int x, int) { return 600u + x % 7; })},
        {"d.raw", ""}},
       {}, {"f.raw", "-D", "d.raw"}, End::error, 100, readError},
      {"headerless dark frame of a graymap main frame",
       {kFrame, {"d.raw", e2e::headerless(3152, 2068, [](int, int) { return 5u; })}}, {},
       {"f.pgm", "-D", "d.raw"}, End::stop, 65, "The Dark Frame does not match the Main Frame."},
      {"dark frame header only", {kFrame, {"d.pgm", frameHeader}}, {}, {"f.pgm", "-D", "d.pgm"},
       End::errorLater, 100, readError},
      {"empty offset frame", {kFrame, {"o.pgm", ""}}, {}, {"f.pgm", "-Oo.pgm"}, End::stop, 65, notPgm},
      {"offset frame without maximum", {kFrame, {"o.pgm", "P5\n16 16\n"}}, {}, {"f.pgm", "-Oo.pgm"},
       End::stop, 65, notPgm},
      {"empty pixmap", {kFrame, {"p.ppm", ""}}, {}, {"f.pgm", "-Jp.ppm:t.txt"}, End::stop, 65,
       "not a 8-bit PPM"},
      {"pixmap magic P3", {kFrame, {"p.ppm", "P3\n2 2\n255\n"}}, {}, {"f.pgm", "-Jp.ppm:t.txt"},
       End::stop, 65, "not a 8-bit PPM"},
      {"pixmap magic line only", {kFrame, {"p.ppm", "P6\n"}}, {}, {"f.pgm", "-Jp.ppm:t.txt"},
       End::stop, 65, "not a 8-bit PPM"},
      {"16-bit pixmap", {kFrame, {"p.ppm", "P6\n16 16\n65535\n" + std::string(1536, 'a')}}, {},
       {"f.pgm", "-Jp.ppm:t.txt"}, End::stop, 65, "not a 8-bit PPM"},
      {"pixmap header only", {kFrame, {"p.ppm", pixmapHeader}}, {}, {"f.pgm", "-Jp.ppm:t.txt"},
       End::errorLater, 100, readError},
      {"empty info file", {kFrame, {"i.txt", ""}}, {}, {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0,
       ""},

      // Truncated rows.
      {"main frame cut in its rows", {{"f.pgm", cut(frame, frame.size() - 33)}}, {}, {"f.pgm"},
       End::errorLater, 100, readError},
      {"main frame cut in its first row", {{"f.pgm", cut(frame, frameHeader.size() + 5)}}, {},
       {"f.pgm"}, End::errorLater, 100, readError},
      {"DarkStrip frame cut in its skipped rows",
       {{"f.pgm", cut(darkStripFrame(100), 200)}}, {}, {"f.pgm", "-S2"}, End::errorLater, 100,
       readError},
      {"dark frame cut in its rows", {kFrame, {"d.pgm", cut(frame, frame.size() - 1)}}, {},
       {"f.pgm", "-D", "d.pgm"}, End::errorLater, 100, readError},
      {"offset frame cut in its rows", {kFrame, {"o.pgm", cut(frame, frame.size() / 2)}}, {},
       {"f.pgm", "-Oo.pgm", "-D", "f.pgm:0.5"}, End::errorLater, 100, readError},
      {"pixmap cut in its rows", {kFrame, {"p.ppm", cut(goodPixmap(), 200)}}, {},
       {"f.pgm", "-Jp.ppm:t.txt"}, End::errorLater, 100, readError},
      {"dark frame smaller than the main frame",
       {kFrame, {"d.pgm", e2e::pgm(8, 8, 65535, [](int, int) { return 1u; })}}, {},
       {"f.pgm", "-D", "d.pgm"}, End::stop, 65, "The Dark Frame does not match the Main Frame."},
      {"dark frame wider than the main frame",
       {kFrame, {"d.pgm", e2e::pgm(18, 16, 65535, [](int, int) { return 1u; })}}, {},
       {"f.pgm", "-D", "d.pgm"}, End::stop, 65, "The Dark Frame does not match the Main Frame."},
      {"dark frame of one-byte samples", {kFrame, {"d.pgm", frame255}}, {}, {"f.pgm", "-D", "d.pgm"},
       End::stop, 65, "The Dark Frame does not match the Main Frame."},
      {"offset frame higher than the main frame",
       {kFrame, {"o.pgm", e2e::pgm(16, 18, 65535, [](int, int) { return 1u; })}}, {},
       {"f.pgm", "-Oo.pgm", "-D", "f.pgm"}, End::stop, 65,
       "The Offset Frame does not match the Main Frame."},
      {"graymap dark frame of a headerless main frame",
       {{"f.raw", e2e::headerless(3152, 2068, [](int, int) { return 5u; })}, kFrame}, {},
       {"f.raw", "-D", "f.pgm"}, End::stop, 65, "The Dark Frame does not match the Main Frame."},

      // Sizes of zero, negative, not numbers, or beyond the limits.
      {"width and height zero", {{"f.pgm", header("0 0", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"width zero", {{"f.pgm", header("0 16", "65535") + std::string(64, 'a')}}, {}, {"f.pgm"},
       End::stop, 65, notPgm},
      {"width zero with huge tiles", {{"f.pgm", header("0 16", "65535")}}, {},
       {"f.pgm", "-S30000"}, End::stop, 65, notPgm},
      {"height zero", {{"f.pgm", header("16 0", "65535")}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"negative width", {{"f.pgm", header("-16 16", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"negative height", {{"f.pgm", header("16 -16", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"size not a number", {{"f.pgm", header("ab cd", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"row beyond the cell limit", {{"f.pgm", tooWideHeader()}}, {}, {"f.pgm"}, End::stop, 65,
       lineLengthMessage()},
      {"width beyond 16 bits", {{"f.pgm", header("70000 16", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       lineLengthMessage()},
      {"width beyond 16 bits signed", {{"f.pgm", header("32768 16", "65535")}}, {}, {"f.pgm"},
       End::stop, 65, lineLengthMessage()},
      {"fifty whole tiles", {{"f.pgm", header("1000 16", "65535")}}, {}, {"f.pgm", "-S10"},
       End::stop, 65, tooManyTiles},
      {"height beyond 16 bits signed", {{"f.pgm", header("16 40000", "65535") + frame.substr(15)}},
       {}, {"f.pgm"}, End::stop, 65, "Sorry, a frame may have at most 32767 rows"},
      {"height that wrapped to 40 rows", {{"f.pgm", header("16 65576", "65535") + frame.substr(15)}},
       {}, {"f.pgm"}, End::stop, 65, "Sorry, a frame may have at most 32767 rows"},
      {"height larger than the data", {{"f.pgm", header("16 32767", "65535") + frame.substr(15)}},
       {}, {"f.pgm", "-nr"}, End::errorLater, 100, readError},
      {"pixmap of size zero", {kFrame, {"p.ppm", "P6\n0 0\n255\n"}}, {},
       {"f.pgm", "-Jp.ppm:t.txt", "-nr"}, End::stop, 65, "not a 8-bit PPM"},
      {"pixmap of negative width", {kFrame, {"p.ppm", "P6\n-16 16\n255\n"}}, {},
       {"f.pgm", "-Jp.ppm:t.txt", "-nr"}, End::stop, 65, "not a 8-bit PPM"},
      {"pixmap wider than its row buffer",
       {kFrame, {"p.ppm", e2e::ppm(3000, 4, [](int x, int, unsigned char rgb[3]) {
                  rgb[0] = rgb[1] = rgb[2] = static_cast<unsigned char>(x);
                })}},
       {}, {"f.pgm", "-Jp.ppm:t.txt:0:0", "-nr"}, End::complete, 0, ""},

      // Maximum values.
      {"maximum 1 reads one byte per sample", {{"f.pgm", frame255}}, {}, {"f.pgm", "-nr"},
       End::complete, 0, ""},
      {"maximum 0", {{"f.pgm", header("16 16", "0") + std::string(256, 'z')}}, {}, {"f.pgm", "-nr"},
       End::stop, 65, notPgm},
      {"maximum not a number", {{"f.pgm", header("16 16", "max") + std::string(256, 'z')}}, {},
       {"f.pgm", "-nr"}, End::stop, 65, notPgm},
      {"maximum negative", {{"f.pgm", header("16 16", "-1") + std::string(256, 'z')}}, {},
       {"f.pgm", "-nr"}, End::stop, 65, notPgm},
      {"maximum beyond 16 bits", {{"f.pgm", header("16 16", "65536") + std::string(512, 'z')}}, {},
       {"f.pgm", "-nr"}, End::stop, 65, notPgm},
      {"maximum beyond 32 bits", {{"f.pgm", header("16 16", "99999999999") + std::string(256, 'z')}},
       {}, {"f.pgm", "-nr"}, End::stop, 65, notPgm},
      {"DarkStrip with no counted cell", {{"f.pgm", darkStripFrame(0)}}, {}, {"f.pgm", "-S2", "-nr"},
       End::stopLater, 65, "Some queer situation with dark value, stopping"},

      // Info files.
      {"binary garbage as info file", {kFrame, {"i.txt", garbage(20000)}}, {},
       {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0, ""},
      {"info file of one long line", {kFrame, {"i.txt", "Exposure time: 0.5 s" + longText + "\n"}},
       {}, {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0, ""},
      {"info file without line feeds", {kFrame, {"i.txt", std::string(300000, 'A')}}, {},
       {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0, ""},
      {"missing info file", {kFrame}, {}, {"f.pgm", "-Inone.txt"}, End::stopLater, 66,
       "The Info File not found."},

      // Long lines and arguments.
      {"long comment in the header",
       {{"f.pgm", "P5\n#" + std::string(60000, 'x') + "\n" + frame.substr(3)}}, {},
       {"f.pgm", "-nr"}, End::complete, 0, ""},
      {"long size line", {{"f.pgm", "P5\n16 16" + std::string(5000, ' ') + frame.substr(8)}}, {},
       {"f.pgm", "-nr"}, End::complete, 0, ""},
      {"long main frame name", {}, {}, {longText + ".pgm"}, End::stop, 64, kNameTooLong},
      {"long info file name", {kFrame}, {}, {"f.pgm", "-I" + longText}, End::stop, 64,
       kNameTooLong},
      {"long output file name", {kFrame}, {}, {"f.pgm", "-nr", "-E" + longText}, End::stop, 64,
       kNameTooLong},
      {"many arguments", {kFrame}, {}, [] {
         std::vector<std::string> a(5000, "-A");
         a.insert(a.begin(), "f.pgm");
         a.push_back("-nr");
         return a;
       }(), End::complete, 0, ""},

      // Inputs that do not exist: the message, status 66. A name below a file
      // (ENOTDIR) does not exist either.
      {"missing main frame", {}, {}, {"f.pgm"}, End::stop, 66, "The Main Frame not found."},
      {"main frame below a file", {kFrame}, {}, {"f.pgm/g.pgm"}, End::stop, 66,
       "The Main Frame not found."},
      {"missing dark frame", {kFrame}, {}, {"f.pgm", "-D", "d.pgm"}, End::stop, 66,
       "The Dark Frame not found."},
      {"missing offset frame", {kFrame}, {}, {"f.pgm", "-Oo.pgm"}, End::stop, 66,
       "The Offset Frame not found."},
      {"missing pixmap", {kFrame}, {}, {"f.pgm", "-Jp.ppm:t.txt"}, End::stop, 66,
       "The jpg->PPM image not found."},
      {"info file below a file", {kFrame}, {}, {"f.pgm", "-If.pgm/i.txt"}, End::stopLater, 66,
       "The Info File not found."},

      // Folders where files belong: they exist, but cannot be read as files.
      {"folder as main frame", {}, {"f.pgm"}, {"f.pgm"}, End::error, 5, denied},
      {"folder as headerless frame", {}, {"f.raw"}, {"f.raw"}, End::error, 5, denied},
      {"folder as dark frame", {kFrame}, {"d.pgm"}, {"f.pgm", "-D", "d.pgm"}, End::error, 5,
       denied},
      {"folder as offset frame", {kFrame}, {"o.pgm"}, {"f.pgm", "-Oo.pgm"}, End::error, 5, denied},
      {"folder as pixmap", {kFrame}, {"p.ppm"}, {"f.pgm", "-Jp.ppm:t.txt"}, End::error, 5, denied},
      {"folder as info file", {kFrame}, {"i.txt"}, {"f.pgm", "-Ii.txt"}, End::errorLater, 5,
       denied},
      {"folder as output file", {kFrame}, {"g.eps"}, {"f.pgm", "-E", "g.eps"}, End::errorLater, 5,
       denied},
      {"folder as overview file", {kFrame}, {"overview_gtb.txt"}, {"f.pgm"}, End::errorLater, 5,
       denied},
      // A file that opens but cannot be read (for every user, root included).
      {"frame whose reading fails", {}, {}, {"/proc/self/mem"}, End::error, 100, readError},

      // Option values that are not numbers.
      {"black level above 16 bits", {kFrame}, {}, {"f.pgm", "-D65536"}, End::stop, 64,
       "-D black level is out of range"},
      {"negative black level", {kFrame}, {}, {"f.pgm", "-D-1"}, End::stop, 64,
       "-D black level is out of range"},
      {"black level beyond 32 bits", {kFrame}, {}, {"f.pgm", "-D99999999999"}, End::stop, 64,
       "-D black level is out of range"},
      {"black level 65535", {kFrame}, {}, {"f.pgm", "-D65535", "-nr"}, End::complete, 0, ""},
      {"tile side not a number", {kFrame}, {}, {"f.pgm", "-Sx"}, End::stop, 64,
       "Please, choose a larger tile size"},
      {"separate tile sides not numbers", {kFrame}, {}, {"f.pgm", "-S", "x:y"}, End::stop, 64,
       "Please, choose a larger tile size"},
      {"smoothing not a number", {kFrame}, {}, {"f.pgm", "-SMx:y"}, End::stop, 64,
       "Please, choose larger parameters for smoothing than 1"},
      {"base luminance not a number", {kFrame}, {}, {"f.pgm", "-BLx"}, End::stop, 64,
       "-bL parameter is wrong"},
      {"divider not a number", {kFrame, kInfoFile}, {}, {"f.pgm", "-Iinfo.txt", "-Tx", "-nr"},
       End::complete, 0, ""},
      {"divider not a number with exposure", {kFrame, {"i.txt", kInfo}}, {},
       {"f.pgm", "-Ii.txt", "-Tx", "-Nc.ppm", "-Ksh.ppm", "-Eg.eps", "-nr"}, End::complete, 0, ""},
      {"numbers not numbers", {kFrame, kPixmap, {"i.txt", kInfo}}, {},
       {"f.pgm", "-Ii.txt", "-Px", "-Bx:y", "-Lx", "-Ux", "-Gx:y", "-Wx", "-FCx", "-Dx", "-Ox:y:z",
        "-Rr.txt:x:y", "-Jpix.ppm:t.txt:x:y", "-TIx", "-Mx", "-MRx:y:z", "-MLx:y:z", "-nr"},
       End::complete, 0, ""},
      {"overfull limit not a number names an offset frame", {kFrame}, {}, {"f.pgm", "-O", "x"},
       End::stop, 66, "The Offset Frame not found."},

      // Values beyond what the tables hold.
      {"colour positions 9999", {kFrame}, {}, {"f.pgm", "-C9999", "-nr"}, End::complete, 0, ""},
      {"colour positions 12", {kFrame}, {}, {"f.pgm", "-C12", "-nr"}, End::complete, 0, ""},
      {"colour positions 0000 separate", {kFrame}, {}, {"f.pgm", "-C", "0000", "-nr"},
       End::complete, 0, ""},
      {"bit shift 20", {kFrame}, {}, {"f.pgm", "-P20", "-Ksh.ppm", "-nr"}, End::complete, 0, ""},
      {"bit shift 255 and multiplier 255", {kFrame}, {}, {"f.pgm", "-P255:255", "-Ksh.ppm", "-nr"},
       End::complete, 0, ""},
      {"half image multiplier 255", {kFrame}, {}, {"f.pgm", "-P0:255", "-Ksh.ppm", "-nr"},
       End::complete, 0, ""},
      {"radial divisions 0", {kFrame, kInfoFile}, {}, {"f.pgm", "-Iinfo.txt", "-R:0:r.txt", "-nr"},
       End::complete, 0, ""},
      {"radial divisions 65535", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-R:65535:r.txt", "-nr"}, End::complete, 0, ""},
      {"spectral tiles 30 to 20", {kFrame}, {}, {"f.pgm", "-TI30:20", "-Vs.txt", "-nr"},
       End::complete, 0, ""},
      {"spectral tiles 200 to 255", {kFrame}, {}, {"f.pgm", "-TI200:255", "-Vs.txt", "-nr"},
       End::complete, 0, ""},
      {"direct multipliers with six fields", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-M1:2:3:4:5:6", "-nr"}, End::complete, 0, ""},
      {"coding steps beyond the colour tables", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-BL1e-9:255", "-Nc.ppm", "-nr"}, End::complete, 0, ""},
      {"negative base luminance", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-BL-0.04", "-Nc.ppm", "-nr"}, End::complete, 0, ""},
      {"seeing point far outside", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-G32767:-32768", "-nr"}, End::complete, 0, ""},
      {"double lines beyond the frame", {kFrame}, {}, {"f.pgm", "-B60000:65535", "-nr"},
       End::complete, 0, ""},
      {"cylinder value huge", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-Rcyl.pgm:1e300", "-nr"}, End::complete, 0, ""},
      {"pixmap skips beyond the frame", {kFrame, kPixmap}, {},
       {"f.pgm", "-Jpix.ppm:t.txt:255:255", "-nr"}, End::complete, 0, ""},
      {"dash alone and a letter left waiting", {kFrame}, {}, {"f.pgm", "-", "-nr", "-D"},
       End::complete, 0, ""},

      // Output files in a folder that does not exist.
      {"EPS grid in a missing folder", {kFrame}, {}, {"f.pgm", "-Enodir/g.eps"}, End::errorLater, 2,
       notFound},
      {"coded image in a missing folder", {kFrame}, {}, {"f.pgm", "-Nnodir/c.ppm"}, End::errorLater,
       2, notFound},
      {"half image in a missing folder", {kFrame}, {}, {"f.pgm", "-Knodir/h.ppm"}, End::errorLater,
       2, notFound},
      {"spectral sums in a missing folder", {kFrame}, {}, {"f.pgm", "-Vnodir/s.txt"},
       End::errorLater, 2, notFound},
      {"radial table in a missing folder", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-Rnodir/r.txt"}, End::errorLater, 2, notFound},
      {"cylinder image in a missing folder", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-Rnodir/c.pgm:0.01"}, End::errorLater, 2, notFound},
      {"comparison table in a missing folder", {kFrame, kPixmap}, {},
       {"f.pgm", "-Jpix.ppm:nodir/t.txt"}, End::errorLater, 2, notFound},

      // An output that is one of the inputs: nothing is created or truncated.
      {"coded image is the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-Nv.pgm"}, End::stop,
       64, kOutputIsInput},
      {"half image is the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-K", "v.pgm"},
       End::stop, 64, kOutputIsInput},
      {"EPS grid is the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-Ev.pgm"}, End::stop, 64,
       kOutputIsInput},
      {"spectral sums are the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-Vv.pgm"},
       End::stop, 64, kOutputIsInput},
      {"radial table is the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-Rv.pgm"}, End::stop,
       64, kOutputIsInput},
      {"cylinder image is the main frame", {{"v.pgm", frame}}, {}, {"v.pgm", "-Rv.pgm:0.01"},
       End::stop, 64, kOutputIsInput},
      {"comparison table is the main frame", {{"v.pgm", frame}, kPixmap}, {},
       {"v.pgm", "-Jpix.ppm:v.pgm"}, End::stop, 64, kOutputIsInput},
      {"comparison table is the pixmap", {kFrame, kPixmap}, {}, {"f.pgm", "-Jpix.ppm:pix.ppm"},
       End::stop, 64, kOutputIsInput},
      {"overview file is the info file", {kFrame, {"overview_gtb.txt", kInfo}}, {},
       {"f.pgm", "-Ioverview_gtb.txt"}, End::stop, 64, kOutputIsInput},
      {"info file named like the overview file, with -nr", {kFrame, {"overview_gtb.txt", kInfo}},
       {}, {"f.pgm", "-Ioverview_gtb.txt", "-nr"}, End::complete, 0, ""},
      {"overview file is the main frame", {{"overview_gtb.txt", goodFrame()}}, {},
       {"overview_gtb.txt"}, End::stop, 64, kOutputIsInput},
      {"coded image is the dark frame through a symlink", {kFrame, {"d.pgm", frame}}, {},
       {"f.pgm", "-D", "dl.pgm", "-Nd.pgm"}, End::stop, 64, kOutputIsInput, {{"dl.pgm", "d.pgm"}}},
      {"coded image is a symlink to the main frame", {kFrame}, {}, {"f.pgm", "-Nc.ppm"}, End::stop,
       64, kOutputIsInput, {{"c.ppm", "f.pgm"}}},
      {"half image is a hard link of the offset frame", {kFrame, {"o.pgm", frame}}, {},
       {"f.pgm", "-Oo.pgm", "-Kh.ppm"}, End::stop, 64, kOutputIsInput, {{"h.ppm", "o.pgm", true}}},
      {"coded image is the frame on standard input", {{"v.pgm", frame}}, {}, {"-Nv.pgm"},
       End::stop, 64, kOutputIsInput, {}, "v.pgm"},
      {"a lone -n takes the frame on standard input as coded image", {{"v.pgm", frame}}, {},
       {"-n", "v.pgm"}, End::stop, 64, kOutputIsInput, {}, "v.pgm"},
      {"a lone -n with nothing on standard input", {{"v.pgm", frame}}, {}, {"-n", "v.pgm"},
       End::error, 100, "Runtime Error 100: Disk read error."},

      // File names are never cut: a longer one stops the run before any file is opened.
      {"256-character coded image name", {kFrame}, {}, {"f.pgm", "-N" + nameOf(256)}, End::stop,
       64, kNameTooLong},
      {"255-character main frame with a suffix as half image", {{nameOf(255, ".pgm"), frame}}, {},
       {nameOf(255, ".pgm"), "-K", nameOf(255, ".pgm") + ".half.ppm"}, End::stop, 64, kNameTooLong},
      {"256-character main frame", {}, {}, {nameOf(256, ".pgm")}, End::stop, 64, kNameTooLong},
      {"256-character dark frame with a scale", {kFrame}, {},
       {"f.pgm", "-D", nameOf(256, ".pgm") + ":0.5"}, End::stop, 64, kNameTooLong},
      {"256-character comparison table", {kFrame, kPixmap}, {},
       {"f.pgm", "-Jpix.ppm:" + nameOf(256)}, End::stop, 64, kNameTooLong},
      {"256-character cylinder image", {kFrame}, {}, {"f.pgm", "-R:50:" + nameOf(256) + ":0.01"},
       End::stop, 64, kNameTooLong},

      // Limits of the process: a failed open or write is a run-time error.
      {"too many open files for the offset frame (ulimit -n 5)",
       {kFrame, {"d.pgm", frame}, {"o.pgm", frame}}, {}, {"f.pgm", "-D", "d.pgm", "-Oo.pgm"},
       End::error, 4, "Runtime Error 4: Too many open files.", {}, "", {RLIMIT_NOFILE, 5}},
      {"too many open files for the info file (ulimit -n 4)", {kFrame, kInfoFile}, {},
       {"f.pgm", "-Iinfo.txt", "-nr"}, End::errorLater, 4, "Runtime Error 4: Too many open files.",
       {}, "", {RLIMIT_NOFILE, 4}},
      {"coded image beyond the file size limit (ulimit -f)", {kFrame}, {},
       {"f.pgm", "-nr", "-Nc.ppm"}, End::errorLater, 101, "Runtime Error 101: Disk write error.",
       {}, "", {RLIMIT_FSIZE, 100}},
  };
}

bool startsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Checks a run against the row's outcome.
void expectOutcome(const Row& row, const e2e::RunResult& r) {
  EXPECT_EQ(r.status, row.status);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.seconds, kSeconds);
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  switch (row.end) {
    case End::stop:
      EXPECT_EQ(r.out, row.line + "\n\n");
      break;
    case End::error:
      EXPECT_EQ(r.out, "\n" + row.line + "\n");
      break;
    case End::stopLater:
      EXPECT_TRUE(startsWith(r.out, kHeading)) << r.out.substr(0, 200);
      EXPECT_TRUE(endsWith(r.out, "\n" + row.line + "\n\n")) << r.out.substr(r.out.size() / 2);
      break;
    case End::errorLater:
      EXPECT_TRUE(startsWith(r.out, kHeading)) << r.out.substr(0, 200);
      EXPECT_TRUE(endsWith(r.out, "\n\n" + row.line + "\n")) << r.out.substr(r.out.size() / 2);
      break;
    case End::complete:
      EXPECT_TRUE(startsWith(r.out, kHeading)) << r.out.substr(0, 200);
      EXPECT_NE(r.out.find(kEndHeading), std::string::npos) << r.out.substr(r.out.size() / 2);
      EXPECT_TRUE(endsWith(r.out, "\n\n"));
      EXPECT_EQ(r.out.find("Runtime Error"), std::string::npos);
      break;
  }
}

std::string prepare(const Row& row) {
  const std::string dir = e2e::makeTempDir();
  for (const auto& d : row.folders) ::mkdir((dir + "/" + d).c_str(), 0755);
  e2e::makeFiles(dir, row.files, row.links);
  return dir;
}

// The names in a folder.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the row's command line in dir, with its standard input and its limit.
e2e::RunResult runRow(const Row& row, const std::string& dir) {
  const Limit limit = row.limit;
  return e2e::runGlowtab(row.args, dir, row.input.empty() ? "" : dir + "/" + row.input,
                         2 * kSeconds, [limit] {
                           // As from a shell: the size-limit signal at its default.
                           ::signal(SIGXFSZ, SIG_DFL);
                           if (limit.resource < 0) return;
                           const rlimit r{limit.value, limit.value};
                           if (::setrlimit(limit.resource, &r) != 0) ::_exit(125);
                         });
}

TEST(BadInput, EveryRowEndsCleanly) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const std::string dir = prepare(row);
    const std::vector<std::string> before = entries(dir);
    expectOutcome(row, runRow(row, dir));
    // No input changes, whatever the run did; a run that ended before its
    // results heading created nothing.
    for (const File& f : row.files) EXPECT_EQ(e2e::readFile(dir + "/" + f.name), f.bytes) << f.name;
    if (row.end == End::stop || row.end == End::error) {
      EXPECT_EQ(entries(dir), before);
    }
    std::filesystem::remove_all(dir);
  }
}

// Headers that never end: a device of zeros, a sparse file of 8 GB, header lines
// beyond their limit. Each is refused with its input's format message at once.
TEST(BadInput, ReadingAHeaderAlwaysEnds) {
  struct Case {
    Row row;
    std::function<void(const std::string& dir)> setUp;
  };
  const std::string notPgm = "not a 16-bit PGM";
  const std::string notPpm = "not a 8-bit PPM";
  const auto zeroLink = [](const std::string& name) {
    return [name](const std::string& dir) {
      ASSERT_EQ(::symlink("/dev/zero", (dir + "/" + name).c_str()), 0);
    };
  };
  // An 8 GB file without blocks, after its first bytes.
  const auto sparse = [](const std::string& name, const std::string& start) {
    return [name, start](const std::string& dir) {
      const std::string path = dir + "/" + name;
      e2e::writeFile(path, start);
      ASSERT_EQ(::truncate(path.c_str(), 8LL << 30), 0);
    };
  };
  const auto none = [](const std::string&) {};
  // goodFrame() less its magic begins with the 13 bytes "\n16 16\n65535\n": with
  // "P5" and these blanks its header is one byte beyond the limit.
  const std::string overLine(limits::kMaxHeaderBytes - 14, ' ');
  const std::string frame = goodFrame();
  const std::vector<Case> cases = {
      {{"main frame linked to /dev/zero", {}, {}, {"z.pgm"}, End::stop, 65, notPgm},
       zeroLink("z.pgm")},
      {{"dark frame linked to /dev/zero", {kFrame}, {}, {"f.pgm", "-D", "z.pgm"}, End::stop, 65,
        notPgm},
       zeroLink("z.pgm")},
      {{"offset frame linked to /dev/zero", {kFrame}, {}, {"f.pgm", "-Oz.pgm"}, End::stop, 65,
        notPgm},
       zeroLink("z.pgm")},
      {{"pixmap linked to /dev/zero", {kFrame}, {}, {"f.pgm", "-Jz.ppm:t.txt"}, End::stop, 65,
        notPpm},
       zeroLink("z.ppm")},
      {{"sparse main frame", {}, {}, {"s.pgm"}, End::stop, 65, notPgm}, sparse("s.pgm", "")},
      {{"sparse main frame after its magic", {}, {}, {"s.pgm"}, End::stop, 65, notPgm},
       sparse("s.pgm", "P5\n")},
      {{"sparse main frame in a comment", {}, {}, {"s.pgm"}, End::stop, 65, notPgm},
       sparse("s.pgm", "P5\n#")},
      {{"sparse pixmap in a comment", {kFrame}, {}, {"f.pgm", "-Js.ppm:t.txt"}, End::stop, 65,
        notPpm},
       sparse("s.ppm", "P6\n16#")},
      {{"header beyond the limit", {{"f.pgm", "P5" + overLine + frame.substr(2)}}, {},
        {"f.pgm"}, End::stop, 65, notPgm},
       none},
      {{"header at the limit", {{"f.pgm", "P5" + overLine.substr(1) + frame.substr(2)}}, {},
        {"f.pgm", "-nr"}, End::complete, 0, ""},
       none},
      {{"dark frame comment beyond the limit",
        {kFrame, {"d.pgm", "P5\n#" + overLine + frame.substr(2)}}, {}, {"f.pgm", "-D", "d.pgm"},
        End::stop, 65, notPgm},
       none},
      {{"pixmap comment beyond the limit",
        {kFrame, {"p.ppm", "P6\n#" + overLine + goodPixmap().substr(2)}}, {},
        {"f.pgm", "-Jp.ppm:t.txt"}, End::stop, 65, notPpm},
       none},
      // An info line is no header: it is read past, only its first 255 characters held.
      {{"info line of 1 MiB", {kFrame, {"i.txt", "Aperture     : f/2.8" + std::string(1 << 20, 'y') +
                                                    "\nISO equiv.   : 100\n"}},
        {}, {"f.pgm", "-Ii.txt", "-nr"}, End::complete, 0, ""},
       none},
      // An info file is read up to 16 MiB: an endless one ends the same way.
      {{"info file linked to /dev/zero", {kFrame}, {}, {"f.pgm", "-Iz.txt", "-nr"}, End::complete,
        0, ""},
       zeroLink("z.txt")},
      {{"sparse info file", {kFrame}, {}, {"f.pgm", "-Is.txt", "-nr"}, End::complete, 0, ""},
       sparse("s.txt", "ISO equiv.   : 100\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.name);
    const std::string dir = prepare(c.row);
    c.setUp(dir);
    const e2e::RunResult r = e2e::runGlowtab(c.row.args, dir, "", 2 * kSeconds);
    expectOutcome(c.row, r);
    EXPECT_LT(r.seconds, kHeaderSeconds);
    std::filesystem::remove_all(dir);
  }
}

// The results where a value is refused or cut are those of the run without it.
std::string withoutEchoLines(const std::string& out) {
  std::string kept;
  bool echo = false;
  for (const auto& l : e2e::lines(out)) {
    if (!echo) kept += l + "\n";
    echo = endsWith(l, "with parameters:");
  }
  return kept;
}

TEST(BadInput, RefusedValuesLeaveTheResultsUnchanged) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", goodFrame());
  e2e::writeFile(dir + "/long.pgm", "P5\n#" + std::string(60000, 'x') + "\n" + goodFrame().substr(3));
  const auto plain = e2e::runGlowtab({"f.pgm", "-nr"}, dir);
  ASSERT_EQ(plain.status, 0);
  // Colour positions outside 1..4 are ignored whole; a long header comment is
  // skipped with the data still found after the header.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"f.pgm", "-C9999", "-nr"}, {"f.pgm", "-C12", "-nr"}, {"f.pgm", "-C", "5", "-nr"}}) {
    SCOPED_TRACE(args[1]);
    const auto r = e2e::runGlowtab(args, dir);
    EXPECT_EQ(withoutEchoLines(r.out), withoutEchoLines(plain.out));
  }
  const auto longComment = e2e::runGlowtab({"long.pgm", "-nr"}, dir);
  EXPECT_EQ(withoutEchoLines(longComment.out), withoutEchoLines(plain.out));
  // -M takes its first four fields.
  const auto four = e2e::runGlowtab({"f.pgm", "-M1:2:3:4", "-nr"}, dir);
  const auto six = e2e::runGlowtab({"f.pgm", "-M1:2:3:4:5:6", "-nr"}, dir);
  EXPECT_EQ(withoutEchoLines(six.out), withoutEchoLines(four.out));
  std::filesystem::remove_all(dir);
}

TEST(BadInput, TextsAreCutAt255CharactersFileNamesNever) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", goodFrame());
  const std::string longLine = "Exposure time: 0.5 s " + std::string(100000, 'y');
  e2e::writeFile(dir + "/i.txt", longLine + "\nAperture     : f/2.8\n");
  const std::string eps = nameOf(255);
  std::vector<std::string> args{"f.pgm", "-Ii.txt", "-nr", "-E" + eps};
  for (int i = 0; i < 40; ++i) args.push_back("-A");
  const auto r = e2e::runGlowtab(args, dir);
  EXPECT_EQ(r.status, 0);
  // The echo of the info line: "# " and the first 255 characters; the next line is read whole.
  EXPECT_TRUE(e2e::hasLine(r.out, "# " + longLine.substr(0, 255)));
  EXPECT_TRUE(e2e::hasLine(r.out, "# Aperture     : f/2.8"));
  // The parameter echo is cut at 255 characters, in both headings.
  std::string echo;
  for (const auto& a : args) echo += " " + a;
  echo.resize(255);
  const auto out = e2e::lines(r.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[2], " " + echo);
  EXPECT_TRUE(endsWith(r.out, "with parameters:\n " + echo + "\n\n"));
  // A file name of 255 characters is used whole, though its argument is longer.
  EXPECT_TRUE(e2e::fileExists(dir + "/" + eps));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"f.pgm", "i.txt", eps}));
  std::filesystem::remove_all(dir);
}

// Makes the calling process (a child about to run glowtab) user nobody when
// it runs as root, whom permissions do not keep from reading; false when the
// privileges cannot be dropped.
bool dropPrivileges() {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
         ::geteuid() == kNobody;
}

// True when a child that drops its privileges is refused a file of mode 000.
bool modeZeroRefuses(const std::string& dir) {
  const std::string probe = dir + "/probe";
  e2e::writeFile(probe, "x");
  ::chmod(probe.c_str(), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!dropPrivileges()) ::_exit(2);
    ::_exit(::open(probe.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::unlink(probe.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(BadInput, UnreadableFiles) {
  // An input that exists but may not be read is not "not found": it ends with
  // the access error, as does a folder on its path that may not be searched.
  const std::string denied = "Runtime Error 5: File access denied.";
  const std::vector<Row> unreadable = {
      {"unreadable main frame", {kFrame}, {}, {"f.pgm"}, End::error, 5, denied},
      {"unreadable headerless frame", {{"f.raw", "x"}}, {}, {"f.raw"}, End::error, 5, denied},
      {"unreadable dark frame", {kFrame, {"d.pgm", goodFrame()}}, {}, {"f.pgm", "-D", "d.pgm"},
       End::error, 5, denied},
      {"unreadable offset frame", {kFrame, {"o.pgm", goodFrame()}}, {}, {"f.pgm", "-Oo.pgm"},
       End::error, 5, denied},
      {"unreadable pixmap", {kFrame, kPixmap}, {}, {"f.pgm", "-Jpix.ppm:t.txt"}, End::error, 5,
       denied},
      {"unreadable info file", {kFrame, kInfoFile}, {}, {"f.pgm", "-Iinfo.txt"}, End::errorLater, 5,
       denied},
      {"main frame in a folder that may not be searched", {kFrame}, {"locked"},
       {"locked/f.pgm"}, End::error, 5, denied},
  };
  const std::string probeDir = e2e::makeTempDir();
  ::chmod(probeDir.c_str(), 0755);
  if (!modeZeroRefuses(probeDir)) {
    const char* reason = "cannot run as a user whom mode 000 keeps from reading";
    SKIP_FOR_MISSING(reason);
  }
  for (const Row& row : unreadable) {
    SCOPED_TRACE(row.name);
    const std::string dir = prepare(row);
    ::chmod(dir.c_str(), 0777);  // the run may write its overview line
    if (row.folders.empty()) {
      ::chmod((dir + "/" + row.files.back().name).c_str(), 0);
    } else {
      ::rename((dir + "/f.pgm").c_str(), (dir + "/locked/f.pgm").c_str());
      ::chmod((dir + "/locked").c_str(), 0);
    }
    expectOutcome(row, e2e::runGlowtab(row.args, dir, "", 2 * kSeconds, [] {
                    if (!dropPrivileges()) ::_exit(125);
                  }));
    EXPECT_FALSE(e2e::fileExists(dir + "/overview_gtb.txt"));
    ::chmod((dir + "/locked").c_str(), 0755);
    std::filesystem::remove_all(dir);
  }
}

// A pseudo-terminal's secondary side, open for as long as the object lives.
struct Terminal {
  int primary = -1;
  std::string path;
  Terminal() {
    primary = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (primary < 0 || ::grantpt(primary) != 0 || ::unlockpt(primary) != 0) return;
    const char* name = ::ptsname(primary);
    if (name != nullptr) path = name;
  }
  ~Terminal() {
    if (primary >= 0) ::close(primary);
  }
};

TEST(BadInput, NoFrameNamedWithATerminalAsStandardInput) {
  Terminal terminal;
  if (terminal.path.empty()) {
    const char* reason = "no pseudo-terminal to give as standard input";
    SKIP_FOR_MISSING(reason);
  }
  // Nothing is read from the terminal and nothing is created: the typo
  // "-n v.pgm" names v.pgm as coded image and no main frame at all.
  const std::vector<Row> cases = {
      {"a lone -n", {{"v.pgm", goodFrame()}}, {}, {"-n", "v.pgm"}, End::stop, 66,
       "The Main Frame not found."},
      {"options only", {}, {}, {"-nr", "-Kh.ppm"}, End::stop, 66, "The Main Frame not found."},
  };
  for (const Row& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string dir = prepare(row);
    expectOutcome(row, e2e::runGlowtab(row.args, dir, terminal.path, 2 * kSeconds));
    for (const File& f : row.files) EXPECT_EQ(e2e::readFile(dir + "/" + f.name), f.bytes);
    EXPECT_EQ(entries(dir).size(), row.files.size());
    std::filesystem::remove_all(dir);
  }
}

// Lines of a text file that begin with start.
std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  for (const auto& l : e2e::lines(text))
    if (startsWith(l, start)) found.push_back(l);
  return found;
}

TEST(BadInput, ControlCharactersInNamesBecomeBlanks) {
  const std::string dir = e2e::makeTempDir();
  // A line feed, a carriage return, a tab, an escape and a delete; the
  // non-ASCII letter stays as it is.
  const std::string frameName = "li\nne\r\x1b" "\xc3\xa9.pgm";
  const std::string tableName = "r\t\x7f.txt";
  e2e::writeFile(dir + "/" + frameName, goodFrame());
  e2e::writeFile(dir + "/i.txt", kInfo);
  const std::string blankFrame = "li ne  \xc3\xa9.pgm";
  const std::string blankTable = "r  .txt";
  const auto r = e2e::runGlowtab(
      {frameName, "-Ii.txt", "-Eg.eps", "-R" + tableName, "-D", frameName}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string echo = "  " + blankFrame + " -Ii.txt -Eg.eps -R" + blankTable + " -D " +
                           blankFrame;
  // Standard output: both echo lines, the resolution echo and the dark report.
  EXPECT_TRUE(startsWith(r.out, kHeading + echo + "\n")) << r.out.substr(0, 300);
  EXPECT_TRUE(endsWith(r.out, "with parameters:\n" + echo + "\n\n"));
  EXPECT_TRUE(
      e2e::hasLine(r.out, "# Resolution   : 640 x 480 in jpeg (16x16 in " + blankFrame + ")"));
  EXPECT_TRUE(e2e::hasLine(r.out, "# dark frame " + blankFrame + " subtracted from all values"));
  // The EPS comment.
  EXPECT_EQ(linesStarting(e2e::readFile(dir + "/g.eps"), "%  "),
            std::vector<std::string>{"% " + echo.substr(1)});
  // The radial table's heading, under the table's exact name.
  const auto radial = e2e::lines(e2e::readFile(dir + "/" + tableName));
  ASSERT_GE(radial.size(), 2u);
  EXPECT_EQ(radial[0], "# " + blankTable + " radial luminance table");
  EXPECT_EQ(radial[1], "# Results of glowtab " + echo.substr(1) + ".");
  // The overview file holds one line, beginning with the name.
  const std::string overview = e2e::readFile(dir + "/overview_gtb.txt");
  ASSERT_EQ(e2e::lines(overview).size(), 1u) << overview;
  EXPECT_TRUE(startsWith(overview, "li ne  \xc3\xa9  0.017")) << overview;

  // The cylinder image's header comment stays one line.
  const auto c = e2e::runGlowtab({frameName, "-Ii.txt", "-Rc.pgm:0.01", "-nr"}, dir);
  ASSERT_EQ(c.status, 0);
  const std::string header = e2e::readFile(dir + "/c.pgm").substr(0, 200);
  const std::string comment =
      "\n# results of glowtab  " + blankFrame + " -Ii.txt -Rc.pgm:0.01 -nr\n255\n";
  EXPECT_TRUE(startsWith(header.substr(header.find("\n# results of glowtab")), comment)) << header;
  std::filesystem::remove_all(dir);
}

TEST(BadInput, OverviewLineAfterAFailedWrite) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", goodFrame());
  const std::string overview = dir + "/overview_gtb.txt";
  const std::string earlier =
      "earlier  1.000  2.8 100   7.1 1.0E-4     1.0    1.0    1.0    1.0  \n";
  e2e::writeFile(overview, earlier);
  // The file may grow by 10 bytes only: the run's line is written in part.
  const rlim_t size = earlier.size() + 10;
  const auto failed = e2e::runGlowtab({"f.pgm"}, dir, "", 2 * kSeconds, [size] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit r{size, size};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(125);
  });
  EXPECT_EQ(failed.status, 101);
  EXPECT_EQ(failed.err, "");
  const std::string end = "  f.pgm\n\nRuntime Error 101: Disk write error.\n";
  EXPECT_TRUE(endsWith(failed.out, kEndHeading + end))
      << failed.out.substr(failed.out.size() - 200);
  ASSERT_EQ(e2e::readFile(overview).size(), size);
  // The next runs' lines each stand on a line of their own.
  ASSERT_EQ(e2e::runGlowtab({"f.pgm"}, dir).status, 0);
  ASSERT_EQ(e2e::runGlowtab({"f.pgm"}, dir).status, 0);
  const auto lines = e2e::lines(e2e::readFile(overview));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\n", earlier);
  EXPECT_EQ(lines[1], lines[2].substr(0, 10));
  EXPECT_EQ(lines[3], lines[2]);
  EXPECT_TRUE(startsWith(lines[2], "f  0.000"));
  EXPECT_TRUE(endsWith(e2e::readFile(overview), lines[3] + "\n"));
  std::filesystem::remove_all(dir);
}

// --- standard output that cannot take the results -------------------------------

enum class Stdout { closed, full, readerGone };

// Runs glowtab with standard output closed, on /dev/full, or on a pipe whose
// reading end is already closed; returns the status and standard error.
e2e::RunResult runWithStdout(Stdout kind, const std::vector<std::string>& args,
                             const std::string& cwd) {
  int errPipe[2], outPipe[2];
  if (::pipe(errPipe) != 0 || ::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  ::close(outPipe[0]);  // nobody reads what is written to outPipe[1]
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    // The child starts with SIGPIPE at its default, as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(errPipe[1], 2);
    ::close(errPipe[0]);
    if (kind == Stdout::closed) {
      ::close(1);
    } else if (kind == Stdout::full) {
      int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(126);
      ::dup2(full, 1);
    } else {
      ::dup2(outPipe[1], 1);
    }
    std::vector<char*> argv{const_cast<char*>(GLOWTAB_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(GLOWTAB_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  ::close(outPipe[1]);
  e2e::RunResult result;
  char buf[4096];
  pollfd fd{errPipe[0], POLLIN, 0};
  bool killed = false;
  for (;;) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > 2 * kSeconds && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(&fd, 1, 200) > 0) {
      const ssize_t got = ::read(errPipe[0], buf, sizeof buf);
      if (got <= 0) break;
      result.err.append(buf, static_cast<std::size_t>(got));
    }
  }
  ::close(errPipe[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = (!killed && WIFEXITED(wstatus)) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

TEST(BadInput, StandardOutputClosedOrFull) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", goodFrame());
  struct Case {
    const char* name;
    Stdout kind;
    std::vector<std::string> args;
    int status;
  };
  // Closed: every write is refused (105, file not open for output). Full, or
  // no reader: the write fails (101, disk write error) instead of a signal.
  const std::vector<Case> cases = {
      {"closed, complete run", Stdout::closed, {"f.pgm", "-nr"}, 105},
      {"closed, usage text", Stdout::closed, {"-h"}, 105},
      {"full, complete run", Stdout::full, {"f.pgm", "-nr"}, 101},
      {"full, orderly stop", Stdout::full, {"missing.pgm"}, 101},
      {"reader gone, complete run", Stdout::readerGone, {"f.pgm", "-nr"}, 101},
      {"reader gone, usage text", Stdout::readerGone, {}, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = runWithStdout(c.kind, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    EXPECT_LT(r.seconds, kSeconds);
  }
  // With standard output closed, no file the run opens takes its place: the
  // overview line still goes to its own file.
  const auto r = runWithStdout(Stdout::closed, {"f.pgm"}, dir);
  EXPECT_EQ(r.status, 105);
  EXPECT_TRUE(startsWith(e2e::readFile(dir + "/overview_gtb.txt"), "f "));
  std::filesystem::remove_all(dir);
}

}  // namespace
