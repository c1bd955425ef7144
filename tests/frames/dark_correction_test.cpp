// Dark correction: the correction of one value, the devignetting zone, the
// settling of the dark level, the dark report forms and the per-colour summary.
#include "frames/dark_correction.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

struct CorrectionCase {
  const char* name;
  std::uint16_t v, d, o;
  bool offset;
  double scale;
  std::uint16_t pedestal;
  std::uint16_t expected;
};

class CorrectValue : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(CorrectValue, Result) {
  const CorrectionCase& c = GetParam();
  EXPECT_EQ(correctValue(c.v, c.d, c.o, c.offset, c.scale, c.pedestal), c.expected) << c.name;
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, CorrectValue,
    ::testing::Values(
        // v + 512 - d
        CorrectionCase{"plain", 1000, 600, 0, false, 1.0, 512, 912},
        CorrectionCase{"scale unused without offset", 1000, 600, 0, false, 3.0, 512, 912},
        CorrectionCase{"offset value unused without offset frame", 1000, 600, 77, false, 1.0, 512,
                       912},
        CorrectionCase{"far below the dark value clips to 0", 100, 700, 0, false, 1.0, 512, 0},
        CorrectionCase{"exactly 0", 100, 612, 0, false, 1.0, 512, 0},
        CorrectionCase{"just above 0", 100, 611, 0, false, 1.0, 512, 1},
        // (v - o) + 512 - round((d - o) x scale)
        CorrectionCase{"offset with scale 1 equals no offset", 1000, 600, 100, true, 1.0, 512, 912},
        CorrectionCase{"scale 2", 1000, 600, 100, true, 2.0, 512, 412},
        CorrectionCase{"half rounds to even, down", 1000, 105, 100, true, 0.5, 512, 1410},
        CorrectionCase{"half rounds to even, up", 1000, 107, 100, true, 0.5, 512, 1408},
        CorrectionCase{"negative dark signal", 1000, 100, 110, true, 0.3, 512, 1405},
        CorrectionCase{"negative half rounds to even", 1000, 100, 103, true, 0.5, 512, 1411},
        // only the low 16 bits are kept, as a signed number
        CorrectionCase{"largest positive", 32255, 0, 0, false, 1.0, 512, 32767},
        CorrectionCase{"wraps to negative", 32256, 0, 0, false, 1.0, 512, 0},
        CorrectionCase{"wraps to negative far", 40000, 0, 0, false, 1.0, 512, 0},
        CorrectionCase{"wraps round to positive", 65535, 0, 0, false, 1.0, 512, 511},
        // a product beyond every integer type keeps its low 16 bits (here 0)
        CorrectionCase{"huge scale", 1000, 1, 0, true, 1e30, 512, 1512},
        CorrectionCase{"infinite scale counts as 0", 1000, 1, 0, true, kInf, 512, 1512},
        CorrectionCase{"black level pedestal", 300, 100, 0, false, 1.0, 20, 220}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The whole number nearest a scaled dark signal, as rintl rounds it: halves
// to even on both sides of 0, the largest products the correction rounds, the
// products of every 16-bit difference with scales that land on halves and
// quarters, and pseudo-random fractions.
TEST(NearestWhole, AsRintlRoundsIt) {
  std::vector<long double> xs = {0.0L,     -0.0L,   0.5L,        -0.5L,   1.5L,
                                 -1.5L,    2.5L,    -2.5L,       0.49999999999999999L,
                                 1e15L,    -1e15L,  999999999999999.5L, -999999999999998.5L,
                                 65535.5L, -65535.5L};
  for (int diff = -65535; diff <= 65535; diff += 7)
    for (const long double scale : {0.5L, 0.25L, 0.3L, 1.75L, 1e-9L, 123456789.0L})
      xs.push_back(static_cast<long double>(diff) * scale);
  unsigned seed = 3;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    xs.push_back(static_cast<long double>(static_cast<int>(seed >> 8) - (1 << 22)) / 1024.0L);
  }
  for (const long double x : xs)
    ASSERT_EQ(nearestWholeOf(x), static_cast<std::int64_t>(std::rintl(x))) << static_cast<double>(x);
}

// A whole line corrected in place against correctValue value by value: with
// a dark frame alone, and with an offset frame both through the table of
// scaled dark signals and without it, over scales that land on halves, a
// negative one, huge, infinite and undefined ones, with values over the whole
// 16-bit range.
TEST(CorrectLine, AsCorrectValueGivesEachValue) {
  unsigned seed = 5;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint16_t>(seed >> 16);
  };
  for (const double scale : {1.0, 0.5, 1.3, -0.7, 0.0, 1e30, kInf, std::nan("")}) {
    for (const bool offset : {false, true}) {
      for (const bool table : {false, true}) {
        DarkState dark;
        dark.pedestal = kDarkFramePedestal;
        if (offset && table) setupScaledDark(dark.scaledDark, scale);
        std::vector<CellSamples> line(500);
        std::vector<CellSamples> want(line.size());
        for (std::size_t x = 0; x < line.size(); ++x) {
          for (int p = 0; p < 4; ++p) {
            // Small values near each other (the usual dark and offset frames)
            // for every second cell, the whole range for the others.
            const std::uint16_t spread = x % 2 == 0 ? 0xFFFF : 0x3FF;
            line[x].cellValue[p] = static_cast<std::uint16_t>(next() & spread);
            line[x].darkValue[p] = static_cast<std::uint16_t>(next() & spread);
            line[x].offsetValue[p] = static_cast<std::uint16_t>(next() & spread);
            want[x].rawValue[p] = line[x].cellValue[p];
            want[x].cellValue[p] = correctValue(line[x].cellValue[p], line[x].darkValue[p],
                                                line[x].offsetValue[p], offset, scale,
                                                kDarkFramePedestal);
          }
        }
        correctLine(line.data(), static_cast<int>(line.size()), dark, offset, scale);
        for (std::size_t x = 0; x < line.size(); ++x)
          for (int p = 0; p < 4; ++p) {
            ASSERT_EQ(line[x].cellValue[p], want[x].cellValue[p])
                << "scale " << scale << " offset " << offset << " table " << table << " x " << x;
            ASSERT_EQ(line[x].rawValue[p], want[x].rawValue[p]);
          }
      }
    }
  }
}

