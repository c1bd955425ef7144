// The command line: the input's bytes split at NUL bytes and line feeds into
// arguments, parsed into a fresh settings record, checked and derived as the
// run sequence does before it opens any input.
//
// Help options print the usage text and orderly stops carry their message
// (a file name longer than 255 characters among them); both end with RunEnd,
// as does nothing else here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "fuzz_util.h"
#include "run/file_checks.h"
#include "run/options.h"
#include "settings.h"
#include "text/checked_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::setUp();
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n')
      arguments.emplace_back();
    else
      arguments.back().push_back(c);
  }
  Settings settings;
  bool checked = false;
  try {
    parseArguments(arguments, settings);
    if (settings.tileWidth < 2 || settings.tileHeight < 2) throw RunEnd{0};
    if (settings.smoothingThreshold < 2 || settings.smoothingLength < 2) throw RunEnd{0};
    checkFileNames(settings);
    checked = true;
    (void)settleMultipliers(settings);
  } catch (const RunEnd&) {
  }
  // The parameter echo keeps to its limit of 255 characters; file names are
  // kept whole, and a run goes on only when none is longer.
  if (settings.parameterEcho.size() > 255) __builtin_trap();
  for (const std::string* text :
       {&settings.mainFrameFile, &settings.infoFile, &settings.darkFrameFile,
        &settings.offsetFrameFile, &settings.epsFile, &settings.halfImageFile,
        &settings.logImageFile, &settings.radialTableFile, &settings.cylinderImageFile,
        &settings.spectralFile, &settings.jpegImageFile, &settings.jpegTableFile}) {
    if (checked && text->size() > 255) __builtin_trap();
  }
  // The cell layout needs every colour position in 1..4.
  for (auto p : settings.colourPositions)
    if (p < 1 || p > 4) __builtin_trap();
  fuzzing::drainStandardOutput();
  return 0;
}
