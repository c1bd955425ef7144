// Camera raw files read directly: the same tables and files as the dcraw route
// with the same black, white, layout and shift; the figures the files record;
// the files that are refused; standard input; frames wider than the default
// tile allows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frames/camera_raw.h"
#include "pipeline/pipeline_util.h"

#if GLOWTAB_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif

namespace {

using pipeline::quoted;
using pipeline::shell;
using pipeline::TempDir;

// What exiftool and LibRaw report for each file (../shared/data/raw-more/README.md
// and exiftool on the files of raw/); 0 or empty where the file records none.
struct CameraFile {
  const char* name;
  const char* path;  // below the data folder
  int black;         // the level taken: the mean of the four positions, rounded
  int positions[4];  // black by cell position
  int white;
  const char* layout;
  const char* colourOption;  // the -C that layout gives
  int shift;
  double exposure, fNumber;
  int iso;
  double focal, sensorWidth;
  const char* date;
  bool dcrawAgrees;  // dcraw -D -4 gives LibRaw's values of the visible area
};

const CameraFile kFiles[] = {
    {"Canon5D3", "raw/canon-5d3-mlv-1920x818.dng", 2145, {2145, 2145, 2145, 2145}, 16200, "RGGB",
     "-C1234", 1, 1.0 / 53, 0, 200, 50, 37.1, "2017:12:12 09:45:40", true},
    {"Bmpcc4k", "raw/bmpcc4k-4128x2176.dng", 512, {512, 512, 512, 512}, 65535, "RGGB", "-C1234", 3,
     0, 0, 0, 0, 0, "", false},
    {"CanonD30", "raw-more/canon-eos-d30.crw", 126, {126, 126, 126, 126}, 4095, "RGGB", "-C1234", 0,
     1.0 / 203, 11, 100, 100, 23.22, "2002:11:24 15:11:22", true},
    {"CanonD30Long", "raw-more/canon-eos-d30-5s.crw", 128, {127, 128, 128, 128}, 4095, "RGGB",
     "-C1234", 0, 5, 5.7, 100, 31, 23.22, "2018:01:01 13:03:32", true},
    {"NikonD1", "raw-more/nikon-d1.nef", 0, {0, 0, 0, 0}, 4095, "BGGR", "-C4231", 0, 1.0 / 250, 7.6,
     200, 20, 0, "2000:11:19 13:01:50", true},
    {"KodakDC50", "raw-more/kodak-dc50.kdc", 0, {0, 0, 0, 0}, 16383, "GRBG", "-C2143", 1, 1.0 / 230,
     6.2, 0, 37, 0, "1997:04:23 08:00:47", true},
};

void PrintTo(const CameraFile& f, std::ostream* os) { *os << f.name; }

std::string dataPath(const std::string& relative) { return pipeline::dataDir() + "/" + relative; }

// The overfull limit the file's white level gives: 1 % of (white - black)
// below the shifted white.
int overfullOf(const CameraFile& f) {
  const int w = f.white >> f.shift, b = f.black >> f.shift;
  return b + (w - b) * 99 / 100;
}

// The comment lines between the parameter echo and the tile table.
std::vector<std::string> echoBlock(const std::vector<std::string>& lines) {
  std::vector<std::string> block;
  for (std::size_t i = 3; i < lines.size() && !lines[i].empty(); ++i) block.push_back(lines[i]);
  return block;
}

// Standard output without the two parameter echoes and the echo block.
std::vector<std::string> tables(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  const std::size_t echoEnd = 3 + echoBlock(lines).size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 2 || (i >= 3 && i < echoEnd)) continue;
    if (i > 0 && lines[i - 1].rfind("End of results", 0) == 0) continue;
    kept.push_back(lines[i]);
  }
  return kept;
}

std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& l : lines)
    if (l.rfind(start, 0) == 0) return l;
  return "";
}

