#include "output/coded_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "output_test_util.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb kBlackPx{0, 0, 0};
constexpr Rgb kWhitePx{255, 255, 255};
constexpr Rgb kGreyPx{100, 100, 100};

Rgb codeRgb(int q) {
  unsigned char rgb[3];
  codeColour(q, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

// A coded image written to a temporary folder; rows are read back from the file.
class CodedImageTest : public ::testing::Test {
 protected:
  outtest::TempDir dir;
  Settings s;
  FrameGeometry g = outtest::geometryFor(40, 3, 32, false);  // 20 cells
  Calibration cal;
  CodedImage img;
  std::string bytes;
  std::size_t headerSize = 0;

  void SetUp() override { s.logImageFile = dir.file("coded.ppm"); }

  void open() {
    outtest::setCodingConstants(s, cal);
    openCodedImage(img, s, g, cal);
  }

  // The coding constants of a base luminance and steps per decade (the floor
  // in the default ratio to the base), the image opened and closed again.
  void openCoding(double base, int steps) {
    s.codeFloor = base * (3.1774e-05 / 4e-05);
    s.baseLuminance = base;
    s.stepsPerDecade = static_cast<std::uint8_t>(steps);
    open();
    closeCodedImage(img);
  }

  // Luminance pixel of cell x for an ordinary counted cell.
  void counted(int x, double L, std::uint16_t doubleLine = 1) {
    CellState c;
    c.x = static_cast<std::uint16_t>(x);
    c.doubleLine = doubleLine;
    c.inRowRange = true;
    c.cellLuminance = L;
    codedCellPixel(img, c);
  }

  void finish() {
    closeCodedImage(img);
    bytes = e2e::readFile(s.logImageFile);
    headerSize = bytes.find("\n255\n") + 5;
  }

  Rgb pixel(int row, int col) const {
    const std::size_t at = headerSize + (static_cast<std::size_t>(row) * img.width + col) * 3;
    return {static_cast<unsigned char>(bytes.at(at)), static_cast<unsigned char>(bytes.at(at + 1)),
            static_cast<unsigned char>(bytes.at(at + 2))};
  }
};

TEST(CodeColour, EachCodeIsItsColourAtItsBrightness) {
  // (component x brightness) shr 1: component 2 gives the brightness itself,
  // component 1 gives half of it, rounded down.
  struct Case {
    int q;
    Rgb rgb;
  } cases[] = {
      {0, {66, 33, 0}},     // orange, darkest
      {4, {255, 127, 0}},   // orange, brightest
      {5, {0, 0, 66}},      // blue
      {12, {130, 0, 130}},  // magenta, middle brightness
      {16, {0, 92, 92}},    // cyan
      {23, {182, 0, 0}},    // red
      {29, {0, 255, 0}},    // green
      {31, {92, 92, 0}},    // yellow
      {38, {0, 91, 182}},   // azure
      {44, {255, 255, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(codeRgb(c.q), c.rgb) << "code " << c.q;
}

TEST(CodeColour, CodesOutsideTheTableStayInside) {
  EXPECT_EQ(codeRgb(-1), codeRgb(0));
  EXPECT_EQ(codeRgb(-500), codeRgb(0));
  EXPECT_EQ(codeRgb(45), codeRgb(44));
  EXPECT_EQ(codeRgb(1000), codeRgb(44));
}

TEST_F(CodedImageTest, DefaultCodesOfTheWorkedLuminances) {
  open();
  struct Case {
    double L;
    int code;
  } cases[] = {
      {4e-05, 0}, {4e-04, 5}, {1e+06, 44},
      {2e-04, 3},        // 5 x log10(5) = 3.49
      {6e-05, 1},        // 5 x log10(1.5) = 0.88
      {2.0e4, 43},       // 5 x log10(5e8) = 43.49
      {2.1e4, 44},       // 43.60
  };
  for (const auto& c : cases) EXPECT_EQ(colourCode(img, c.L), c.code) << c.L;

  counted(0, 4e-05);
  counted(1, 4e-04);
  counted(2, 1e+06);
  counted(3, 3.17e-05);  // just below the floor 3.1774e-05
  counted(4, 3.1775e-05);
  counted(5, 0.0);
  counted(6, -2.5);
  endCodedRow(img, 1);
  finish();
  EXPECT_EQ(pixel(0, 0), (Rgb{66, 33, 0}));
  EXPECT_EQ(pixel(0, 1), (Rgb{0, 0, 66}));
  EXPECT_EQ(pixel(0, 2), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(0, 3), kBlackPx);
  EXPECT_EQ(pixel(0, 4), (Rgb{66, 33, 0}));
  EXPECT_EQ(pixel(0, 5), kBlackPx);
  EXPECT_EQ(pixel(0, 6), kBlackPx);
}

// The colour code looks the luminance up between the codes' halves and takes
// the logarithm only close to one, rounding with rint: it must agree with the
// logarithm rounded by nearbyint for every luminance a 16-bit value gives at
// three calibrations, and a few doubles either side of every half, at several
// bases and steps per decade.
TEST_F(CodedImageTest, CodesAgreeWithTheLogarithmOverEverySixteenBitValue) {
  const struct {
    double base;
    int steps;
  } codings[] = {{4e-05, 5}, {4e-04, 10}, {1e-3, 255}, {2.5e-05, 1}};
  for (const auto& coding : codings) {
    openCoding(coding.base, coding.steps);
    SCOPED_TRACE(coding.steps);
    auto byLogarithm = [&](double L) {
      const long double e = (std::log(static_cast<long double>(L)) - img.logBase) / img.codeStep;
      if (std::isnan(e)) return 0;
      if (e > 44.0L) return 44;
      return std::max(0, static_cast<int>(std::nearbyintl(e)));
    };
    const double scales[] = {1e-6, 3.3e-4, 0.0172};
    for (double scale : scales)
      for (unsigned v = 0; v <= 65535; ++v) ASSERT_EQ(colourCode(img, v * scale), byLogarithm(v * scale)) << v * scale;
    for (int q = -2; q < 46; ++q) {
      const double L = static_cast<double>(std::exp(img.logBase + (q + 0.5L) * img.codeStep));
      double l = L;
      for (int i = 0; i < 3; ++i) l = std::nextafter(l, 0.0);
      for (int i = 0; i < 7; ++i, l = std::nextafter(l, 1e300)) ASSERT_EQ(colourCode(img, l), byLogarithm(l)) << q << " " << l;
      for (double f : {0.999999999, 0.9999999999, 1.0000000001, 1.000000001, 0.9, 1.1})
        ASSERT_EQ(colourCode(img, L * f), byLogarithm(L * f)) << q << " " << L * f;
    }
  }
}

// The pixels' codes by luminance bucket are colourCode's: at both ends of every
// bucket of the table and the luminances next to them, at the edges either
// side of every half, over the 16-bit values at three scales, and below and
// above the table; a coding too wide for the table (one step per decade)
// codes without it.
TEST_F(CodedImageTest, BucketCodesAgreeWithColourCode) {
  const struct {
    double base;
    int steps;
    bool table;
  } codings[] = {{4e-05, 5, true}, {4e-04, 10, true}, {1e-3, 255, true}, {2.5e-05, 1, false}};
  for (const auto& coding : codings) {
    openCoding(coding.base, coding.steps);
    SCOPED_TRACE(coding.steps);
    ASSERT_EQ(!img.codeOfBucket.empty(), coding.table);
    auto same = [&](double L) {
      if (L >= img.codeFloor) {
        ASSERT_EQ(pixelCode(img, L), colourCode(img, L)) << L;
      }
    };
    const std::uint64_t buckets = coding.table ? img.codeOfBucket.size() - 2 : 0;
    // Every entry is the code of the edges counted at both ends of its bucket,
    // kMixedBucket where they differ or fall within a pair.
    auto edgesUpTo = [&](double L) {
      return std::upper_bound(std::begin(img.codeEdges), std::end(img.codeEdges), L) -
             std::begin(img.codeEdges);
    };
    for (std::uint64_t i = 0; i < buckets; ++i) {
      const std::uint64_t b = img.firstBucket + i;
      const auto low = edgesUpTo(std::bit_cast<double>(b << kCodeBucketShift));
      const auto high = edgesUpTo(std::bit_cast<double>(((b + 1) << kCodeBucketShift) - 1));
      const int expected = low == high && low % 2 == 0 ? static_cast<int>(low / 2) : kMixedBucket;
      ASSERT_EQ(img.codeOfBucket[i + 1], expected) << i;
    }
    if (coding.table) {
      ASSERT_EQ(img.codeOfBucket.front(), 0);
      ASSERT_EQ(img.codeOfBucket.back(), kTopCode);
    }
    for (std::uint64_t i = 0; i <= buckets; ++i) {
      const double lowest = std::bit_cast<double>((img.firstBucket + i) << kCodeBucketShift);
      double l = lowest;
      for (int k = 0; k < 2; ++k) l = std::nextafter(l, 0.0);
      for (int k = 0; k < 5; ++k, l = std::nextafter(l, 1e300)) same(l);
      same(lowest * (1.0 + 1.0 / 512));
    }
    for (int q = -2; q < 46; ++q) {
      const double L = static_cast<double>(std::exp(img.logBase + (q + 0.5L) * img.codeStep));
      for (double f : {0.999999999, 0.9999999999, 1.0, 1.0000000001, 1.000000001, 0.9, 1.1})
        same(L * f);
    }
    for (double scale : {1e-6, 3.3e-4, 0.0172})
      for (unsigned v = 0; v <= 65535; ++v) same(v * scale);
    for (double L : {1e-300, 1e-20, 1e20, 1e300, HUGE_VAL}) same(L);
  }
}

// A painted cell takes its neighbour's code when its luminance lies between the
// same edges: luminances that stay, rise and fall by small and large steps,
// and that fall within the edges of a half, paint as their own codes do.
TEST_F(CodedImageTest, PaintedCodesFollowEachLuminance) {
  g = outtest::geometryFor(2 * 400, 1, 32, false);  // 400 cells
  open();
  std::vector<double> lums;
  double l = 4e-05;
  for (int i = 0; i < 120; ++i) lums.push_back(l *= 1.07);   // rising slowly
  for (int i = 0; i < 60; ++i) lums.push_back(l /= 1.3);     // falling fast
  for (int i = 0; i < 60; ++i) lums.push_back(i % 2 ? 1e-3 : 2.5);  // jumping
  for (int q = 0; q < 44 && lums.size() < 400; ++q) {
    // Either side of a half, and on it.
    const double half = static_cast<double>(std::exp(img.logBase + (q + 0.5L) * img.codeStep));
    for (double f : {1.0, 1.0 - 1e-12, 1.0 + 1e-12}) lums.push_back(half * f);
  }
  while (lums.size() < 400) lums.push_back(lums[lums.size() % 50] * 3.0);
  for (int x = 0; x < 400; ++x) counted(x, lums[static_cast<std::size_t>(x)]);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 400; ++x) {
    const double L = lums[static_cast<std::size_t>(x)];
    const Rgb want = L < img.codeFloor ? kBlackPx : codeRgb(colourCode(img, L));
    ASSERT_EQ(pixel(0, x), want) << x << " " << L;
  }
}

TEST_F(CodedImageTest, HeaderAndRowsFollowTheImageGeometry) {
  g = outtest::geometryFor(1442, 494, 32, false);
  open();
  EXPECT_EQ(img.width, 731);
  for (int d = 1; d <= 2; ++d) endCodedRow(img, d);
  finish();
  const std::string header = "P6\n 731  494\n255\n";
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.size(), header.size() + 2u * 731u * 3u);
}

TEST_F(CodedImageTest, FujiHeaderIsTwicePlusTen) {
  g = outtest::geometryFor(1442, 20, 32, false);
  s.fujiLayout = true;
  open();
  endCodedRow(img, 1);
  finish();
  EXPECT_EQ(bytes.substr(0, 17), "P6\n1452   20\n255\n");
  EXPECT_EQ(bytes.size(), 17u + 1452u * 3u);
}

TEST_F(CodedImageTest, FujiCellFillsTwoPixels) {
  s.fujiLayout = true;
  open();
  counted(0, 4e-04);
  counted(3, 4e-05);
  endCodedRow(img, 1);
  finish();
  EXPECT_EQ(img.width, 2 * 20 + 10);
  EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 66}));
  EXPECT_EQ(pixel(0, 1), (Rgb{0, 0, 66}));
  EXPECT_EQ(pixel(0, 2), kBlackPx);
  EXPECT_EQ(pixel(0, 6), (Rgb{66, 33, 0}));
  EXPECT_EQ(pixel(0, 7), (Rgb{66, 33, 0}));
  // The scale bar starts right after the 40 cell pixels.
  EXPECT_EQ(pixel(0, 40), codeRgb(30));  // 44 - (44 div 3)
}

