// Opening the frames and the pixmap (header rules, messages, limits, geometry),
// positioning them and reading double lines into 4-pixel cells.
#include "frames/frame_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "table_limits.h"
#include "text/text.h"

namespace {

// How a call ended: code -1 when it returned, else the RunEnd code; and what it
// wrote to standard output, an orderly stop's message line last (the end-of-run
// handler writes it).
struct Ending {
  int code = -1;
  std::string printed;
};

// Sends what is buffered for standard output to /dev/null.
void discardStandardOutput() {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  out().flush();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

template <typename F>
Ending capture(F f) {
  discardStandardOutput();
  Ending e;
  try {
    f();
    e.printed = out().text();
  } catch (const RunEnd& end) {
    e.code = end.code;
    e.printed = out().text();
    if (!end.message.empty()) e.printed += end.message + "\n";
  }
  discardStandardOutput();
  return e;
}

const std::string kLineLengthMessage =
    "Sorry, maximum line length is linlhC*2" +
    (limits::kLastCellLimit == 720 ? std::string("  1440")
                                   : intText(2 * limits::kLastCellLimit, 6)) +
    " change this constant in source code if more is needed.\n";
std::string formatMessage(const std::string& frame) {
  return "The " + frame +
         " is no frame glowtab reads: a graymap (P5, 8 or 16 bits), a camera raw file with a "
         "Bayer mosaic, or a headerless frame of 13036672 bytes.\n";
}
const std::string kTooManyTiles =
    "Please, choose a larger tile size, to have less than 100 tiles a row\n";
const std::string kHeaderBlackOutOfRange =
    "The black level in the Main Frame header is out of range\n";

class FrameFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) {
    e2e::writeFile(path(name), bytes);
  }
  Ending openMain(const std::string& name) {
    s.mainFrameFile = path(name);
    return capture([&] { openMainFrame(s, g, *in); });
  }

  std::string dir = e2e::makeTempDir();
  Settings s;
  FrameGeometry g;
  std::unique_ptr<FrameInputs> in = std::make_unique<FrameInputs>();
};

// ------------------------------------------------------------------ file names

TEST(SplitFileName, DirectoryNameAndExtension) {
  struct Case {
    std::string path, directory, name, extension;
  };
  const std::vector<Case> cases = {
      {"img.pgm", "", "img", ".pgm"},
      {"/data/night/img.pgm", "/data/night/", "img", ".pgm"},
      {"c:img.x.PGM", "c:", "img.x", ".PGM"},
      {"a\\b\\img", "a\\b\\", "img", ""},
      {"dir.d/img", "dir.d/", "img", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const FileNameParts p = splitFileName(c.path);
    EXPECT_EQ(p.directory, c.directory) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.extension, c.extension) << c.path;
  }
}

// ------------------------------------------------------------ main frame header

struct GeometryCase {
  const char* what;
  std::string header;
  int tileWidth;
  int rowSamples, bytesPerSample, topSkipRows;
  bool darkStrip;
  int doubleLines, lastCell, lastTile;
};

