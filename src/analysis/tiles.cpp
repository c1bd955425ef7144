// Tile statistics: set-up, the table heading and the tile-row step that turns
// the accumulators of one row of tiles into table lines, EPS labels and totals.
#include "analysis/tiles.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "colour_model.h"
#include "text/text.h"

namespace {

using tile_percentiles::kLevelCount;
using tile_percentiles::kPercentileLevels;
constexpr int kMedianLevel = 2;  // 50 %
constexpr int kLowLevel = 1;     // 10 %
constexpr int kHighLevel = 3;    // 90 %

constexpr std::size_t kTileSlots = 4 * static_cast<std::size_t>(limits::kValueCount);

// Number of tile columns whose tables were allocated by setupTiles.
int allocatedTiles(const TileTables& tiles) {
  if (tiles.storedValues) return limits::kMaxTileColumns;
  return static_cast<int>(tiles.tileHistogram.size() / kTileSlots);
}

// Last tile column the step may touch: lastTile, bounded by the tables.
int usableLastTile(const TileTables& tiles, const FrameGeometry& geometry) {
  int last = geometry.grid.lastTile;
  last = std::min(last, limits::kMaxTileColumns - 1);
  last = std::min(last, allocatedTiles(tiles) - 1);
  return last;
}

const std::uint32_t* tileCounts(const TileTables& tiles, int t, int p) {
  return tiles.tileHistogram.data() +
         (static_cast<std::size_t>(t) * 4 + static_cast<std::size_t>(p)) * limits::kValueCount;
}

std::uint32_t* tileCounts(TileTables& tiles, int t, int p) {
  return tiles.tileHistogram.data() +
         (static_cast<std::size_t>(t) * 4 + static_cast<std::size_t>(p)) * limits::kValueCount;
}

// The part of a tile's minimum .. maximum that the histogram covers: values
// above kValueTop are counted at kValueTop.
int histogramValue(int v) { return std::min(v, limits::kValueTop); }

// Values of the six levels for position p of tile t: thresholds
// floor(level x N / 100), taken in order while walking minimum .. maximum of the
// histogram, so no level lies above kValueTop.
void tilePercentiles(const TileTables& tiles, int t, int p, int values[kLevelCount]) {
  const TileAccumulator& a = tiles.acc[t][p];
  const std::int64_t n = static_cast<std::int64_t>(a.cellCount) + a.overflowCount;
  std::int64_t threshold[kLevelCount];
  // Exact integer thresholds; the whole-image walk of the histograms keeps its
  // own extended-precision level x 0.01L x N, which can be one lower.
  for (int i = 0; i < kLevelCount; ++i) threshold[i] = kPercentileLevels[i] * n / 100;

  int next = 0;
  const int low = histogramValue(a.minimum);
  const int high = histogramValue(a.maximum);
  if (low <= high) {
    const std::uint32_t* counts = tileCounts(tiles, t, p);
    std::int64_t running = 0;
    for (int v = low; v <= high && next < kLevelCount; ++v) {
      running += counts[v];
      while (next < kLevelCount && threshold[next] <= running) values[next++] = v;
    }
  }
  // Levels left open take the end of the walk (the maximum, at most kValueTop);
  // a tile without cells (minimum above maximum) gives them the minimum.
  const int rest = (a.minimum > a.maximum) ? a.minimum : high;
  while (next < kLevelCount) values[next++] = rest;
}

// Adds the tile to the DarkStrip or image totals.
void addToTotals(TileTables& tiles, const FrameGeometry& geometry, int t) {
  const bool darkStrip = geometry.grid.isDarkStrip(t);
  for (int p = 0; p < 4; ++p) {
    const TileAccumulator& a = tiles.acc[t][p];
    if (darkStrip) {
      if (a.nonZeroCount == 0) continue;
      DarkStripTotals& d = tiles.darkStrip;
      d.sum += a.valueSum;
      d.count += a.cellCount;
      widenRange(d.minimum, d.maximum, a.minimum, a.maximum);
    } else {
      ImageTotals& it = tiles.imageTotals[p];
      if (a.nonZeroCount > 0) {
        it.sum += static_cast<double>(a.valueSum);
        it.cellCount += a.cellCount;
        it.nonZeroCount += a.nonZeroCount;
        widenRange(it.minimum, it.maximum, a.minimum, a.maximum);
      }
      it.overflowCount += a.overflowCount;
    }
  }
}

// Tile luminance from the medians (less the black) or the averages (the black
// already taken off) of the four colours; the averages need a non-zero value of
// every colour.
long double tileLuminance(const TileTables& tiles, const Settings& settings,
                          const Calibration& calibration, int t, long double black,
                          const int medians[4], bool lacksColour) {
  const ColourWeights weights = luminanceWeights(settings, calibration);
  long double colours[4];
  if (settings.tileMedians) {
    coloursOf(settings, medians, colours);
    return colourSum(weights, colours, black);
  }
  if (lacksColour) return 0.0L;
  for (int k = 0; k < 4; ++k) {
    const TileAccumulator& a = tiles.acc[t][positionOf(settings, k)];
    if (a.nonZeroCount == 0) return 0.0L;
    colours[k] = colourAverage(static_cast<long double>(a.valueSum), a.cellCount,
                               a.nonZeroCount, black);
  }
  return colourSum(weights, colours, 0.0L);
}

// The six levels of every position of tile t from the stored values of the row;
// the same thresholds, and the same values, as the histogram walk. The tile's
// values are counted into the histograms when given: the DarkStrip's (but for
// its first cell) or the image's.
void storedPercentiles(TileTables& tiles, const TileGrid& grid, int t, Histograms* histograms,
                       int values[4][kLevelCount]) {
  TileLevelsQuery query;
  query.x0 = grid.firstCell(t);
  query.x1 = grid.firstCell(t + 1);
  // The histogram's table has a tile's slots: four positions of every value.
  const bool darkStrip = grid.isDarkStrip(t);
  ZeroedTable<std::uint32_t>* table =
      histograms == nullptr ? nullptr : darkStrip ? &histograms->darkStrip : &histograms->image;
  if (table != nullptr && table->size() == kTileSlots) {
    query.firstCellApart = darkStrip;
    for (int p = 0; p < 4; ++p)
      query.histogram[p] = table->data() + static_cast<std::size_t>(p) * limits::kValueCount;
  }
  for (int p = 0; p < 4; ++p) {
    const TileAccumulator& a = tiles.acc[t][p];
    const std::int64_t n = static_cast<std::int64_t>(a.cellCount) + a.overflowCount;
    for (int i = 0; i < kLevelCount; ++i) query.thresholds[p][i] = kPercentileLevels[i] * n / 100;
    query.minimum[p] = a.minimum;
    query.maximum[p] = a.maximum;
  }
  tilePercentileLevels(tiles.rowValues, query, values);
}

// The tile's first line: counts, minimum, average, maximum, overfull.
void writeTileFirstLine(const TileFigures& f, std::string& line, OutChannel& out) {
  line.clear();
  appendIntText(line, f.tileRow, 2);
  appendIntText(line, f.column, 3);
  appendIntText(line, f.count, 5);
  for (const TileColourFigures& c : f.colour) {
    appendIntText(line, c.minimum, 6);
    appendIntText(line, c.hasAverage ? c.average : 0, 5);
    appendIntText(line, c.maximum, 5);
    appendIntText(line, c.overfull, 5);
  }
  out.putLine(line);
}

// The tile's second line: the tile value (ten blanks when none is shown) and
// the percentiles with the nonzero count.
void writeTileSecondLine(const TileFigures& f, std::string& line, OutChannel& out) {
  line.clear();
  if (f.valueShown) {
    line += "   ";
    line += sigTextPadded(2, 7, f.value);
  } else {
    line += "          ";
  }
  for (const TileColourFigures& c : f.colour) {
    appendIntText(line, c.p10, 6);
    appendIntText(line, c.p50, 5);
    appendIntText(line, c.p90, 5);
    appendIntText(line, c.nonZero, 5);
  }
  out.putLine(line);
}

// Clears what tile t used in this row: its histogram range and accumulators.
void resetTile(TileTables& tiles, int t) {
  for (int p = 0; p < 4; ++p) {
    TileAccumulator& a = tiles.acc[t][p];
    if (!tiles.storedValues && a.minimum <= a.maximum) {
      std::uint32_t* counts = tileCounts(tiles, t, p);
      std::fill(counts + histogramValue(a.minimum), counts + histogramValue(a.maximum) + 1, 0u);
    }
    a = TileAccumulator{};
  }
}

// ------------------------------------------------- the kernels of addTileLine

// The four positions of a cell as the four lanes of one vector: comparisons
// give all-ones lanes where they hold.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(8)));

// What one tile's part of a double line adds to the tile's accumulators, the
// four positions as the four lanes.
struct TilePartSums {
  Lanes sum{}, counted{}, nonZero{}, overflow{};
  Lanes minimum = Lanes{} + 0xFFFFu;
  Lanes maximum{};
  int wholeCells = 0;  // cells with no value at or above the overfull limit
};

// The kernels below take a cell's values from cellValue and, with kRawApart
// (a line corrected by correctLine), its overfull marks and non-zero counts
// from rawValue; otherwise from cellValue as well.

// The DarkStrip's first cell (cell 0 of a line with a DarkStrip).
// Precondition: part is fresh for tile column 0 and the line has a DarkStrip.
// The cell enters the overflow count, the minimum and the maximum only, never
// the sums and counts, as addTileCell takes it; its values are stored for the
// percentiles (at most kValueTop) when out is given.
template <bool kRawApart>
[[gnu::always_inline]] inline void addDarkStripFirstCell(const CellSamples& cell,
                                                          std::uint16_t overfullLimit,
                                                          std::uint16_t* out, TilePartSums& part) {
  assert(part.counted[0] == 0 && part.overflow[0] == 0);
  bool whole = true;
  for (int p = 0; p < 4; ++p) {
    const std::uint32_t v = cell.cellValue[p];
    const bool over = isOverfull(kRawApart ? cell.rawValue[p] : v, overfullLimit);
    part.overflow[p] += over ? 1u : 0u;
    whole = whole && !over;
    part.minimum[p] = std::min<std::uint32_t>(part.minimum[p], v);
    part.maximum[p] = std::max<std::uint32_t>(part.maximum[p], v);
  }
  part.wholeCells += whole ? 1 : 0;
  if (out != nullptr)
    for (int p = 0; p < 4; ++p)
      out[p] = static_cast<std::uint16_t>(
          std::min<std::uint32_t>(cell.cellValue[p], static_cast<std::uint32_t>(limits::kValueTop)));
}

// Two cells' values as the eight lanes of one vector of 16-bit values (Pair),
// and offset by 0x8000 so that the unsigned order becomes the signed one
// (SignedPair; the vector minimum, maximum and comparisons of every x86-64
// take that one).
using Pair = std::uint16_t __attribute__((vector_size(16)));
using SignedPair = std::int16_t __attribute__((vector_size(16)));
using Words = std::uint64_t __attribute__((vector_size(16)));

// The running range of a pair kernel's cells, offset as SignedPair lanes
// (lanes p and p + 4 both position p).
struct PairRange {
  SignedPair lowest = SignedPair{} + static_cast<std::int16_t>(0x7FFF);
  SignedPair highest = SignedPair{} + static_cast<std::int16_t>(-0x8000);
};

// What both pair kernels do with cells x and x + 1: their values as one
// vector (w), into the range, and stored at most kValueTop when out is given;
// returns the offset lanes.
[[gnu::always_inline]] inline SignedPair takePair(const CellSamples* line, int x,
                                                  std::uint16_t* out, Pair& w,
                                                  PairRange& range) {
  const Pair bias = Pair{} + static_cast<std::uint16_t>(0x8000);
  const SignedPair topBiased =
      SignedPair{} + static_cast<std::int16_t>(limits::kValueTop ^ 0x8000);
  // Each cell's four values as one 64-bit word, the two words as one vector.
  std::uint64_t first;
  std::uint64_t second;
  std::memcpy(&first, line[x].cellValue, 8);
  std::memcpy(&second, line[x + 1].cellValue, 8);
  w = reinterpret_cast<Pair>(Words{first, second});
  const auto b = reinterpret_cast<SignedPair>(w ^ bias);
  range.lowest = b < range.lowest ? b : range.lowest;
  range.highest = b > range.highest ? b : range.highest;
  if (out != nullptr) {
    const SignedPair clamped = b < topBiased ? b : topBiased;
    const Pair stored = reinterpret_cast<Pair>(clamped) ^ bias;
    std::memcpy(out + 4 * static_cast<std::size_t>(x), &stored, sizeof stored);
  }
  return b;
}

// The raw values of cells x and x + 1 as one vector: w itself unless kRawApart.
template <bool kRawApart>
[[gnu::always_inline]] inline Pair rawPair(const CellSamples* line, int x, Pair w) {
  if (!kRawApart) return w;
  std::uint64_t first;
  std::uint64_t second;
  std::memcpy(&first, line[x].rawValue, 8);
  std::memcpy(&second, line[x + 1].rawValue, 8);
  return reinterpret_cast<Pair>(Words{first, second});
}

// Cells x, x + 1, ... two at a time, while a pair lies below x1; returns the
// first cell left (x1, or x1 - 1 when one is left over).
// Precondition: x <= x1 and the cells lie in one tile's part of the line, at
// most kMaxCells of them (so that each lane's 16-bit counts cannot wrap before
// they are folded). The two cells' values are the lanes of one Pair.
template <bool kRawApart>
[[gnu::always_inline]] inline int addCellPairs(const CellSamples* line, int x, int x1,
                                                std::uint16_t overfullLimit, std::uint16_t* out,
                                                TilePartSums& part) {
  assert(x <= x1 && x1 - x <= limits::kMaxCells);
  const SignedPair limitBiased = SignedPair{} + static_cast<std::int16_t>(overfullLimit ^ 0x8000);
  const Pair bias = Pair{} + static_cast<std::uint16_t>(0x8000);
  const Pair pairOne = Pair{} + static_cast<std::uint16_t>(1);
  PairRange range;
  Pair pCounted{}, pNonZero{}, pOverflow{};
  // Lanes 0 and 4 count the cells whose four values all are taken.
  Pair pWhole{};
  Lanes sumA{}, sumB{};
  for (; x + 1 < x1; x += 2) {
    Pair w;
    const SignedPair b = takePair(line, x, out, w, range);
    const Pair raw = rawPair<kRawApart>(line, x, w);
    const SignedPair rawBiased = kRawApart ? reinterpret_cast<SignedPair>(raw ^ bias) : b;
    const auto over = reinterpret_cast<Pair>(overfullLanes(rawBiased, limitBiased));
    const Pair takes = ~over;
    const Pair taken = w & takes;
    const Lanes16 takenA = __builtin_shufflevector(taken, taken, 0, 1, 2, 3);
    const Lanes16 takenB = __builtin_shufflevector(taken, taken, 4, 5, 6, 7);
    sumA += __builtin_convertvector(takenA, Lanes);
    sumB += __builtin_convertvector(takenB, Lanes);
    pCounted += takes & pairOne;
    pNonZero += takes & reinterpret_cast<Pair>(raw != Pair{}) & pairOne;
    pOverflow += over & pairOne;
    const Pair halves = takes & __builtin_shufflevector(takes, takes, 2, 3, 0, 1, 6, 7, 4, 5);
    pWhole += halves & __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6) & pairOne;
  }
  part.sum += sumA + sumB;
  part.wholeCells += pWhole[0] + pWhole[4];
  for (int p = 0; p < 4; ++p) {
    part.counted[p] += static_cast<std::uint32_t>(pCounted[p]) + pCounted[p + 4];
    part.nonZero[p] += static_cast<std::uint32_t>(pNonZero[p]) + pNonZero[p + 4];
    part.overflow[p] += static_cast<std::uint32_t>(pOverflow[p]) + pOverflow[p + 4];
    const auto lo = static_cast<std::uint16_t>(std::min(range.lowest[p], range.lowest[p + 4]) ^ 0x8000);
    const auto hi =
        static_cast<std::uint16_t>(std::max(range.highest[p], range.highest[p + 4]) ^ 0x8000);
    part.minimum[p] = std::min<std::uint32_t>(part.minimum[p], lo);
    part.maximum[p] = std::max<std::uint32_t>(part.maximum[p], hi);
  }
  return x;
}

