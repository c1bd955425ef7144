#include "analysis/jpeg_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "table_limits.h"

namespace {

const std::string kHeading =
    "# raw value\n"
    "#      number of incidences\n"
    "#              R      G      B  jpeg average value\n";

std::string block(int c, const std::string& name) {
  return "\n\n# colour  " + std::to_string(c) + " = " + name + "\n";
}

class JpegComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.jpegComparison = true;  // skips 1 and 4 by default
    settings.jpegTableFile = e2e::makeTempDir() + "/jpeg.txt";
    setupJpegComparison(comparison);
    inputs->jpegRowsRead = true;
  }
  // A pixmap of `width` pixels per row.
  void pixmapWidth(int width) {
    geometry.jpegWidth = static_cast<std::uint16_t>(width);
    geometry.jpegLastCell = width / 2 - 1;
  }
  void setPixel(unsigned char* row, int i, int r, int g, int b) {
    row[3 * i] = static_cast<unsigned char>(r);
    row[3 * i + 1] = static_cast<unsigned char>(g);
    row[3 * i + 2] = static_cast<unsigned char>(b);
  }
  void add(int x, std::uint16_t p1, std::uint16_t p2, std::uint16_t p3, std::uint16_t p4) {
    CellState cell;
    cell.x = static_cast<std::uint16_t>(x);
    const std::uint16_t raw[4] = {p1, p2, p3, p4};
    std::copy(raw, raw + 4, cell.rawValue);
    addJpegCell(comparison, settings, geometry, *inputs, cell);
  }
  std::string table() {
    writeJpegTable(comparison, settings);
    return e2e::readFile(settings.jpegTableFile);
  }

  Settings settings;
  FrameGeometry geometry;
  std::unique_ptr<FrameInputs> inputs = std::make_unique<FrameInputs>();
  JpegComparison comparison;
};

TEST_F(JpegComparisonTest, RawCellsPairWithPixmapCellsAfterTheSkippedColumns) {
  pixmapWidth(6);  // pixmap cells 0..2
  for (int i = 0; i < 6; ++i) {
    setPixel(inputs->jpegRowA, i, 10 + i, 20 + i, 30 + i);
    setPixel(inputs->jpegRowB, i, 40 + i, 50 + i, 60 + i);
  }
  for (int x = 0; x <= 10; ++x)
    add(x, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(100 + x),
        static_cast<std::uint16_t>(200 + x), static_cast<std::uint16_t>(300 + x));
  // Raw cells 4, 5, 6 meet pixmap cells 0, 1, 2: red 10+11+40+41 = 102, green 142,
  // blue 182, each 8 more per pixmap cell.
  const std::string colours[3] = {"     1  102.0  142.0  182.0\n", "     1  110.0  150.0  190.0\n",
                                  "     1  118.0  158.0  198.0\n"};
  auto lines = [&](const char* v4, const char* v5, const char* v6) {
    return v4 + colours[0] + v5 + colours[1] + v6 + colours[2];
  };
  EXPECT_EQ(table(), kHeading + block(1, "Red ") + lines("   4", "   5", "   6") +
                         block(2, "GrUp") + lines(" 104", " 105", " 106") +
                         block(3, "GrDw") + lines(" 204", " 205", " 206") + block(4, "Blue") +
                         lines(" 304", " 305", " 306"));
}

TEST_F(JpegComparisonTest, PairingWindowAndRowBuffer) {
  // Buffer's last pixmap cell; a wider pixmap is never read past it.
  constexpr int kLastBufferCell = limits::kMaxJpegPixels / 2 - 1;
  // Red of pixmap cell jx with row A red = pixel index mod 256 and row B black.
  auto redOf = [](int jx) { return (2 * jx) % 256 + (2 * jx + 1) % 256; };
  struct Case {
    int skipColumns;
    int jpegLastCell;
    int x;
    bool rowsRead;
    int pairedCell;  // -1: nothing counted
  } cases[] = {
      {4, 2, 3, true, -1},
      {4, 2, 4, true, 0},
      {4, 2, 6, true, 2},
      {4, 2, 7, true, -1},
      {0, 2, 0, true, 0},
      {255, 2, 257, true, 2},
      {4, 2, 4, false, -1},  // no pixmap rows for this double line
      {4, -1, 4, true, -1},  // pixmap of one pixel's width: no cell
      {4, kLastBufferCell + 100, 4 + kLastBufferCell, true, kLastBufferCell},
      {4, kLastBufferCell + 100, 5 + kLastBufferCell, true, -1},
  };
  for (int i = 0; i < limits::kMaxJpegPixels; ++i) setPixel(inputs->jpegRowA, i, i % 256, 0, 0);
  for (const Case& c : cases) {
    JpegComparison local;
    setupJpegComparison(local);
    settings.jpegSkipDoubleColumns = static_cast<std::uint8_t>(c.skipColumns);
    geometry.jpegLastCell = c.jpegLastCell;
    inputs->jpegRowsRead = c.rowsRead;
    CellState cell;
    cell.x = static_cast<std::uint16_t>(c.x);
    const std::uint16_t raw[4] = {1, 2, 3, 4};
    std::copy(raw, raw + 4, cell.rawValue);
    addJpegCell(local, settings, geometry, *inputs, cell);
    const bool paired = c.pairedCell >= 0;
    for (int p = 0; p < 4; ++p) {
      const auto position = static_cast<std::size_t>(p);
      EXPECT_EQ(jpegCountOf(local, position, raw[p]), paired ? 1 : 0) << "x " << c.x << " position " << p;
      EXPECT_EQ(jpegColourSumOf(local, position, raw[p], 0), paired ? redOf(c.pairedCell) : 0)
          << "x " << c.x << " position " << p;
    }
  }
}