TEST_F(CodedImageTest, BaseLuminanceMovesCodesAndFloor) {
  // -BL4e-4, as the parser leaves it: the floor scaled with the base.
  s.codeFloor = 4e-4 * s.codeFloor / s.baseLuminance;
  s.baseLuminance = 4e-4;
  s.baseGiven = true;
  open();
  EXPECT_NEAR(img.codeFloor, 3.1774e-04, 1e-12);
  EXPECT_EQ(colourCode(img, 4e-04), 0);
  EXPECT_EQ(colourCode(img, 4e-03), 5);
  counted(0, 4e-04);
  counted(1, 3.0e-04);  // above the old floor, below the new one
  endCodedRow(img, 1);
  finish();
  EXPECT_EQ(pixel(0, 0), (Rgb{66, 33, 0}));
  EXPECT_EQ(pixel(0, 1), kBlackPx);
}

TEST_F(CodedImageTest, TenStepsPerDecadeKeepColourEveryFiveCodes) {
  s.stepsPerDecade = 10;  // -BL4e-5:10
  s.baseGiven = true;
  open();
  EXPECT_EQ(colourCode(img, 4e-04), 10);  // magenta, darkest
  EXPECT_EQ(codeRgb(10), (Rgb{66, 0, 66}));
  EXPECT_EQ(colourCode(img, 4e-05 * std::sqrt(10.0)), 5);  // half a decade: next colour
}

