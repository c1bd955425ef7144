#include "output/half_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "colour_model.h"

#include "output_test_util.h"

namespace {

// Cell x with the corrected values v (by position).
CellState cellWith(int x, const std::uint16_t v[4]) {
  CellState cell;
  cell.x = static_cast<std::uint16_t>(x);
  for (int p = 0; p < 4; ++p) cell.cellValue[p] = v[p];
  return cell;
}

using Rgb16 = std::array<int, 3>;

// A half-size image written to a temporary folder; pixels are read back from
// the file, two bytes per sample, most significant first.
class HalfImageTest : public ::testing::Test {
 protected:
  outtest::TempDir dir;
  Settings s;
  FrameGeometry g = outtest::geometryFor(8, 2, 32, false);  // 4 cells, 2 double lines
  HalfImage img;
  std::string bytes;
  std::size_t headerSize = 0;

  void SetUp() override { s.halfImageFile = dir.file("half.ppm"); }
  void open() { openHalfImage(img, s, g, settleMultipliers(s)); }

  // One double line: cell x gets the values v (by position), the other cells 0.
  void row(int x, std::array<std::uint16_t, 4> v, double black = 0.0) {
    setHalfPixel(img, s, black, cellWith(x, v.data()));
    endHalfImageRow(img);
  }

  void finish() {
    closeHalfImage(img);
    bytes = e2e::readFile(s.halfImageFile);
    headerSize = bytes.find("\n65535\n") + 7;
  }

  Rgb16 pixel(int r, int col) const {
    Rgb16 p;
    for (int c = 0; c < 3; ++c) {
      const std::size_t at = headerSize + (static_cast<std::size_t>(r) * img.width + col) * 6 + c * 2;
      p[c] = static_cast<unsigned char>(bytes.at(at)) * 256 + static_cast<unsigned char>(bytes.at(at + 1));
    }
    return p;
  }