// The same as addCellPairs for cells none of whose values is overfull, with
// less work for each pair: every value is then taken, so that the counts of
// cells and the sums of all values are those of the taken ones. Returns the
// first cell left, or -1, with part untouched, when a value of some cell is
// overfull (the values stored by then are those addCellPairs stores).
template <bool kRawApart>
[[gnu::always_inline]] inline int addCellPairsNoneOverfull(const CellSamples* line, int x, int x1,
                                                            std::uint16_t overfullLimit,
                                                            std::uint16_t* out,
                                                            TileLineTotals& totals) {
  assert(x <= x1 && x1 - x <= limits::kMaxCells);
  const SignedPair limitBiased = SignedPair{} + static_cast<std::int16_t>(overfullLimit ^ 0x8000);
  const Pair bias = Pair{} + static_cast<std::uint16_t>(0x8000);
  PairRange range;
  Pair anyOver{};
  Pair zeros{};  // counts up by one (all-ones lanes are -1) for each zero value
  Lanes sumA{}, sumB{};
  const int first = x;
  for (; x + 1 < x1; x += 2) {
    Pair w;
    const SignedPair b = takePair(line, x, out, w, range);
    const Pair raw = rawPair<kRawApart>(line, x, w);
    const SignedPair rawBiased = kRawApart ? reinterpret_cast<SignedPair>(raw ^ bias) : b;
    anyOver |= reinterpret_cast<Pair>(overfullLanes(rawBiased, limitBiased));
    zeros -= reinterpret_cast<Pair>(raw == Pair{});
    // The values widened to 32 bits by interleaving them with zeros.
    sumA += reinterpret_cast<Lanes>(__builtin_shufflevector(w, Pair{}, 0, 8, 1, 9, 2, 10, 3, 11));
    sumB += reinterpret_cast<Lanes>(__builtin_shufflevector(w, Pair{}, 4, 12, 5, 13, 6, 14, 7, 15));
  }
  const Words over = reinterpret_cast<Words>(anyOver);
  if ((over[0] | over[1]) != 0) return -1;
  if (x == first) return x;
  // Into the totals, lane by lane: the sums widened to 64 bits, the zeros of
  // both cells of the pairs to 32.
  const Lanes sum = sumA + sumB;
  using Sums = TileLineTotals::Sums;
  totals.sum[0] += reinterpret_cast<Sums>(__builtin_shufflevector(sum, Lanes{}, 0, 4, 1, 5));
  totals.sum[1] += reinterpret_cast<Sums>(__builtin_shufflevector(sum, Lanes{}, 2, 6, 3, 7));
  const Lanes cells = Lanes{} + static_cast<std::uint32_t>(x - first);
  const Lanes zerosOfBoth =
      reinterpret_cast<Lanes>(__builtin_shufflevector(zeros, Pair{}, 0, 8, 1, 9, 2, 10, 3, 11)) +
      reinterpret_cast<Lanes>(__builtin_shufflevector(zeros, Pair{}, 4, 12, 5, 13, 6, 14, 7, 15));
  totals.counted += cells;
  totals.nonZero += cells - zerosOfBoth;
  totals.lowest = range.lowest < totals.lowest ? range.lowest : totals.lowest;
  totals.highest = range.highest > totals.highest ? range.highest : totals.highest;
  totals.taken = true;
  return x;
}

