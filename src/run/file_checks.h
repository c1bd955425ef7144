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
// or standard input when it is the main frame; also when standard output is
// a regular file that is one of them. Ends it with "Two output files are the
// same file." (status 64) when two outputs, the overview file and standard
// output included, would write one regular file. Called after the inputs are
// opened and before any output is created. Then sets the output open check
// that repeats both tests on every output once it is open, before anything of
// it is truncated or written.
void checkOutputsAreNotInputs(const Settings& settings, const FrameGeometry& geometry,
                              const FrameInputs& inputs);
// Clears that check at the end of a run.
void endOutputChecks();
