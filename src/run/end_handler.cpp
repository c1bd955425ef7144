/*
 * Turns the way a run ended into its last output and its exit status, and prepares the standard
 * descriptors beforehand. Reporting writes the stop's message, a line end and, for a code found in
 * the table, the error line, then flushes. A failed write throws a RunEnd too, so a failure during
 * reporting is caught here and feeds the status. The descriptor guard must run before the run
 * opens its files.
 */
#include "run/end_handler.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "ending/run_end.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

struct ErrorEntry {
  int code;
  // Points to a string literal, so the views handed out stay valid for the whole program.
  const char* message;
};

// The run-time error codes and their messages.
constexpr ErrorEntry kErrors[] = {
    {1, "Invalid function number."},
    {2, "File not found."},
    {3, "Path not found."},
    {4, "Too many open files."},
    {5, "File access denied."},
    {6, "Invalid file handle."},
    {12, "Invalid file access code."},
    {15, "Invalid drive number."},
    {16, "Cannot remove current directory."},
    {17, "Cannot rename across drives."},
    {18, "No more files."},
    {100, "Disk read error."},
    {101, "Disk write error."},
    {102, "File not assigned."},
    {103, "File not open."},
    {104, "File not open for input."},
    {105, "File not open for output."},
    {106, "Invalid numeric format."},
    {150, "Disk is write-protected."},
    {151, "Bad drive request structlength."},
    {152, "Drive not ready."},
    {154, "CRC error in data."},
    {156, "Disk seek error."},
    {157, "Unknown media type."},
    {158, "Sector Not Found."},
    {159, "Printer out of paper."},
    {160, "Device write fault."},
    {161, "Device read fault."},
    {162, "Hardware failure."},
    {200, "Division by zero."},
    {201, "Range check error."},
    {202, "Stack overflow error."},
    {203, "Heap overflow error."},
    {204, "Invalid pointer operation."},
    {205, "Floating point overflow."},
    {206, "Floating point underflow."},
    {207, "Invalid floating point operation."},
    {208, "Overlay manager not installed."},
    {209, "Overlay file read error."},
    {210, "Object not initialized."},
    {211, "Call to abstract method."},
    {212, "Stream registration error."},
    {213, "Collection index out of range."},
    {214, "Collection overflow error."},
    {215, "Arithmetic overflow error."},
    {216, "General Protection fault."},
};

}  // namespace

std::string_view runtimeErrorMessage(int code) {
  for (const auto& e : kErrors)
    if (e.code == code) return e.message;
  // Code 0 has no entry either, so an orderly end gets no error line.
  return {};
}

std::string runtimeErrorLine(int code) {
  const std::string_view message = runtimeErrorMessage(code);
  if (message.empty()) return "";
  return "Runtime Error " + intText(code, 0) + ": " + std::string(message);
}

int reportEnd(const RunEnd& end) {
  OutChannel& o = out();
  int code = end.code;
  int stopStatus = end.stopStatus;
  if (!end.message.empty()) {
    try {
      o.putLine(end.message);
    } catch (const RunEnd& failed) {
      // The failed write takes over as the run's code: 101 here makes the line below "Runtime
      // Error 101: Disk write error."
      code = failed.code;
      stopStatus = 0;
    }
  }
  int status = code;
  try {
    o.put('\n');
    const std::string line = runtimeErrorLine(code);
    if (!line.empty()) o.putLine(line);
  } catch (const RunEnd& failed) {
    // An earlier code is kept; the write failure counts only when there was none.
    if (status == 0) status = failed.code;
  }
  // Buffered text may fail only now, too late for an error line, so the status alone carries it.
  int flushCode = o.flushQuietly();
  if (status == 0) status = flushCode;
  // Comes last: code 0 with stop status 64 returns 64, but a failed flush outranks it.
  if (status == 0) status = stopStatus;
  return status & 0xFFFF;
}

void guardStandardDescriptors() {
  // A write to a pipe nobody reads then fails with EPIPE, and a write beyond
  // the file size limit with EFBIG: either ends the run with the write error's
  // code and what was written so far, instead of the signal killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means the slot is closed.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Occupy the slot so that no file opened later becomes "standard output".
    int placeholder = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open takes the lowest free number, usually fd itself, which must then stay open.
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
    // /dev/null would accept the output without an error, so the channel has to be told.
    if (fd == 1) out().markUnusable();
  }
}