TEST(DevignettingZone, ByFocalLength) {
  const struct {
    double focal;
    int zone;
  } cases[] = {{0.0, 1}, {7.99, 1}, {8.0, 2}, {35.0, 2}, {50.0, 2}, {50.01, 3}, {300.0, 3}};
  for (const auto& c : cases) EXPECT_EQ(chooseDevignettingZone(c.focal), c.zone) << c.focal;
}

// Every black of the run from one decision: -D or the header black, the
// pedestal, the luminance black, the tile black and the print offsets.
TEST(SettleBlacks, EveryBlackOfTheRun) {
  const struct {
    const char* what;
    bool darkFrame, strip, headerGiven;
    std::uint16_t option, header;
    std::uint16_t blackLevel, pedestal;
    double luminanceBlack;
    bool fromStrip;
    long double tileBlack;
    int tileOffset;
    std::uint16_t spectralOffset;
  } cases[] = {
      {"dark frame: the pedestal", true, true, false, 7, 0, 7, 512, 512.0, false, 512.0L, 512, 512},
      {"dark frame, no DarkStrip", true, false, false, 7, 0, 7, 512, 512.0, false, 512.0L, 512, 512},
      {"DarkStrip: 130 stands in", false, true, false, 7, 0, 7, 7, 130.0, true, 130.0L, 0, 0},
      {"black level", false, false, false, 7, 0, 7, 7, 7.0, false, 7.0L, 0, 0},
      {"header black wins over -D", false, false, true, 12, 40, 40, 40, 40.0, false, 40.0L, 0, 0},
      {"header black under a dark frame", true, false, true, 12, 40, 40, 512, 512.0, false, 512.0L,
       512, 512},
      {"camera black", false, false, false, 2048, 0, 2048, 2048, 2048.0, false, 2048.0L, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.blackLevel = c.option;
    FrameGeometry g;
    g.darkFrameUsed = c.darkFrame;
    g.darkStripFlag = c.strip;
    g.headerBlackGiven = c.headerGiven;
    g.headerBlackLevel = c.header;
    DarkState dark;
    settleBlacks(s, g, dark);
    EXPECT_EQ(dark.blackLevel, c.blackLevel);
    EXPECT_EQ(dark.pedestal, c.pedestal);
    EXPECT_EQ(dark.luminanceBlack, c.luminanceBlack);
    EXPECT_EQ(dark.blackFromDarkStrip, c.fromStrip);
    EXPECT_EQ(dark.tileBlack, c.tileBlack);
    EXPECT_EQ(dark.tilePrintOffset, c.tileOffset);
    EXPECT_EQ(dark.spectralOffset, c.spectralOffset);
    // The tile black follows the DarkStrip once a DarkStrip cell is counted.
    DarkStripTotals strip;
    EXPECT_EQ(tileBlack(dark, strip), c.tileBlack);
    strip.sum = 1301;
    strip.count = 10;
    EXPECT_EQ(tileBlack(dark, strip), c.fromStrip ? 130.1L : c.tileBlack);
  }
}

TEST(SettleDarkLevel, Sources) {
  const struct {
    bool darkFrame, strip;
    std::uint16_t pedestal;
    std::int64_t sum, count;
    int level;
    double mean;
  } cases[] = {
      {true, true, 512, 999, 3, 512, 512.0},    // dark frame: the pedestal
      {true, false, 512, 0, 0, 512, 512.0},
      {false, false, 7, 1301, 10, 7, 7.0},      // no DarkStrip: the black level
      {false, true, 0, 1301, 10, 130, 130.1},   // DarkStrip mean, level truncated
      {false, true, 0, 1309, 10, 130, 130.9},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    FrameGeometry g;
    g.darkFrameUsed = c.darkFrame;
    g.darkStripFlag = c.strip;
    DarkStripTotals strip;
    strip.sum = c.sum;
    strip.count = c.count;
    Settings s;
    s.blackLevel = c.pedestal;
    DarkState dark;
    settleBlacks(s, g, dark);
    settleDarkLevel(strip, dark);
    EXPECT_EQ(dark.darkLevel, c.level) << i;
    EXPECT_DOUBLE_EQ(dark.darkMean, c.mean) << i;
  }
}

TEST(SettleDarkLevel, LargeDarkStripSumsDoNotOverflow) {
  // A tall frame's DarkStrip: 3 x 10^9 in 2 x 10^7 cells, mean 150.
  FrameGeometry g;
  DarkStripTotals strip;
  strip.sum = 3000000000LL;
  strip.count = 20000000;
  DarkState dark;
  settleBlacks(Settings{}, g, dark);
  settleDarkLevel(strip, dark);
  EXPECT_EQ(dark.darkLevel, 150);
  EXPECT_DOUBLE_EQ(dark.darkMean, 150.0);
}

TEST(SettleDarkLevel, EmptyDarkStripStopsTheRun) {
  FrameGeometry g;  // DarkStrip, no dark frame
  DarkStripTotals strip;
  DarkState dark;
  settleBlacks(Settings{}, g, dark);
  bool stopped = false;
  try {
    settleDarkLevel(strip, dark);
  } catch (const RunEnd& end) {
    stopped = end.code == 0 && end.stopStatus == kStatusBadInput &&
              end.message == "Some queer situation with dark value, stopping";
  }
  EXPECT_TRUE(stopped);
}

// The dark report: names d.pgm and o.pgm, scale 0.5.
class DarkReport : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.darkFrameFile = "d.pgm";
    settings.offsetFrameFile = "o.pgm";
    settings.darkScale = 0.5;
    o.openMemory();
  }
  // The report line (the first line written).
  std::string reportLine() {
    writeDarkReport(settings, geometry, falloff, zone, dark, strip, totals, o);
    return o.text().substr(0, o.text().find('\n'));
  }
  void withDarkFrame(bool offset) {
    geometry.darkFrameUsed = true;
    geometry.offsetFrameUsed = offset;
    dark.pedestal = 512;
    dark.darkLevel = 512;
    dark.darkMean = 512.0;
    // DarkStrip mean 513.0, minimum 500, maximum 530.
    strip.sum = 5130;
    strip.count = 10;
    strip.minimum = 500;
    strip.maximum = 530;
  }
  Settings settings;
  FrameGeometry geometry;
  DarkState dark;
  DarkStripTotals strip;
  ImageTotals totals[4];
  bool falloff = false;
  int zone = 0;  // devignetting zone of the fuji layout
  OutChannel o;
};

