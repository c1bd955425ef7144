// The EPS tile grid of a run, checked against its tile table: its page must
// have the height of the image, and every label must carry the row, column,
// median and value of its tile. The report draws its own grid where the
// tiles are; this check says whether the EPS file belongs to the same run.
#pragma once

#include <string>

#include "results.h"
#include "tile_grid.h"

namespace report {

struct EpsCheck {
  bool readable = false;
  std::string problem;  // the first label or size that disagrees, or why it cannot be read
  int labels = 0;       // labels found
  int pageWidth = 0, pageHeight = 0;
};

// `text` is the EPS file; the grid, when known, gives the height to expect
// (2 x double lines). The label median is that of the second colour (G1, or C
// in the YCGM system: the file labels Y in that system, which is colour 1).
EpsCheck checkEpsGrid(const std::string& text, const tables::Results& results, const TileGrid* grid);

}  // namespace report
