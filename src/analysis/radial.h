// Radial luminance (rings of equal off-axis angle or of equal distance from the
// image centre) and the cylinder-projection graymap.
#pragma once

#include <cstdint>
#include <vector>

#include "cell.h"
#include "analysis/cylinder_reach.h"
#include "analysis/horizon_reach.h"
#include "analysis/light_sums.h"
#include "calibration/calibration.h"
#include "geometry/geometry.h"
#include "geometry/symmetric_geometry.h"
#include "table_limits.h"
#include "settings.h"
#include "zeroed_table.h"

struct RadialBin {
  double lumSum = 0.0;
  double lumSquareSum = 0.0;
  std::int32_t binCount = 0;
};

struct RadialTable {
  RadialBin bins[limits::kRadialBins];
  HorizonReach band;  // set up for the horizon band
};

// Whether the table takes the cells of the horizon band: its horizon form,
// unless an azimuth range selects the cells instead.
inline bool radialTakesHorizonBand(const Settings& settings) {
  return settings.horizonMode && !settings.azimuthRange;
}

// Adds a counted cell to its bin, by its luminance and point geometry. It reads
// the luminance and the cell's own geometry: the off-axis angle of its ring, or
// its distance from the centre (rings of 10 or fewer divisions), which differs
// from cell to cell even with the geometry unknown; the azimuth for an azimuth
// range, the horizon frame for the horizon band.
inline CellReads radialCellReads(const Settings& settings, const Calibration& calibration) {
  return CellReads{.luminance = true,
                   .positionsDiffer = calibration.geometryKnown || settings.radialDivisions <= 10,
                   .azimuth = settings.azimuthRange,
                   .horizonFrame = radialTakesHorizonBand(settings)};
}
void addRadialCell(RadialTable& table, const Settings& settings, const CellState& cell);
// Whether the table reads nothing of a cell but its luminance and its ring (its
// off-axis angle, or its distance from the centre with 10 or fewer divisions):
// without an azimuth range or the horizon frame.
inline bool radialTakesRingsAlone(const Settings& settings) {
  return !settings.azimuthRange && !settings.horizonMode;
}
// The same for counted cell x of luminance l of the line geometry's current
// line, when radialTakesRingsAlone: what addRadialCell adds for it, from the
// line geometry's angle in place (lines.needs.angle) or from the cell's
// distance from the centre.
void addRadialRingOfLines(RadialTable& table, const Settings& settings,
                          const SymmetricGeometry& lines, int x, double l);
// The same for the horizon band, for a cell whose point geometry lacks the
// horizon frame: the few cells that can lie in the band get it, evaluated with
// the lens model (which turns directions into the horizon frame). It reads the
// luminance and, for its reach test, the cell's off-axis angle and radius
// (the same on the axis for every cell when the geometry is unknown, and then
// no cell lies in the band); the rest it evaluates itself.
inline CellReads horizonBandCellReads(const Calibration& calibration) {
  return CellReads{.luminance = true, .positionsDiffer = calibration.geometryKnown};
}
void addHorizonBandCell(RadialTable& table, const Settings& settings, const LensModel& lens,
                        const CellState& cell);
// The same for counted cell x of luminance l on double line d, the line
// geometry's current line: the cell's off-axis results are read from the line
// geometry in place, and u and v for the reach test too (they are formed there
// as the point geometry forms them).
// Inline, it turns most cells away by the rough reach test alone.
void addHorizonBandOfLinesNear(RadialTable& table, const Settings& settings, const LensModel& lens,
                               const SymmetricGeometry& lines, int x, int d, double l);
inline void addHorizonBandOfLines(RadialTable& table, const Settings& settings,
                                  const LensModel& lens, const SymmetricGeometry& lines, int x,
                                  int d, double l) {
  if (!mayReachHorizonBandRoughly(table.band, lines.uOfCell[static_cast<std::size_t>(x)], lines.v,
                                  offAxisRadiusOfCell(lines, x), lightOfCell(lines, x).cosOffAxis))
    return;
  addHorizonBandOfLinesNear(table, settings, lens, lines, x, d, l);
}

struct CylinderImage {
  ZeroedTable<double> pixelSum;  // [column * kCylinderRows + row]
  // Contributions per pixel. 32 bits: a pixel can receive far more than 255.
  ZeroedTable<std::uint32_t> pixelCount;
  CylinderReach reach;
  // Whether a cell is first tested for whether it can reach the image at all;
  // without the test every cell's own pixel is evaluated (the general path).
  bool reachTest = true;
};

// Cylinder pixel (column * kCylinderRows + row) of the evaluated direction, or -1
// when the direction falls outside the image.
std::int32_t cylinderPixelOf(const PointGeometry& pg);

// Allocates and clears the accumulators; reachTest as in CylinderImage.
void setupCylinder(CylinderImage& image, const LensModel& lens, bool reachTest = true);
// Adds a cell (every cell, counted or not) by its own geometry (the results of
// its off-axis angle). The few cells that can reach the image get their
// horizon-frame direction, and those that do their neighbours' for the gap
// filling, each evaluated with the lens model (which turns directions into the
// horizon frame).
// It reads the luminance of every cell and its off-axis angle and radius (the
// same on the axis for every cell when the geometry is unknown); the horizon
// frame it evaluates itself.
inline CellReads cylinderCellReads(const Calibration& calibration) {
  return CellReads{
      .luminance = true, .everyCell = true, .positionsDiffer = calibration.geometryKnown};
}
void addCylinderCell(CylinderImage& image, const Settings& settings, const LensModel& lens,
                     const CellState& cell);

void writeCylinderImage(const CylinderImage& image, const Settings& settings);
void writeRadialTable(const RadialTable& table, const LightSums& sums, const Settings& settings,
                      const Calibration& calibration);