// The number after "# <label>: " (and an "f/"), or -1 when the line says the
// file records none.
double echoedValue(const std::vector<std::string>& block, const std::string& label) {
  const std::string line = lineStartingWith(block, "# " + label);
  EXPECT_FALSE(line.empty()) << label;
  if (line.find("not recorded in the file") != std::string::npos) return -1;
  std::string value = line.substr(std::min(line.size(), 2 + label.size() + 2));
  if (value.rfind("f/", 0) == 0) value = value.substr(2);
  return std::strtod(value.c_str(), nullptr);
}

class CameraRawFiles : public ::testing::TestWithParam<CameraFile> {
 protected:
  void SetUp() override {
    if (!cameraRawSupported()) SKIP_FOR_MISSING("this glowtab was built without LibRaw");
    if (!pipeline::haveData(GetParam().path))
      SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  }
};

// Exposure, black, white, layout and shift echoed as the files record them; a
// value the file lacks gets its own line, and without an ISO speed or an
// aperture the tables have no luminances.
TEST_P(CameraRawFiles, FiguresAreThoseTheFileRecords) {
  const CameraFile& f = GetParam();
  TempDir dir;
  const auto r = e2e::runGlowtab({dataPath(f.path), "-nr"}, dir.path(), "", 300.0);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 500);
  EXPECT_EQ(r.err, "");
  const auto lines = e2e::lines(r.out);
  const auto block = echoBlock(lines);
  struct Figure {
    const char* label;
    double expected;
    double tolerance;  // relative: exiftool rounds what the file keeps in APEX units
  };
  const Figure figures[] = {{"Exposure time", f.exposure, 0.02}, {"Aperture     ", f.fNumber, 0.02},
                            {"ISO equiv.   ", static_cast<double>(f.iso), 0.0},
                            {"Focal length ", f.focal, 0.0}, {"CCD width    ", f.sensorWidth, 0.002}};
  for (const Figure& g : figures) {
    SCOPED_TRACE(g.label);
    const double shown = echoedValue(block, g.label);
    if (g.expected == 0)
      EXPECT_EQ(shown, -1);
    else
      EXPECT_NEAR(shown, g.expected, g.expected * g.tolerance + 1e-9);
  }
  if (*f.date) {
    EXPECT_EQ(lineStartingWith(block, "# Date/Time    : "), std::string("# Date/Time    : ") + f.date);
  }
  std::string black = "# Black level  : " + std::to_string(f.black) + " (cell positions";
  for (int p : f.positions) black += " " + std::to_string(p);
  EXPECT_EQ(lineStartingWith(block, "# Black level"), black + "; their mean, rounded)");
  EXPECT_EQ(lineStartingWith(block, "# White level"), "# White level  : " + std::to_string(f.white) +
                                                          " (overfull from " +
                                                          std::to_string(overfullOf(f)) + ")");
  EXPECT_EQ(lineStartingWith(block, "# Bayer layout"),
            std::string("# Bayer layout : ") + f.layout + " (" + f.colourOption + ")");
  EXPECT_EQ(lineStartingWith(block, "# Bit shift").empty(), f.shift == 0);
  // The exposure is known only with time, aperture and speed.
  const bool known = f.exposure > 0 && f.fNumber > 0 && f.iso > 0;
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "# Median Luminance / 1 cd.m-2") != lines.end(),
            known);
  // The summary lines name the overfull limit taken.
  const std::string over = "   over " + pipeline::format("%4d", overfullOf(f)) + ": ";
  EXPECT_NE(lineStartingWith(lines, "# Red  average=").find(over), std::string::npos);
}