// Adds a tile's part of a line, as the exact kernels give it, to its totals.
// Precondition: the part holds a cell.
void addPartToTotals(TileLineTotals& totals, const TilePartSums& part) {
  using Sums = TileLineTotals::Sums;
  using Range = TileLineTotals::Range;
  totals.sum[0] += Sums{part.sum[0], part.sum[1]};
  totals.sum[1] += Sums{part.sum[2], part.sum[3]};
  totals.counted += part.counted;
  totals.nonZero += part.nonZero;
  totals.overflow += part.overflow;
  Range low{}, high{};
  for (int p = 0; p < 4; ++p) {
    low[p] = low[p + 4] = static_cast<std::int16_t>(part.minimum[p] ^ 0x8000u);
    high[p] = high[p + 4] = static_cast<std::int16_t>(part.maximum[p] ^ 0x8000u);
  }
  totals.lowest = low < totals.lowest ? low : totals.lowest;
  totals.highest = high > totals.highest ? high : totals.highest;
  totals.taken = true;
}

// Cells x .. x1 - 1 one at a time (the one a pair leaves over).
// Precondition: x <= x1 and the cells lie in one tile's part of the line. Each
// cell's four values are the four 32-bit lanes of one vector.
template <bool kRawApart>
[[gnu::always_inline]] inline void addCellsOneByOne(const CellSamples* line, int x, int x1,
                                                     std::uint16_t overfullLimit,
                                                     std::uint16_t* out, TilePartSums& part) {
  assert(x <= x1);
  constexpr std::uint32_t top = limits::kValueTop;
  const Lanes limit = Lanes{} + static_cast<std::uint32_t>(overfullLimit);
  const Lanes highest = Lanes{} + top;
  const Lanes zero{};
  const Lanes one = Lanes{} + 1u;
  for (; x < x1; ++x) {
    Lanes16 formed;
    std::memcpy(&formed, line[x].cellValue, sizeof formed);
    const Lanes v = __builtin_convertvector(formed, Lanes);
    Lanes u = v;
    if (kRawApart) {
      Lanes16 before;
      std::memcpy(&before, line[x].rawValue, sizeof before);
      u = __builtin_convertvector(before, Lanes);
    }
    const auto over = reinterpret_cast<Lanes>(overfullLanes(u, limit));
    const Lanes takes = ~over;
    part.sum += v & takes;
    part.counted += takes & one;
    part.nonZero += takes & reinterpret_cast<Lanes>(u != zero) & one;
    part.overflow += over & one;
    part.wholeCells += (over[0] | over[1] | over[2] | over[3]) == 0 ? 1 : 0;
    part.minimum = v < part.minimum ? v : part.minimum;
    part.maximum = v > part.maximum ? v : part.maximum;
    if (out != nullptr) {
      const Lanes clamped = v > highest ? highest : v;
      const Lanes16 stored = __builtin_convertvector(clamped, Lanes16);
      std::memcpy(out + 4 * static_cast<std::size_t>(x), &stored, sizeof stored);
    }
  }
}

