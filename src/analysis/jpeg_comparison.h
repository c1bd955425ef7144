// Raw values paired with the colours of the JPEG-derived pixmap (-J), and the
// comparison table written after the pass.
#pragma once

#include <cstdint>
#include <vector>

#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "cell.h"
#include "settings.h"

struct JpegComparison {
  std::vector<std::int32_t> jpegCount;  // [p * kJpegValueCount + v]
  std::vector<double> jpegColourSum;    // [(p * kJpegValueCount + v) * 3 + channel]
};

// Allocates and clears the sums (only when jpegComparison is on).
void setupJpegComparison(JpegComparison& comparison);
// Adds the cell's raw values (before dark subtraction), when pixmap rows were
// read for this double line.
// The JPEG comparison pairs the raw values of every cell.
inline constexpr CellReads kJpegCellReads{.values = true};
void addJpegCell(JpegComparison& comparison, const Settings& settings,
                 const FrameGeometry& geometry, const FrameInputs& inputs, const CellState& cell);
void writeJpegTable(const JpegComparison& comparison, const Settings& settings);
