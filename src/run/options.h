// The option parser: one left-to-right pass over the arguments into the
// settings record, with one letter of state (an option waiting for its value).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ending/run_end.h"
#include "frames/frame_geometry.h"
#include "settings.h"

struct OptionParser {
  char pendingOption = ' ';  // a blank: no option waits for a value
};

// Handles one argument (appends it to the parameter echo first). A help option
// prints the usage text and ends the run (RunEnd{0}); an invalid -BL writes
// "-bL parameter is wrong" and ends the run.
void parseArgument(std::string_view argument, Settings& settings, OptionParser& parser);
// Parses every argument in order (argv[1..argc-1]).
void parseArguments(const std::vector<std::string>& arguments, Settings& settings);
// The one step that completes the settings once the inputs are open, after
// which every phase reads them unchanged: a last double line of 0 becomes the
// frame's last, and -J is off when its pixmap was not opened. (The black
// level, -D<n> or the frame header's, is settled in the blacks record,
// frames/dark_correction.h.)
void resolveSettings(Settings& settings, const FrameGeometry& geometry);
