// End-to-end: malformed inputs of every kind. Whatever glowtab is given, it
// ends cleanly and quickly: with an orderly stop (one line, its status), with the
// run-time error line and its code as status, or with a complete run; always
// with standard output ending in a line end and nothing on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How a run must end.
enum class End {
  stop,         // an orderly stop before the results heading: its line and the final line end
  stopLater,    // the same after the results heading
  error,        // a run-time error before the results heading: the final line end, then its line
  errorLater,   // the same after the results heading (and whatever was written until then)
  complete,     // a complete run: both headings, then the final line end
};

struct File {
  std::string name;
  std::string bytes;
};

struct Row {
  std::string name;
  std::vector<File> files;
  std::vector<std::string> folders;  // created empty
  std::vector<std::string> args;
  End end;
  int status;
  std::string line;  // the stop's message or the run-time error line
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
      {"empty headerless frame", {{"f.raw", ""}}, {}, {"f.raw"}, End::errorLater, 100, readError},
      {"no frame name, empty standard input", {}, {}, {"-nr"}, End::errorLater, 100, readError},
      {"empty dark frame", {kFrame, {"d.pgm", ""}}, {}, {"f.pgm", "-D", "d.pgm"}, End::stop, 65, notPgm},
      {"empty headerless dark frame",
       {{"f.raw", e2e::headerless(3152, 2068, [](int x, int) { return 600u + x % 7; })},
        {"d.raw", ""}},
       {}, {"f.raw", "-D", "d.raw"}, End::errorLater, 100, readError},
      {"headerless dark frame of a graymap main frame", {kFrame, {"d.raw", ""}}, {},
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
      {"graymap dark frame of a headerless main frame", {{"f.raw", ""}, kFrame}, {},
       {"f.raw", "-D", "f.pgm"}, End::stop, 65, "The Dark Frame does not match the Main Frame."},

      // Sizes of zero, negative, not numbers, or beyond the limits.
      {"width and height zero", {{"f.pgm", header("0 0", "65535")}}, {}, {"f.pgm"}, End::stop, 65,
       notPgm},
      {"width zero", {{"f.pgm", header("0 16", "65535") + std::string(64, 'a')}}, {}, {"f.pgm"},
       End::stop, 65, notPgm},
      {"width zero with huge tiles", {{"f.pgm", header("0 16", "65535")}}, {},
       {"f.pgm", "-S30000"}, End::stop, 65, notPgm},
      {"width one", {{"f.pgm", header("1 16", "65535") + std::string(64, 'a')}}, {}, {"f.pgm"},
       End::stop, 65, tooManyTiles},
      {"height zero", {{"f.pgm", header("16 0", "65535")}}, {}, {"f.pgm"}, End::stop, 65, notPgm},
      {"height one", {{"f.pgm", header("16 1", "65535") + std::string(32, 'a')}}, {}, {"f.pgm"},
       End::error, 100, readError},
      {"height within the skipped rows", {{"f.pgm", header("16 13", "4095") + std::string(416, 'a')}},
       {}, {"f.pgm"}, End::error, 100, readError},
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
      {"long main frame name", {}, {}, {longText + ".pgm"}, End::error, 2, notFound},
      {"long info file name", {kFrame}, {}, {"f.pgm", "-I" + longText}, End::stopLater, 66,
       "The Info File not found."},
      {"long output file name", {kFrame}, {}, {"f.pgm", "-nr", "-E" + longText}, End::complete, 0,
       ""},
      {"many arguments", {kFrame}, {}, [] {
         std::vector<std::string> a(5000, "-A");
         a.insert(a.begin(), "f.pgm");
         a.push_back("-nr");
         return a;
       }(), End::complete, 0, ""},

      // Folders where files belong.
      {"folder as main frame", {}, {"f.pgm"}, {"f.pgm"}, End::stop, 66, "The Main Frame not found."},
      {"folder as headerless frame", {}, {"f.raw"}, {"f.raw"}, End::error, 5, denied},
      {"folder as dark frame", {kFrame}, {"d.pgm"}, {"f.pgm", "-D", "d.pgm"}, End::stop, 66,
       "The Dark Frame not found."},
      {"folder as offset frame", {kFrame}, {"o.pgm"}, {"f.pgm", "-Oo.pgm"}, End::stop, 66,
       "The Offset Frame not found."},
      {"folder as pixmap", {kFrame}, {"p.ppm"}, {"f.pgm", "-Jp.ppm:t.txt"}, End::stop, 66,
       "The jpg->PPM image not found."},
      {"folder as info file", {kFrame}, {"i.txt"}, {"f.pgm", "-Ii.txt"}, End::stopLater, 66,
       "The Info File not found."},
      {"folder as output file", {kFrame}, {"g.eps"}, {"f.pgm", "-E", "g.eps"}, End::errorLater, 5,
       denied},
      {"folder as overview file", {kFrame}, {"overview_gtb.txt"}, {"f.pgm"}, End::errorLater, 5,
       denied},
      // A file that opens but cannot be read (for every user, root included).
      {"frame whose reading fails", {}, {}, {"/proc/self/mem"}, End::errorLater, 100, readError},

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
       End::error, 2, notFound},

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
  for (const auto& f : row.files) e2e::writeFile(dir + "/" + f.name, f.bytes);
  for (const auto& d : row.folders) ::mkdir((dir + "/" + d).c_str(), 0755);
  return dir;
}

