// The facts of a run that glowtab's output holds only in its echo lines: the
// frame, the dark frame and the tile size from the parameter echo, the
// exposure and the date from the echo of the EXIF info file. Both are read
// with the rules glowtab applies to its arguments and to the info file's
// lines, through glowtab's own routines, so that a value comes out as the
// run had it.
#pragma once

#include <string_view>
#include <vector>

#include "results.h"

namespace tables {

// The parameter echo line (two blanks, then the arguments separated by
// blanks). An echo at its length limit may have lost arguments: the facts
// from it are then left empty. Returns the focal multiplier of -FC (0
// without one).
double readParameterEcho(std::string_view echo, Results& results);

// The echo lines of the info file, without their "# ", read with glowtab's
// own reader of the info file; the focal length after the multiplier of -FC
// (when above 0), as glowtab works it out.
void readExifEcho(const std::vector<std::string_view>& lines, double focalMultiplier, Results& results);

// The echo of a camera raw file's Bayer layout, without its "# ":
// "Bayer layout : RGGB (-C1234)" gives the cell positions the run took from
// the file (a layout that -C overrode ends "; -C gives the colours instead)").
void readBayerLayout(std::string_view line, Results& results);

}  // namespace tables
