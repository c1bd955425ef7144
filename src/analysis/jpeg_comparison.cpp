#include "analysis/jpeg_comparison.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "colour_model.h"
#include "table_limits.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

constexpr std::size_t kPositions = 4;
constexpr std::size_t kChannels = 3;  // red, green, blue
constexpr std::size_t kValues = limits::kJpegValueCount;

// Largest pixmap cell that is paired: the pixmap's own last cell, and never a
// cell whose two pixels lie beyond the row buffers.
int lastPairedCell(const FrameGeometry& geometry) {
  constexpr int kBufferLastCell = limits::kMaxJpegPixels / 2 - 1;
  return geometry.jpegLastCell < kBufferLastCell ? static_cast<int>(geometry.jpegLastCell)
                                                 : kBufferLastCell;
}

}  // namespace

void setupJpegComparison(JpegComparison& comparison) {
  comparison.jpegCount = ZeroedTable<std::int32_t>(kPositions * kValues, TableStart::uncleared);
  comparison.jpegColourSum =
      ZeroedTable<double>(kPositions * kValues * kChannels, TableStart::uncleared);
  comparison.knownTop = -1;
}

std::int32_t jpegCountOf(const JpegComparison& comparison, std::size_t p, std::size_t v) {
  if (!comparison.jpegCount || p >= kPositions ||
      static_cast<long long>(v) > comparison.knownTop)
    return 0;
  return comparison.jpegCount[p * kValues + v];
}

double jpegColourSumOf(const JpegComparison& comparison, std::size_t p, std::size_t v,
                       std::size_t channel) {
  if (!comparison.jpegColourSum || channel >= kChannels || jpegCountOf(comparison, p, v) == 0)
    return 0.0;
  return comparison.jpegColourSum[(p * kValues + v) * kChannels + channel];
}

void addJpegCell(JpegComparison& comparison, const Settings& settings,
                 const FrameGeometry& geometry, const FrameInputs& inputs, const CellState& cell) {
  if (!inputs.jpegRowsRead) return;
  // Sums that were never set up take nothing.
  if (!comparison.jpegCount || !comparison.jpegColourSum) return;
  const int jx = cell.x - settings.jpegSkipDoubleColumns;
  if (jx < 0 || jx > lastPairedCell(geometry)) return;

  // Channel sums of the cell's 2 x 2 pixmap pixels (0..1020 each).
  const std::size_t left = static_cast<std::size_t>(2 * jx) * kChannels;
  const std::size_t right = left + kChannels;
  double channelSum[kChannels];
  for (std::size_t c = 0; c < kChannels; ++c)
    channelSum[c] = static_cast<double>(inputs.jpegRowA[left + c] + inputs.jpegRowA[right + c] +
                                        inputs.jpegRowB[left + c] + inputs.jpegRowB[right + c]);

  // The counts up to the largest value of the cell become valid.
  int top = comparison.knownTop;
  for (std::size_t p = 0; p < kPositions; ++p)
    if (cell.rawValue[p] < kValues && cell.rawValue[p] > top) top = cell.rawValue[p];
  if (top > comparison.knownTop) {
    const std::size_t from = static_cast<std::size_t>(comparison.knownTop + 1);
    const std::size_t to = static_cast<std::size_t>(top) + 1;
    for (std::size_t p = 0; p < kPositions; ++p)
      std::memset(&comparison.jpegCount[p * kValues + from], 0, (to - from) * sizeof(std::int32_t));
    comparison.knownTop = top;
  }

  for (std::size_t p = 0; p < kPositions; ++p) {
    const std::size_t v = cell.rawValue[p];
    // Raw values above the table's range are counted nowhere; the cell's other
    // positions still count.
    if (v >= kValues) continue;
    const std::size_t entry = p * kValues + v;
    double* sum = &comparison.jpegColourSum[entry * kChannels];
    // A value's first count starts its sums (0 + s is s): the sums of a value
    // never counted are never read.
    if (comparison.jpegCount[entry]++ == 0)
      for (std::size_t c = 0; c < kChannels; ++c) sum[c] = channelSum[c];
    else
      for (std::size_t c = 0; c < kChannels; ++c) sum[c] += channelSum[c];
  }
}

void writeJpegTable(const JpegComparison& comparison, const Settings& settings) {
  OutChannel file;
  file.create(settings.jpegTableFile);
  file.putLine("# raw value");
  file.putLine("#      number of incidences");
  file.putLine("#              R      G      B  jpeg average value");
  const bool filled = comparison.jpegCount && comparison.jpegColourSum;
  std::string row;
  row.reserve(64);
  for (std::size_t p = 0; p < kPositions; ++p) {
    // The block of position p + 1 is named after the colour whose number is the
    // position's entry of colourPositions.
    file.put("\n\n# colour");
    file.put(intText(static_cast<long long>(p + 1), 3));
    file.put(" = ");
    file.put(colourName(settings.ycgmColours, settings.colourPositions[p] - 1));
    file.put('\n');
    if (!filled) continue;
    // Values above knownTop were never counted.
    const std::int32_t* counts = &comparison.jpegCount[p * kValues];
    const std::size_t end = static_cast<std::size_t>(comparison.knownTop + 1);
    for (std::size_t v = 0; v < end; ++v) {
      // A run of values never counted is passed over at once; otherwise the
      // next value counted lies within it.
      const std::size_t run = std::min(kZeroRun, end - v);
      if (allZero(counts + v, run)) {
        v += run - 1;
        continue;
      }
      while (counts[v] == 0) ++v;
      const std::size_t entry = p * kValues + v;
      const std::int32_t count = comparison.jpegCount[entry];
      if (count <= 0) continue;
      // The row is formed whole, then written at once.
      row.clear();
      appendIntText(row, static_cast<long long>(v), 4);
      appendIntText(row, count, 6);
      for (std::size_t c = 0; c < kChannels; ++c) {
        const long double average =
            static_cast<long double>(comparison.jpegColourSum[entry * kChannels + c]) /
            static_cast<long double>(count);
        appendFixedText(row, average, 7, 1);
      }
      row += '\n';
      file.put(row);
    }
  }
  file.close();
}
