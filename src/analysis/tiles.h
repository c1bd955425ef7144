// Tile statistics: per tile and cell position the counts, minimum, average,
// maximum, overfull count and percentiles, the tile luminance, the two table
// lines per tile, and the whole-image totals.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/totals.h"
#include "calibration/calibration.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "geometry/geometry.h"
#include "limits.h"
#include "output/eps_grid.h"
#include "run/settings.h"
#include "text/checked_io.h"

struct TileAccumulator {
  std::int64_t valueSum = 0;
  std::uint32_t cellCount = 0;
  std::uint32_t nonZeroCount = 0;
  std::uint16_t minimum = limits::kValueTop;
  std::uint16_t maximum = 0;
  std::uint32_t overflowCount = 0;
};

struct TileTables {
  TileAccumulator acc[limits::kMaxTileColumns][4];
  // Counts of the current tile row, one tile's counts contiguous:
  // index ((t * 4) + p) * kValueCount + v. Sized for lastTile + 1 tiles at set-up.
  std::vector<std::uint32_t> tileHistogram;
  ImageTotals imageTotals[4];
  DarkStripTotals darkStrip;
  std::uint16_t tileRow = 0;
};

// Allocates and clears the tables for tile columns 0 .. lastTile (before the pass).
void setupTiles(TileTables& tiles, const FrameGeometry& geometry);

// Adds position p (0..3) of cell x in tile column t: corrected value v (already
// brought into 0..kValueTop), value before dark subtraction u, overfull flag.
inline void accumulateCell(TileTables& tiles, int t, int x, int p, std::uint16_t v,
                           std::uint16_t u, bool overfull, bool dmspPower, bool darkStripFlag);

// Heading of the tile table (to standard output).
void writeTileHeading(const Settings& settings, const Calibration& calibration, OutChannel& out);

// The tile-row step after `doubleLine` double lines: two lines per tile, EPS
// labels, totals, reset.
void tileRowStep(TileTables& tiles, const Settings& settings, const FrameGeometry& geometry,
                 const Calibration& calibration, const LensModel& lens, const DarkState& dark,
                 int doubleLine, EpsGrid& eps, OutChannel& out);

// (accumulateCell is defined inline below.)