TEST_F(CodedImageTest, CodesBelowZeroShowAsCodeZero) {
  // Just above the floor, ten steps per decade round to code -1 and 255 steps
  // to about -25; neither has a table entry.
  s.stepsPerDecade = 10;
  open();
  EXPECT_EQ(colourCode(img, 3.2e-05), 0);
  counted(0, 3.2e-05);
  endCodedRow(img, 1);
  finish();
  EXPECT_EQ(pixel(0, 0), (Rgb{66, 33, 0}));

  CodedImage steep;
  steep.logBase = std::log(4e-05);
  steep.codeStep = std::log(10.0) / 255;
  EXPECT_EQ(colourCode(steep, 3.2e-05), 0);
}

TEST_F(CodedImageTest, NegativeBaseCodesFromTheDefaultBase) {
  // -BL-4e-5 as the parser leaves it: the floor follows the sign and the
  // logarithm of the base is undefined. The image codes from the default base
  // 4e-05 with its floor, so zero and negative luminances stay black, and the
  // scale bar still marks the given base.
  s.codeFloor = -4e-5 * s.codeFloor / s.baseLuminance;
  s.baseLuminance = -4e-5;
  s.baseGiven = true;
  const struct {
    const char* name;
    double logBase;
  } constants[] = {
      {"from the calibration", 0.0},  // filled by calibrate() below
      {"undefined logarithm", std::nan("")},
  };
  for (const auto& k : constants) {
    SCOPED_TRACE(k.name);
    Calibration c;
    LensModel lens;
    ExifInfo info;
    calibrate(s, g, info, c, lens);
    if (std::isnan(k.logBase)) c.logBase = k.logBase;
    CodedImage image;
    openCodedImage(image, s, g, c);
    EXPECT_NEAR(image.codeFloor, 3.1774e-05, 1e-15);
    EXPECT_EQ(colourCode(image, 4e-05), 0);
    EXPECT_EQ(colourCode(image, 4e-04), 5);
    const double lums[] = {4e-05, 4e-04, 0.0, -1.0, 3.17e-05, std::nan("")};
    for (int x = 0; x < 6; ++x) {
      CellState cell;
      cell.x = static_cast<std::uint16_t>(x);
      cell.inRowRange = true;
      cell.cellLuminance = lums[x];
      codedCellPixel(image, cell);
    }
    endCodedRow(image, 3);  // the last of 3 double lines: scale-bar code 0
    closeCodedImage(image);
    const std::string data = e2e::readFile(s.logImageFile);
    const std::size_t header = data.find("\n255\n") + 5;
    auto at = [&](int col) {
      const std::size_t i = header + 3 * static_cast<std::size_t>(col);
      return Rgb{static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                 static_cast<unsigned char>(data[i + 2])};
    };
    EXPECT_EQ(at(0), (Rgb{66, 33, 0}));
    EXPECT_EQ(at(1), (Rgb{0, 0, 66}));
    for (int x = 2; x < 6; ++x) EXPECT_EQ(at(x), kBlackPx) << "cell " << x;
    EXPECT_EQ(at(20 + 4), (Rgb{66, 33, 0}));
    EXPECT_EQ(at(20 + 5), kBlackPx);
  }
}

