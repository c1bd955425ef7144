// End-to-end: a JPEG carrying real EXIF tags (written by exiftool), its dump by
// the real jhead, and glowtab reading that dump with -I: the echo lines, the
// values they give and what the run makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "text/text.h"

namespace {

const std::string kHeading = "\nResults of \"glowtab\" (version 1.17) with parameters:\n";
const std::string kClosing = "\nEnd of results of \"glowtab\" (version 1.17) with parameters:\n";

class ExifJhead : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::haveTool("jhead") || !e2e::haveTool("exiftool"))
      SKIP_FOR_MISSING("jhead or exiftool not installed");
    dir = e2e::makeTempDir();
  }

  // Makes an 8 x 8 JPEG, writes the EXIF tags and returns jhead's dump of it.
  std::string jheadDump(const std::vector<std::string>& tags) {
    auto made = e2e::runProgram("convert", {"-size", "8x8", "xc:gray", "a.jpg"}, dir);
    if (made.status != 0 || !e2e::fileExists(dir + "/a.jpg")) return "";
    std::vector<std::string> args = {"-q", "-overwrite_original"};
    args.insert(args.end(), tags.begin(), tags.end());
    args.push_back("a.jpg");
    auto tagged = e2e::runProgram("exiftool", args, dir);
    EXPECT_EQ(tagged.status, 0) << tagged.err;
    auto dump = e2e::runProgram("jhead", {"a.jpg"}, dir);
    EXPECT_EQ(dump.status, 0) << dump.err;
    return dump.out;
  }

  // The line of text that begins with prefix, or "".
  static std::string lineStarting(const std::string& text, const std::string& prefix) {
    for (const auto& l : e2e::lines(text))
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }

  std::string dir;
};

const std::vector<std::string> kTags = {
    "-ExposureTime=1/4",
    "-FNumber=2.8",
    "-ISO=400",
    "-FocalLength=24",
    "-DateTimeOriginal=2024:03:05 21:30:15",
    // jhead derives the CCD width from these: 3000 x 25.4 / 3417.04 = 22.30 mm.
    "-ExifImageWidth=3000",
    "-FocalPlaneXResolution=3417.04",
    "-FocalPlaneResolutionUnit=inches",
};

