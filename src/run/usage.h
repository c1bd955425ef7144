// The usage text, with the numbers of the current settings.
#pragma once

#include "settings.h"
#include "text/checked_io.h"

void writeUsage(const Settings& settings, OutChannel& out);
// Writes the usage text to standard output and ends the run (status 0).
[[noreturn]] void printUsage(const Settings& settings);