TEST_F(CodedImageTest, UndefinedLuminanceAndConstantsStayInRange) {
  open();
  EXPECT_EQ(colourCode(img, std::nan("")), 0);
  EXPECT_EQ(colourCode(img, INFINITY), 44);
  CodedImage unset;  // logBase and codeStep both 0
  EXPECT_EQ(colourCode(unset, 1.0), 0);
  EXPECT_EQ(colourCode(unset, 2.0), 44);
}

// Cells that the pixel rule's second branch handles: excluded or outside -B.
struct FlagCase {
  const char* name;
  bool excluded, overfull, above, inRange;
  bool overfullColour;  // true: the overfull colour, false: black
};

TEST_F(CodedImageTest, ExcludedAndOutOfRangeCells) {
  const FlagCase cases[] = {
      {"overfull", true, true, false, true, true},
      {"overfull outside -B", true, true, false, false, true},
      {"above -U", true, false, true, true, true},
      {"below -L", true, false, false, true, false},
      {"outside -B", false, false, false, false, false},
  };
  struct Colouring {
    bool white;
    std::array<std::uint8_t, 3> colour;
    Rgb expected;
  } colourings[] = {
      {true, {255, 255, 255}, kWhitePx},  // default
      {false, {0, 0, 255}, {0, 0, 255}},  // -O0:0:255
      {true, {0, 0, 255}, kWhitePx},      // -O0:0:300: 300 refused, stays white
  };
  for (const auto& colouring : colourings) {
    CodedImage image;
    Settings st = s;
    st.overfullWhite = colouring.white;
    st.overfullColour = colouring.colour;
    outtest::setCodingConstants(st, cal);
    openCodedImage(image, st, g, cal);
    int x = 0;
    for (const auto& c : cases) {
      CellState cell;
      cell.x = static_cast<std::uint16_t>(x++);
      cell.cellExcluded = c.excluded;
      cell.cellOverfull = c.overfull;
      cell.aboveLimit = c.above;
      cell.belowLimit = c.excluded && !c.overfull && !c.above;
      cell.inRowRange = c.inRange;
      cell.cellLuminance = 1.0;  // would be coded if it counted
      codedCellPixel(image, cell);
    }
    endCodedRow(image, 1);
    closeCodedImage(image);
    const std::string data = e2e::readFile(st.logImageFile);
    const std::size_t header = data.find("\n255\n") + 5;
    for (int i = 0; i < x; ++i) {
      Rgb got{static_cast<unsigned char>(data[header + 3 * i]),
              static_cast<unsigned char>(data[header + 3 * i + 1]),
              static_cast<unsigned char>(data[header + 3 * i + 2])};
      EXPECT_EQ(got, cases[i].overfullColour ? colouring.expected : kBlackPx)
          << cases[i].name << " white=" << colouring.white;
    }
  }
}