// addTileLine, with the raw values apart from the formed ones or not.
template <bool kRawApart>
int addTileLineWith(TileTables& tiles, const CellSamples* line, int cells, const TileGrid& grid,
                    std::uint16_t overfullLimit) {
  const int lineCells = cells;
  int wholeCells = 0;
  const int tileWidth = grid.width;
  const bool darkStripFlag = grid.isDarkStrip(0);
  // The pass takes whole lines only with stored values and a grid of tiles.
  assert(tiles.storedValues && tileWidth > 0);
  // Only the tile columns that have tables take values (as cell by cell).
  cells = static_cast<int>(std::min<long long>(std::min(cells, tiles.rowValues.cells),
                                               grid.cellsOfColumns(0, limits::kMaxTileColumns - 1)));
  std::uint16_t* out = tiles.rowValues.line;
  // A tile's part of a line sums to at most kMaxCells x 65535 per position.
  static_assert(static_cast<std::uint64_t>(limits::kMaxCells) * 65535u < (1ull << 32));
  for (int x0 = 0, t = 0; x0 < cells; x0 += tileWidth, ++t) {
    const int x1 = std::min(cells, x0 + tileWidth);
    TileLineTotals& totals = tiles.lineTotals[t];
    // The DarkStrip's first cell, a pair with an overfull value and a cell
    // left over go through a part of the line first.
    TilePartSums part;
    bool inPart = false;
    int x = x0;
    if (x == 0 && darkStripFlag) {
      addDarkStripFirstCell<kRawApart>(line[0], overfullLimit, out, part);
      x = 1;
      inPart = true;
    }
    // Overfull values are rare: the pairs are taken the short way unless one
    // of them has one.
    const int left = addCellPairsNoneOverfull<kRawApart>(line, x, x1, overfullLimit, out, totals);
    if (left >= 0) {
      wholeCells += left - x;
      x = left;
    } else {
      x = addCellPairs<kRawApart>(line, x, x1, overfullLimit, out, part);
      inPart = true;
    }
    if (x < x1) {
      addCellsOneByOne<kRawApart>(line, x, x1, overfullLimit, out, part);
      inPart = true;
    }
    if (inPart) {
      wholeCells += part.wholeCells;
      addPartToTotals(totals, part);
    }
  }
  // Cells beyond the tile tables (none in a frame that the tile checks let through).
  for (int x = std::max(cells, 0); x < lineCells; ++x) {
    const std::uint16_t* raw = kRawApart ? line[x].rawValue : line[x].cellValue;
    bool over = false;
    for (int p = 0; p < 4; ++p) over = over || isOverfull(raw[p], overfullLimit);
    wholeCells += over ? 0 : 1;
  }
  return wholeCells;
}

}  // namespace

