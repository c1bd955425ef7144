// Graymap and pixmap headers: the input's bytes become one file, opened as the
// main frame, the dark frame or the JPEG pixmap, then positioned and read
// double line by double line with every cell formed, as the pass would.
//
// Byte 0 chooses the file's role and a few settings, the rest is the file:
//   bits 0-1  role: 0 main frame, 1 dark frame, 2 offset frame, 3 pixmap
//   bit 2     the frame is headerless (no ".pgm")
//   bit 3     fuji layout
//   bits 4-7  bitShift (0..15)
// Byte 1 gives the tile width (2..257).
// The other frames of a run are a small fixed graymap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "fuzz_util.h"
#include "settings.h"
#include "table_limits.h"
#include "text/checked_io.h"

namespace {

// A 16-bit graymap of 8 x 8 samples, maximum 65535 (no skipped rows, no DarkStrip).
std::string smallMainFrame() {
  std::string s = "P5\n8 8\n65535\n";
  for (int i = 0; i < 64; ++i) {
    s.push_back(static_cast<char>(i));
    s.push_back(static_cast<char>(3 * i));
  }
  return s;
}

// Reads at most this many double lines: a header may promise 16383 of them.
constexpr int kMaxDoubleLinesRead = 64;

void readAll(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs) {
  positionInputs(settings, geometry, inputs);
  const int lines = std::min<int>(geometry.doubleLines, kMaxDoubleLinesRead);
  CellSamples cell;
  for (int k = 0; k < lines; ++k) {
    readDoubleLine(settings, geometry, inputs, k);
    for (int c = 0; c <= geometry.lastCell; ++c)
      formCell(settings, geometry, inputs, c, static_cast<std::uint16_t>(k + 1), cell);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzing::setUp();
  if (size < 2) return 0;
  const int role = data[0] & 3;
  const bool headerless = (data[0] & 4) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);

  Settings settings;
  settings.fujiLayout = (data[0] & 8) != 0;
  settings.bitShift = static_cast<std::uint8_t>(data[0] >> 4);
  settings.tileWidth = static_cast<std::uint16_t>(2 + data[1]);
  settings.tileHeight = 32;
  auto geometry = std::make_unique<FrameGeometry>();
  auto inputs = std::make_unique<FrameInputs>();

  const std::string fuzzed = dir + (role == 3 ? "f.ppm" : headerless ? "f.raw" : "f.pgm");
  const std::string fixedMain = dir + "main.pgm";
  fuzzing::writeFile(fuzzed, file);
  if (role != 0) fuzzing::writeFile(fixedMain, smallMainFrame());

  try {
    switch (role) {
      case 0:
        settings.mainFrameFile = fuzzed;
        openMainFrame(settings, *geometry, *inputs);
        break;
      case 1:
      case 2:
        settings.mainFrameFile = fixedMain;
        openMainFrame(settings, *geometry, *inputs);
        if (role == 1) {
          settings.darkFrameFile = fuzzed;
          openDarkFrame(settings, *geometry, *inputs);
        } else {
          settings.offsetFrameFile = fuzzed;
          openOffsetFrame(settings, *geometry, *inputs);
        }
        break;
      default:
        settings.jpegComparison = true;
        settings.jpegImageFile = fuzzed;
        settings.jpegSkipDoubleLines = static_cast<std::uint8_t>(data[1] & 3);
        openJpegPixmap(settings, *geometry, *inputs);
        settings.mainFrameFile = fixedMain;
        openMainFrame(settings, *geometry, *inputs);
        break;
    }
    // What the rest of the run relies on once the frames are open.
    if (geometry->lastCell > limits::kLastCellLimit) __builtin_trap();
    if (geometry->grid.lastTile >= limits::kMaxTileColumns) __builtin_trap();
    if (geometry->bytesPerSample != 1 && geometry->bytesPerSample != 2) __builtin_trap();
    readAll(settings, *geometry, *inputs);
  } catch (const RunEnd&) {
  }
  fuzzing::drainStandardOutput();
  return 0;
}