// The report line of every source of the dark: dark frame (scaled after an
// offset frame or not), DarkStrip, black level (0 or another), the Fuji note.
TEST_F(DarkReport, ReportLineOfEverySource) {
  enum Dark { kBlack, kDarkFrame, kDarkFrameAndOffset };
  struct Case {
    const char* what;
    Dark source;
    bool darkStrip;
    double scale;
    int darkLevel;      // without a dark frame
    bool emptyStrip;    // no DarkStrip cell counted
    bool fuji, falloff;
    const char* line;
  };
  const Case cases[] = {
      {"DarkStrip, dark frame scaled", kDarkFrameAndOffset, true, 0.5, 0, false, false, false,
       "# dark frame d.pgm scaled by  0.5000(after subtracting an offset frame o.pgm from "
       "both images) subtracted; DarkStrip av.=  1.0  min.=  -12  max.=   18"},
      {"DarkStrip, dark frame not scaled", kDarkFrameAndOffset, true, 1.0, 0, false, false, false,
       "# DarkStrip av.=  1.0  min.=  -12  max.=   18 (dark frame d.pgm subtracted from all "
       "values)"},
      {"a scale without offset frame scales nothing", kDarkFrame, true, 0.5, 0, false, false,
       false,
       "# DarkStrip av.=  1.0  min.=  -12  max.=   18 (dark frame d.pgm subtracted from all "
       "values)"},
      {"DarkStrip without dark frame", kBlack, true, 0.5, 130, false, false, false,
       "# dark average=130.1  minimum=  -10  maximum=   10 (dark is subtracted from the other "
       "data)"},
      {"no DarkStrip, dark frame scaled", kDarkFrameAndOffset, false, 0.5, 0, false, false, false,
       "# dark frame d.pgm scaled by  0.5000 (after subtracting an offset frame o.pgm from "
       "both images) subtracted"},
      {"no DarkStrip, dark frame not scaled", kDarkFrame, false, 0.5, 0, false, false, false,
       "# dark frame d.pgm subtracted from all values"},
      // The tile table shows the values as read: the line names what the black
      // level was taken off.
      {"no DarkStrip, black level", kBlack, false, 0.5, 7, false, false, false,
       "# dark=7 has been substracted from the luminances, histograms, percentiles and "
       "summaries; the tile table and the spectral lines show the values as read"},
      {"no DarkStrip, black level 0", kBlack, false, 0.5, 0, false, false, false,
       "# dark=0 has been substracted from all values"},
      {"the Fuji note opens the line", kBlack, false, 0.5, 0, false, true, true,
       "# Fuji Devignetting: 2 # dark=0 has been substracted from all values"},
      {"no Fuji note without falloff compensation", kBlack, false, 0.5, 0, false, true, false,
       "# dark=0 has been substracted from all values"},
      {"a dark frame with an empty DarkStrip stays readable", kDarkFrame, true, 0.5, 0, true,
       false, false,
       "# DarkStrip av.=  n/a  min.=15350  max.= -512 (dark frame d.pgm subtracted from all "
       "values)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.openMemory();
    settings = Settings{};
    geometry = FrameGeometry{};
    dark = DarkState{};
    settings.darkFrameFile = "d.pgm";
    settings.offsetFrameFile = "o.pgm";
    settings.darkScale = c.scale;
    settings.fujiLayout = c.fuji;
    geometry.darkStripFlag = c.darkStrip;
    falloff = c.falloff;
    zone = 2;
    if (c.source == kBlack) {
      dark.darkLevel = c.darkLevel;
      dark.darkMean = c.darkLevel + 0.1;
      // DarkStrip mean 130.1, minimum 120, maximum 140.
      strip = DarkStripTotals{1301, 10, 120, 140};
    } else {
      withDarkFrame(c.source == kDarkFrameAndOffset);
    }
    if (c.emptyStrip) strip = DarkStripTotals{};
    EXPECT_EQ(reportLine(), c.line);
  }
}

TEST_F(DarkReport, PerColourSummary) {
  geometry.darkStripFlag = false;
  dark.darkLevel = 100;
  // Position 1: 1000 cells, 990 non-zero: average (149500 - 100000) / 990 = 50.
  totals[0] = ImageTotals{149500.0, 1000, 990, 100, 300, 3};
  // Position 2: 991 non-zero of 1000 leaves out the zero part.
  totals[1] = ImageTotals{149550.0, 1000, 991, 100, 300, 0};
  // Position 3: no cell at all.
  totals[2] = ImageTotals{};
  // Position 4: half the cells zero.
  totals[3] = ImageTotals{1100.0, 10, 5, 0, 500, 12345};
  writeDarkReport(settings, geometry, falloff, zone, dark, strip, totals, o);
  EXPECT_EQ(o.text(),
            "# dark=100 has been substracted from the luminances, histograms, percentiles and "
            "summaries; the tile table and the spectral lines show the values as read\n"
            "# Red  average=  50.0  minimum=    0  maximum=  200   over 15850:   3 zero:  1.0 %\n"
            "# GrUp average=  50.0  minimum=    0  maximum=  200   over 15850:   0\n"
            "# GrDw average=   0.0  minimum=15762  maximum= -100   over 15850:   0\n"
            "# Blue average=  20.0  minimum= -100  maximum=  400   over 15850: 12345 zero: 50.0 %\n");
}

TEST_F(DarkReport, SummaryByColourInTheYcgmSystem) {
  geometry.darkStripFlag = false;
  settings.ycgmColours = true;
  settings.colourPositions = {4, 3, 2, 1};
  settings.overfullLimit = 999;
  for (int p = 0; p < 4; ++p) {
    const double v = 10.0 * (p + 1);
    totals[p] = ImageTotals{v, 1, 1, static_cast<std::int32_t>(v), static_cast<std::int32_t>(v), 0};
  }
  writeDarkReport(settings, geometry, falloff, zone, dark, strip, totals, o);
  EXPECT_EQ(o.text(),
            "# dark=0 has been substracted from all values\n"
            "# Yell average=  40.0  minimum=   40  maximum=   40   over  999:   0\n"
            "# Cyan average=  30.0  minimum=   30  maximum=   30   over  999:   0\n"
            "# Gree average=  20.0  minimum=   20  maximum=   20   over  999:   0\n"
            "# Mage average=  10.0  minimum=   10  maximum=   10   over  999:   0\n");
}

}  // namespace