int addTileLine(TileTables& tiles, const CellSamples* line, int cells, const TileGrid& grid,
                std::uint16_t overfullLimit, bool corrected) {
  return corrected ? addTileLineWith<true>(tiles, line, cells, grid, overfullLimit)
                   : addTileLineWith<false>(tiles, line, cells, grid, overfullLimit);
}

void foldTileLines(TileTables& tiles) {
  for (int t = 0; t < limits::kMaxTileColumns; ++t) {
    TileLineTotals& totals = tiles.lineTotals[t];
    if (!totals.taken) continue;
    for (int p = 0; p < 4; ++p) {
      TileAccumulator& a = tiles.acc[t][p];
      a.valueSum += static_cast<std::int64_t>(totals.sum[p / 2][p % 2]);
      a.cellCount += totals.counted[p];
      a.nonZeroCount += totals.nonZero[p];
      a.overflowCount += totals.overflow[p];
      const auto low = static_cast<std::uint16_t>(std::min(totals.lowest[p], totals.lowest[p + 4]) ^ 0x8000);
      const auto high =
          static_cast<std::uint16_t>(std::max(totals.highest[p], totals.highest[p + 4]) ^ 0x8000);
      widenRange(a.minimum, a.maximum, low, high);
    }
    totals = TileLineTotals{};
  }
}

