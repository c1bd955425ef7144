// Raw values paired with the colours of the JPEG-derived pixmap (-J), and the
// comparison table written after the pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "cell.h"
#include "settings.h"
#include "zeroed_table.h"

struct JpegComparison {
  ZeroedTable<std::int32_t> jpegCount;  // [p * kJpegValueCount + v]
  ZeroedTable<double> jpegColourSum;    // [(p * kJpegValueCount + v) * 3 + channel]
  // The counts of values 0 .. knownTop (of every position) are valid; the
  // others are cleared only when a value reaches them, so that a run clears
  // only the range its values touch. A value's sums are valid once it has a
  // count: its first count sets them.
  int knownTop = -1;
};

// Allocates the sums, uncleared, with no value known yet (only when
// jpegComparison is on).
void setupJpegComparison(JpegComparison& comparison);
// The count and the channel sum of raw value v at position p (0..3).
std::int32_t jpegCountOf(const JpegComparison& comparison, std::size_t p, std::size_t v);
double jpegColourSumOf(const JpegComparison& comparison, std::size_t p, std::size_t v,
                       std::size_t channel);
// Adds the cell's raw values (before dark subtraction), when pixmap rows were
// read for this double line.
// The JPEG comparison pairs the raw values of every cell.
inline constexpr CellReads kJpegCellReads{.values = true};
void addJpegCell(JpegComparison& comparison, const Settings& settings,
                 const FrameGeometry& geometry, const FrameInputs& inputs, const CellState& cell);
void writeJpegTable(const JpegComparison& comparison, const Settings& settings);
