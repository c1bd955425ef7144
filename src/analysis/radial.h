// Radial luminance (rings of equal off-axis angle or of equal distance from the
// image centre) and the cylinder-projection graymap.
#pragma once

#include <cstdint>
#include <vector>

#include "cell.h"
#include "analysis/light_sums.h"
#include "calibration/calibration.h"
#include "geometry/geometry.h"
#include "table_limits.h"
#include "settings.h"

struct RadialBin {
  double lumSum = 0.0;
  double lumSquareSum = 0.0;
  std::int32_t binCount = 0;
};

struct RadialTable {
  RadialBin bins[limits::kRadialBins];
};

// Adds a counted cell of luminance L to its bin (when radialTable is on).
void addRadialCell(RadialTable& table, const Settings& settings, double L,
                   const PointGeometry& pg);

struct CylinderImage {
  std::vector<double> pixelSum;  // [column * kCylinderRows + row]
  // Contributions per pixel. 32 bits: a pixel can receive far more than 255.
  std::vector<std::uint32_t> pixelCount;
  // Point geometry and cylinder pixel of the positions x = -1 .. lastCell + 1
  // of the double lines d - 1, d and d + 1 (d the current one), so that every
  // position is evaluated once although the gap filling reads it for nine cells.
  // Slot of double line n: n mod 3; position x at index x + 1 of its row.
  std::vector<PointGeometry> geometryCache;
  std::vector<std::int32_t> pixelCache;
  int cacheLine = 0;       // the current double line d (0 before the first)
  int cacheRowLength = 0;  // positions per cached line: lastCell + 3
};

// Cylinder pixel (column * kCylinderRows + row) of the evaluated direction, or -1
// when the direction falls outside the image.
std::int32_t cylinderPixelOf(const PointGeometry& pg);

// Allocates and clears the accumulators (only when cylinderImage is on).
void setupCylinder(CylinderImage& image, const FrameGeometry& geometry);
// Called at the start of every double line d (after doubleLine was advanced):
// evaluates the positions of the double line that the gap filling reaches next.
void beginCylinderLine(CylinderImage& image, const LensModel& lens, const FrameGeometry& geometry,
                       int d);
// Copies the point geometry of cell x of double line d from the cache into pg,
// bit for bit what pointGeometry gives, so that the pass need not evaluate the
// cell again. False (pg untouched) when d is not the current double line of the
// cache or x lies outside -1 .. lastCell + 1.
bool cachedCellGeometry(const CylinderImage& image, int x, int d, PointGeometry& pg);
// Adds cell x of double line d (every cell, counted or not); pg is its own geometry.
void addCylinderCell(CylinderImage& image, const Settings& settings, const CellState& cell,
                     const PointGeometry& pg);

void writeCylinderImage(const CylinderImage& image, const Settings& settings);
void writeRadialTable(const RadialTable& table, const LightSums& sums, const Settings& settings,
                      const Calibration& calibration);