namespace {

// The overfull test, and its vector forms on unsigned lanes and on 16-bit
// values offset by 0x8000 read as signed lanes, agree at and around the limit.
TEST(Overfull, ScalarAndVectorFormsAgree) {
  using Lanes = std::uint32_t __attribute__((vector_size(16)));
  using SignedPair = std::int16_t __attribute__((vector_size(16)));
  const std::uint16_t limits[] = {0, 1, 15850, 0x7FFF, 0x8000, 0x8001, 65535};
  const std::uint16_t values[] = {0, 1, 15849, 15850, 15851, 0x7FFF, 0x8000, 0x8001, 65534, 65535};
  for (std::uint16_t limit : limits) {
    for (std::uint16_t v : values) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << " value " << v);
      const bool over = isOverfull(v, limit);
      EXPECT_EQ(over, v >= limit);
      const Lanes lanes = overfullLanes(Lanes{} + v, Lanes{} + limit) != 0;
      const auto biased = static_cast<std::int16_t>(v ^ 0x8000);
      const auto limitBiased = static_cast<std::int16_t>(limit ^ 0x8000);
      const SignedPair pair = overfullLanes(SignedPair{} + biased, SignedPair{} + limitBiased);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(lanes[i] != 0, over);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(pair[i] != 0, over);
    }
  }
}

}  // namespace
