#include "analysis/radial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "geometry/symmetric_geometry.h"

namespace {

// A counted cell of luminance L and point geometry pg.
CellState cellAt(double L, const PointGeometry& pg) {
  CellState cell;
  cell.cellLuminance = L;
  cell.geometry = pg;
  return cell;
}

// ---------------------------------------------------------------------------
// Radial bins

// The bin that holds the single cell added, or -1 when no bin took it.
int binOf(const RadialTable& table) {
  int found = -1;
  for (int i = 0; i < limits::kRadialBins; ++i) {
    if (table.bins[i].binCount == 0) continue;
    if (found >= 0) return -2;  // more than one bin filled
    found = i;
  }
  return found;
}

struct RingCase {
  int divisions;
  double offAxisAngle;
  int centreDistance;
  int bin;
};

TEST(RadialBin, RingNumbers) {
  const RingCase cases[] = {
      // Rings of equal angle: the angle times the divisions, halves to even.
      {100, 0.0, 50, 0},
      {20, 0.125, 0, 2},  // 2.5
      {20, 0.375, 0, 8},  // 7.5
      {100, 1.9, 0, 190},
      {100, 1.99, 0, 199},
      {11, 0.5, 0, 6},  // 5.5: above 10 divisions the angle counts
      // No bin 200 or more (in 8 bits 260 would come back as bin 4).
      {100, 2.0, 0, -1},
      {100, 2.6, 0, -1},
      // Rings of equal distance from the centre, in cell widths.
      {10, 1.0, 25, 2},
      {5, 1.0, 12, 2},
      {5, 1.0, 0, 0},
      {5, 1.0, 999, 199},
      {5, 1.0, 1000, -1},
      {1, 1.0, 1300, -1},
      // A ring width of 0 makes no rings.
      {0, 1.0, 12, -1},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "divisions " << c.divisions << " angle "
                                    << c.offAxisAngle << " distance " << c.centreDistance);
    Settings s;
    s.radialTable = true;
    s.radialDivisions = static_cast<std::uint16_t>(c.divisions);
    PointGeometry pg;
    pg.offAxisAngle = c.offAxisAngle;
    pg.centreDistance = static_cast<std::uint16_t>(c.centreDistance);
    RadialTable table;
    addRadialCell(table, s, cellAt(1.0, pg));
    EXPECT_EQ(binOf(table), c.bin);
  }
}

struct SelectionCase {
  const char* name;
  int mode;  // 0 every cell, 1 azimuth 1 .. 2 rad, 2 azimuth 350 .. 10 deg, 3 horizon band
  double azimuth;  // radians
  double longitude, latitude;
  bool taken;
  bool onAxis = false;
};

TEST(RadialBin, Selection) {
  const double twoPi = 2.0 * M_PI;
  const SelectionCase cases[] = {
      {"every counted cell", 0, 2.1, 5.0, 1.0, true},
      {"range, lower end", 1, 1.0, 0, 0, true},
      {"range, inside", 1, 1.5, 0, 0, true},
      {"range, upper end", 1, 2.0, 0, 0, true},
      {"range, above", 1, 2.5, 0, 0, false},
      {"range, below", 1, 0.5, 0, 0, false},
      {"wrapping range, above 350", 2, degToRad(355.0), 0, 0, true},
      {"wrapping range, below 10", 2, degToRad(5.0), 0, 0, true},
      {"wrapping range, at 0", 2, 0.0, 0, 0, true},
      {"wrapping range, opposite", 2, degToRad(180.0), 0, 0, false},
      {"wrapping range, just above 10", 2, degToRad(10.5), 0, 0, false},
      {"wrapping range, just below 350", 2, degToRad(349.5), 0, 0, false},
      {"horizon band, on the horizon", 3, 0, 1.0, 0.0, true},
      {"horizon band, edges", 3, 0, 2.0, 0.1, true},
      {"horizon band, lower edge at longitude 0", 3, 0, 0.0, -0.1, true},
      {"horizon band, too high", 3, 0, 1.0, 0.2, false},
      {"horizon band, too low", 3, 0, 1.0, -0.2, false},
      {"horizon band, beyond longitude 2", 3, 0, 2.1, 0.0, false},
      {"horizon band, longitude 2 pi", 3, 0, twoPi, 0.0, false},
      // The axis itself comes out of the frame rotation at a longitude of
      // about 1e-16 rather than 2 pi; it is not taken either.
      {"horizon band, the optical axis", 3, 0, 2.4e-16, 0.0, false, true},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.radialTable = true;
    if (c.mode == 1) {
      s.azimuthRange = true;
      s.minAzimuth = 1.0;
      s.maxAzimuth = 2.0;
    } else if (c.mode == 2) {
      s.azimuthRange = true;
      s.azimuthWraps = true;
      s.minAzimuth = degToRad(350.0);
      s.maxAzimuth = degToRad(10.0);
    } else if (c.mode == 3) {
      s.horizonMode = true;  // heights -0.1 .. 0.1 rad by default
    }
    PointGeometry pg;
    pg.imageAzimuth = c.azimuth;
    pg.offAxisAngle = c.onAxis ? 0.0 : 0.5;  // bin 50
    pg.horizonLongitude = c.longitude;
    pg.horizonLatitude = c.latitude;
    RadialTable table;
    addRadialCell(table, s, cellAt(1.0, pg));
    EXPECT_EQ(binOf(table), c.taken ? 50 : -1);
  }
}

