// The orderly stop: its message travels with the RunEnd to the end-of-run
// handler, which writes it first.
#include "ending/run_end.h"

void orderlyStop(std::string_view message, int status) {
  throw RunEnd{0, status, std::string(message)};
}