void setupTiles(TileTables& tiles, const FrameGeometry& geometry, int rowHeight) {
  const int tileColumns = std::min<int>(geometry.grid.lastTile, limits::kMaxTileColumns - 1) + 1;
  const int cells = geometry.lastCell + 1;
  tiles.storedValues = rowHeight > 0 && tileRowValuesFit(cells, rowHeight);
  if (tiles.storedValues) {
    setupTileRowValues(tiles.rowValues, cells, rowHeight);
    tiles.tileHistogram = {};
  } else {
    tiles.rowValues = TileRowValues{};
    tiles.tileHistogram = ZeroedTable<std::uint32_t>(static_cast<std::size_t>(tileColumns) * kTileSlots);
  }
  for (auto& column : tiles.acc) {
    for (auto& a : column) a = TileAccumulator{};
  }
  for (auto& totals : tiles.lineTotals) totals = TileLineTotals{};
  for (auto& it : tiles.imageTotals) it = ImageTotals{};
  tiles.darkStrip = DarkStripTotals{};
  tiles.tileRow = 0;
  tiles.rowFigureCount = 0;
}

void writeTileHeading(const Settings& settings, const Calibration& calibration, OutChannel& out) {
  out.put('\n');
  if (settings.ycgmColours) {
    out.putLine(std::string("#c li count  min  Yav  max  ovf   ") + "min  Cav   max  ovf   " +
                "min  Gav   max  ovf   " + "min  Mav  max  ovf");
  } else {
    out.putLine(std::string("#c li count  min  Rav  max  ovf   ") + "min  G1   max  ovf   " +
                "min  G2   max  ovf   " + "min  Bav  max  ovf");
  }
  out.putLine("#percentils:  10   50   90       etc.");
  if (calibration.exposureKnown) {
    std::string line = settings.tileMedians ? "# Median " : "# Average ";
    line += settings.tileLuminances ? "Luminance / 1 cd.m-2"
                                    : "Luminous flux density (Brightness) / 1 lm.m-2";
    out.putLine(line);
  }
}