TEST(RadialBin, SumsAndSquares) {
  Settings s;
  s.radialTable = true;
  PointGeometry pg;
  pg.offAxisAngle = 0.05;  // bin 5
  RadialTable table;
  for (double L : {1.0, 2.0, 3.0}) addRadialCell(table, s, cellAt(L, pg));
  EXPECT_EQ(table.bins[5].binCount, 3);
  EXPECT_EQ(table.bins[5].lumSum, 6.0);
  EXPECT_EQ(table.bins[5].lumSquareSum, 14.0);
}

// ---------------------------------------------------------------------------
// The radial table file

const std::string kColumnHeadings =
    "#     number of 4px points\n"
    "#          luminance / 1 nt\n"
    "#                  its relative standard deviation \n";

class RadialTableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    s.radialTable = true;
    s.radialTableFile = e2e::makeTempDir() + "/rad.txt";
    s.parameterEcho = " f.pgm -Rrad.txt";
  }
  std::string write() {
    writeRadialTable(table, sums, s, cal);
    return e2e::readFile(s.radialTableFile);
  }
  void fill(int bin, std::initializer_list<double> luminances) {
    for (double L : luminances) {
      RadialBin& b = table.bins[bin];
      b.lumSum += L;
      b.lumSquareSum += L * L;
      ++b.binCount;
    }
  }
  Settings s;
  Calibration cal;
  LightSums sums;
  RadialTable table;
};

TEST_F(RadialTableFile, BinLinesWithoutGeometry) {
  fill(0, {1.0, 2.0, 3.0});      // m 2, sd 1
  fill(5, {7.0});                // one cell: left out
  fill(7, {-1.0, 1.0});          // sum 0: left out
  fill(12, {1000.0, 3000.0});    // m 2000, sd 1414.2
  fill(199, {4.0, 4.0});         // sd 0
  EXPECT_EQ(write(),
            "# angle / 100 / rad\n" + kColumnHeadings +
                "  0      3  2.00    0.500\n"
                " 12      2  2.00E3  0.707\n"
                "199      2  4.00    0.00\n");
}

TEST_F(RadialTableFile, RingsByDistanceHeading) {
  s.radialDivisions = 5;
  EXPECT_EQ(write(), "# 4pix-hor-dim from centre div  5\n" + kColumnHeadings);
  s.radialDivisions = 50;
  EXPECT_EQ(write(), "# angle /  50 / rad\n" + kColumnHeadings);
}