// The same standard output, images and overview line as the dcraw route given
// the same black, overfull limit, layout, shift and exposure (the echo lines
// made an info file). The Blackmagic file, whose raw values dcraw and LibRaw
// decode differently in a few hundred clipped or bad pixels, is compared with
// LibRaw's own values of its visible area instead.
TEST_P(CameraRawFiles, AgreesWithTheDcrawRoute) {
  const CameraFile& f = GetParam();
  if (f.dcrawAgrees && !e2e::haveTool("dcraw")) SKIP_FOR_MISSING("dcraw is not installed");
  TempDir direct, decoded;
  const std::vector<std::string> outputs = {"-Nlum.ppm", "-Kh.ppm", "-Egrid.eps", "-Rrad.txt"};
  std::vector<std::string> args = {dataPath(f.path)};
  args.insert(args.end(), outputs.begin(), outputs.end());
  const auto a = e2e::runGlowtab(args, direct.path(), "", 300.0);
  ASSERT_EQ(a.status, 0) << a.out.substr(0, 500);

  const std::string pgm = decoded / "f.pgm";
  if (f.dcrawAgrees) {
    ASSERT_TRUE(shell("dcraw -D -4 -c " + quoted(dataPath(f.path)) + " > " + quoted(pgm)));
  } else {
#if GLOWTAB_HAVE_LIBRAW
    LibRaw raw;
    ASSERT_EQ(raw.open_file(dataPath(f.path).c_str()), LIBRAW_SUCCESS);
    ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    const auto& sz = raw.imgdata.sizes;
    std::string bytes = "P5\n" + std::to_string(sz.width) + " " + std::to_string(sz.height) + "\n65535\n";
    for (int y = 0; y < sz.height; ++y)
      for (int x = 0; x < sz.width; ++x) {
        const unsigned v = raw.imgdata.rawdata.raw_image[(y + sz.top_margin) * (sz.raw_pitch / 2) +
                                                         x + sz.left_margin];
        bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v & 0xff));
      }
    e2e::writeFile(pgm, bytes);
#endif
  }
  std::string info;
  for (const auto& l : echoBlock(e2e::lines(a.out)))
    if (l.find("not recorded") == std::string::npos) info += l.substr(2) + "\n";
  e2e::writeFile(decoded / "info.txt", info);
  args = {"f.pgm", "-Iinfo.txt", "-D" + std::to_string(f.black >> f.shift),
          "-O" + std::to_string(overfullOf(f)), f.colourOption, "-P" + std::to_string(f.shift)};
  args.insert(args.end(), outputs.begin(), outputs.end());
  const auto b = e2e::runGlowtab(args, decoded.path(), "", 300.0);
  ASSERT_EQ(b.status, 0) << b.out.substr(0, 500);
  EXPECT_EQ(a.err + b.err, "");

  const auto ta = tables(e2e::lines(a.out)), tb = tables(e2e::lines(b.out));
  EXPECT_GT(ta.size(), 100u);
  ASSERT_EQ(ta.size(), tb.size());
  for (std::size_t i = 0; i < ta.size(); ++i) ASSERT_EQ(ta[i], tb[i]) << "line " << i;
  for (const char* file : {"lum.ppm", "h.ppm"})
    EXPECT_TRUE(e2e::readFile(direct / file) == e2e::readFile(decoded / file)) << file;
  // The EPS grid and the radial table echo the parameters in one line.
  auto withoutEcho = [](const std::string& text) {
    std::vector<std::string> kept;
    for (const auto& l : e2e::lines(text))
      if (l.find("-Egrid.eps") == std::string::npos) kept.push_back(l);
    return kept;
  };
  for (const char* file : {"grid.eps", "rad.txt"})
    EXPECT_EQ(withoutEcho(e2e::readFile(direct / file)), withoutEcho(e2e::readFile(decoded / file)))
        << file;
  // The overview lines differ only in the frame's name.
  std::string oa = e2e::readFile(direct / "overview_gtb.txt"), ob = e2e::readFile(decoded / "overview_gtb.txt");
  const std::string base = std::string(f.path).substr(std::string(f.path).find('/') + 1);
  const std::string stem = base.substr(0, base.rfind('.'));
  ASSERT_EQ(oa.rfind(stem, 0), 0u) << oa;
  ASSERT_EQ(ob.rfind("f", 0), 0u) << ob;
  EXPECT_EQ(oa.substr(oa.find_first_of(" \t")), ob.substr(ob.find_first_of(" \t")));
}

