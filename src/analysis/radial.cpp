// Radial luminance table (rings of equal off-axis angle or of equal distance from
// the image centre) and the cylinder-projection graymap, 0.1 degree per pixel.
#include "analysis/radial.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "geometry/geometry_terms.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

constexpr int kRows = limits::kCylinderRows;
constexpr int kColumns = limits::kCylinderColumns;
constexpr int kPixels = kColumns * kRows;

inline double stored(long double x) { return static_cast<double>(x); }

// Ring number of a cell, or -1 when the cell belongs to no ring of the table.
// The number is taken whole: a ring of 200 or more is left out rather than
// folded back onto the inner rings. A ring width of 0 defines no rings.
int binNumber(const Settings& settings, const PointGeometry& pg) {
  long double n;
  if (settings.radialDivisions > 10) {
    // rint rounds as nearbyint does (halves to even) and only raises the
    // inexact flag, which nothing reads; nearbyint saves and restores the
    // floating-point environment on every call.
    n = std::rint(static_cast<long double>(pg.offAxisAngle) *
                  static_cast<long double>(settings.radialDivisions));
  } else {
    if (settings.radialDivisions == 0) return -1;
    n = pg.centreDistance / settings.radialDivisions;
  }
  if (!(n >= 0.0L && n < static_cast<long double>(limits::kRadialBins))) return -1;
  return static_cast<int>(n);
}

// A counted cell of luminance L in its bin.
void addToBin(RadialBin& bin, double L) {
  const long double l = L;
  bin.lumSum = stored(bin.lumSum + l);
  bin.lumSquareSum = stored(bin.lumSquareSum + l * l);
  ++bin.binCount;
}

bool takenBySelection(const Settings& settings, const PointGeometry& pg) {
  if (settings.azimuthRange) {
    const double phi = pg.imageAzimuth;
    if (settings.azimuthWraps) return phi <= settings.maxAzimuth || phi >= settings.minAzimuth;
    return settings.minAzimuth <= phi && phi <= settings.maxAzimuth;
  }
  if (settings.horizonMode) {
    // The optical axis lies at horizon longitude 2 pi and is not taken; the
    // rounding of the frame rotation can bring it out as a longitude of about
    // 1e-16 instead, so the axis is left out by its off-axis angle.
    if (pg.offAxisAngle == 0.0) return false;
    return pg.horizonLongitude >= 0.0 && pg.horizonLongitude <= 2.0 &&
           pg.horizonLatitude >= settings.minHeight && pg.horizonLatitude <= settings.maxHeight;
  }
  return true;
}

inline void addToPixel(CylinderImage& image, int pixel, double L) {
  const auto at = static_cast<std::size_t>(pixel);
  std::uint32_t& count = image.pixelCount[at];
  // A saturated counter takes nothing more, so that the mean stays the mean
  // of what was counted.
  if (count == std::numeric_limits<std::uint32_t>::max()) return;
  image.pixelSum[at] =
      stored(static_cast<long double>(image.pixelSum[at]) + static_cast<long double>(L));
  ++count;
}

// The cylinder pixel of position (x, d), its point geometry evaluated afresh
// (with the horizon frame).
std::int32_t cylinderPixelAt(const LensModel& lens, int x, int d) {
  PointGeometry pg;
  pointGeometry(lens, x, d, pg);
  return cylinderPixelOf(pg);
}

// Adds a cell that may lie in the horizon band, by its point geometry
// evaluated afresh (with the horizon frame; a lens model without the frame
// leaves the cell's own horizon fields).
void addBandCellEvaluated(RadialTable& table, const Settings& settings, const LensModel& lens,
                          CellState& cell) {
  pointGeometry(lens, cell.x, cell.doubleLine, cell.geometry);
  addRadialCell(table, settings, cell);
}

// Removes line breaks, so that a text can sit in one header comment line.

}  // namespace

std::int32_t cylinderPixelOf(const PointGeometry& pg) {
  long double c = std::nearbyint(static_cast<long double>(radToDeg(pg.horizonLongitude)) * 10.0L);
  if (!(c >= -32768.0L && c <= 32767.0L)) return -1;
  if (c > 1800.0L) c -= 3600.0L;
  c += 1200.0L;
  if (!(c >= 0.0L && c <= static_cast<long double>(kColumns - 1))) return -1;
  const long double r =
      std::nearbyint(950.0L - static_cast<long double>(radToDeg(pg.horizonLatitude)) * 10.0L);
  if (!(r >= 0.0L && r <= static_cast<long double>(kRows - 1))) return -1;
  return static_cast<std::int32_t>(c) * kRows + static_cast<std::int32_t>(r);
}

void addRadialCell(RadialTable& table, const Settings& settings, const CellState& cell) {
  const PointGeometry& pg = cell.geometry;
  if (!takenBySelection(settings, pg)) return;
  const int i = binNumber(settings, pg);
  if (i < 0) return;
  addToBin(table.bins[i], cell.cellLuminance);
}

