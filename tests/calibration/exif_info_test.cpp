// The jhead dump reader: which lines are recognised, the values taken and the
// echo written for each.
#include "calibration/exif_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

class ExifLines : public ::testing::Test {
 protected:
  void SetUp() override {
    out.openMemory();
    settings.mainFrameFile = "night/img.pgm";
    geometry.rowSamples = 1440;
    geometry.doubleLines = 494;
  }
  std::string read(const std::string& line) {
    readInfoLine(line, settings, geometry, info, out);
    return out.text();
  }
  Settings settings;
  FrameGeometry geometry;
  ExifInfo info;
  OutChannel out;
};

std::string echoOf(const std::string& line) { return "# " + line + "\n"; }

TEST_F(ExifLines, ExposureTimeForms) {
  struct Case {
    std::string line;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"Exposure time: 0.017 s  (1/60)", 1.0 / 60},
      {"Exposure time: 2.0 s", 2.0},
      {"Exposure time: 1/60", 1.0 / 60},
      {"Exposure time: 1/60 s", 1.0 / 60},
      {"Shutter: 1/250", 1.0 / 250},
      {"Shutter: 0.5 s", 0.5},
      {"Exposure time: 0.400 s  (1/2.5)", 0.0},  // the parenthesised divisor must be an integer
      {"Exposure time: 0.000 s  (1/40000)", 1.0 / 40000},  // the divisor's 16 bits are unsigned
      {"Exposure time: 0 s  (1/0)", 0.0},
      {"Exposure time: 1/0", 0.0},
      {"Exposure time: 2.5s", 0.0},  // seconds must be followed by a blank
  };
  for (const auto& c : cases) {
    SetUp();
    info.exposureTime = 99.0;
    EXPECT_EQ(read(c.line), echoOf(c.line)) << c.line;
    EXPECT_DOUBLE_EQ(info.exposureTime, c.seconds) << c.line;
  }
}

TEST_F(ExifLines, ApertureIsoFocalLengthAndCcdWidth) {
  struct Case {
    std::string line;
    double fNumber;
    std::uint32_t iso;
    double focalLength, sensorWidth;
  };
  // Starting values: f 4.0, ISO 7, focal length 9.0, width 3.0.
  const std::vector<Case> cases = {
      {"Aperture     : f/2.8", 2.8, 7, 9.0, 3.0},
      {"Aperture: f/4.5", 4.5, 7, 9.0, 3.0},
      {"Aperture     : 2.8", 4.0, 7, 9.0, 3.0},  // no "/": unchanged
      {"Aperture     : f/2/8", 4.0, 7, 9.0, 3.0},
      {"ISO equiv.   : 100", 4.0, 100, 9.0, 3.0},
      {"ISO speed: 400", 4.0, 400, 9.0, 3.0},
      {"ISO equiv.   : 102400", 4.0, 102400, 9.0, 3.0},  // beyond 16 bits, not wrapped
      {"ISO equiv.   : 100 (auto)", 4.0, 0, 9.0, 3.0},
      {"ISO equiv.   : -100", 4.0, 0, 9.0, 3.0},
      {"ISO equiv.   : 1:2", 4.0, 7, 9.0, 3.0},  // three fields: unchanged
      {"Focal length :  5.4mm  (35mm equivalent: 37mm)", 4.0, 7, 5.4, 3.0},
      {"Focal length : 7.1mm (35mm equivalent: 38mm)", 4.0, 7, 7.1, 3.0},
      {"Focal length :  5.5mm", 4.0, 7, 5.5, 3.0},
      {"Focal Length: 24 mm", 4.0, 7, 24.0, 3.0},
      {"Focal length : wide", 4.0, 7, 0.0, 3.0},
      {"CCD width    : 7.18mm", 4.0, 7, 9.0, 7.18},
      {"CCD width    : 22.66mm", 4.0, 7, 9.0, 22.66},
  };
  for (const auto& c : cases) {
    SetUp();
    info.fNumber = 4.0;
    info.isoSpeed = 7;
    info.focalLength = 9.0;
    info.sensorWidth = 3.0;
    EXPECT_EQ(read(c.line), echoOf(c.line)) << c.line;
    EXPECT_DOUBLE_EQ(info.fNumber, c.fNumber) << c.line;
    EXPECT_EQ(info.isoSpeed, c.iso) << c.line;
    EXPECT_DOUBLE_EQ(info.focalLength, c.focalLength) << c.line;
    EXPECT_DOUBLE_EQ(info.sensorWidth, c.sensorWidth) << c.line;
  }
}

