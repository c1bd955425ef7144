// How a run ends before its last table: the exit statuses of orderly stops,
// the RunEnd thrown to end the run, and orderlyStop. Every layer may end the
// run; the end-of-run handler (run/end_handler.h) writes what is left to write
// (an orderly stop's message, the final line end, a run-time error line) and
// turns the RunEnd into the exit status.
#pragma once

#include <string>
#include <string_view>

// Exit statuses of orderly stops, after the BSD sysexits numbers. The usage
// text ends with status 0.
constexpr int kStatusBadParameter = 64;  // a parameter that cannot be used
constexpr int kStatusBadInput = 65;      // an input that is not what it must be
constexpr int kStatusNoInput = 66;       // an input that does not exist

// Thrown to end the run. code 0: an orderly stop ending with stopStatus, whose
// message (when not empty) the end-of-run handler writes as one line before
// anything else; any other code: a run-time error whose line the end-of-run
// handler writes, ending with the code as status.
struct RunEnd {
  int code;
  int stopStatus = 0;
  std::string message = {};
};

// Ends the run with message as one line on standard output and status.
[[noreturn]] void orderlyStop(std::string_view message, int status);