  // The pixel of one cell with the given values, written alone.
  Rgb16 pixelOf(std::array<std::uint16_t, 4> v, double black = 0.0) {
    HalfImage one;
    openHalfImage(one, s, g, settleMultipliers(s));
    setHalfPixel(one, s, black, cellWith(0, v.data()));
    endHalfImageRow(one);
    closeHalfImage(one);
    const std::string data = e2e::readFile(s.halfImageFile);
    const std::size_t h = data.find("\n65535\n") + 7;
    Rgb16 p;
    for (int c = 0; c < 3; ++c)
      p[c] = static_cast<unsigned char>(data.at(h + 2 * c)) * 256 +
             static_cast<unsigned char>(data.at(h + 2 * c + 1));
    return p;
  }
};

TEST_F(HalfImageTest, MatrixOfTheColourSystems) {
  fillHalfImageMatrix(img, s, settleMultipliers(s));
  const double rgb[6][3] = {
      {2.75766, 0, 0}, {0, 0.5, 0}, {0, 0, 1.0707}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(img.halfImageMatrix[r][c], rgb[r][c]) << r << c;

  s.ycgmColours = true;
  fillHalfImageMatrix(img, s, settleMultipliers(s));
  // Rows 1 and 3 keep the RGB entries but are not used; row 2 is G.
  const double ycgm[6][3] = {{2.75766, 0, 0}, {-0.325, 1.5, 0}, {0, 0, 1.0707},
                             {1.3, 0, -1.2},  {-1.3, 0, 1.1},   {1.0, -0.75, 1.1}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(img.halfImageMatrix[r][c], ycgm[r][c]) << r << c;

  s.ycgmColours = false;
  s.radianceMultipliersRGB = {2.0, 3.0, 4.0};
  fillHalfImageMatrix(img, s, settleMultipliers(s));
  EXPECT_EQ(img.halfImageMatrix[0][0], 2.0);
  EXPECT_EQ(img.halfImageMatrix[1][1], 1.5);
  EXPECT_EQ(img.halfImageMatrix[2][2], 4.0);
}

TEST_F(HalfImageTest, PixelsOfTheColourSystems) {
  struct Case {
    const char* name;
    bool ycgm;
    int multiplier;
    std::array<std::uint16_t, 4> v;
    double black;
    Rgb16 want;
  } cases[] = {
      // 2757.66 rounds to 2758, 4200 / 2 = 2100, 535.35 to 535.
      {"defaults", false, 1, {1000, 2000, 2200, 500}, 0.0, {2758, 2100, 535}},
      // -P0:4: 11030.64, 8400, 2141.4.
      {"multiplier 4", false, 4, {1000, 2000, 2200, 500}, 0.0, {11031, 8400, 2141}},
      // Black 130: (870 x 2.75766, (1870 + 2070) / 2, 370 x 1.0707).
      {"black 130", false, 1, {1000, 2000, 2200, 500}, 130.0, {2399, 1970, 396}},
      {"all at black", false, 1, {130, 130, 130, 130}, 130.0, {0, 0, 0}},
      {"below black", false, 1, {0, 5, 7, 100}, 130.0, {0, 0, 0}},
      // Green halves round to even: 2.5 -> 2, 1.5 -> 2, 3.5 -> 4.
      {"green 2.5", false, 1, {0, 2, 3, 0}, 0.0, {0, 2, 0}},
      {"green 1.5", false, 1, {0, 1, 2, 0}, 0.0, {0, 2, 0}},
      {"green 3.5", false, 1, {0, 3, 4, 0}, 0.0, {0, 4, 0}},
      // Samples beyond 16 bits stay at the top: 15000 x 2.75766 x 4 = 165459.6.
      {"saturated", false, 4, {15000, 15000, 15000, 15000}, 0.0, {65535, 60000, 64242}},
      {"saturated x255", false, 255, {1000, 1000, 1000, 1000}, 0.0, {65535, 65535, 65535}},
      // YCGM: Y alone gives red 1.3 Y and a negative blue, clipped to 0.
      {"ycgm Y", true, 1, {1000, 0, 0, 0}, 0.0, {1300, 0, 0}},
      // C alone: red -1300 clipped, blue 1100.
      {"ycgm C", true, 1, {0, 1000, 0, 0}, 0.0, {0, 0, 1100}},
      // G alone: red -325 clipped, green 1500.
      {"ycgm G", true, 1, {0, 0, 1000, 0}, 0.0, {0, 1500, 0}},
      // M alone: green -750 clipped.
      {"ycgm M", true, 1, {0, 0, 0, 1000}, 0.0, {1000, 0, 1100}},
      // All four at 1000: red 1000 (1.3 - 1.3 - 0.325 + 1) = 675, green
      // 1000 (1.5 - 0.75) = 750, blue 1000 (-1.2 + 1.1 + 1.1) = 1000.
      {"ycgm all", true, 1, {1000, 1000, 1000, 1000}, 0.0, {675, 750, 1000}},
  };
  for (const auto& c : cases) {
    s.ycgmColours = c.ycgm;
    s.halfImageMultiplier = static_cast<std::uint8_t>(c.multiplier);
    EXPECT_EQ(pixelOf(c.v, c.black), c.want) << c.name;
  }
}

TEST_F(HalfImageTest, ColourPositionsPickTheValues) {
  // R at position 4, G1 at 3, G2 at 2, B at 1.
  s.colourPositions = {4, 3, 2, 1};
  EXPECT_EQ(pixelOf({500, 2200, 2000, 1000}), (Rgb16{2758, 2100, 535}));
}

TEST_F(HalfImageTest, SamplesAreBigEndian) {
  open();
  row(1, {1000, 2000, 2200, 500});
  finish();
  // 2758 = 0x0AC6, 2100 = 0x0834, 535 = 0x0217.
  const std::string want("\x0a\xc6\x08\x34\x02\x17", 6);
  EXPECT_EQ(bytes.substr(headerSize + 6, 6), want);
}

TEST_F(HalfImageTest, HeaderAndRowsFor1442Samples) {
  g = outtest::geometryFor(1442, 494, 32, false);
  open();
  EXPECT_EQ(img.width, 721);
  for (int d = 0; d < 3; ++d) endHalfImageRow(img);
  finish();
  const std::string header = "P6\n 721  494\n65535\n";
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(bytes.size(), header.size() + 3u * 721u * 6u);
}

TEST_F(HalfImageTest, RowBufferKeepsEarlierPixelsAndEveryRowIsWritten) {
  open();
  row(0, {1000, 2000, 2200, 500});
  row(3, {0, 2, 3, 0});
  finish();
  EXPECT_EQ(bytes.size(), headerSize + 2u * 4u * 6u);
  EXPECT_EQ(pixel(0, 0), (Rgb16{2758, 2100, 535}));
  EXPECT_EQ(pixel(0, 3), (Rgb16{0, 0, 0}));
  // Each pixel is rewritten in every double line; one that is not keeps its value.
  EXPECT_EQ(pixel(1, 0), (Rgb16{2758, 2100, 535}));
  EXPECT_EQ(pixel(1, 3), (Rgb16{0, 2, 0}));
}

TEST_F(HalfImageTest, FujiCellFillsTwoPixelsOfAFullSizeImage) {
  s.fujiLayout = true;
  g = outtest::geometryFor(8, 6, 32, false);
  open();
  // As wide as the frame and as high as the double lines, like the coded image
  // and the EPS page, so that every row written is one announced.
  row(1, {1000, 2000, 2200, 500});
  for (int d = 1; d < 6; ++d) endHalfImageRow(img);
  finish();
  EXPECT_EQ(bytes.substr(0, 19), "P6\n   8    6\n65535\n");
  EXPECT_EQ(bytes.size(), headerSize + 6u * 8u * 6u);
  EXPECT_EQ(pixel(0, 1), (Rgb16{0, 0, 0}));
  // The fuji layout's radiance multipliers: 1.73 x 1000, (2000 + 2200) / 2, 1.57 x 500.
  EXPECT_EQ(pixel(0, 2), (Rgb16{1730, 2100, 785}));
  EXPECT_EQ(pixel(0, 3), (Rgb16{1730, 2100, 785}));
  EXPECT_EQ(pixel(0, 4), (Rgb16{0, 0, 0}));
}

TEST_F(HalfImageTest, CellsOutsideTheRowAreIgnored) {
  open();
  const std::uint16_t v[4] = {1000, 1000, 1000, 1000};
  setHalfPixel(img, s, 0.0, cellWith(4, v));
  setHalfPixel(img, s, 0.0, cellWith(65535, v));
  endHalfImageRow(img);
  finish();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(0, x), (Rgb16{0, 0, 0})) << x;
}

TEST_F(HalfImageTest, NoFileWithoutName) {
  s.halfImageFile.clear();
  open();
  EXPECT_FALSE(img.active);
  row(0, {1, 2, 3, 4});
  closeHalfImage(img);
  EXPECT_FALSE(e2e::fileExists(dir.file("half.ppm")));
}

// The sample a channel sum gives when rounded with nearbyint, which heeds the
// rounding mode without raising the inexact flag: the writer must agree with it.
unsigned nearbyintSample(long double sum, unsigned multiplier) {
  if (!(sum > 0.0L)) return 0;
  const long double scaled = std::nearbyintl(sum * static_cast<long double>(multiplier));
  return scaled >= 65535.0L ? 65535u : static_cast<unsigned>(scaled);
}

unsigned rowSample(const HalfImage& image, int c) {
  const unsigned char* row = image.rows.row;
  return row[static_cast<std::size_t>(c) * 2] * 256u + row[static_cast<std::size_t>(c) * 2 + 1];
}

// In the RGB system red reads only R, green only G1 + G2 and blue only B, so
// every 16-bit value (every green sum) is every sum a channel can see. Ties
// come from the green halves, from blacks with a half and from the multipliers.
TEST_F(HalfImageTest, EverySixteenBitValueRoundsAsNearbyint) {
  const double blacks[] = {0.0, 0.5, 127.25, 4095.5, -3.75, -INFINITY, INFINITY, NAN};
  const unsigned multipliers[] = {1, 4, 255};
  for (unsigned multiplier : multipliers) {
    s.halfImageMultiplier = static_cast<std::uint8_t>(multiplier);
    open();
    const auto& m = img.halfImageMatrix;
    for (double black : blacks) {
      // Every value once, in an order that jumps up and down.
      for (unsigned i = 0; i <= 65535; ++i) {
        const unsigned v = (i * 40503u) & 0xFFFFu;
        for (unsigned extra = 0; extra <= 1; ++extra) {
          const std::uint16_t g2 = static_cast<std::uint16_t>(v == 65535 ? v - extra : v + extra);
          const std::uint16_t values[4] = {static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v),
                                           g2, static_cast<std::uint16_t>(v)};
          setHalfPixel(img, s, black, cellWith(0, values));
          const long double colours[4] = {static_cast<long double>(v), static_cast<long double>(v),
                                          static_cast<long double>(g2), static_cast<long double>(v)};
          for (int c = 0; c < 3; ++c) {
            const ColourWeights w{false, {m[0][c], m[1][c], m[1][c], m[2][c]}};
            const unsigned want = nearbyintSample(colourSum(w, colours, black), multiplier);
            ASSERT_EQ(rowSample(img, c), want)
                << "value " << v << " + " << extra << " channel " << c << " black " << black
                << " multiplier " << multiplier;
          }
        }
      }
    }
    closeHalfImage(img);
  }
}

// In the YCGM system every channel mixes all four values; a sweep of value
// combinations stands for the 2^64 of them.
TEST_F(HalfImageTest, YcgmSumsRoundAsNearbyint) {
  s.ycgmColours = true;
  open();
  const auto& m = img.halfImageMatrix;
  std::uint32_t noise = 12345;
  for (int i = 0; i < 400000; ++i) {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    const std::uint16_t values[4] = {static_cast<std::uint16_t>(noise), static_cast<std::uint16_t>(noise >> 7),
                                     static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(noise >> 16)};
    const double black = (i % 4) * 0.25;
    setHalfPixel(img, s, black, cellWith(0, values));
    long double colours[4];
    for (int k = 0; k < 4; ++k) colours[k] = values[k];
    for (int c = 0; c < 3; ++c) {
      const ColourWeights w{true, {m[3][c], m[4][c], m[1][c], m[5][c]}};
      ASSERT_EQ(rowSample(img, c), nearbyintSample(colourSum(w, colours, black), 1)) << i << " " << c;
    }
  }
  closeHalfImage(img);
}

}  // namespace