TEST_F(ExifLines, DateAndTime) {
  struct Case {
    std::string line, date, time;
  };
  const std::vector<Case> cases = {
      {"Date/Time    : 2003:12:24 17:37:26", "2003:12:24", "17:37:26"},
      {"Date/Time    : 2003:08:27:00:09:15", "2003:08:27:00:09:15", ""},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(read(c.line), echoOf(c.line));
    EXPECT_EQ(info.dateTaken, c.date);
    EXPECT_EQ(info.timeTaken, c.time);
  }
}

TEST_F(ExifLines, ResolutionAndCcdWidthEchoes) {
  EXPECT_EQ(read("Resolution   : 160 x 120"),
            "# Resolution   : 160 x 120 in jpeg (1440x988 in night/img.pgm)\n");
  SetUp();
  settings.fujiLayout = true;  // a double line is one pixel row
  EXPECT_EQ(read("Resolution   : 160 x 120"),
            "# Resolution   : 160 x 120 in jpeg (1440x494 in night/img.pgm)\n");
  SetUp();
  settings.ccdWidth = 5.0;
  EXPECT_EQ(read("CCD width    : 7.18mm"),
            "# CCD width    : 7.18mm (in jpg, but  5.00 assumed further)\n");
  EXPECT_DOUBLE_EQ(info.sensorWidth, 7.18);  // the calibration replaces it
  SetUp();
  settings.ccdWidth = 22.661;
  EXPECT_EQ(read("CCD width    : 7.18mm"),
            "# CCD width    : 7.18mm (in jpg, but 22.66 assumed further)\n");
}

TEST_F(ExifLines, OtherLinesAreSkippedWithoutEcho) {
  const std::vector<std::string> lines = {
      "",
      "exposure time: 1/60",    // other capitalisation
      "Exposure     : program (auto)",
      "Aperture : f/2.8",       // other padding
      "ISO equiv. : 100",
      "Focal length: 5.4mm",
      "Date/Time: 2003:12:24 17:37:26",
      "CCD width: 7.18mm",
      "Resolution : 160 x 120",
      "Shutter speed: 1/60",
      "Camera make  : Canon",
      "File date    : 2026:12:31 05:32:08",
  };
  for (const auto& line : lines) {
    SetUp();
    info.exposureTime = 1.0;
    info.fNumber = 1.0;
    info.isoSpeed = 1;
    EXPECT_EQ(read(line), "") << line;
    EXPECT_EQ(info.exposureTime, 1.0) << line;
    EXPECT_EQ(info.fNumber, 1.0) << line;
    EXPECT_EQ(info.isoSpeed, 1u) << line;
    EXPECT_EQ(info.dateTaken, "") << line;
  }
}

// ------------------------------------------------------------------ the file

class ExifFile : public ::testing::Test {
 protected:
  void SetUp() override { out.openMemory(); }
  int read() {
    try {
      readInfoFile(settings, geometry, info, out);
    } catch (const RunEnd& end) {
      return end.code;
    }
    return -1;
  }
  std::string dir = e2e::makeTempDir();
  Settings settings;
  FrameGeometry geometry;
  ExifInfo info;
  OutChannel out;
};

TEST_F(ExifFile, NoFileNamedReadsNothing) {
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(info.infoRead);
}

TEST_F(ExifFile, MissingFileEndsTheRun) {
  settings.infoFile = dir + "/none.txt";
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(out.text(), "The Info File not found.\n");
  EXPECT_FALSE(info.infoRead);
}

TEST_F(ExifFile, EmptyFileIsRead) {
  settings.infoFile = dir + "/empty.txt";
  e2e::writeFile(settings.infoFile, "");
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(info.infoRead);
}

