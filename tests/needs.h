// Tests that need an outside tool (dcraw, jhead, netpbm, ...), the shared
// folder of real camera files or a capability of the machine (a pseudo-terminal,
// a user whom file modes restrict) skip when it is missing, with the reason; in
// continuous integration (CI=true) the same test fails instead, so that a
// machine without them cannot pass by skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace needs {

inline bool continuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace needs

// Ends the current test: skipped with `reason`, or failed under CI=true.
#define SKIP_FOR_MISSING(reason)                                          \
  do {                                                                    \
    if (::needs::continuousIntegration()) {                               \
      FAIL() << "missing under CI=true: " << reason;                      \
    } else {                                                              \
      GTEST_SKIP() << reason;                                             \
    }                                                                     \
  } while (0)