TEST_F(FrameFiles, MainGraymapHeaderFixesTheGeometry) {
  const std::string longComment = "#" + std::string(300, 'x');
  // What netpbm reads: a comment of 64 KiB, 70,000 blanks between two numbers.
  const std::string hugeComment = "#" + std::string(65536, 'x');
  const std::string manyBlanks(70000, ' ');
  const std::vector<GeometryCase> cases = {
      // 1000 rows less 12 skipped: 494 double lines; 720 cells in 22 whole tiles
      // of 32 and a partial one.
      {"maximum 4095", "P5\n1440 1000\n4095\n", 32, 1440, 2, 12, true, 494, 719, 22},
      {"maximum 65535", "P5\n1440 1000\n65535\n", 32, 1440, 2, 0, false, 500, 719, 22},
      {"maximum 255", "P5\n1440 1000\n255\n", 32, 1440, 1, 0, false, 500, 719, 22},
      {"maximum 1", "P5\n64 8\n1\n", 32, 64, 1, 0, false, 4, 31, 0},
      // The one byte after the maximum ends the header, whatever follows.
      {"blank after the maximum", "P5\n1440 1000\n65535 ", 32, 1440, 2, 0, false, 500, 719, 22},
      {"carriage return after the maximum", "P5\n1440 1000\n65535\r", 32, 1440, 2, 0, false, 500,
       719, 22},
      {"all on one line", "P5 64 30 4095\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"comment after the maximum", "P5\n64 30\n4095#c\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"comments within lines", "P5#a\n64#b\n30 #c\r4095\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"size and maximum across lines", "P5\n64\n\n30\t4095\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"comments and empty lines", "P5\n# made by\n\n64 30\n# between\n\n16383\n", 32, 64, 2, 12,
       true, 9, 31, 0},
      {"long comment line", "P5\n" + longComment + "\n64 30\n4095\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"comment of 64 KiB", "P5\n" + hugeComment + "\n64 30\n4095\n", 32, 64, 2, 12, true, 9, 31, 0},
      {"70000 blanks between width and height", "P5\n64" + manyBlanks + "30\n4095\n", 32, 64, 2,
       12, true, 9, 31, 0},
      {"odd sizes", "P5\n9 7\n65535\n", 2, 9, 2, 0, false, 3, 3, 1},
      {"1443 samples pass", "P5\n1443 20\n65535\n", 32, 1443, 2, 0, false, 10, 720, 22},
      {"1000 samples, tile width 11", "P5\n1000 20\n65535\n", 11, 1000, 2, 0, false, 10, 499, 45},
      {"990 samples, tile width 11", "P5\n990 20\n65535\n", 11, 990, 2, 0, false, 10, 494, 44},
      {"whole last tile", "P5\n128 20\n65535\n", 32, 128, 2, 0, false, 10, 63, 1},
      {"height one double line", "P5\n8 14\n4095\n", 2, 8, 2, 12, true, 1, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    s.tileWidth = static_cast<std::uint16_t>(c.tileWidth);
    write("f.pgm", c.header);
    const Ending e = openMain("f.pgm");
    ASSERT_EQ(e.code, -1);
    EXPECT_EQ(e.printed, "");
    EXPECT_TRUE(g.pgmFormat);
    EXPECT_EQ(g.rowSamples, c.rowSamples);
    EXPECT_EQ(g.bytesPerSample, c.bytesPerSample);
    EXPECT_EQ(g.topSkipRows, c.topSkipRows);
    EXPECT_EQ(g.darkStripFlag, c.darkStrip);
    EXPECT_EQ(g.doubleLines, c.doubleLines);
    EXPECT_EQ(g.lastCell, c.lastCell);
    EXPECT_EQ(g.grid.lastTile, c.lastTile);
    // The header counts up to the byte after the maximum, a long comment in full.
    EXPECT_EQ(g.mainHeaderBytes, c.header.size());
    EXPECT_EQ(g.mainBaseName, "f");
  }
}

struct StopCase {
  const char* what;
  const char* name;
  std::string content;  // empty: no file
  int tileWidth;
  int code;
  std::string message;
};

TEST_F(FrameFiles, MainFrameStopsInTheirOrder) {
  // Two limits in one frame: the tile count is checked first.
  // "P5", these blanks and "8 8\n255\n" make a header one byte beyond the limit.
  const std::string longLine(limits::kMaxHeaderBytes - 9, ' ');
  const std::string wide = "P5\n" + std::to_string(2 * limits::kLastCellLimit + 4) + " 20\n65535\n";
  const std::vector<StopCase> cases = {
      {"graymap missing", "none.pgm", "", 32, 0, "The Main Frame not found.\n"},
      // A frame is recognised by its content, not its name.
      {"headerless missing", "none.raw", "", 32, 0, "The Main Frame not found.\n"},
      {"camera raw missing", "IMG_0815.CR2", "", 32, 0, "The Main Frame not found.\n"},
      {"pixmap magic", "f.pgm", "P6\n8 8\n255\n", 32, 0, "not a 16-bit PGM\n"},
      {"pixmap named .raw", "f.raw", "P6\n8 8\n255\n", 32, 0, "not a 16-bit PGM\n"},
      // No frame by its content: a graymap's name gets the graymap's message.
      {"blank before the magic", "f.pgm", " P5\n8 8\n255\n", 32, 0, "not a 16-bit PGM\n"},
      {"blank before the magic, other name", "f", " P5\n8 8\n255\n", 32, 0,
       formatMessage("Main Frame")},
      {"text named .CR2", "f.CR2", "not a raw file\n", 32, 0, formatMessage("Main Frame")},
      {"headerless one byte short", "f.raw", std::string(13036671, '\0'), 32, 0,
       formatMessage("Main Frame")},
      {"JPEG", "f.raw", "\xff\xd8\xff\xe0 JFIF", 32, 0,
       "The Main Frame is a JPEG image; glowtab reads the camera's raw file, or its graymap "
       "(dcraw -D -4), not the developed picture.\n"},
      {"empty file", "f.pgm", std::string(), 32, 0, "not a 16-bit PGM\n"},
      {"header ends before the maximum", "f.pgm", "P5\n8 8\n# no maximum\n", 32, 0,
       "not a 16-bit PGM\n"},
      {"header ends before the size", "f.pgm", "P5\n", 32, 0, "not a 16-bit PGM\n"},
      {"header ends after the maximum", "f.pgm", "P5\n8 8\n255", 32, 0, "not a 16-bit PGM\n"},
      {"comment that ends the file", "f.pgm", "P5\n8 8\n255#", 32, 0, "not a 16-bit PGM\n"},
      {"letters for the size", "f.pgm", "P5\nab cd\n255\n", 32, 0, "not a 16-bit PGM\n"},
      {"signed maximum", "f.pgm", "P5\n8 8\n+255\n", 32, 0, "not a 16-bit PGM\n"},
      {"maximum 0", "f.pgm", "P5\n8 8\n0\n", 32, 0, "not a 16-bit PGM\n"},
      {"maximum beyond 16 bits", "f.pgm", "P5\n8 8\n65536\n", 32, 0, "not a 16-bit PGM\n"},
      {"number beyond 31 bits", "f.pgm", "P5\n2147483648 8\n255\n", 32, 0, "not a 16-bit PGM\n"},
      {"form feed is no white space", "f.pgm", "P5\f8 8\n255\n", 32, 0, "not a 16-bit PGM\n"},
      {"header of 16 MiB and one byte", "f.pgm", "P5" + longLine + "8 8\n255\n", 32, 0,
       "not a 16-bit PGM\n"},
      {"comment that runs past 16 MiB", "f.pgm", "P5\n#" + longLine + "\n8 8\n255\n", 32, 0,
       "not a 16-bit PGM\n"},
      // A black level must be one of 0 .. 65535, as with -D<number>.
      {"black level beyond 16 bits", "f.pgm", "P5\n8 20\n# 70000 = black\n4095\n", 32, 0,
       kHeaderBlackOutOfRange},
      {"negative black level", "f.pgm", "P5\n8 20\n# -5 = black\n4095\n", 32, 0,
       kHeaderBlackOutOfRange},
      {"black level with a fraction", "f.pgm", "P5\n8 20\n# 2048.5 = black\n4095\n", 32, 0,
       kHeaderBlackOutOfRange},
      {"line too long", "f.pgm", wide, 32, 0, kLineLengthMessage},
      {"line too long for a wide tile", "f.pgm", wide, 2000, 0, kLineLengthMessage},
      {"zero width", "f.pgm", "P5\n0 100\n4095\n", 2, 0, "not a 16-bit PGM\n"},
      {"negative width", "f.pgm", "P5\n-8 100\n4095\n", 2, 0, "not a 16-bit PGM\n"},
      {"zero height", "f.pgm", "P5\n8 0\n65535\n", 2, 0, "not a 16-bit PGM\n"},
      // Frames without one 4-pixel cell for the pass are refused for their size.
      {"width 1", "f.pgm", "P5\n1 100\n4095\n", 2, 0,
       "Sorry, a frame must have at least 2 samples a row\n"},
      {"height 1", "f.pgm", "P5\n8 1\n65535\n", 2, 0, "Sorry, a frame must have at least 2 rows\n"},
      {"height within the skipped rows", "f.pgm", "P5\n8 13\n4095\n", 2, 0,
       "Sorry, a frame must have at least 14 rows\n"},
      {"maximum 256 keeps the skipped rows", "f.pgm", "P5 8 8 256\n", 2, 0,
       "Sorry, a frame must have at least 14 rows\n"},
      // Sides beyond the 16-bit signed range are refused, never wrapped.
      {"width beyond 16 bits signed", "f.pgm", "P5\n32768 100\n4095\n", 2, 0, kLineLengthMessage},
      {"width of 65536 + 8", "f.pgm", "P5\n65544 100\n4095\n", 2, 0, kLineLengthMessage},
      {"height beyond 16 bits signed", "f.pgm", "P5\n8 32768\n4095\n", 2, 0,
       "Sorry, a frame may have at most 32767 rows\n"},
      {"height of 65536 + 40", "f.pgm", "P5\n8 65576\n4095\n", 2, 0,
       "Sorry, a frame may have at most 32767 rows\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.tileWidth = static_cast<std::uint16_t>(c.tileWidth);
    // The default tile (not given with -S) gives way to a larger square tile
    // on a wide frame, so that only the line length stops it.
    s.tileSizeGiven = c.tileWidth != 32;
    if (std::string(c.what).find("missing") == std::string::npos) write(c.name, c.content);
    in = std::make_unique<FrameInputs>();
    const Ending e = openMain(c.name);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.printed, c.message);
  }
}

TEST_F(FrameFiles, DefaultLimitsRefuseTheirEdgeCases) {
  if (limits::kLastCellLimit != 5824) GTEST_SKIP() << "row limits other than the default";
  const std::vector<StopCase> cases = {
      {"11652 samples", "f.pgm", "P5\n11652 20\n65535\n", 32, 0,
       "Sorry, maximum line length is linlhC*2 11648 change this constant in source code if more "
       "is needed.\n"},
      {"11650 samples pass", "f.pgm", "P5\n11650 20\n65535\n", 32, -1, ""},
      {"1000 samples, tile width 10", "f.pgm", "P5\n1000 20\n65535\n", 10, 0, kTooManyTiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.tileWidth = static_cast<std::uint16_t>(c.tileWidth);
    s.tileSizeGiven = c.tileWidth != 32;
    write(c.name, c.content);
    const Ending e = openMain(c.name);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.printed, c.message);
  }
}

TEST_F(FrameFiles, BlackLevelComments) {
  struct Case {
    const char* what;
    std::string header;
    int bitShift;
    int blackLevel;
  };
  const std::vector<Case> cases = {
      {"plain", "P5\n8 20\n# 128 = black\n4095\n", 0, 128},
      {"16 bits", "P5\n8 20\n# 2048 = black\n4095\n", 0, 2048},
      {"shifted to 256", "P5\n8 20\n# 1024 = black\n4095\n", 2, 256},
      {"shifted", "P5\n8 20\n# 600 = black\n4095\n", 1, 300},
      {"kept in 16 bits", "P5\n8 20\n# 65535 = black\n4095\n", 0, 65535},
      {"last one wins", "P5\n8 20\n# 10 = black\n# 20 = black\n4095\n", 0, 20},
      {"before the size", "P5\n# 128 = black\n8 20\n4095\n", 0, 128},
      {"after the magic on its line", "P5 # 512 = black\n8 20 4095\n", 0, 512},
      {"between width and height", "P5 8# 512 = black\n20 4095\n", 0, 512},
      {"after the maximum", "P5\n8 20\n4095# 512 = black\n", 0, 512},
      {"no blank before '='", "P5\n8 20\n# 128= black\n4095\n", 0, 7},
      // A comment whose second word is no number sets nothing: -D<n> stays.
      {"not a number", "P5\n8 20\n# x = black\n4095\n", 0, 7},
      {"number without a blank after '#'", "P5\n8 20\n#2048 = black\n4095\n", 0, 7},
      {"last number wins", "P5\n8 20\n# 10 = black\n#20 = black\n4095\n", 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    s.blackLevel = 7;
    s.bitShift = static_cast<std::uint8_t>(c.bitShift);
    write("f.pgm", c.header);
    in = std::make_unique<FrameInputs>();
    ASSERT_EQ(openMain("f.pgm").code, -1);
    // The black level in force: the header's, else the one of -D<n>.
    EXPECT_EQ(g.headerBlackGiven ? g.headerBlackLevel : s.blackLevel, c.blackLevel);
  }
}

// Without -S, the default tile gives way to the smallest square tile that
// leaves at most 49 whole tiles in a row; the tile count column shows it.
TEST_F(FrameFiles, WideFramesTakeASquareTileWithoutTileOption) {
  struct Case {
    int width;
    bool given;
    int side;      // the tile taken (0: the one set)
    int lastTile;
  };
  const Case cases[] = {
      {3136, false, 0, 48},   // 1568 cells: 49 whole tiles of 32
      {3138, false, 0, 49},   // 1569 cells: 49 whole tiles of 32 and a partial one
      {3200, false, 33, 48},  // 1600 cells: 50 whole tiles of 32; 48 of 33 and a partial one
      {6000, false, 61, 49},  // a 24-megapixel frame: 3000 cells
      {11648, false, 118, 49},
      {6000, true, 0, -1},    // -S32 given: the tile count stops it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    g = FrameGeometry{};
    in = std::make_unique<FrameInputs>();
    s.tileWidth = 32;
    s.tileSizeGiven = c.given;
    write("w.pgm", "P5\n" + std::to_string(c.width) + " 4\n65535\n");
    const Ending e = openMain("w.pgm");
    if (c.lastTile < 0) {
      EXPECT_EQ(e.printed, kTooManyTiles);
      continue;
    }
    ASSERT_EQ(e.code, -1) << e.printed;
    EXPECT_EQ(g.autoTileSide, c.side);
    EXPECT_EQ(g.grid.lastTile, c.lastTile);
  }
}

TEST_F(FrameFiles, GraymapsAreGraymapsWhateverTheirName) {
  for (const char* name : {"f.PGM", "f.raw", "f", "f.pnm"}) {
    SCOPED_TRACE(name);
    g = FrameGeometry{};
    write(name, "P5\n8 20\n65535\n");
    in = std::make_unique<FrameInputs>();
    ASSERT_EQ(openMain(name).code, -1);
    EXPECT_TRUE(g.pgmFormat);
    EXPECT_EQ(g.rowSamples, 8);
    EXPECT_EQ(g.doubleLines, 10);
    EXPECT_EQ(g.mainHeaderBytes, 14u);
  }
}

// Only a file of exactly the headerless frame's size is a headerless frame,
// whatever its name.
TEST_F(FrameFiles, HeaderlessFramesGoByTheirSize) {
  for (const char* name : {"f.PGM", "f.raw", "f", "f.pgm"}) {
    SCOPED_TRACE(name);
    g = FrameGeometry{};
    g.rowSamples = 8;  // overwritten by the built-in geometry
    write(name, e2e::headerless(3152, 2068, [](int, int) { return 7u; }));
    in = std::make_unique<FrameInputs>();
    ASSERT_EQ(openMain(name).code, -1);
    EXPECT_FALSE(g.pgmFormat);
    EXPECT_EQ(g.rowSamples, 3152);
    EXPECT_EQ(g.bytesPerSample, 2);
    EXPECT_EQ(g.topSkipRows, 12);
    EXPECT_TRUE(g.darkStripFlag);
    EXPECT_EQ(g.doubleLines, 1028);
    EXPECT_EQ(g.lastCell, 720);
    EXPECT_EQ(g.grid.lastTile, 22);  // 721 cells: 22 tiles of 32 and one partial
    EXPECT_EQ(g.mainHeaderBytes, 0u);
    EXPECT_EQ(g.mainBaseName, "f");
  }
}

// --------------------------------------------------------- dark, offset, pixmap

TEST_F(FrameFiles, DarkAndOffsetFramesOpenByTheirOwnExtension) {
  struct Case {
    const char* what;
    bool offset;
    const char* name;
    std::string content;  // empty: no file
    int code;
    std::string message;
    std::uint64_t headerBytes;
  };
  const std::vector<Case> cases = {
      {"dark graymap", false, "d.pgm", "P5\n# c\n8 8\n# 99 = black\n65535\n", -1, "", 30},
      {"offset graymap", true, "o.pgm", "P5\n8 8\n65535\n", -1, "", 13},
      // A headerless frame has the built-in geometry, not the main frame's.
      {"dark of no kind", false, "d.raw", "anything", 0, formatMessage("Dark Frame"), 0},
      {"dark headerless", false, "d.raw", std::string(13036672, '\1'), 0,
       "The Dark Frame does not match the Main Frame.\n", 0},
      {"dark missing", false, "d.pgm", "", 0, "The Dark Frame not found.\n", 0},
      {"offset missing", true, "o.pgm", "", 0, "The Offset Frame not found.\n", 0},
      {"dark headerless missing", false, "d.raw", "", 0, "The Dark Frame not found.\n", 0},
      {"offset headerless missing", true, "o.raw", "", 0, "The Offset Frame not found.\n", 0},
      {"dark magic", false, "d.pgm", "P6\n8 8\n255\n", 0, "not a 16-bit PGM\n", 0},
      {"offset of no kind", true, "o.raw", "\n", 0, formatMessage("Offset Frame"), 0},
      {"offset graymap of no kind", true, "o.pgm", "\n", 0, "not a 16-bit PGM\n", 0},
      {"dark header ends early", false, "d.pgm", "P5\n8 8\n", 0, "not a 16-bit PGM\n", 0},
      // The main frame is 8 x 8 samples of two bytes.
      {"dark maximum 4095 matches", false, "d.pgm", "P5 8 8 4095\n", -1, "", 12},
      {"dark wider", false, "d.pgm", "P5\n10 8\n65535\n", 0,
       "The Dark Frame does not match the Main Frame.\n", 0},
      {"dark higher", false, "d.pgm", "P5\n8 10\n65535\n", 0,
       "The Dark Frame does not match the Main Frame.\n", 0},
      {"dark of one-byte samples", false, "d.pgm", "P5\n8 8\n255\n", 0,
       "The Dark Frame does not match the Main Frame.\n", 0},
      {"offset narrower", true, "o.pgm", "P5\n6 8\n65535\n", 0,
       "The Offset Frame does not match the Main Frame.\n", 0},
      {"offset of one-byte samples", true, "o.pgm", "P5\n8 8\n200\n", 0,
       "The Offset Frame does not match the Main Frame.\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    g.rowSamples = 8;
    g.frameRows = 8;
    g.bytesPerSample = 2;
    in = std::make_unique<FrameInputs>();
    s.blackLevel = 5;
    const std::string file = path(std::string(c.what) + "-" + c.name);
    if (!c.content.empty()) e2e::writeFile(file, c.content);
    (c.offset ? s.offsetFrameFile : s.darkFrameFile) = file;
    const Ending e = capture([&] {
      if (c.offset)
        openOffsetFrame(s, g, *in);
      else
        openDarkFrame(s, g, *in);
    });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.printed, c.message);
    EXPECT_FALSE(g.headerBlackGiven);  // " = black" is looked for in the main frame only
    if (c.code == -1) {
      EXPECT_EQ(c.offset ? g.offsetFrameUsed : g.darkFrameUsed, true);
      EXPECT_EQ(c.offset ? g.darkFrameUsed : g.offsetFrameUsed, false);
      EXPECT_EQ(c.offset ? g.offsetHeaderBytes : g.darkHeaderBytes, c.headerBytes);
    }
  }
}

TEST_F(FrameFiles, HeaderlessSideFramesMatchAHeaderlessMainFrame) {
  // The built-in geometry on both sides; a graymap of that geometry matches too.
  write("d.raw", e2e::headerless(3152, 2068, [](int, int) { return 3u; }));
  write("o.pgm", "P5\n3152 2068\n16383\n");
  s.darkFrameFile = path("d.raw");
  s.offsetFrameFile = path("o.pgm");
  const Ending e = capture([&] {
    openDarkFrame(s, g, *in);
    openOffsetFrame(s, g, *in);
  });
  EXPECT_EQ(e.code, -1);
  EXPECT_EQ(e.printed, "");
  EXPECT_TRUE(g.darkFrameUsed);
  EXPECT_TRUE(g.offsetFrameUsed);
  EXPECT_EQ(g.darkHeaderBytes, 0u);
  EXPECT_EQ(g.offsetHeaderBytes, 19u);
}

TEST_F(FrameFiles, PixmapHeader) {
  struct Case {
    const char* what;
    const char* name;
    std::string content;  // empty: no file
    int code;
    std::string message;
    bool comparison;
    int width, doubleLines, lastCell;
  };
  const std::vector<Case> cases = {
      {"plain", "j.ppm", "P6\n6 4\n255\n", -1, "", true, 6, 2, 2},
      {"comments", "j.ppm", "P6\n# gimp\n\n7 5\n# x\n255\n", -1, "", true, 7, 2, 2},
      {"other extension: no comparison", "j.PPM", "", -1, "", false, 0, 0, -1},
      {"no extension: no comparison", "j", "", -1, "", false, 0, 0, -1},
      {"missing", "j.ppm", "", 0, "The jpg->PPM image not found.\n", true, 0, 0, -1},
      {"graymap magic", "j.ppm", "P5\n6 4\n255\n", 0, "not a 8-bit PPM\n", true, 0, 0, -1},
      {"header ends early", "j.ppm", "P6\n6 4\n", 0, "not a 8-bit PPM\n", true, 0, 0, -1},
      {"all on one line", "j.ppm", "P6 6 4 255\n", -1, "", true, 6, 2, 2},
      {"maximum not 255", "j.ppm", "P6\n6 4\n65535\n", 0, "not a 8-bit PPM\n", true, 0, 0, -1},
      {"maximum 254", "j.ppm", "P6\n6 4\n254\n", 0, "not a 8-bit PPM\n", true, 0, 0, -1},
      {"zero width", "j.ppm", "P6\n0 4\n255\n", 0, "not a 8-bit PPM\n", true, 0, 0, -1},
      {"comment of 70000 bytes", "j.ppm", "P6\n#" + std::string(70000, 'x') + "\n6 4\n255\n", -1,
       "", true, 6, 2, 2},
      {"width beyond 16 bits signed", "j.ppm", "P6\n32768 4\n255\n", 0, kLineLengthMessage, true,
       0, 0, -1},
      {"height beyond 16 bits signed", "j.ppm", "P6\n6 40000\n255\n", 0,
       "Sorry, a frame may have at most 32767 rows\n", true, 0, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    in = std::make_unique<FrameInputs>();
    const std::string file = path(std::string(c.what) + "-" + c.name);
    if (!c.content.empty()) e2e::writeFile(file, c.content);
    s.jpegComparison = true;
    s.jpegImageFile = file;
    const Ending e = capture([&] { openJpegPixmap(s, g, *in); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.printed, c.message);
    EXPECT_EQ(g.jpegPixmapUsed, c.comparison);
    if (c.code == -1 && c.comparison) {
      EXPECT_EQ(g.jpegWidth, c.width);
      EXPECT_EQ(g.jpegDoubleLines, c.doubleLines);
      EXPECT_EQ(g.jpegLastCell, c.lastCell);
      EXPECT_EQ(g.jpegHeaderBytes, c.content.size());
    }
  }
}

// ------------------------------------------------------- reading and cell forming

// Sample (x, y) of the test frames: every sample distinct, high and low bytes
// differing, so that a swapped byte order or a wrong row shows.
unsigned sampleValue(int x, int y) { return 1000u * static_cast<unsigned>(y) + 257u + x; }

class FrameReading : public FrameFiles {
 protected:
  // Opens file `name` of the test folder as standard input, opens the main
  // frame from it and positions it, and forms cell c of its first double line.
  Ending openFromStandardInput(const std::string& name, int c, CellSamples& cell) {
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(path(name).c_str(), O_RDONLY);
    if (fd < 0) return Ending{-2, "cannot open " + name};
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    s.mainFrameFile.clear();
    s.tileWidth = 32;
    const Ending e = capture([&] {
      openMainFrame(s, g, *in);
      positionInputs(s, g, *in);
    });
    if (e.code == -1) cell = readAndForm(c);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return e;
  }
  // Opens the frames named so far and positions them.
  void openAndPosition() {
    ASSERT_EQ(capture([&] {
                openMainFrame(s, g, *in);
                if (!s.darkFrameFile.empty()) openDarkFrame(s, g, *in);
                if (!s.offsetFrameFile.empty()) openOffsetFrame(s, g, *in);
                positionInputs(s, g, *in);
              }).code,
              -1);
  }
  // Reads the next double line and forms cell c of the frames read.
  CellSamples readAndForm(int c) {
    readDoubleLine(s, g, *in, linesRead);
    ++linesRead;
    CellSamples cell;
    formCell(s, g, *in, c, static_cast<std::uint16_t>(linesRead), cell);
    return cell;
  }
  int linesRead = 0;
};

// The expected values at positions 1..4 as samples (x, y) of the stored frame.
struct At {
  int x, y;
};

TEST_F(FrameReading, CellLayoutsAndByteOrders) {
  struct Case {
    const char* what;
    const char* name;
    int maxval;  // 0: headerless
    int bitShift;
    bool fuji;
    int cell;
    int doubleLine;  // 1-based double line of the pass to form
    At at[4];
    int shift;  // applied to the expected values
  };
  // Maximum 4095 skips 12 rows: double line d holds stored rows 10 + 2d and 11 + 2d.
  const std::vector<Case> cases = {
      {"16-bit, big-endian", "f.pgm", 65535, 0, false, 1, 1, {{2, 0}, {3, 0}, {2, 1}, {3, 1}}, 0},
      {"16-bit, second double line", "f.pgm", 65535, 0, false, 0, 2,
       {{0, 2}, {1, 2}, {0, 3}, {1, 3}}, 0},
      {"16-bit, shifted by 2", "f.pgm", 65535, 2, false, 2, 1, {{4, 0}, {5, 0}, {4, 1}, {5, 1}}, 2},
      {"skipped rows", "f.pgm", 4095, 0, false, 3, 1, {{6, 12}, {7, 12}, {6, 13}, {7, 13}}, 0},
      {"one byte, not shifted", "f.pgm", 255, 3, false, 1, 2, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}, 0},
      {"fuji, odd double line", "f.pgm", 65535, 0, true, 1, 1, {{2, 0}, {2, 1}, {3, 1}, {3, 0}}, 0},
      {"fuji, even double line", "f.pgm", 65535, 0, true, 1, 2, {{3, 2}, {2, 3}, {3, 3}, {2, 2}},
       0},
      {"fuji, shifted", "f.pgm", 65535, 1, true, 0, 2, {{1, 2}, {0, 3}, {1, 3}, {0, 2}}, 1},
      {"fuji, one byte", "f.pgm", 255, 0, true, 2, 2, {{5, 2}, {4, 3}, {5, 3}, {4, 2}}, 0},
      {"headerless, little-endian, not shifted", "f.raw", 0, 2, false, 5, 1,
       {{10, 12}, {11, 12}, {10, 13}, {11, 13}}, 0},
      {"headerless, last cell", "f.raw", 0, 0, false, 720, 2,
       {{1440, 14}, {1441, 14}, {1440, 15}, {1441, 15}}, 0},
      {"headerless fuji", "f.raw", 0, 0, true, 7, 2, {{15, 14}, {14, 15}, {15, 15}, {14, 14}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    in = std::make_unique<FrameInputs>();
    linesRead = 0;
    s.bitShift = static_cast<std::uint8_t>(c.bitShift);
    s.fujiLayout = c.fuji;
    s.tileWidth = 32;
    s.mainFrameFile = path(c.name);
    if (c.maxval == 0) {
      write(c.name, e2e::headerless(3152, 2068, [](int x, int y) { return sampleValue(x, y); }));
    } else {
      write(c.name, e2e::pgm(16, 16, c.maxval, [&](int x, int y) {
              return c.maxval == 255 ? (16u * y + x) : sampleValue(x, y);
            }));
    }
    openAndPosition();
    CellSamples cell;
    for (int d = 1; d <= c.doubleLine; ++d) cell = readAndForm(c.cell);
    for (int p = 0; p < 4; ++p) {
      const int x = c.at[p].x;
      const int y = c.at[p].y;
      const unsigned stored = c.maxval == 255 ? 16u * y + x : sampleValue(x, y);
      EXPECT_EQ(cell.cellValue[p], stored >> c.shift) << "position " << p + 1;
      EXPECT_EQ(cell.darkValue[p], 0) << "no dark frame";
    }
  }
}

TEST_F(FrameReading, DarkAndOffsetFramesFollowTheMainFrame) {
  auto frame = [](unsigned base) {
    return e2e::pgm(8, 18, 4095, [=](int x, int y) { return base + 16u * y + x; });
  };
  write("m.pgm", frame(1000));
  write("d.pgm", "P5\n# dark\n8 18\n4095\n" + frame(2000).substr(std::string("P5\n8 18\n4095\n").size()));
  write("o.pgm", frame(3000));
  s.mainFrameFile = path("m.pgm");
  s.darkFrameFile = path("d.pgm");
  s.offsetFrameFile = path("o.pgm");
  s.bitShift = 1;
  s.tileWidth = 2;
  openAndPosition();
  readAndForm(0);
  const CellSamples cell = readAndForm(3);  // double line 2: stored rows 14 and 15
  const int xs[4] = {6, 7, 6, 7};
  const int ys[4] = {14, 14, 15, 15};
  for (int p = 0; p < 4; ++p) {
    const unsigned v = 16u * ys[p] + xs[p];
    EXPECT_EQ(cell.cellValue[p], (1000u + v) >> 1);
    EXPECT_EQ(cell.darkValue[p], (2000u + v) >> 1);
    EXPECT_EQ(cell.offsetValue[p], (3000u + v) >> 1);
  }
}

TEST_F(FrameReading, FrameShorterThanItsHeaderEndsWithTheReadError) {
  struct Case {
    const char* what;
    int mainCut, darkCut;  // bytes cut off the end
    int failingLine;       // 1-based double line whose reading fails
  };
  // 8 samples of 2 bytes: 16 bytes a row, 4 double lines.
  const std::vector<Case> cases = {
      {"main frame, last row", 1, 0, 4},
      {"main frame, two rows", 32, 0, 4},
      {"main frame, three rows", 33, 0, 3},
      {"dark frame", 0, 16, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g = FrameGeometry{};
    in = std::make_unique<FrameInputs>();
    linesRead = 0;
    std::string frame = e2e::pgm(8, 8, 65535, [](int x, int y) { return sampleValue(x, y); });
    std::string dark = frame;
    frame.resize(frame.size() - c.mainCut);
    dark.resize(dark.size() - c.darkCut);
    write("m.pgm", frame);
    write("d.pgm", dark);
    s.mainFrameFile = path("m.pgm");
    s.darkFrameFile = path("d.pgm");
    s.tileWidth = 2;
    openAndPosition();
    int failed = 0;
    for (int d = 1; d <= 4 && failed == 0; ++d) {
      try {
        readAndForm(0);
      } catch (const RunEnd& end) {
        EXPECT_EQ(end.code, 100);
        failed = d;
      }
    }
    EXPECT_EQ(failed, c.failingLine);
  }
}

TEST_F(FrameReading, PixmapRowsPairWithTheRawDoubleLinesAfterTheSkippedOnes) {
  // Pixmap of 3 x 4 pixels (2 double lines); red = 10 x row + column.
  write("j.ppm", "P6\n# c\n3 4\n255\n" + e2e::ppm(3, 4, [](int x, int y, unsigned char rgb[3]) {
                                         rgb[0] = static_cast<unsigned char>(10 * y + x);
                                         rgb[1] = 200;
                                         rgb[2] = static_cast<unsigned char>(x);
                                       }).substr(std::string("P6\n3 4\n255\n").size()));
  write("m.pgm", e2e::pgm(4, 40, 4095, [](int x, int y) { return sampleValue(x, y); }));
  s.mainFrameFile = path("m.pgm");
  s.jpegComparison = true;
  s.jpegImageFile = path("j.ppm");
  s.jpegSkipDoubleLines = 2;
  s.tileWidth = 2;
  ASSERT_EQ(capture([&] { openJpegPixmap(s, g, *in); }).code, -1);
  openAndPosition();
  // Raw double lines 1 and 2 are skipped, 3 and 4 read pixmap double lines 1
  // and 2, and 5 reads none: the pixmap has no more.
  const bool expectRows[5] = {false, false, true, true, false};
  for (int d = 1; d <= 5; ++d) {
    SCOPED_TRACE(d);
    readAndForm(0);
    EXPECT_EQ(in->jpegRowsRead, expectRows[d - 1]);
    if (!expectRows[d - 1]) continue;
    const int j = d - 2;  // pixmap double line
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(in->jpegRowA[3 * x], 10 * (2 * j - 2) + x);
      EXPECT_EQ(in->jpegRowB[3 * x], 10 * (2 * j - 1) + x);
      EXPECT_EQ(in->jpegRowB[3 * x + 1], 200);
      EXPECT_EQ(in->jpegRowB[3 * x + 2], x);
    }
  }
}

TEST_F(FrameReading, WidePixmapRowsKeepWhatFitsAndStayAligned) {
  const int width = limits::kMaxJpegPixels + 9;
  write("j.ppm", e2e::ppm(width, 2, [](int x, int y, unsigned char rgb[3]) {
          rgb[0] = static_cast<unsigned char>(y == 0 ? x % 251 : 250 - x % 251);
        }));
  write("m.pgm", e2e::pgm(4, 4, 65535, [](int x, int y) { return sampleValue(x, y); }));
  s.mainFrameFile = path("m.pgm");
  s.jpegComparison = true;
  s.jpegImageFile = path("j.ppm");
  s.jpegSkipDoubleLines = 0;
  s.tileWidth = 2;
  ASSERT_EQ(capture([&] { openJpegPixmap(s, g, *in); }).code, -1);
  EXPECT_EQ(g.jpegWidth, width);
  openAndPosition();
  readAndForm(0);
  ASSERT_TRUE(in->jpegRowsRead);
  const int last = limits::kMaxJpegPixels - 1;
  EXPECT_EQ(in->jpegRowA[3 * last], last % 251);
  EXPECT_EQ(in->jpegRowB[0], 250);
  EXPECT_EQ(in->jpegRowB[3 * last], 250 - last % 251);
}

TEST_F(FrameReading, StandardInputIsReadAsAHeaderlessFrame) {
  write("in.raw", e2e::headerless(3152, 2068, [](int x, int y) { return sampleValue(x, y); }));
  CellSamples cell;
  const Ending e = openFromStandardInput("in.raw", 4, cell);
  ASSERT_EQ(e.code, -1);
  EXPECT_FALSE(g.pgmFormat);
  EXPECT_EQ(g.mainBaseName, "");
  EXPECT_EQ(g.doubleLines, 1028);
  EXPECT_EQ(cell.cellValue[0], sampleValue(8, 12));
  EXPECT_EQ(cell.cellValue[3], sampleValue(9, 13));
}

}  // namespace

namespace {

// Whole double lines formed at once give every cell as formCell forms it: the
// 16-bit graymap with and without a shift (also of 16 or more, which leaves 0), one-byte samples, headerless
// little-endian frames, the fuji layout on even and odd double lines, dark and
// offset frames of either kind, and cells beyond the stored row.
TEST(FormLine, EveryCellAsFormCellFormsIt) {
  struct Case {
    int bytesPerSample;
    bool mainPgm, darkPgm;
    unsigned shift;
    bool fuji;
    int rowSamples;
  };
  const Case cases[] = {
      {2, true, true, 0, false, 1442}, {2, true, true, 3, false, 1442},
      {2, true, true, 15, false, 1442}, {2, true, true, 16, false, 1442},
      {2, true, true, 40, false, 1442},
      {1, true, true, 0, false, 1000}, {2, false, false, 0, false, 1442},
      {2, true, false, 2, true, 1441}, {2, false, true, 0, true, 1442},
      {2, true, true, 0, false, 1000},  // cells 500 .. lastCell lie beyond the row
  };
  unsigned seed = 3;
  for (const Case& c : cases) {
    auto in = std::make_unique<FrameInputs>();
    for (FrameRows* f : {&in->main, &in->dark, &in->offset}) {
      for (int i = 0; i < limits::kMaxRowBytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        f->rowA[i] = static_cast<unsigned char>(seed >> 24);
        seed = seed * 1103515245u + 12345u;
        f->rowB[i] = static_cast<unsigned char>(seed >> 24);
      }
    }
    in->main.pgm = c.mainPgm;
    in->dark.pgm = c.darkPgm;
    in->offset.pgm = !c.darkPgm;
    Settings s;
    s.bitShift = static_cast<std::uint8_t>(c.shift);
    s.fujiLayout = c.fuji;
    FrameGeometry g;
    g.bytesPerSample = static_cast<std::uint8_t>(c.bytesPerSample);
    g.rowSamples = static_cast<std::uint16_t>(c.rowSamples);
    g.lastCell = limits::kLastCellLimit;
    g.darkFrameUsed = true;
    g.offsetFrameUsed = true;
    for (std::uint16_t d : {std::uint16_t{7}, std::uint16_t{8}}) {
      formLine(s, g, *in, d);
      for (int x = 0; x <= g.lastCell; ++x) {
        CellSamples want;
        formCell(s, g, *in, x, d, want);
        const CellSamples& got = in->lineCells[x];
        for (int p = 0; p < 4; ++p) {
          ASSERT_EQ(got.cellValue[p], want.cellValue[p]) << "cell " << x << " line " << d;
          ASSERT_EQ(got.darkValue[p], want.darkValue[p]) << "cell " << x << " line " << d;
          ASSERT_EQ(got.offsetValue[p], want.offsetValue[p]) << "cell " << x << " line " << d;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Standard input is recognised by its content too: a graymap there is read as
// the graymap it is.
TEST_F(FrameReading, StandardInputGraymap) {
  write("in.pgm", e2e::pgm(16, 8, 65535, [](int x, int y) { return sampleValue(x, y); }));
  CellSamples cell;
  const Ending e = openFromStandardInput("in.pgm", 3, cell);
  ASSERT_EQ(e.code, -1) << e.printed;
  EXPECT_TRUE(g.pgmFormat);
  EXPECT_EQ(g.rowSamples, 16);
  EXPECT_EQ(g.doubleLines, 4);
  EXPECT_EQ(cell.cellValue[0], sampleValue(6, 0));
  EXPECT_EQ(cell.cellValue[3], sampleValue(7, 1));
}

}  // namespace