TEST_F(ExifFile, LinesInFileOrderLaterOnesOverwrite) {
  settings.infoFile = dir + "/info.txt";
  const std::string longLine = "Camera model : " + std::string(300, 'x');
  e2e::writeFile(settings.infoFile,
                 "File name    : img.jpg\n"
                 "Exposure time: 2.0 s\n" +
                     longLine +
                     "\n"
                     "Aperture     : f/2.8\n"
                     "Exposure time: 0.017 s  (1/60)\n"
                     "ISO equiv.   : 800");  // the last line has no line feed
  EXPECT_EQ(read(), -1);
  EXPECT_EQ(out.text(),
            "# Exposure time: 2.0 s\n"
            "# Aperture     : f/2.8\n"
            "# Exposure time: 0.017 s  (1/60)\n"
            "# ISO equiv.   : 800\n");
  EXPECT_DOUBLE_EQ(info.exposureTime, 1.0 / 60);
  EXPECT_DOUBLE_EQ(info.fNumber, 2.8);
  EXPECT_EQ(info.isoSpeed, 800u);
  EXPECT_TRUE(info.infoRead);
}

TEST_F(ExifFile, LongLinesAreCutAt255Characters) {
  settings.infoFile = dir + "/info.txt";
  const std::string tail(300, '9');
  e2e::writeFile(settings.infoFile, "Aperture     : f/2." + tail + "\nISO equiv.   : 50\n");
  EXPECT_EQ(read(), -1);
  const std::string cut = ("Aperture     : f/2." + tail).substr(0, 255);
  EXPECT_EQ(out.text(), "# " + cut + "\n# ISO equiv.   : 50\n");
  EXPECT_EQ(info.isoSpeed, 50u);
  EXPECT_DOUBLE_EQ(info.fNumber, 3.0);  // 2.999... with 236 nines
}

// A dump with CR LF line ends (written on Windows or copied through it) reads
// as the same dump with LF alone: the carriage return before a line feed is in
// no field and in no echo. Other carriage returns stay.
TEST_F(ExifFile, CarriageReturnsBeforeLineFeedsAreNotPartOfTheLine) {
  const std::string dump =
      "Date/Time    : 2003:04:05 21:30:00\n"
      "Focal length :  7.1mm  (35mm equivalent: 35mm)\n"
      "Exposure time: 0.017 s  (1/60)\n"
      "Aperture     : f/2.8\n"
      "ISO equiv.   : 100\n"
      "CCD width    : 7.18mm\n";
  std::string crlf;
  for (char c : dump) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  settings.infoFile = dir + "/lf.txt";
  e2e::writeFile(settings.infoFile, dump);
  ASSERT_EQ(read(), -1);
  const std::string echo = out.text();
  const ExifInfo lf = info;
  EXPECT_EQ(lf.isoSpeed, 100u);
  EXPECT_DOUBLE_EQ(lf.fNumber, 2.8);
  EXPECT_EQ(echo.find('\r'), std::string::npos);

  out.openMemory();
  info = ExifInfo{};
  settings.infoFile = dir + "/crlf.txt";
  e2e::writeFile(settings.infoFile, crlf);
  ASSERT_EQ(read(), -1);
  EXPECT_EQ(out.text(), echo);
  EXPECT_EQ(info.isoSpeed, lf.isoSpeed);
  EXPECT_EQ(info.fNumber, lf.fNumber);
  EXPECT_EQ(info.exposureTime, lf.exposureTime);
  EXPECT_EQ(info.focalLength, lf.focalLength);
  EXPECT_EQ(info.sensorWidth, lf.sensorWidth);
  EXPECT_EQ(info.dateTaken, "2003:04:05");
  EXPECT_EQ(info.timeTaken, "21:30:00");

  // A carriage return elsewhere, and one that is cut off with the rest of a
  // long line, are not line ends; the echo shows the one it holds as a blank.
  out.openMemory();
  info = ExifInfo{};
  const std::string longLine = "Aperture     : f/2.8" + std::string(235, ' ') + "\r\r\n";
  e2e::writeFile(settings.infoFile, "ISO equiv.   : 1\r00\r\n" + longLine);
  ASSERT_EQ(read(), -1);
  EXPECT_EQ(out.text(), "# ISO equiv.   : 1 00\n# " + longLine.substr(0, 255) + "\n");
  EXPECT_EQ(info.isoSpeed, 0u);
}

}  // namespace