void addRadialRingOfLines(RadialTable& table, const Settings& settings,
                          const SymmetricGeometry& lines, int x, double l) {
  assert(radialTakesRingsAlone(settings));
  PointGeometry pg;
  if (settings.radialDivisions > 10) {
    pg.offAxisAngle = offAxisAngleOfCell(lines, x);
  } else {
    const int dy = lines.lens.imageCentreY - lines.line;
    const int ady = dy < 0 ? -dy : dy;
    pg.centreDistance =
        geometry_terms::centreDistanceOfCells(absoluteDx(lines, x), ady, lines.lens.fujiLayout);
  }
  const int i = binNumber(settings, pg);
  if (i < 0) return;
  addToBin(table.bins[i], l);
}

void addHorizonBandCell(RadialTable& table, const Settings& settings, const LensModel& lens,
                        const CellState& cell) {
  // The optical axis is not taken (whatever the reach test says of it).
  if (cell.geometry.offAxisAngle == 0.0) return;
  if (!mayReachHorizonBand(table.band, lens, cell.x, cell.doubleLine, cell.geometry)) return;
  CellState full = cell;
  addBandCellEvaluated(table, settings, lens, full);
}

void addHorizonBandOfLinesNear(RadialTable& table, const Settings& settings, const LensModel& lens,
                               const SymmetricGeometry& lines, int x, int d, double l) {
  if (offAxisAngleOfCell(lines, x) == 0.0) return;
  if (!mayReachHorizonBandAt(table.band, lines.uOfCell[static_cast<std::size_t>(x)], lines.v,
                             offAxisRadiusOfCell(lines, x), lightOfCell(lines, x).cosOffAxis))
    return;
  // Every consumer on this path leaves a cell's horizon fields as the optical
  // axis's evaluation left them: unset, or overwritten by the lens model here.
  CellState full;
  full.x = static_cast<std::uint16_t>(x);
  full.doubleLine = static_cast<std::uint16_t>(d);
  full.cellLuminance = l;
  if (!lens.horizonFrame || settings.radialDivisions <= 10) {
    addBandCellEvaluated(table, settings, lens, full);
    return;
  }
  // Rings of equal off-axis angle: the band and the ring read the angle and the
  // horizon-frame direction alone. The angle is the line geometry's, which
  // gives the point geometry's bits; the direction is composed from it and from
  // the azimuth of the same u and v, as the point geometry composes them, so
  // that the results of the angle (cosines, exponentials) need not be formed.
  PointGeometry& pg = full.geometry;
  pg.offAxisAngle = offAxisAngleOfCell(lines, x);
  double rho;
  toPolar(lines.uOfCell[static_cast<std::size_t>(x)], lines.v, rho, pg.imageAzimuth);
  HorizonLatitude h;
  horizonLatitudeOf(pg.offAxisAngle, h);
  horizonDirectionOf(lens, pg.imageAzimuth, h, pg.horizonLongitude, pg.horizonLatitude);
  addRadialCell(table, settings, full);
}

void setupCylinder(CylinderImage& image, const LensModel& lens, bool reachTest) {
  image.pixelSum = ZeroedTable<double>(kPixels);
  image.pixelCount = ZeroedTable<std::uint32_t>(kPixels);
  setupCylinderReach(image.reach, lens);
  image.reachTest = reachTest;
}

void addCylinderCell(CylinderImage& image, const Settings& settings, const LensModel& lens,
                     const CellState& cell) {
  if (image.pixelSum.size() != kPixels || image.pixelCount.size() != kPixels) return;
  const PointGeometry& pg = cell.geometry;
  if (!(pg.offAxisAngleDeg < 100.0)) return;
  // Only a few cells can fall on the image; the others need no horizon frame.
  const int x = cell.x;
  const int d = cell.doubleLine;
  if (image.reachTest && !mayReachCylinder(image.reach, lens, x, d, pg)) return;
  const std::int32_t own = cylinderPixelAt(lens, x, d);
  if (own < 0) return;
  const double L = cell.cellOverfull ? settings.cylinderValue : cell.cellLuminance;
  addToPixel(image, own, L);

  // Gap filling: every pixel of the rectangle between a neighbour's pixel and
  // the cell's own pixel gets the cell's luminance, so that neighbouring cells
  // that land on distant pixels leave no holes.
  const int c0 = own / kRows;
  const int r0 = own % kRows;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const std::int32_t p = cylinderPixelAt(lens, x - 1 + i, d - 1 + j);
      if (p < 0) continue;
      const int c1 = p / kRows;
      const int r1 = p % kRows;
      const int dc = c0 - c1;
      const int dr = r0 - r1;
      const int stepR = dr > 0 ? 1 : (dr < 0 ? -1 : 0);
      const int spanR = dr < 0 ? -dr : dr;
      if (dc != 0) {
        const int stepC = dc > 0 ? 1 : -1;
        const int spanC = dc < 0 ? -dc : dc;
        for (int a = 0; a <= spanC; ++a)
          for (int b = 0; b <= spanR; ++b)
            addToPixel(image, (c1 + a * stepC) * kRows + r1 + b * stepR, L);
      } else if (dr != 0) {
        for (int b = 0; b <= spanR; ++b) addToPixel(image, c1 * kRows + r1 + b * stepR, L);
      }
    }
  }
}

