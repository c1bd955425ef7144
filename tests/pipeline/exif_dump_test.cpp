// The real jhead run on real camera JPEGs, its dump fed to glowtab with -I: the
// recognised lines are echoed as jhead wrote them, and the exposure, focal
// length and date reach the calibration and the overview line as jhead printed
// them (worked out by hand from each dump below).
#include <gtest/gtest.h>

#include <cmath>

#include "pipeline/pipeline_util.h"

namespace {

using pipeline::quoted;
using pipeline::shell;
using pipeline::TempDir;

struct DumpCase {
  const char* jpeg;  // in jpeg-exif/ of the data folder
  // Labels of the lines glowtab recognises, in the order jhead writes them.
  std::vector<std::string> echoed;
  // The overview fields: exposure time (s, 3 decimals), f-number, ISO, focal length.
  const char* exposure;
  const char* aperture;
  const char* iso;
  const char* focal;
  const char* time;
  const char* date;
  // cd/m2 per raw unit, f-number^2 / (ISO x time) / 56; 1/56 when the exposure
  // is not known (no ISO line).
  double coefficient;
  bool exposureKnown;
  std::vector<std::string> extraOptions = {};
  std::string ccdEcho = "";  // the expected CCD width echo when -W is given
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.jpeg; }

const std::vector<std::string> kAll = {"Date/Time", "Resolution", "Focal length", "CCD width",
                                       "Exposure time", "Aperture", "ISO equiv."};
const std::vector<std::string> kNoIso = {"Date/Time", "Resolution", "Focal length", "CCD width",
                                         "Exposure time", "Aperture"};
const std::vector<std::string> kNoCcd = {"Date/Time", "Resolution", "Focal length",
                                         "Exposure time", "Aperture", "ISO equiv."};

const DumpCase kCases[] = {
    // No ISO line: exposure not known. (jhead also reports a nonfatal error on
    // its standard error for this file.)
    {"S100.jpg", kNoIso, "0.033", "2.8", "0", "5.4", "15:53:09", "2000:06:27", 1.0 / 56, false},
    {"powershot_g2.jpg", kNoIso, "0.020", "2.8", "0", "7.0", "16:55:04", "2003:03:28", 1.0 / 56,
     false},
    {"canon-300d.jpg", kAll, "0.017", "4.5", "400", "34.0", "17:37:26", "2003:12:24",
     4.5 * 4.5 * 60 / 400 / 56, true},
    {"digital-rebel.jpg", kAll, "0.017", "5.0", "200", "18.0", "19:47:59", "2005:08:11",
     5.0 * 5.0 * 60 / 200 / 56, true},
    // "0.102 s  (1/10)": the fraction in parentheses is the one taken.
    {"fuji-dx10.jpg", kAll, "0.100", "4.2", "150", "5.8", "13:04:48", "2000:04:01",
     4.2 * 4.2 * 10 / 150 / 56, true},
    // No focal length and no CCD width; a date written with colons only, so the
    // whole value is the date and the time is empty.
    {"minolta-dimage-e223.jpg", {"Date/Time", "Resolution", "Exposure time", "Aperture", "ISO equiv."},
     "0.016", "2.9", "100", "0.0", "", "2003:08:27:00:09:15", 2.9 * 2.9 * 64 / 100 / 56, true},
    // A focal length without the 35 mm equivalent, no CCD width.
    {"olympus.jpg", kNoCcd, "0.032", "2.8", "100", "5.5", "20:41:25", "1999:07:18",
     2.8 * 2.8 * 31 / 100 / 56, true},
    {"sony.jpg", kNoCcd, "0.025", "2.8", "160", "7.7", "16:13:40", "2004:01:25",
     2.8 * 2.8 * 40 / 160 / 56, true},
    // -W overrides the CCD width of the dump, and says so in the echo.
    {"canon-300d.jpg", kAll, "0.017", "4.5", "400", "34.0", "17:37:26", "2003:12:24",
     4.5 * 4.5 * 60 / 400 / 56, true, {"-W23.5"},
     "# CCD width    : 22.66mm (in jpg, but 23.50 assumed further)"},
};

// A small frame for the dump to go with: 64 x 32 cells of a 16-bit graymap.
std::string smallFrame() {
  return e2e::pgmCells(64, 32, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = 1000u + 10u * p + static_cast<unsigned>(cx + dl);
  });
}

// The dump line that begins with label (exactly one is expected).
std::string dumpLine(const std::string& dump, const std::string& label) {
  std::string found;
  int count = 0;
  for (const auto& l : e2e::lines(dump))
    if (l.compare(0, label.size(), label) == 0) found = l, ++count;
  EXPECT_EQ(count, 1) << label;
  return found;
}

// The printed number is `value` to two significant digits.
void expectTwoDigits(double shown, double value, const std::string& context) {
  const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1);
  EXPECT_NEAR(shown, value, 0.5 * unit + 1e-12) << context;
}

class ExifPipeline : public ::testing::TestWithParam<DumpCase> {
 protected:
  void SetUp() override {
    if (!pipeline::haveData(std::string("jpeg-exif/") + GetParam().jpeg))
      SKIP_FOR_MISSING("no camera JPEGs at " << pipeline::dataDir());
    if (!e2e::haveTool("jhead")) SKIP_FOR_MISSING("jhead is not installed");
  }
};