TEST_F(CodedImageTest, ScaleBarRunsFromTopCodeToZero) {
  struct Case {
    int doubleLines;
    int d;
    int code;
  } cases[] = {
      {90, 1, 44}, {90, 2, 44}, {90, 3, 43}, {90, 89, 0}, {90, 90, 0},
      {45, 1, 44}, {45, 45, 0},
      {44, 1, 43},  // 44 or fewer double lines: the first row is below 44
      {10, 1, 40}, {10, 10, 0},
      {1, 1, 0},
  };
  for (const auto& c : cases) {
    CodedImage image;
    FrameGeometry geo = outtest::geometryFor(40, c.doubleLines, 32, false);
    outtest::setCodingConstants(s, cal);
    openCodedImage(image, s, geo, cal);
    endCodedRow(image, c.d);
    closeCodedImage(image);
    const std::string data = e2e::readFile(s.logImageFile);
    const std::size_t header = data.find("\n255\n") + 5;
    const Rgb want = codeRgb(c.code);
    for (int i = 0; i < 10; ++i) {
      const std::size_t at = header + (20 + i) * 3;
      Rgb got{static_cast<unsigned char>(data[at]), static_cast<unsigned char>(data[at + 1]),
              static_cast<unsigned char>(data[at + 2])};
      EXPECT_EQ(got, want) << "doubleLines " << c.doubleLines << " d " << c.d << " pixel " << i;
    }
  }
}