namespace {

// The percentile levels of every position of tile t, and whether a position
// has no cell that is not overfull.
bool tileLevels(TileTables& tiles, const FrameGeometry& geometry, int t, Histograms* histograms,
                int levels[4][kLevelCount]) {
  bool lacksColour = false;
  if (tiles.storedValues) storedPercentiles(tiles, geometry.grid, t, histograms, levels);
  for (int p = 0; p < 4; ++p) {
    if (!tiles.storedValues) tilePercentiles(tiles, t, p, levels[p]);
    if (tiles.acc[t][p].cellCount == 0) lacksColour = true;
  }
  return lacksColour;
}

// The figures of tile t by colour, less the print offset, as both the text
// table and the CSV files take them.
void fillTileFigures(const TileTables& tiles, const Settings& settings,
                     const FrameGeometry& geometry, int t, int offset,
                     std::int64_t cellsOfPosition1, const int levels[4][kLevelCount],
                     TileFigures& f) {
  f.tileRow = tiles.tileRow;
  f.column = t;
  f.darkStrip = geometry.grid.isDarkStrip(t);
  f.count = cellsOfPosition1;
  for (int k = 0; k < 4; ++k) {
    const int p = positionOf(settings, k);
    const TileAccumulator& a = tiles.acc[t][p];
    TileColourFigures& c = f.colour[k];
    c.minimum = static_cast<std::int64_t>(a.minimum) - offset;
    c.hasAverage = a.nonZeroCount != 0;
    c.average = c.hasAverage ? (a.valueSum - static_cast<std::int64_t>(a.cellCount) * offset) /
                                   static_cast<std::int64_t>(a.nonZeroCount)
                             : 0;
    c.maximum = static_cast<std::int64_t>(a.maximum) - offset;
    c.overfull = a.overflowCount;
    c.p10 = static_cast<std::int64_t>(levels[p][kLowLevel]) - offset;
    c.p50 = static_cast<std::int64_t>(levels[p][kMedianLevel]) - offset;
    c.p90 = static_cast<std::int64_t>(levels[p][kHighLevel]) - offset;
    c.nonZero = a.nonZeroCount;
  }
}

// The tile luminance or flux density of tile t with its centre's geometry;
// false when there is none to show (exposure unknown, or a divider of 0).
bool tileValueOf(const TileTables& tiles, const Settings& settings,
                 const Calibration& calibration, const LensModel& lens, const DarkState& dark,
                 int t, const PointGeometry& centre, const int medians[4], bool lacksColour,
                 std::int64_t cellsOfPosition1, double& tileValue) {
  if (!calibration.exposureKnown) return false;
  const long double black = tileBlack(dark, tiles.darkStrip);
  long double lum = tileLuminance(tiles, settings, calibration, t, black, medians, lacksColour);
  if (calibration.falloffCompensation && falloffCompensatedAt(centre)) {
    lum /= falloffFactor(lens, centre);
  }
  const double luminance = static_cast<double>(lum);
  long double value = luminance;
  if (!settings.tileLuminances) {
    value = static_cast<long double>(luminance) * calibration.cellSolidAngle * cellsOfPosition1 /
            centre.solidAngleDivisor;
  }
  // A divider of 0 (luminance, falloff or solid angle) leaves no number to show.
  if (!std::isfinite(value)) return false;
  tileValue = static_cast<double>(value);
  return true;
}

}  // namespace

