// The facts of a run that glowtab's output holds only in its echo lines: the
// frame, the dark frame and the tile size from the parameter echo, the
// exposure and the date from the echo of the EXIF info file. Both are read
// with the rules glowtab applies to its arguments and to the info file's
// lines, so that a value comes out as the run had it.
#pragma once

#include <string_view>

#include "results.h"

namespace tables {

// The parameter echo line (two blanks, then the arguments separated by
// blanks). An echo at its length limit may have lost arguments: the facts
// from it are then left empty. Returns the focal multiplier of -FC (0
// without one).
double readParameterEcho(std::string_view echo, Results& results);

// One echo line of the info file, without its "# ".
void readExifEcho(std::string_view line, Results& results);

// The focal length after the multiplier of -FC (when above 0), as glowtab
// works it out once the info file is read.
void applyFocalMultiplier(double multiplier, Results& results);

}  // namespace tables