TEST_F(CodedImageTest, GivenBaseBlackensTheSixthScaleBarPixel) {
  s.baseGiven = true;
  g = outtest::geometryFor(40, 90, 32, false);
  open();
  endCodedRow(img, 1);
  endCodedRow(img, 90);
  finish();
  for (int row = 0; row < 2; ++row) {
    const Rgb bar = codeRgb(row == 0 ? 44 : 0);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(pixel(row, 20 + i), i == 5 ? kBlackPx : bar) << "row " << row << " pixel " << i;
  }
}

// Smoothing with the defaults: threshold 50, segments of 16 cells.
class SmoothingTest : public CodedImageTest {
 protected:
  void SetUp() override {
    CodedImageTest::SetUp();
    s.smoothing = true;
    g = outtest::geometryFor(80, 4, 32, false);  // 40 cells
  }
  // A counted cell of mean value `mean` (all four positions) and luminance L.
  void dark(int x, std::uint16_t mean, double L, double black = 0.0) {
    counted(x, L);
    const std::uint16_t v[4] = {mean, mean, mean, mean};
    addSmoothingCell(img, countedCell(x, v, L), black);
  }
  // A counted cell x with the corrected values v and luminance L.
  static CellState countedCell(int x, const std::uint16_t v[4], double L) {
    CellState cell;
    cell.x = static_cast<std::uint16_t>(x);
    cell.inRowRange = true;
    for (int p = 0; p < 4; ++p) cell.cellValue[p] = v[p];
    cell.cellLuminance = L;
    return cell;
  }
  void bright(int x) { dark(x, 1000, 1.0); }
};

TEST_F(SmoothingTest, SixteenDarkCellsBecomeOneSegment) {
  open();
  // Cells 0..16 are dark: 8 at 2e-4, 8 at 6e-4 (mean 4e-4, code 5), the
  // seventeenth starts a new count and keeps its own colour.
  for (int x = 0; x < 17; ++x) dark(x, 20, x < 8 ? 2e-4 : 6e-4);
  for (int x = 17; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(0, x), (Rgb{0, 0, 66})) << x;
  EXPECT_EQ(pixel(0, 16), codeRgb(colourCode(img, 6e-4)));
  EXPECT_EQ(pixel(0, 17), codeRgb(colourCode(img, 1.0)));
}

TEST_F(SmoothingTest, ThirtyTwoDarkCellsMakeTwoSegmentsAndTheRestStays) {
  open();
  for (int x = 0; x < 40; ++x) dark(x, 10, x < 16 ? 4e-05 : (x < 32 ? 4e-04 : 2e-04));
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(0, x), (Rgb{66, 33, 0})) << x;
  for (int x = 16; x < 32; ++x) EXPECT_EQ(pixel(0, x), (Rgb{0, 0, 66})) << x;
  for (int x = 32; x < 40; ++x) EXPECT_EQ(pixel(0, x), codeRgb(3)) << x;  // 2e-4: code 3
}

TEST_F(SmoothingTest, ExcludedCellBreaksTheRun) {
  open();
  // Cells alternate between codes 0 and 5; a segment of them averages to
  // 2.2e-4 cd/m2, code 4.
  auto alternating = [](int x) { return x % 2 ? 4e-04 : 4e-05; };
  for (int x = 0; x < 10; ++x) dark(x, 10, alternating(x));
  CellState c;
  c.x = 10;
  c.cellExcluded = true;
  c.cellOverfull = true;
  c.inRowRange = true;
  codedCellPixel(img, c);
  addSmoothingCell(img, c, 0.0);
  for (int x = 11; x < 27; ++x) dark(x, 10, alternating(x));
  for (int x = 27; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(0, x), codeRgb(x % 2 ? 5 : 0)) << x;
  EXPECT_EQ(pixel(0, 10), kWhitePx);
  for (int x = 11; x < 27; ++x) EXPECT_EQ(pixel(0, x), codeRgb(4)) << x;
  EXPECT_EQ(pixel(0, 27), codeRgb(colourCode(img, 1.0)));
}

TEST_F(SmoothingTest, RunOfFifteenIsNotRepaintedAndDarkSegmentTurnsGrey) {
  open();
  // 15 dark cells of 4e-4 (left as they are), a bright one, then 16 cells
  // whose average lies below the floor: grey.
  for (int x = 0; x < 15; ++x) dark(x, 10, x % 2 ? 4e-04 : 4e-05);
  bright(15);
  for (int x = 16; x < 32; ++x) dark(x, 10, 1e-06);
  for (int x = 32; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 15; ++x)
    EXPECT_EQ(pixel(0, x), x % 2 ? (Rgb{0, 0, 66}) : (Rgb{66, 33, 0})) << x;
  for (int x = 16; x < 32; ++x) EXPECT_EQ(pixel(0, x), kGreyPx) << x;
}

