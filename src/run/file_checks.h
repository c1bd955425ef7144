// Checks of the files a run names, made before any of them is opened or
// created, so that a mistyped command line never destroys a file.
#pragma once

#include "frames/frame_input.h"
#include "settings.h"

// Ends the run with "A file name is longer than 255 characters." (status 64)
// when a file name of the settings is longer than a text may be: cut, it
// would name another file.
void checkFileNames(const Settings& settings);

// Ends the run with "An output file is one of the input files." (status 64)
// when an output file that already exists is one of the open inputs or the
// info file: the same file under another name, through a link or a symlink,
// or standard input when it is the main frame. Called after the inputs are
// opened and before any output is created.
void checkOutputsAreNotInputs(const Settings& settings, const FrameGeometry& geometry,
                              const FrameInputs& inputs);