namespace {

// A line painted at once paints as its cells one by one: in both layouts and
// colour systems, with values that rise, scatter over every 16 bits
// (beyond what the tables are filled ahead by) and repeat; over enough lines
// that the file takes its rows in several writes; and in a frame tall enough
// to have its tables filled whole (of which the first lines are painted).
TEST(HalfImageLines, PaintAsTheirCellsOneByOne) {
  const struct {
    bool fuji;
    bool ycgm;
    double black;
    int height;  // the frame's double lines, 0: the lines painted
  } cases[] = {{false, false, 2.0, 0},   {false, false, 127.5, 0},   {true, false, 3.0, 0},
               {false, true, 0.25, 0},   {false, false, 2.0, 20000}, {true, false, 3.0, 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fuji) + " " + std::to_string(c.ycgm) + " " + std::to_string(c.black) +
                 " " + std::to_string(c.height));
    outtest::TempDir dir;
    Settings s;
    s.fujiLayout = c.fuji;
    s.ycgmColours = c.ycgm;
    const int cells = 300, lines = 60;
    const FrameGeometry g = outtest::geometryFor(2 * cells, c.height > 0 ? c.height : lines, 32, false);
    HalfImage byLine, byCell;
    s.halfImageFile = dir.file("line.ppm");
    openHalfImage(byLine, s, g, settleMultipliers(s));
    s.halfImageFile = dir.file("cell.ppm");
    openHalfImage(byCell, s, g, settleMultipliers(s));
    std::vector<CellSamples> line(static_cast<std::size_t>(cells));
    std::uint32_t noise = 2463534242u;
    for (int d = 0; d < lines; ++d) {
      for (int x = 0; x < cells; ++x) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        for (int p = 0; p < 4; ++p) {
          // Each position in turn rises fastest, so that each channel meets
          // the end of its filled entries while the others lie within theirs;
          // the second line does so one value past the first line's.
          const unsigned rising = static_cast<unsigned>(d * 400 + x) >> ((p + d) % 4);
          const unsigned v = d == 0   ? 1000u
                             : d == 1 ? 1000u + (p == x % 4)
                             : d % 3 == 0 ? (noise >> (4 * p)) & 0xFFFFu
                             : d % 3 == 1 ? rising
                                          : 65535u - p;
          line[static_cast<std::size_t>(x)].cellValue[p] = static_cast<std::uint16_t>(v);
        }
        setHalfPixel(byCell, s, c.black, cellWith(x, line[static_cast<std::size_t>(x)].cellValue));
      }
      setHalfLine(byLine, s, c.black, line.data(), cells);
      endHalfImageRow(byLine);
      endHalfImageRow(byCell);
    }
    // Only the tall frame's line fills the tables whole.
    EXPECT_EQ(byLine.knownTop[0] == 65535 && byLine.knownTop[1] == 2 * 65535, c.height > 0);
    closeHalfImage(byLine);
    closeHalfImage(byCell);
    const std::string want = e2e::readFile(dir.file("cell.ppm"));
    const std::size_t header = c.height > 0 ? 20 : 19;  // a five-digit height
    ASSERT_EQ(want.size(), header + std::size_t{lines} * cells * (c.fuji ? 12u : 6u));
    EXPECT_TRUE(e2e::readFile(dir.file("line.ppm")) == want);
  }
}

}  // namespace