TEST_F(SmoothingTest, MeanValueRoundsHalvesToEvenAndTruncates) {
  open();
  struct Case {
    std::uint16_t v[4];
    double black;
    std::int32_t mean;
  } cases[] = {
      {{49, 50, 50, 50}, 0.0, 49},    // 199 div 4
      {{50, 50, 50, 50}, 0.5, 50},    // each 49.5 rounds to 50
      {{51, 51, 51, 51}, 0.5, 50},    // each 50.5 rounds to 50
      {{0, 0, 0, 1}, 130.0, -129},    // -519 div 4 truncates toward zero
      {{0, 0, 0, 0}, 130.0, -130},
  };
  for (const auto& c : cases) {
    addSmoothingCell(img, countedCell(3, c.v, 1.0), c.black);
    EXPECT_EQ(img.smoothValue[3], c.mean) << c.v[0] << " black " << c.black;
  }
}

TEST_F(SmoothingTest, MeanRoundsAsNearbyintOverEverySixteenBitValue) {
  open();
  const double blacks[] = {0.0, 0.5, 130.0, 2047.5, -0.5, 0.25};
  for (double black : blacks) {
    for (unsigned v = 0; v <= 65535; ++v) {
      const std::uint16_t values[4] = {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v),
                                       static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v)};
      addSmoothingCell(img, countedCell(3, values, 1.0), black);
      const auto want = static_cast<std::int32_t>(std::nearbyintl(static_cast<long double>(v) - black));
      ASSERT_EQ(img.smoothValue[3], want) << v << " black " << black;
    }
  }
}

TEST_F(SmoothingTest, ValuesBelowBlackCountAsDark) {
  open();
  auto alternating = [](int x) { return x % 2 ? 4e-04 : 4e-05; };
  for (int x = 0; x < 16; ++x) dark(x, 0, alternating(x), 130.0);
  for (int x = 16; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(0, x), codeRgb(4)) << x;
}

TEST_F(SmoothingTest, ThresholdIsStrict) {
  open();
  // Mean exactly 50 is not below 50: 16 such cells are not repainted.
  for (int x = 0; x < 16; ++x) dark(x, 50, x % 2 ? 4e-04 : 4e-05);
  for (int x = 16; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 16; ++x)
    EXPECT_EQ(pixel(0, x), x % 2 ? (Rgb{0, 0, 66}) : (Rgb{66, 33, 0})) << x;
}

TEST_F(SmoothingTest, UnrecordedCellsAreNotSmoothed) {
  // With the DMSP option the pass keeps no smoothing record: a row that only
  // got pixels must not be averaged with the records of an earlier row, nor
  // with records that were never made.
  open();
  for (int x = 0; x < 16; ++x) dark(x, 10, 4e-04);
  for (int x = 16; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  for (int x = 0; x < 40; ++x) counted(x, x % 2 ? 4e-04 : 4e-05, 2);
  endCodedRow(img, 2);
  finish();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel(0, x), (Rgb{0, 0, 66})) << x;
  for (int x = 0; x < 40; ++x)
    EXPECT_EQ(pixel(1, x), x % 2 ? (Rgb{0, 0, 66}) : (Rgb{66, 33, 0})) << "row 2 cell " << x;

  CodedImage fresh;  // a first row without any record
  outtest::setCodingConstants(s, cal);
  openCodedImage(fresh, s, g, cal);
  for (int x = 0; x < 40; ++x) {
    CellState c;
    c.x = static_cast<std::uint16_t>(x);
    c.inRowRange = true;
    c.cellLuminance = 4e-05;
    codedCellPixel(fresh, c);
  }
  endCodedRow(fresh, 1);
  closeCodedImage(fresh);
  const std::string data = e2e::readFile(s.logImageFile);
  const std::size_t header = data.find("\n255\n") + 5;
  for (int x = 0; x < 40; ++x)
    EXPECT_EQ(static_cast<unsigned char>(data[header + 3 * x]), 66) << x;  // not grey
}

