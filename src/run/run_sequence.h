// The run sequence: the whole control flow of one run, phase by phase.
#pragma once

#include <string>
#include <vector>

// Runs glowtab with the given arguments (without the program name) and returns
// the exit status. Everything goes to standard output.
int runSequence(const std::vector<std::string>& arguments);