void tileRowStep(TileTables& tiles, const Settings& settings, const FrameGeometry& geometry,
                 const Calibration& calibration, const LensModel& lens, const DarkState& dark,
                 int doubleLine, OutChannel& out, TileRowLabels& labels,
                 Histograms* histograms) {
  foldTileLines(tiles);
  ++tiles.tileRow;
  labels.tileRow = tiles.tileRow;
  labels.lastTile = -1;
  tiles.rowFigureCount = 0;
  const int offset = dark.tilePrintOffset;
  const int lastTile = usableLastTile(tiles, geometry);
  const int labelPosition = positionOf(settings, settings.ycgmColours ? 0 : 1);
  std::string line;
  line.reserve(256);

  for (int t = 0; t <= lastTile; ++t) {
    // 1. Geometry of the tile centre.
    PointGeometry centre;
    pointGeometry(lens, geometry.grid.centreX(t), geometry.grid.centreY(doubleLine), centre);

    // 2. Percentiles.
    int levels[4][kLevelCount];
    const bool lacksColour = tileLevels(tiles, geometry, t, histograms, levels);
    const std::int64_t cellsOfPosition1 =
        static_cast<std::int64_t>(tiles.acc[t][0].cellCount) + tiles.acc[t][0].overflowCount;

    // 3. The tile's figures, by colour, less the print offset; the first line.
    TileFigures& f = tiles.rowFigures[t];
    fillTileFigures(tiles, settings, geometry, t, offset, cellsOfPosition1, levels, f);
    writeTileFirstLine(f, line, out);

    // 4. Totals (the DarkStrip tile first, so the black below includes it).
    addToTotals(tiles, geometry, t);

    // 5. Tile luminance or flux density.
    int medians[4];
    for (int p = 0; p < 4; ++p) medians[p] = levels[p][kMedianLevel];
    double tileValue = 0.0;
    const bool valueShown = tileValueOf(tiles, settings, calibration, lens, dark, t, centre,
                                        medians, lacksColour, cellsOfPosition1, tileValue);
    // The DarkStrip tile shows no value.
    f.valueShown = valueShown && !f.darkStrip;
    f.value = tileValue;

    // 6. Second line: tile value and percentiles.
    writeTileSecondLine(f, line, out);

    // 7. EPS label (the grid decides which tiles carry one).
    labels.tile[t] = TileLabel{static_cast<long long>(medians[labelPosition]) - offset, tileValue};
    labels.lastTile = t;
    tiles.rowFigureCount = t + 1;

    // 8. Reset what the tile used.
    resetTile(tiles, t);
  }
  if (tiles.storedValues) clearTileRowValues(tiles.rowValues);
}