TEST_F(SmoothingTest, FujiSegmentPaintsBothPixels) {
  s.fujiLayout = true;
  open();
  for (int x = 0; x < 16; ++x) dark(x, 10, x < 8 ? 2e-4 : 6e-4);
  for (int x = 16; x < 40; ++x) bright(x);
  endCodedRow(img, 1);
  finish();
  for (int p = 0; p < 32; ++p) EXPECT_EQ(pixel(0, p), (Rgb{0, 0, 66})) << p;
  EXPECT_EQ(pixel(0, 32), codeRgb(colourCode(img, 1.0)));
}

TEST_F(SmoothingTest, LongerSegmentsFollowTheLengthSetting) {
  s.smoothingLength = 20;
  s.smoothingThreshold = 11;
  open();
  // Mean 10 < 11: dark. 20 cells of the first half then repainted as one.
  for (int x = 0; x < 20; ++x) dark(x, 10, x < 10 ? 2e-4 : 6e-4);
  for (int x = 20; x < 40; ++x) dark(x, 11, 4e-05);  // not below 11
  endCodedRow(img, 1);
  finish();
  for (int x = 0; x < 20; ++x) EXPECT_EQ(pixel(0, x), (Rgb{0, 0, 66})) << x;
  for (int x = 20; x < 40; ++x) EXPECT_EQ(pixel(0, x), (Rgb{66, 33, 0})) << x;
}

}  // namespace

namespace {

// A line painted from a line kernel's records paints as its cells one by one:
// in both layouts, with a coding that has the bucket table and one too wide for
// it, for every kind of cell and luminances that rise and fall, lie either side
// of the codes' halves (mixed buckets), below the floor and undefined; over
// enough lines that the file takes its rows in several writes.
TEST(CodedImageLines, PaintAsTheirCellsOneByOne) {
  const struct {
    bool fuji;
    int steps;
  } cases[] = {{false, 5}, {true, 5}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fuji) + " " + std::to_string(c.steps));
    outtest::TempDir dir;
    Settings s;
    s.fujiLayout = c.fuji;
    s.stepsPerDecade = static_cast<std::uint8_t>(c.steps);
    Calibration cal;
    outtest::setCodingConstants(s, cal);
    const int cells = 500, lines = 90;
    const FrameGeometry g = outtest::geometryFor(2 * cells, lines, 32, false);
    CodedImage byLine, byCell;
    s.logImageFile = dir.file("line.ppm");
    openCodedImage(byLine, s, g, cal);
    s.logImageFile = dir.file("cell.ppm");
    openCodedImage(byCell, s, g, cal);
    ASSERT_EQ(!byLine.codeOfBucket.empty(), c.steps == 5);
    std::uint32_t noise = 88172645u;
    for (int d = 1; d <= lines; ++d) {
      for (int x = 0; x < cells; ++x) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int q = static_cast<int>(noise % 48) - 2;
        const double half = static_cast<double>(std::exp(byCell.logBase + (q + 0.5L) * byCell.codeStep));
        const double L = noise % 7 == 0   ? half * (1.0 + ((noise >> 8) % 5 - 2.0) * 1e-12)
                         : noise % 7 == 1 ? std::nan("")
                         : noise % 7 == 2 ? -half
                                          : half * (0.3 + (noise >> 10) % 1000 / 1000.0);
        CellState cell;
        cell.x = static_cast<std::uint16_t>(x);
        cell.doubleLine = static_cast<std::uint16_t>(d);
        const unsigned kind = (noise >> 20) % 6;  // mostly coded
        cell.inRowRange = kind < 4;
        cell.cellOverfull = kind == 4;
        cell.cellLuminance = L;
        codedCellPixel(byCell, cell);
        setCodedLineCell(codedLineRecords(byLine), x,
                         kind < 4 ? kCodedLuminance : kind == 4 ? kCodedOverfull : kCodedBlack, L);
      }
      paintCodedLine(byLine, cells);
      endCodedRow(byLine, d);
      endCodedRow(byCell, d);
    }
    closeCodedImage(byLine);
    closeCodedImage(byCell);
    const std::string want = e2e::readFile(dir.file("cell.ppm"));
    ASSERT_EQ(want.size(), 17u + std::size_t{lines} * (std::size_t{c.fuji ? 2u : 1u} * cells + 10) * 3);
    EXPECT_TRUE(e2e::readFile(dir.file("line.ppm")) == want);
  }
}

}  // namespace