INSTANTIATE_TEST_SUITE_P(Files, CameraRawFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// An info file given with -I holds the exposure values it gives; the file's own
// fill the rest. A raw dark frame of the same camera is subtracted as its
// graymap would be.
TEST(CameraRawInputs, InfoFileAndDarkFrame) {
  if (!cameraRawSupported()) SKIP_FOR_MISSING("this glowtab was built without LibRaw");
  const std::string main = dataPath("raw-more/canon-eos-d30.crw");
  const std::string dark = dataPath("raw-more/canon-eos-d30-5s.crw");
  if (!e2e::fileExists(main) || !e2e::fileExists(dark))
    SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  if (!e2e::haveTool("dcraw")) SKIP_FOR_MISSING("dcraw is not installed");
  TempDir dir;
  e2e::writeFile(dir / "i.txt", "Aperture     : f/8.0\nISO equiv.   : 400\n");
  const auto r = e2e::runGlowtab({main, "-Ii.txt", "-nr", "-D", dark}, dir.path(), "", 300.0);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  const auto block = echoBlock(e2e::lines(r.out));
  const std::vector<std::string> expected = {
      "# Aperture     : f/8.0", "# ISO equiv.   : 400", "# Camera make  : Canon",
      "# Camera model : EOS D30", "# Date/Time    : 2002:11:24 15:11:22", "# Focal length : 100mm",
      "# CCD width    : 23.22mm (from the maker notes)"};
  ASSERT_GE(block.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(block[i], expected[i]);
  EXPECT_EQ(lineStartingWith(block, "# Aperture").size(), expected[0].size()) << "given once";
  EXPECT_EQ(std::count_if(block.begin(), block.end(),
                          [](const std::string& l) { return l.rfind("# ISO", 0) == 0; }),
            1);
  // The same run on the two graymaps.
  ASSERT_TRUE(shell("dcraw -D -4 -c " + quoted(main) + " > " + quoted(dir / "m.pgm") +
                    " && dcraw -D -4 -c " + quoted(dark) + " > " + quoted(dir / "d.pgm")));
  std::string info;
  for (const auto& l : block) info += l.substr(2) + "\n";
  e2e::writeFile(dir / "all.txt", info);
  const auto g = e2e::runGlowtab({"m.pgm", "-Iall.txt", "-nr", "-D", "d.pgm", "-O4055", "-C1234"},
                                 dir.path(), "", 300.0);
  ASSERT_EQ(g.status, 0);
  auto ta = tables(e2e::lines(r.out)), tb = tables(e2e::lines(g.out));
  // The dark report names the dark frame as given.
  for (auto* t : {&ta, &tb})
    for (auto& l : *t)
      if (l.rfind("# dark frame ", 0) == 0 || l.rfind("# DarkStrip", 0) == 0) l = "(dark report)";
  EXPECT_EQ(ta, tb);
  EXPECT_NE(lineStartingWith(e2e::lines(r.out), "# dark frame "), "");
}

// What the command line gives wins over what the file records; the echo says so.
TEST(CameraRawInputs, CommandLineOverridesTheFile) {
  if (!cameraRawSupported()) SKIP_FOR_MISSING("this glowtab was built without LibRaw");
  const std::string nef = dataPath("raw-more/nikon-d1.nef");
  if (!e2e::fileExists(nef)) SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  TempDir dir;
  const auto r = e2e::runGlowtab({nef, "-nr", "-D5", "-O3000", "-C1234", "-P1"}, dir.path(), "", 300.0);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 400);
  const auto lines = e2e::lines(r.out);
  const auto block = echoBlock(lines);
  EXPECT_EQ(lineStartingWith(block, "# Black level"),
            "# Black level  : 0 (cell positions 0 0 0 0; their mean, rounded; -D gives the level "
            "instead)");
  EXPECT_EQ(lineStartingWith(block, "# White level"),
            "# White level  : 4095 (-O gives the overfull limit instead)");
  EXPECT_EQ(lineStartingWith(block, "# Bayer layout"),
            "# Bayer layout : BGGR (-C4231; -C gives the colours instead)");
  EXPECT_EQ(lineStartingWith(block, "# Bit shift"), "");  // 4095 needs no shift; -P1 is used
  EXPECT_NE(lineStartingWith(lines, "# Red  average=").find("   over 3000: "), std::string::npos);
  EXPECT_TRUE(lineStartingWith(lines, "# dark=5 ").size() > 0);
  // The maxima are those of the shifted values (at most 4095 >> 1).
  EXPECT_LE(pipeline::numberAfter(lineStartingWith(lines, "# Red  average="), "maximum="), 2047 - 5);
}

// Every input that is no Bayer mosaic, or no frame at all, is refused before
// any output with one line and status 65; a missing one is not found (66).
TEST(CameraRawInputs, RefusedInputs) {
  if (!cameraRawSupported()) SKIP_FOR_MISSING("this glowtab was built without LibRaw");
  if (!pipeline::haveData("raw-more/nikon-d1.nef") || !pipeline::haveData("jpeg-exif/sony.jpg"))
    SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  TempDir dir;
  const std::string bayerOnly = "; glowtab reads Bayer mosaics of 2 x 2 cells only.";
  const std::string cut = "The Main Frame is a camera raw file whose image data is cut short or damaged.";
  const std::string noFrame =
      "The Main Frame is no frame glowtab reads: a graymap (P5, 8 or 16 bits), a camera raw file "
      "with a Bayer mosaic, or a headerless frame of 13036672 bytes.";
  // A copy of a real file cut to a length (or a fraction of it).
  auto cutCopy = [&](const std::string& from, double share, const std::string& name) {
    const std::string bytes = e2e::readFile(dataPath(from));
    e2e::writeFile(dir / name, bytes.substr(0, static_cast<std::size_t>(bytes.size() * share)));
    return name;
  };
  struct Case {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"linear DNG, headers only", {dataPath("raw/iphone12pro-linearraw.dng")}, 65,
       "The Main Frame is a linear (demosaiced) DNG" + bayerOnly},
      {"demosaiced DNG", {dataPath("raw-more/nikon-d500-lossy.dng")}, 65,
       "The Main Frame is a linear (demosaiced) DNG" + bayerOnly},
      {"full-colour YRGB file", {dataPath("raw-more/kodak-c330-yrgb.raw")}, 65,
       "The Main Frame holds a full-colour image, not a mosaic" + bayerOnly},
      {"DNG cut to its headers", {cutCopy("raw/canon-5d3-mlv-1920x818.dng", 0.002, "a.dng")}, 65, cut},
      {"DNG cut in the middle", {cutCopy("raw/canon-5d3-mlv-1920x818.dng", 0.5, "b.dng")}, 65, cut},
      {"DNG cut near its end", {cutCopy("raw/canon-5d3-mlv-1920x818.dng", 0.99, "c.dng")}, 65, cut},
      {"NEF cut in the middle", {cutCopy("raw-more/nikon-d1.nef", 0.5, "d.nef")}, 65, cut},
      {"KDC cut short", {cutCopy("raw-more/kodak-dc50.kdc", 0.3, "e.kdc")}, 65, cut},
      // A CRW keeps its directory at its end: cut, LibRaw does not know it.
      {"CRW cut in the middle", {cutCopy("raw-more/canon-eos-d30.crw", 0.5, "f.crw")}, 65, noFrame},
      {"text named .CR2", {"t.CR2"}, 65, noFrame},
      {"JPEG", {dataPath("jpeg-exif/sony.jpg")}, 65,
       "The Main Frame is a JPEG image; glowtab reads the camera's raw file, or its graymap "
       "(dcraw -D -4), not the developed picture."},
      {"missing raw file", {"IMG_0815.CR2"}, 66, "The Main Frame not found."},
      {"missing raw dark frame", {dataPath("raw-more/nikon-d1.nef"), "-D", "dark.NEF"}, 66,
       "The Dark Frame not found."},
      {"raw dark frame of another size",
       {dataPath("raw-more/nikon-d1.nef"), "-D", dataPath("raw-more/kodak-dc50.kdc")}, 65,
       "The Dark Frame does not match the Main Frame."},
      {"raw dark frame that is no mosaic",
       {dataPath("raw-more/nikon-d1.nef"), "-D", dataPath("raw-more/nikon-d500-lossy.dng")}, 65,
       "The Dark Frame is a linear (demosaiced) DNG" + bayerOnly},
  };
  e2e::writeFile(dir / "t.CR2", "not a raw file, only text\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.push_back("-Nlum.ppm");
    const auto r = e2e::runGlowtab(args, dir.path(), "", 60.0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.message + "\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(e2e::fileExists(dir / "lum.ppm"));
    EXPECT_FALSE(e2e::fileExists(dir / "overview_gtb.txt"));
  }
}

// dcraw's graymap through a pipe, and a raw file itself on standard input,
// give the runs of the same files named on the command line.
TEST(CameraRawInputs, StandardInput) {
  const std::string dng = dataPath("raw/canon-5d3-mlv-1920x818.dng");
  if (!e2e::fileExists(dng)) SKIP_FOR_MISSING("no camera raw files at " << pipeline::dataDir());
  if (!e2e::haveTool("dcraw")) SKIP_FOR_MISSING("dcraw is not installed");
  TempDir dir;
  const std::string glowtab = GLOWTAB_BINARY;
  ASSERT_TRUE(shell("cd " + quoted(dir.path()) + " && dcraw -D -4 -c " + quoted(dng) + " | " +
                    quoted(glowtab) + " -D2145 -nr > piped.txt 2> piped.err"));
  ASSERT_TRUE(shell("dcraw -D -4 -c " + quoted(dng) + " > " + quoted(dir / "f.pgm")));
  const auto named = e2e::runGlowtab({"f.pgm", "-D2145", "-nr"}, dir.path(), "", 300.0);
  ASSERT_EQ(named.status, 0);
  EXPECT_EQ(e2e::readFile(dir / "piped.err"), "");
  EXPECT_EQ(tables(e2e::lines(e2e::readFile(dir / "piped.txt"))), tables(e2e::lines(named.out)));
  EXPECT_NE(named.out.find("# dark=2145 "), std::string::npos);

  if (!cameraRawSupported()) SKIP_FOR_MISSING("this glowtab was built without LibRaw");
  const auto onInput = e2e::runGlowtab({"-nr"}, dir.path(), dng, 300.0);
  const auto byName = e2e::runGlowtab({dng, "-nr"}, dir.path(), "", 300.0);
  ASSERT_EQ(onInput.status, 0) << onInput.out.substr(0, 300);
  EXPECT_EQ(tables(e2e::lines(onInput.out)), tables(e2e::lines(byName.out)));
  EXPECT_EQ(echoBlock(e2e::lines(onInput.out)), echoBlock(e2e::lines(byName.out)));
}

// A 24-megapixel frame of 6000 x 4000 samples completes without -S: the
// square tile of 61 cells leaves 49 whole tile columns and a narrower one.
TEST(CameraRawInputs, TwentyFourMegapixelsWithoutTileOption) {
  TempDir dir;
  e2e::writeFile(dir / "w.pgm",
                 e2e::pgm(6000, 4000, 65535, [](int x, int y) { return 1000u + (x * 7 + y) % 500; }));
  const auto r = e2e::runGlowtab({"w.pgm", "-nr", "-nh"}, dir.path(), "", 300.0);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 300);
  const auto lines = e2e::lines(r.out);
  // The first tile row: 50 tiles of 61 x 61 = 3721 cells, the last 11 cells wide.
  EXPECT_EQ(lineStartingWith(lines, " 1  0 ").substr(0, 11), " 1  0 3721 ");
  EXPECT_EQ(lineStartingWith(lines, " 1 49 ").substr(0, 11), " 1 49  671 ");
  EXPECT_EQ(lineStartingWith(lines, " 1 50 "), "");
  EXPECT_NE(r.out.find("End of results"), std::string::npos);
}

}  // namespace