TEST_F(RadialTableFile, HeadingWithGeometry) {
  cal.geometryKnown = true;
  cal.cellSolidAngle = 1.0 / 4096.0;
  sums.solidAngleSum = 8192.0;   // 2 sr
  sums.illuminanceSum = 4096.0;  // 1 lx
  sums.sqmSum = 6267.0;          // 1.0000191 cd/m2
  const std::string first = "# " + s.radialTableFile + " radial luminance table\n" +
                            "# Results of glowtab  f.pgm -Rrad.txt.\n";
  EXPECT_EQ(write(), first +
                         "# From 2.00 sr ( 2.44E-4 sr/4px) comes  1.00   lx"
                         " (assumed SQM 1.00   nt, 12.58 mag)\n"
                         "# angle / 100 / rad\n" +
                         kColumnHeadings);
  // The SQM part counts central cells: four of them, whatever their solid angle.
  sums.solidAngleSum = 4.0;
  EXPECT_EQ(write(), first +
                         "# From 0.00 sr ( 2.44E-4 sr/4px) comes  1.00   lx"
                         " (assumed SQM 1.00   nt, 12.58 mag)\n"
                         "# angle / 100 / rad\n" +
                         kColumnHeadings);
  sums.solidAngleSum = 3.0;
  EXPECT_EQ(write(), first +
                         "# From 0.00 sr ( 2.44E-4 sr/4px) comes  1.00   lx\n"
                         "# angle / 100 / rad\n" +
                         kColumnHeadings);
  // The pass's sums are read as they are: the light lines multiply later.
  EXPECT_EQ(sums.solidAngleSum, 3.0);
  // -A: no heading lines.
  s.arbitraryScale = true;
  EXPECT_EQ(write(), "# angle / 100 / rad\n" + kColumnHeadings);
}

// ---------------------------------------------------------------------------
// The cylinder image

struct PixelCase {
  double longitudeDeg, latitudeDeg;
  int column, row;  // -1: no pixel
};

TEST(CylinderPixel, ColumnsAndRows) {
  const PixelCase cases[] = {
      {240.0, 0.0, 0, 950},  {240.1, 0.0, 1, 950},   {240.04, 0.0, 0, 950},
      {240.06, 0.0, 1, 950}, {239.9, 0.0, -1, -1},   {240.2, 0.0, -1, -1},
      {60.0, 0.0, -1, -1},   {360.0, 0.0, -1, -1},   {240.0, 90.0, 0, 50},
      {240.0, -90.0, 0, 1850}, {240.0, 95.0, 0, 0}, {240.1, -94.9, 1, 1899},
      {240.0, -95.0, -1, -1}, {240.0, 95.1, -1, -1}, {240.0, 12.34, 0, 827},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.longitudeDeg << " " << c.latitudeDeg);
    PointGeometry pg;
    pg.horizonLongitude = degToRad(c.longitudeDeg);
    pg.horizonLatitude = degToRad(c.latitudeDeg);
    const std::int32_t p = cylinderPixelOf(pg);
    if (c.column < 0) {
      EXPECT_EQ(p, -1);
    } else {
      EXPECT_EQ(p, c.column * limits::kCylinderRows + c.row);
    }
  }
}

// A fisheye converter with small cells, the optical centre far outside the frame
// of 201 x 200 cells, so that the frame holds a stretch of the curve (between 90
// and 100 degrees off axis) whose directions fall on the two image columns.
struct FisheyeScene {
  FisheyeScene() {
    lens.imageCentreX = 562;
    lens.imageCentreY = 3123;
    lens.cellAngleX = 0.0005;
    lens.cellAngleY = 0.0005;
    lens.focalMultiplier = 0.21;
    prepareFixedRotation(lens);
    geometry.lastCell = 200;
    geometry.doubleLines = 200;
    s.cylinderImage = true;
    s.cylinderValue = 50.0;
    s.cylinderValueLn = std::log(50.0);
  }
  CellState cellAt(int x, int d) const {
    CellState cell;
    cell.x = static_cast<std::uint16_t>(x);
    cell.doubleLine = static_cast<std::uint16_t>(d);
    cell.cellOverfull = (x * 31 + d * 17) % 13 == 0;
    cell.cellLuminance = 1.0 + (x * 7 + d * 3) % 11;
    return cell;
  }
  LensModel lens;
  FrameGeometry geometry;
  Settings s;
};