TEST_P(ExifPipeline, EchoAndExposureAreTheOnesJheadPrinted) {
  const DumpCase& c = GetParam();
  TempDir dir;
  const std::string jpeg = pipeline::dataDir() + "/jpeg-exif/" + c.jpeg;
  ASSERT_TRUE(shell("jhead " + quoted(jpeg) + " > " + quoted(dir / "dump.txt") + " 2> " +
                    quoted(dir / "jhead-errors.txt")));
  const std::string dump = e2e::readFile(dir / "dump.txt");
  e2e::writeFile(dir / "scene.pgm", smallFrame());

  std::vector<std::string> args = {"scene.pgm", "-Idump.txt"};
  args.insert(args.end(), c.extraOptions.begin(), c.extraOptions.end());
  const auto r = e2e::runGlowtab(args, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto lines = e2e::lines(r.out);
  ASSERT_GE(lines.size(), 4u);

  // The echo lines follow the parameter echo, up to the empty line before the
  // tile table.
  std::vector<std::string> expected;
  for (const auto& label : c.echoed) {
    std::string echo = "# " + dumpLine(dump, label);
    if (label == "Resolution") echo += " in jpeg (128x64 in scene.pgm)";
    if (label == "CCD width" && !c.ccdEcho.empty()) echo = c.ccdEcho;
    expected.push_back(echo);
  }
  std::vector<std::string> echoed;
  for (std::size_t i = 3; i < lines.size() && !lines[i].empty(); ++i) echoed.push_back(lines[i]);
  EXPECT_EQ(echoed, expected);

  // Known exposure: the luminance heading of the tile table and the luminance
  // formula of the percentiles, whose factor is the coefficient to 3 digits.
  EXPECT_EQ(e2e::hasLine(r.out, "# Median Luminance / 1 cd.m-2"), c.exposureKnown);
  const std::string heading = "# Image percentils         ";
  const std::string formula = "L=(2.758*0.30*R+1.000*0.59*G+1.071*0.11*B)*";
  if (c.exposureKnown) {
    std::string line;
    for (const auto& l : lines)
      if (l.compare(0, heading.size(), heading) == 0) line = l;
    ASSERT_EQ(line.substr(0, heading.size() + formula.size()), heading + formula);
    const double factor = std::strtod(line.c_str() + heading.size() + formula.size(), nullptr);
    const double unit = std::pow(10.0, std::floor(std::log10(c.coefficient)) - 2);
    EXPECT_NEAR(factor, c.coefficient, 0.5 * unit + 1e-12) << line;
  } else {
    EXPECT_TRUE(e2e::hasLine(r.out, heading));
  }

  // The overview line: name, exposure time, f-number, ISO, focal length, the
  // coefficient, four averages, then time and date as jhead wrote them.
  const auto overview = e2e::lines(e2e::readFile(dir / "overview_gtb.txt"));
  ASSERT_EQ(overview.size(), 1u);
  std::istringstream fields(overview[0]);
  std::string name, exposure, aperture, iso, focal;
  double coefficient = 0;
  fields >> name >> exposure >> aperture >> iso >> focal >> coefficient;
  EXPECT_EQ(name, "scene");
  EXPECT_EQ(exposure, c.exposure);
  EXPECT_EQ(aperture, c.aperture);
  EXPECT_EQ(iso, c.iso);
  EXPECT_EQ(focal, c.focal);
  expectTwoDigits(coefficient, c.coefficient, overview[0]);
  const std::string tail = std::string(" ") + c.time + " " + c.date;
  EXPECT_EQ(overview[0].substr(overview[0].size() - tail.size()), tail) << overview[0];
}

INSTANTIATE_TEST_SUITE_P(CameraJpegs, ExifPipeline, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.jpeg;
                           n = n.substr(0, n.find('.'));
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n + (info.param.extraOptions.empty() ? "" : "_with_W");
                         });

// jhead writes its nonfatal errors to its standard error; a dump that holds them
// too (both streams sent to the file) gives the same echo.
TEST(ExifPipelineStreams, NonfatalErrorInTheDumpIsSkipped) {
  const std::string jpeg = pipeline::dataDir() + "/jpeg-exif/S100.jpg";
  if (!e2e::fileExists(jpeg)) SKIP_FOR_MISSING("no camera JPEGs at " << pipeline::dataDir());
  if (!e2e::haveTool("jhead")) SKIP_FOR_MISSING("jhead is not installed");
  TempDir dir;
  ASSERT_TRUE(shell("jhead " + quoted(jpeg) + " > " + quoted(dir / "plain.txt") + " 2> " +
                    quoted(dir / "errors.txt")));
  ASSERT_TRUE(shell("jhead " + quoted(jpeg) + " > " + quoted(dir / "both.txt") + " 2>&1"));
  ASSERT_NE(e2e::readFile(dir / "errors.txt").find("Nonfatal Error"), std::string::npos);
  ASSERT_NE(e2e::readFile(dir / "both.txt").find("Nonfatal Error"), std::string::npos);
  e2e::writeFile(dir / "scene.pgm", smallFrame());
  const auto plain = e2e::runGlowtab({"scene.pgm", "-Iplain.txt", "-nr"}, dir.path());
  const auto both = e2e::runGlowtab({"scene.pgm", "-Iboth.txt", "-nr"}, dir.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(both.status, 0);
  // Only the parameter echo differs.
  auto withoutEcho = [](std::string out, const std::string& file) {
    for (std::size_t at; (at = out.find(file)) != std::string::npos;) out.replace(at, file.size(), "");
    return out;
  };
  EXPECT_EQ(withoutEcho(plain.out, "-Iplain.txt"), withoutEcho(both.out, "-Iboth.txt"));
  EXPECT_FALSE(e2e::hasLine(both.out, "# Nonfatal Error : 'S100.jpg' Illegally sized Exif subdirectory (4 entries)"));
}

}  // namespace
