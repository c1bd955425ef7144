// The end-of-run handler: one extra line end at every end of the program and,
// after a failed input or output operation, "Runtime Error N: message".
#pragma once

#include <string>
#include <string_view>

#include "ending/run_end.h"

// Message of a run-time error code, or "" when the code has none.
std::string_view runtimeErrorMessage(int code);
// The line of a run-time error code, "Runtime Error N: message", or "" when
// the code has no message.
std::string runtimeErrorLine(int code);
// Writes the orderly stop's message (when there is one), the final line end
// (and the error line) to standard output; returns the exit status: the
// run-time error code, 101 when standard output itself cannot be written,
// otherwise the orderly stop's status (0 for a whole run). A message that
// cannot be written ends the run as the failed write would have.
int reportEnd(const RunEnd& end);
// Makes sure file descriptors 0, 1 and 2 are open, so that no file the run opens
// takes their place; a standard output that was closed is marked unusable.
// Also ignores SIGPIPE and SIGXFSZ, so that writing to a pipe without reader or
// beyond the file size limit is a write error.
void guardStandardDescriptors();