// The gap filling done the plain way: the point geometry of the eight
// neighbours evaluated again for every cell.
void plainCylinder(const FisheyeScene& f, std::vector<double>& sum, std::vector<int>& count) {
  const int rows = limits::kCylinderRows;
  sum.assign(limits::kCylinderColumns * rows, 0.0);
  count.assign(limits::kCylinderColumns * rows, 0);
  auto add = [&](int c, int r, double L) {
    const int p = c * rows + r;
    sum[p] = static_cast<double>(static_cast<long double>(sum[p]) + L);
    ++count[p];
  };
  for (int d = 1; d <= f.geometry.doubleLines; ++d) {
    for (int x = 0; x <= f.geometry.lastCell; ++x) {
      const CellState cell = f.cellAt(x, d);
      PointGeometry pg;
      pointGeometry(f.lens, x, d, pg);
      const std::int32_t own = cylinderPixelOf(pg);
      if (!(pg.offAxisAngleDeg < 100.0) || own < 0) continue;
      const double L = cell.cellOverfull ? f.s.cylinderValue : cell.cellLuminance;
      const int c0 = own / rows, r0 = own % rows;
      add(c0, r0, L);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          pointGeometry(f.lens, x - 1 + i, d - 1 + j, pg);
          const std::int32_t n = cylinderPixelOf(pg);
          if (n < 0) continue;
          const int c1 = n / rows, r1 = n % rows;
          const int dc = c0 - c1, dr = r0 - r1;
          if (dc != 0) {
            for (int a = 0; a <= std::abs(dc); ++a)
              for (int b = 0; b <= std::abs(dr); ++b)
                add(c1 + a * dc / std::abs(dc), r1 + (dr != 0 ? b * dr / std::abs(dr) : 0), L);
          } else if (dr != 0) {
            for (int b = 0; b <= std::abs(dr); ++b) add(c1, r1 + b * dr / std::abs(dr), L);
          }
        }
    }
  }
}

// The cylinder image as the pass feeds it: every cell with the geometry of its
// double line (the results of the off-axis angle, shared by the cells of equal
// distances from the centre).
TEST(CylinderCell, CellsFedAsThePassFeedsThemGiveThePlainSums) {
  const FisheyeScene f;
  CylinderImage image;
  setupCylinder(image, f.lens);
  SymmetricGeometry lines;
  setupSymmetricGeometry(lines, f.lens, GeometryFields{}, f.geometry.lastCell,
                         f.geometry.doubleLines, std::size_t{8} << 20);
  for (int d = 1; d <= f.geometry.doubleLines; ++d) {
    beginSymmetricLine(lines, d);
    for (int x = 0; x <= f.geometry.lastCell; ++x) {
      CellState cell = f.cellAt(x, d);
      symmetricCellGeometry(lines, x, cell.geometry);
      addCylinderCell(image, f.s, f.lens, cell);
    }
  }
  std::vector<double> sum;
  std::vector<int> count;
  plainCylinder(f, sum, count);

  int filled = 0, spread = 0;
  for (std::size_t p = 0; p < sum.size(); ++p) {
    EXPECT_EQ(image.pixelCount[p], static_cast<std::uint32_t>(count[p])) << "pixel " << p;
    EXPECT_EQ(image.pixelSum[p], sum[p]) << "pixel " << p;  // bitwise
    if (count[p] > 0) ++filled;
    if (count[p] > 9) ++spread;
  }
  // The scene must exercise the image and the gap filling.
  EXPECT_GT(filled, 50);
  EXPECT_GT(spread, 10);
}

// A cell of the scene that lands on the image, and its geometry.
bool cellOnTheImage(const FisheyeScene& f, int& cx, int& cd, PointGeometry& pg) {
  for (int d = 1; d <= f.geometry.doubleLines; ++d)
    for (int x = 0; x <= f.geometry.lastCell; ++x) {
      pointGeometry(f.lens, x, d, pg);
      if (pg.offAxisAngleDeg < 100.0 && cylinderPixelOf(pg) >= 0) {
        cx = x;
        cd = d;
        return true;
      }
    }
  return false;
}

TEST(CylinderCell, OverfullCellsCountAsTheWhiteLevelAndOthersAsTheirLuminance) {
  const FisheyeScene f;
  int cx = -1, cd = -1;
  PointGeometry pg;
  ASSERT_TRUE(cellOnTheImage(f, cx, cd, pg));
  const std::int32_t own = cylinderPixelOf(pg);
  for (bool overfull : {false, true}) {
    SCOPED_TRACE(overfull ? "overfull" : "not overfull");
    CylinderImage image;
    setupCylinder(image, f.lens);
    CellState cell = f.cellAt(cx, cd);
    cell.cellOverfull = overfull;
    cell.cellLuminance = 3.0;  // an overfull cell's luminance is left as it was
    cell.geometry = pg;
    addCylinderCell(image, f.s, f.lens, cell);
    double total = 0.0;
    std::uint32_t contributions = 0;
    for (std::size_t p = 0; p < image.pixelSum.size(); ++p) {
      total += image.pixelSum[p];
      contributions += image.pixelCount[p];
    }
    ASSERT_GE(image.pixelCount[own], 1u);
    EXPECT_EQ(total, contributions * (overfull ? 50.0 : 3.0));
  }
}