TEST_F(JpegComparisonTest, WhitePixmapAveragesFullChannelSums) {
  pixmapWidth(8);  // pixmap cells 0..3, raw cells 4..7
  std::memset(inputs->jpegRowA, 255, sizeof inputs->jpegRowA);
  std::memset(inputs->jpegRowB, 255, sizeof inputs->jpegRowB);
  for (int x = 0; x <= 9; ++x) add(x, 50, 50, 16383, static_cast<std::uint16_t>(x % 2));
  const std::string white = " 1020.0 1020.0 1020.0\n";
  EXPECT_EQ(table(), kHeading + block(1, "Red ") + "  50     4" + white + block(2, "GrUp") +
                         "  50     4" + white + block(3, "GrDw") + "16383     4" + white +
                         block(4, "Blue") + "   0     2" + white + "   1     2" + white);
}

TEST_F(JpegComparisonTest, AveragesAreRoundedToOneDecimal) {
  pixmapWidth(6);
  setPixel(inputs->jpegRowA, 0, 1, 0, 0);  // cell 0: red 1
  setPixel(inputs->jpegRowA, 2, 1, 0, 3);  // cell 1: red 2, blue 3
  setPixel(inputs->jpegRowA, 3, 1, 0, 0);
  setPixel(inputs->jpegRowB, 4, 2, 7, 0);  // cell 2: red 2, green 7
  for (int x = 4; x <= 6; ++x) add(x, 9, 0, 0, 0);
  // red 5/3, green 7/3, blue 3/3
  const std::string line = "     3    1.7    2.3    1.0\n";
  EXPECT_EQ(table(), kHeading + block(1, "Red ") + "   9" + line + block(2, "GrUp") + "   0" +
                         line + block(3, "GrDw") + "   0" + line + block(4, "Blue") + "   0" + line);
}

TEST_F(JpegComparisonTest, RawValuesAboveTheTableAreCountedNowhere) {
  pixmapWidth(2);
  std::memset(inputs->jpegRowA, 255, sizeof inputs->jpegRowA);
  std::memset(inputs->jpegRowB, 255, sizeof inputs->jpegRowB);
  add(4, 16383, 16384, 65535, 0);
  const std::string white = "     1 1020.0 1020.0 1020.0\n";
  EXPECT_EQ(table(), kHeading + block(1, "Red ") + "16383" + white + block(2, "GrUp") +
                         block(3, "GrDw") + block(4, "Blue") + "   0" + white);
}

TEST_F(JpegComparisonTest, ColourBlockHeadingsFollowTheColourSystemAndPositions) {
  struct Case {
    bool ycgm;
    std::array<std::uint8_t, 4> positions;
    std::array<const char*, 4> names;
  } cases[] = {
      {false, {1, 2, 3, 4}, {"Red ", "GrUp", "GrDw", "Blue"}},
      {true, {1, 2, 3, 4}, {"Yell", "Cyan", "Gree", "Mage"}},
      // Block c is named after colour number colourPositions[c].
      {false, {2, 3, 4, 1}, {"GrUp", "GrDw", "Blue", "Red "}},
  };
  for (const Case& c : cases) {
    settings.ycgmColours = c.ycgm;
    settings.colourPositions = c.positions;
    std::string expected = kHeading;
    for (int i = 0; i < 4; ++i) expected += block(i + 1, c.names[i]);
    EXPECT_EQ(table(), expected);
  }
}

// The counts are cleared only as far as values reach, and a value's sums start
// at its first count: values that rise and fall from cell to cell, at every
// position, and values beyond the table, leave every entry as a table cleared
// whole would hold it.
TEST_F(JpegComparisonTest, SumsClearedAsValuesReachThemMatchWholeTables) {
  pixmapWidth(8);
  for (int i = 0; i < 8; ++i) setPixel(inputs->jpegRowA, i, 10 * i, 1, 2);
  // Entries not yet reached may hold anything.
  std::memset(comparison.jpegCount.data(), 0x5A, 4 * limits::kJpegValueCount * sizeof(std::int32_t));
  std::memset(comparison.jpegColourSum.data(), 0x5A, 4 * limits::kJpegValueCount * 3 * sizeof(double));
  std::vector<std::int32_t> counts(4 * limits::kJpegValueCount, 0);
  std::vector<double> reds(4 * limits::kJpegValueCount, 0.0);
  std::uint32_t noise = 7;
  for (int i = 0; i < 3000; ++i) {
    std::uint16_t raw[4];
    for (auto& v : raw) {
      noise = noise * 1103515245u + 12345u;
      // Mostly low values, now and then a jump, sometimes beyond the table.
      const unsigned r = noise >> 8;
      v = static_cast<std::uint16_t>(r % 50 == 0 ? r % 20000 : (r % 7 == 0 ? i * 5 : r % 300));
    }
    const int x = 4 + i % 4;
    add(x, raw[0], raw[1], raw[2], raw[3]);
    for (int p = 0; p < 4; ++p) {
      if (raw[p] >= limits::kJpegValueCount) continue;
      const std::size_t entry = static_cast<std::size_t>(p) * limits::kJpegValueCount + raw[p];
      counts[entry] += 1;
      // The pixmap cell x - 4 sums two pixels of row A (row B is black).
      reds[entry] += 10.0 * (2 * (x - 4)) + 10.0 * (2 * (x - 4) + 1);
    }
  }
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t v = 0; v < static_cast<std::size_t>(limits::kJpegValueCount); ++v) {
      const std::size_t entry = p * limits::kJpegValueCount + v;
      ASSERT_EQ(jpegCountOf(comparison, p, v), counts[entry]) << p << " " << v;
      ASSERT_EQ(jpegColourSumOf(comparison, p, v, 0), reds[entry]) << p << " " << v;
    }
  }
}

}  // namespace