namespace {

// A camera raw file's figures, echoed in the info file's layout: a value the
// file records is read back from its echo line (the 1/n form only where the
// time is one over an integer), one it lacks gets its own line, and a value an
// info file gave stays the info file's, without a second echo.
TEST(CameraRawEcho, ValuesMissingLinesAndTheInfoFilesPrecedence) {
  Settings settings;
  FrameGeometry geometry;
  CameraRawFigures& f = geometry.camera;
  f.fromFile = true;
  f.make = "Nikon";
  f.model = "D1";
  f.positionBlack = {127, 128, 128, 128};
  f.black = 128;
  f.white = 4095;
  f.layout = "BGGR";
  f.colourPositions = {4, 2, 3, 1};
  f.exposureTime = 0.004f;
  f.fNumber = 7.6f;
  f.isoSpeed = 0;
  f.focalLength = 20;
  f.dateTime = "2000:11:19 13:01:50";
  settings.overfullLimit = 4056;

  struct Case {
    const char* what;
    std::vector<std::string> infoLines;  // read first, as from -I
    float exposure;
    std::vector<std::string> echo;
    double seconds, fNumber;
    unsigned iso;
  };
  const std::string kNoIso =
      "# ISO equiv.   : not recorded in the file; give it in an info file (-I), line \"ISO equiv.\"";
  const std::string kNoWidth =
      "# CCD width    : not recorded in the file; give the sensor width with -W (mm)";
  const std::vector<std::string> kTail = {
      "# Black level  : 128 (cell positions 127 128 128 128; their mean, rounded)",
      "# White level  : 4095 (overfull from 4056)", "# Bayer layout : BGGR (-C4231)"};
  const std::vector<Case> cases = {
      {"the file alone", {}, 0.004f,
       {"# Date/Time    : 2000:11:19 13:01:50", "# Focal length : 20mm", kNoWidth,
        "# Exposure time: 0.004 s  (1/250)", "# Aperture     : f/7.6", kNoIso},
       0.004, 7.6, 0},
      {"a time that is no fraction", {}, 0.019f,
       {"# Date/Time    : 2000:11:19 13:01:50", "# Focal length : 20mm", kNoWidth,
        "# Exposure time: 0.019 s", "# Aperture     : f/7.6", kNoIso},
       0.019, 7.6, 0},
      {"an info file's aperture and ISO", {"Aperture     : f/2.8", "ISO equiv.   : 400"}, 0.004f,
       {"# Aperture     : f/2.8", "# ISO equiv.   : 400", "# Date/Time    : 2000:11:19 13:01:50",
        "# Focal length : 20mm", kNoWidth, "# Exposure time: 0.004 s  (1/250)"},
       0.004, 2.8, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.exposureTime = c.exposure;
    ExifInfo info;
    OutChannel out;
    out.openMemory();
    for (const auto& l : c.infoLines) readInfoLine(l, settings, geometry, info, out);
    echoCameraRawFigures(settings, geometry, info, out);
    std::vector<std::string> expected = {"# Camera make  : Nikon", "# Camera model : D1"};
    // The info file's echo comes first, as it is read first.
    std::vector<std::string> lines = e2e::lines(out.text());
    std::vector<std::string> want;
    for (std::size_t i = 0; i < c.infoLines.size(); ++i) want.push_back(c.echo[i]);
    want.insert(want.end(), expected.begin(), expected.end());
    want.insert(want.end(), c.echo.begin() + static_cast<long>(c.infoLines.size()), c.echo.end());
    want.insert(want.end(), kTail.begin(), kTail.end());
    EXPECT_EQ(lines, want);
    EXPECT_NEAR(info.exposureTime, c.seconds, c.seconds * 1e-6);
    EXPECT_NEAR(info.fNumber, c.fNumber, 1e-6);
    EXPECT_EQ(info.isoSpeed, c.iso);
    EXPECT_DOUBLE_EQ(info.focalLength, 20.0);
    EXPECT_EQ(info.dateTaken, "2000:11:19");
    EXPECT_TRUE(info.infoRead);
  }
}

}  // namespace