TEST(CylinderCell, CellsAt100DegreesOrMoreTakeNoPart) {
  const FisheyeScene f;
  int cx = -1, cd = -1;
  PointGeometry pg;
  ASSERT_TRUE(cellOnTheImage(f, cx, cd, pg));
  CellState cell = f.cellAt(cx, cd);
  cell.geometry = pg;
  cell.geometry.offAxisAngleDeg = 100.0;  // on the image, but too far off axis
  CylinderImage far;
  setupCylinder(far, f.lens);
  addCylinderCell(far, f.s, f.lens, cell);
  cell.geometry.offAxisAngleDeg = 99.9;
  CylinderImage near;
  setupCylinder(near, f.lens);
  addCylinderCell(near, f.s, f.lens, cell);
  const std::int32_t own = cylinderPixelOf(pg);
  EXPECT_EQ(far.pixelCount[own], 0u);
  EXPECT_GE(near.pixelCount[own], 1u);
}

class CylinderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    s.cylinderImage = true;
    s.cylinderValue = 100.0;
    s.cylinderValueLn = std::log(100.0);
    s.cylinderImageFile = e2e::makeTempDir() + "/cyl.pgm";
    s.parameterEcho = " f.pgm -Rcyl.pgm:100";
    setupCylinder(image, LensModel{});
  }
  void set(int c, int r, double sum, std::uint32_t count) {
    image.pixelSum[c * limits::kCylinderRows + r] = sum;
    image.pixelCount[c * limits::kCylinderRows + r] = count;
  }
  Settings s;
  CylinderImage image;
};

const std::string kCylinderHeader =
    "P5\n   2 1900\n# 255 + 70*log(luminance /   100) coded image,\n"
    "# results of glowtab  f.pgm -Rcyl.pgm:100\n255\n";

TEST_F(CylinderFile, HeaderAndGreyValues) {
  const double e = std::exp(1.0);
  set(0, 0, 300.0, 3);             // mean 100: white
  set(1, 0, 100.0 / e * 4, 4);     // mean 100/e: 255 - 70
  set(0, 1, 200.0 * 5, 5);         // brighter than white: 255
  set(1, 1, 100.0 * std::exp(-3.0), 1);  // 255 - 210
  set(0, 2, 100.0 * std::exp(-4.0), 1);  // below black: 0
  set(1, 2, -5.0, 2);              // sum below 0: black
  set(0, 3, 0.0, 2);               // sum 0: black
  set(1, 3, 5.0, 0);               // no contribution: black
  set(0, 1899, 100.0 * std::exp(-0.5), 1);  // 220
  writeCylinderImage(image, s);
  const std::string file = e2e::readFile(s.cylinderImageFile);
  ASSERT_EQ(file.size(), kCylinderHeader.size() + 3800);
  EXPECT_EQ(file.substr(0, kCylinderHeader.size()), kCylinderHeader);
  const std::string pixels = file.substr(kCylinderHeader.size());
  const int expected[] = {255, 185, 255, 45, 0, 0, 0, 0};
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(static_cast<unsigned char>(pixels[k]), expected[k]) << "byte " << k;
  EXPECT_EQ(static_cast<unsigned char>(pixels[2 * 1899]), 220);
  int lit = 0;
  for (unsigned char v : pixels) lit += v != 0;
  EXPECT_EQ(lit, 5);
}

TEST_F(CylinderFile, LongEchoKeepsTheHeaderWhole) {
  s.parameterEcho = " " + std::string(254, 'x');
  s.parameterEcho[100] = '\n';  // an argument with a line feed stays in its comment
  writeCylinderImage(image, s);
  const std::string file = e2e::readFile(s.cylinderImageFile);
  std::string echo = s.parameterEcho;
  echo[100] = ' ';
  const std::string header = "P5\n   2 1900\n# 255 + 70*log(luminance /   100) coded image,\n"
                             "# results of glowtab " + echo + "\n255\n";
  ASSERT_EQ(file.size(), header.size() + 3800);
  EXPECT_EQ(file.substr(0, header.size()), header);
}

}  // namespace