TEST(BadInput, EveryRowEndsCleanly) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const std::string dir = prepare(row);
    expectOutcome(row, e2e::runGlowtab(row.args, dir, "", 2 * kSeconds));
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
  const std::string overLine(limits::kMaxHeaderLineBytes + 1, ' ');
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
      // The line "P5" and blanks, its line end not counted.
      {{"header line beyond the limit", {{"f.pgm", "P5" + overLine.substr(2) + frame.substr(2)}}, {},
        {"f.pgm"}, End::stop, 65, notPgm},
       none},
      {{"header line at the limit", {{"f.pgm", "P5" + overLine.substr(3) + frame.substr(2)}}, {},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.name);
    const std::string dir = prepare(c.row);
    c.setUp(dir);
    const e2e::RunResult r = e2e::runGlowtab(c.row.args, dir, "", 2 * kSeconds);
    expectOutcome(c.row, r);
    EXPECT_LT(r.seconds, 1.0);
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

TEST(BadInput, LongTextsAreCutAt255Characters) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", goodFrame());
  const std::string longLine = "Exposure time: 0.5 s " + std::string(100000, 'y');
  e2e::writeFile(dir + "/i.txt", longLine + "\nAperture     : f/2.8\n");
  const std::string eps = "-E" + std::string(300, 'e');
  const auto r = e2e::runGlowtab({"f.pgm", "-Ii.txt", "-nr", eps}, dir);
  EXPECT_EQ(r.status, 0);
  // The echo of the info line: "# " and the first 255 characters; the next line is read whole.
  EXPECT_TRUE(e2e::hasLine(r.out, "# " + longLine.substr(0, 255)));
  EXPECT_TRUE(e2e::hasLine(r.out, "# Aperture     : f/2.8"));
  // The parameter echo is cut at 255 characters, in both headings.
  const std::string echo = (" f.pgm -Ii.txt -nr " + eps).substr(0, 255);
  const auto out = e2e::lines(r.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[2], " " + echo);
  EXPECT_TRUE(endsWith(r.out, "with parameters:\n " + echo + "\n\n"));
  // The EPS file is created under the name cut to 255 characters of the argument.
  EXPECT_TRUE(e2e::fileExists(dir + "/" + std::string(253, 'e')));
  std::filesystem::remove_all(dir);
}

TEST(BadInput, UnreadableFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not keep root from reading";
  const std::vector<Row> unreadable = {
      {"unreadable main frame", {kFrame}, {}, {"f.pgm"}, End::stop, 66, "The Main Frame not found."},
      {"unreadable headerless frame", {{"f.raw", "x"}}, {}, {"f.raw"}, End::error, 5,
       "Runtime Error 5: File access denied."},
      {"unreadable dark frame", {kFrame, {"d.pgm", goodFrame()}}, {}, {"f.pgm", "-D", "d.pgm"},
       End::stop, 66, "The Dark Frame not found."},
      {"unreadable info file", {kFrame, kInfoFile}, {}, {"f.pgm", "-Iinfo.txt"}, End::stopLater, 66,
       "The Info File not found."},
  };
  for (const Row& row : unreadable) {
    SCOPED_TRACE(row.name);
    const std::string dir = prepare(row);
    ::chmod((dir + "/" + row.files.back().name).c_str(), 0);
    expectOutcome(row, e2e::runGlowtab(row.args, dir, "", 2 * kSeconds));
    std::filesystem::remove_all(dir);
  }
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