TEST_F(ExifJhead, EchoLinesAndValuesOfARealDump) {
  const std::string dump = jheadDump(kTags);
  if (dump.empty()) SKIP_FOR_MISSING("no JPEG could be made (ImageMagick convert)");
  e2e::writeFile(dir + "/info.txt", dump);
  const std::string focal = lineStarting(dump, "Focal length : 24.0mm");
  ASSERT_NE(focal, "") << dump;

  // 8 x 40 samples, maximum 4095: 12 rows skipped, 14 double lines.
  e2e::writeFile(dir + "/f.pgm",
                 e2e::pgm(8, 40, 4095, [](int x, int y) { return 1000u + x + y; }));
  auto r = e2e::runGlowtab({"f.pgm", "-Iinfo.txt", "-S2"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The echo follows the results heading, in the dump's order; the resolution
  // line names the raw frame's width and twice its double lines.
  const std::string echo =
      "# Date/Time    : 2024:03:05 21:30:15\n"
      "# Resolution   : 8 x 8 in jpeg (8x28 in f.pgm)\n"
      "# " + focal + "\n"
      "# CCD width    : 22.30mm\n"
      "# Exposure time: 0.250 s  (1/4)\n"
      "# Aperture     : f/2.8\n"
      "# ISO equiv.   : 400\n";
  EXPECT_EQ(r.out.rfind(kHeading + "  f.pgm -Iinfo.txt -S2\n" + echo + "\n", 0), 0u) << r.out;
  const std::string closing = kClosing + "  f.pgm -Iinfo.txt -S2\n\n";
  ASSERT_GE(r.out.size(), closing.size());
  EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
  // The exposure is known: the tile table has its luminance heading.
  EXPECT_TRUE(e2e::hasLine(r.out, "# Median Luminance / 1 cd.m-2"));

  // The overview line: 1/4 s, f/2.8, ISO 400, 24 mm, and the coefficient
  // (1 / H) / 56 with H = 400 x 0.25 / 2.8^2, that is 0.0784 / 56 = 0.0014.
  const std::string overview = e2e::readFile(dir + "/overview_gtb.txt");
  const std::string start = "f  0.250  2.8 400  24.0" + sigTextPadded(1, 8, 0.0014L);
  EXPECT_EQ(overview.rfind(start, 0), 0u) << overview;
  const std::string end = " 21:30:15 2024:03:05\n";
  ASSERT_GE(overview.size(), end.size());
  EXPECT_EQ(overview.substr(overview.size() - end.size()), end);
}

TEST_F(ExifJhead, TileLuminanceFromTheDumpAndTheCcdWidthOption) {
  const std::string dump = jheadDump(kTags);
  if (dump.empty()) SKIP_FOR_MISSING("no JPEG could be made (ImageMagick convert)");
  e2e::writeFile(dir + "/info.txt", dump);
  // Maximum 65535: no DarkStrip, black level 0. Every cell R 1000, greens 500, B 200.
  e2e::writeFile(dir + "/u.pgm", e2e::pgmCells(8, 4, 65535, [](int, int, unsigned v[4]) {
                   v[0] = 1000;
                   v[1] = 500;
                   v[2] = 500;
                   v[3] = 200;
                 }));
  auto r = e2e::runGlowtab({"u.pgm", "-Iinfo.txt", "-S4", "-W5", "-nr"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(e2e::hasLine(r.out, "# CCD width    : 22.30mm (in jpg, but  5.00 assumed further)"))
      << r.out;
  EXPECT_TRUE(e2e::hasLine(r.out, "# Resolution   : 8 x 8 in jpeg (16x8 in u.pgm)")) << r.out;
  // L = N^2 / (56 ISO t) x (0.3 x 2.75766 x 1000 + 0.59 x 1.0 x (500 + 500) / 2
  //     + 0.11 x 1.0707 x 200) = 0.0014 x 1145.853... = 1.604194...
  const long double l = 0.0014L * (0.3L * 2.75766L * 1000 + 0.59L * 500 + 0.11L * 1.0707L * 200);
  const std::string field = "   " + sigTextPadded(2, 7, l);
  int tiles = 0;
  for (const auto& line : e2e::lines(r.out))
    if (line.rfind(field, 0) == 0) ++tiles;
  EXPECT_EQ(tiles, 2) << field << "\n" << r.out;  // two tiles of 4 x 4 cells
  EXPECT_FALSE(e2e::fileExists(dir + "/overview_gtb.txt"));
}

TEST(ExifInfoFile, MissingInfoFileStopsAfterTheHeading) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", e2e::pgm(8, 8, 65535, [](int, int) { return 100u; }));
  auto r = e2e::runGlowtab({"f.pgm", "-Inone.txt"}, dir);
  EXPECT_EQ(r.status, 66);
  EXPECT_EQ(r.out, kHeading + "  f.pgm -Inone.txt\nThe Info File not found.\n\n");
  EXPECT_FALSE(e2e::fileExists(dir + "/overview_gtb.txt"));
}

TEST_F(ExifJhead, CameraJpegFromTheSharedData) {
  const std::string jpeg = std::string(GLOWTAB_DATA_DIR) + "/jpeg-exif/canon-300d.jpg";
  if (!e2e::fileExists(jpeg)) SKIP_FOR_MISSING("no camera JPEGs at " << GLOWTAB_DATA_DIR);
  auto dump = e2e::runProgram("jhead", {jpeg}, dir);
  ASSERT_EQ(dump.status, 0);
  e2e::writeFile(dir + "/info.txt", dump.out);
  e2e::writeFile(dir + "/img.pgm", e2e::pgm(8, 40, 4095, [](int x, int) { return 600u + x; }));
  auto r = e2e::runGlowtab({"img.pgm", "-Iinfo.txt", "-S2"}, dir);
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"# Date/Time    : 2003:12:24 17:37:26",
                           "# Resolution   : 160 x 107 in jpeg (8x28 in img.pgm)",
                           "# Focal length : 34.0mm  (35mm equivalent: 54mm)",
                           "# CCD width    : 22.66mm", "# Exposure time: 0.017 s  (1/60)",
                           "# Aperture     : f/4.5", "# ISO equiv.   : 400"})
    EXPECT_TRUE(e2e::hasLine(r.out, line)) << line;
  EXPECT_FALSE(e2e::hasLine(r.out, "# Camera make  : Canon"));
  // 1/60 s, f/4.5, ISO 400, 34 mm; H = 400 / 60 / 4.5^2, base = (1 / H) / 56.
  const long double base = 4.5L * 4.5L * 60.0L / 400.0L / 56.0L;
  const std::string overview = e2e::readFile(dir + "/overview_gtb.txt");
  EXPECT_EQ(overview.rfind("img  0.017  4.5 400  34.0" + sigTextPadded(1, 8, base), 0), 0u)
      << overview;
  ASSERT_GE(overview.size(), 21u);
  EXPECT_EQ(overview.substr(overview.size() - 21), " 17:37:26 2003:12:24\n");
}

}  // namespace