void writeCylinderImage(const CylinderImage& image, const Settings& settings) {
  if (!settings.cylinderImage) return;
  // The header is kept whole: every line is written in full (a long parameter
  // echo makes it longer than a text of 255 characters), and control
  // characters in the echo become blanks so that the comment stays one line.
  std::string header = "P5\n";
  header += intText(kColumns, 4);
  header += intText(kRows, 5);
  header += "\n# 255 + 70*log(luminance / ";
  header += sigText(2, settings.cylinderValue);
  header += ") coded image,\n# results of glowtab ";
  header += blankControls(settings.parameterEcho);
  header += "\n255\n";

  const bool filled = image.pixelSum.size() == kPixels && image.pixelCount.size() == kPixels;
  // Pixels that nothing reached are black; a run of them down a column is
  // passed over at once (few cells reach the image).
  unsigned char bytes[kPixels] = {};
  for (int c = 0; c < kColumns && filled; ++c) {
    for (int r = 0; r < kRows; ++r) {
      const auto p = static_cast<std::size_t>(c * kRows + r);
      if (r + static_cast<int>(kZeroRun) <= kRows && allZero(&image.pixelCount[p], kZeroRun)) {
        r += static_cast<int>(kZeroRun) - 1;
        continue;
      }
      int v = 0;
      if (image.pixelCount[p] > 0 && image.pixelSum[p] > 0.0) {
        const long double mean = static_cast<long double>(image.pixelSum[p]) /
                                 static_cast<long double>(image.pixelCount[p]);
        const long double g =
            std::nearbyint(70.0L * (std::log(mean) - static_cast<long double>(
                                                         settings.cylinderValueLn))) +
            255.0L;
        // Clipped to 0 .. 255 (a white level of infinity gives black).
        v = g >= 255.0L ? 255 : (g > 0.0L ? static_cast<int>(g) : 0);
      }
      bytes[r * kColumns + c] = static_cast<unsigned char>(v);
    }
  }

  OutChannel file;
  file.create(settings.cylinderImageFile);
  file.put(header);
  file.write(bytes, sizeof bytes);
  file.close();
}

void writeRadialTable(const RadialTable& table, const LightSums& sums, const Settings& settings,
                      const Calibration& calibration) {
  if (!settings.radialTable) return;
  OutChannel file;
  file.create(settings.radialTableFile);

  if (calibration.geometryKnown && !settings.arbitraryScale) {
    const long double omega = calibration.cellSolidAngle;
    file.putLine("# " + blankControls(settings.radialTableFile) + " radial luminance table");
    file.putLine("# Results of glowtab " + blankControls(settings.parameterEcho) + ".");
    std::string line = "# From";
    line += fixedText(sums.solidAngleSum * omega, 5, 2);
    line += " sr (";
    line += sigText(2, omega);
    line += " sr/4px) comes ";
    line += sigTextPadded(2, 7, sums.illuminanceSum * omega);
    line += " lx";
    // Compared before the multiplication by the cell's solid angle: a sum of
    // divisors, counted in central cells.
    if (sums.solidAngleSum > 3.0) {
      line += " (assumed SQM";
      appendSqmReading(line, sums.sqmSum, omega);
    }
    file.putLine(line);
  }

  if (settings.radialDivisions > 10) {
    file.putLine("# angle / " + intText(settings.radialDivisions, 3) + " / rad");
  } else {
    file.putLine("# 4pix-hor-dim from centre div " + intText(settings.radialDivisions, 2));
  }
  file.putLine("#     number of 4px points");
  file.putLine("#          luminance / 1 nt");
  file.putLine("#                  its relative standard deviation ");

  for (int i = 0; i < limits::kRadialBins; ++i) {
    const RadialBin& bin = table.bins[i];
    if (bin.binCount <= 1 || !(bin.lumSum > 0.0)) continue;
    const long double n = bin.binCount;
    const long double sum = bin.lumSum;
    const long double m = sum / n;
    // Rounding can leave a hair below 0 when every luminance is the same.
    long double variance = (static_cast<long double>(bin.lumSquareSum) - sum * sum / n) / (n - 1.0L);
    if (variance < 0.0L) variance = 0.0L;
    const long double sd = std::sqrt(variance);
    std::string line = intText(i, 3);
    line += intText(bin.binCount, 7);
    line += " ";
    line += sigTextPadded(2, 8, m);
    line += sigText(2, sd / m);
    file.putLine(line);
  }
  file.close();
}
