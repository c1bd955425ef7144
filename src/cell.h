// The state of the cell the main pass is working on, handed to every consumer
// as one record: where the cell is, its values before and after correction,
// its flags, its luminance and its point geometry.
#pragma once

#include <cstdint>

#include "point_geometry.h"

struct CellState {
  std::uint16_t x = 0;           // cell index in the double line
  std::uint16_t doubleLine = 0;  // 1 for the first double line
  std::uint16_t tileColumn = 0;  // x div tileWidth
  bool inRowRange = false;       // doubleLine within -B
  std::uint16_t cellValue[4] = {};  // corrected values, by position
  std::uint16_t rawValue[4] = {};   // values before dark subtraction
  bool overfull[4] = {};
  bool cellOverfull = false;
  bool cellExcluded = false;     // overfull, or its luminance beyond -L or -U
  bool belowLimit = false;
  bool aboveLimit = false;
  double cellLuminance = 0.0;  // not computed (left as it was) for an overfull cell
  // The cell's point geometry, evaluated only for a cell whose consumers read
  // it (the optical axis's when positions do not differ); otherwise it still
  // holds the last evaluated one.
  PointGeometry geometry;
};

// What a consumer reads of the cells, stated beside its add function (as a
// constant, or a small function of the settings and the calibration where it
// depends on them). The pass plans its shortcuts from these statements alone: a
// double line whose cells no enabled consumer reads one by one needs no cell
// loop, a luminance that is always a zero need not be formed when none reads
// its value, and the point geometry delivers only the fields some consumer
// reads, at each cell's own position only where one reads a field that differs
// from cell to cell.
struct CellReads {
  bool values = false;     // the values of each cell (raw or corrected), cell by cell
  bool luminance = false;  // the value of each cell's luminance, beyond its comparisons
                           // with -L and -U (a consumer that only counts the cells reads
                           // neither)
  // Of the point geometry:
  bool everyCell = false;  // that of every cell, overfull and excluded ones too
  // Fields that differ from cell to cell, so that each cell's own geometry
  // must be evaluated (where no consumer reads such a field, the axis's serves
  // every cell). With the geometry known every field differs; without it every
  // position lies on the axis, and only the distance from the centre differs.
  bool positionsDiffer = false;
  bool azimuth = false;       // imageAzimuth
  bool horizonFrame = false;  // horizonLongitude and horizonLatitude
  bool falloff = false;       // the falloff factor of each cell
  constexpr CellReads operator|(CellReads o) const {
    return CellReads{values || o.values,
                     luminance || o.luminance,
                     everyCell || o.everyCell,
                     positionsDiffer || o.positionsDiffer,
                     azimuth || o.azimuth,
                     horizonFrame || o.horizonFrame,
                     falloff || o.falloff};
  }
  constexpr bool operator==(const CellReads&) const = default;
};
