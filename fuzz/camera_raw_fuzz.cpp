// Camera raw files: the input's bytes become one file, opened as the main
// frame (recognised by its content, decoded through LibRaw when LibRaw
// identifies it), its settings completed from what the file records, then
// positioned and read double line by double line with every line formed, as
// the pass would. Byte 0 chooses the file's name (bit 0: ".CR2", else
// ".pgm") and whether -S is given (bit 1); the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ending/run_end.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "fuzz_util.h"
#include "run/options.h"
#include "settings.h"
#include "table_limits.h"

namespace {

// Reads at most this many double lines of a frame.
constexpr int kMaxDoubleLinesRead = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::setUp();
  if (size < 1) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string name = dir + ((data[0] & 1) != 0 ? "f.CR2" : "f.pgm");
  fuzzing::writeFile(name, file);

  Settings settings;
  settings.mainFrameFile = name;
  settings.tileSizeGiven = (data[0] & 2) != 0;
  auto geometry = std::make_unique<FrameGeometry>();
  auto inputs = std::make_unique<FrameInputs>();
  DarkState dark;
  try {
    openMainFrame(settings, *geometry, *inputs);
    resolveSettings(settings, *geometry);
    settleBlacks(settings, *geometry, dark);
    // What the rest of the run relies on once the frames are open.
    if (geometry->lastCell > limits::kLastCellLimit) __builtin_trap();
    if (geometry->grid.lastTile >= limits::kMaxTileColumns) __builtin_trap();
    for (std::uint8_t p : settings.colourPositions)
      if (p < 1 || p > 4) __builtin_trap();
    if (geometry->camera.fromFile && (geometry->topSkipRows != 0 || geometry->darkStripFlag))
      __builtin_trap();
    positionInputs(settings, *geometry, *inputs);
    const int lines = std::min<int>(geometry->doubleLines, kMaxDoubleLinesRead);
    for (int k = 0; k < lines; ++k) {
      readDoubleLine(settings, *geometry, *inputs, k);
      formLine(settings, *geometry, *inputs, static_cast<std::uint16_t>(k + 1));
    }
  } catch (const RunEnd&) {
  }
  fuzzing::drainStandardOutput();
  return 0;
}
