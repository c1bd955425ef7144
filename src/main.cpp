// glowtab: photometric tables from the raw image of a calibrated camera.
#include <string>
#include <vector>

#include "run/end_handler.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  guardStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return runSequence(arguments);
}
