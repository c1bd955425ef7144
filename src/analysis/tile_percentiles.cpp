// Percentile levels of a tile from its stored values, position by position:
// one count over the value range when it is narrow, else a count by buckets and
// a second one of the values in the buckets that hold a level.
#include "analysis/tile_percentiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using tile_percentiles::kLevelCount;

constexpr int kLowBits = 7;
constexpr int kBuckets = (limits::kValueTop >> kLowBits) + 1;
// A value range up to this many values, or up to kDirectPerValue times the
// tile's values, is counted in one table of the range: walking, clearing and
// adding it to a histogram, eight counts at a time, costs less than the second
// count (and the count of every value into the histogram).
constexpr int kDirectRange = 4096;
constexpr int kDirectPerValue = 4;

// One position's values in the tile: `lines` runs of `width` values, four
// apart, `stride` apart from run to run.
struct Strided {
  const std::uint16_t* first;
  std::size_t width;   // values per run (cells of the tile)
  std::size_t stride;  // entries from one run to the next
  int lines;
};

template <typename Visit>
inline void forEachValue(const Strided& s, Visit visit) {
  for (int line = 0; line < s.lines; ++line) {
    const std::uint16_t* v = s.first + static_cast<std::size_t>(line) * s.stride;
    const std::uint16_t* end = v + s.width * 4;
    for (; v != end; v += 4) visit(*v);
  }
}

// The same values, the two halves of each run taken in turn: neighbouring cells
// often share a value, and counts of one value in a row would wait for each
// other.
template <typename Visit>
inline void forEachValueInTurn(const Strided& s, Visit visit) {
  const std::size_t half = s.width / 2;
  for (int line = 0; line < s.lines; ++line) {
    const std::uint16_t* a = s.first + static_cast<std::size_t>(line) * s.stride;
    const std::uint16_t* b = a + half * 4;
    for (std::size_t i = 0; i < half; ++i) {
      visit(a[4 * i]);
      visit(b[4 * i]);
    }
    if (s.width % 2 != 0) visit(b[4 * half]);
  }
}

// Ranks (0-based, in increasing order of value) of the six levels of n values.
void levelRanks(const std::int64_t thresholds[kLevelCount], std::int64_t n,
                std::int64_t rank[kLevelCount]) {
  for (int i = 0; i < kLevelCount; ++i)
    rank[i] = std::clamp<std::int64_t>(thresholds[i], 1, n) - 1;
}

// Value of each rank from counts[0 .. size) of the values base .. base + size - 1;
// a rank that falls below the previous one starts the count afresh.
void valuesOfRanks(const std::uint32_t* counts, int size, int base,
                   const std::int64_t rank[kLevelCount], int out[kLevelCount]) {
  int v = 0;
  std::int64_t below = 0;  // values counted before v
  for (int i = 0; i < kLevelCount; ++i) {
    if (rank[i] < below) {
      v = 0;
      below = 0;
    }
    while (v < size - 1 && below + counts[v] <= rank[i]) below += counts[v++];
    out[i] = base + v;
  }
}

bool ranksInOrder(const std::int64_t rank[kLevelCount]) {
  for (int i = 1; i < kLevelCount; ++i)
    if (rank[i] < rank[i - 1]) return false;
  return true;
}

// The values of the ranks from counts[0 .. size) of the values base .. base +
// size - 1, as valuesOfRanks gives them, with the counts added to histogram
// (its entries base .. base + size - 1, when given) and cleared on the way;
// returns how many values the table held. Eight counts at a time: a block whose
// sum leaves the next rank beyond it is passed over whole.
std::int64_t takeCounts(std::uint32_t* counts, int size, int base,
                        const std::int64_t rank[kLevelCount], int out[kLevelCount],
                        std::uint32_t* histogram) {
  if (!ranksInOrder(rank)) {
    valuesOfRanks(counts, size, base, rank, out);
    std::int64_t held = 0;
    for (int v = 0; v < size; ++v) {
      held += counts[v];
      if (histogram != nullptr) histogram[base + v] += counts[v];
      counts[v] = 0;
    }
    return held;
  }
  using Four = std::uint32_t __attribute__((vector_size(16)));
  constexpr std::int64_t kNone = INT64_MAX;
  std::uint32_t* into = histogram != nullptr ? histogram + base : nullptr;
  std::int64_t running = 0;  // values counted before the current block
  int next = 0;
  std::int64_t nextRank = rank[0];
  // Gives the levels whose rank the running count has passed value v.
  auto levelsAt = [&](int v) {
    while (running > nextRank) {
      out[next++] = base + v;
      nextRank = next < kLevelCount ? rank[next] : kNone;
    }
  };
  int v = 0;
  for (; v + 8 <= size; v += 8) {
    Four lo, hi;
    std::memcpy(&lo, counts + v, sizeof lo);
    std::memcpy(&hi, counts + v + 4, sizeof hi);
    std::memset(counts + v, 0, 2 * sizeof lo);
    if (into != nullptr) {
      Four a, b;
      std::memcpy(&a, into + v, sizeof a);
      std::memcpy(&b, into + v + 4, sizeof b);
      a += lo;
      b += hi;
      std::memcpy(into + v, &a, sizeof a);
      std::memcpy(into + v + 4, &b, sizeof b);
    }
    const Four pair = lo + hi;
    const std::int64_t sum = static_cast<std::int64_t>(pair[0]) + pair[1] + pair[2] + pair[3];
    if (running + sum <= nextRank) {
      running += sum;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      running += lo[k];
      levelsAt(v + k);
    }
    for (int k = 0; k < 4; ++k) {
      running += hi[k];
      levelsAt(v + 4 + k);
    }
  }
  for (; v < size; ++v) {
    const std::uint32_t c = counts[v];
    counts[v] = 0;
    if (into != nullptr) into[v] += c;
    running += c;
    levelsAt(v);
  }
  while (next < kLevelCount) out[next++] = base + size - 1;
  return running;
}

// Counts into histogram the values of s outside from .. from + span - 1 (which
// a count over that range leaves out).
void countOutside(const Strided& s, unsigned from, unsigned span, std::uint32_t* histogram) {
  forEachValue(s, [&](unsigned v) {
    if (v - from >= span) ++histogram[v];
  });
}

// Narrow range minimum .. maximum: one count, index value - minimum.
void directLevels(TileRowValues& row, const Strided& s, int minimum, int maximum,
                  const std::int64_t rank[kLevelCount], int out[kLevelCount],
                  std::uint32_t* histogram) {
  const int size = maximum - minimum + 1;
  std::uint32_t* counts = row.counts.data();
  const unsigned span = static_cast<unsigned>(size);
  forEachValueInTurn(s, [&](unsigned v) {
    const unsigned i = v - static_cast<unsigned>(minimum);
    if (i < span) ++counts[i];
  });
  const std::int64_t held = takeCounts(counts, size, minimum, rank, out, histogram);
  if (histogram != nullptr && held != static_cast<std::int64_t>(s.width) * s.lines)
    countOutside(s, static_cast<unsigned>(minimum), span, histogram);
}

// Wide range: counts by bucket, then the values of the buckets that hold a level,
// gathered and counted by value.
void bucketLevels(TileRowValues& row, const Strided& s, const std::int64_t rank[kLevelCount],
                  int out[kLevelCount], std::uint32_t* histogram) {
  std::uint32_t buckets[kBuckets] = {};
  if (histogram != nullptr) {
    forEachValueInTurn(s, [&](unsigned v) {
      ++buckets[v >> kLowBits];
      ++histogram[v];
    });
  } else {
    forEachValueInTurn(s, [&](unsigned v) { ++buckets[v >> kLowBits]; });
  }

  // The bucket of each rank, and the values in the buckets before it.
  int bucketOf[kLevelCount];
  std::int64_t belowBucket[kLevelCount];
  std::uint8_t wanted[kBuckets] = {};
  int b = 0;
  std::int64_t below = 0;
  for (int i = 0; i < kLevelCount; ++i) {
    if (rank[i] < below) {
      b = 0;
      below = 0;
    }
    while (b < kBuckets - 1 && below + buckets[b] <= rank[i]) below += buckets[b++];
    bucketOf[i] = b;
    belowBucket[i] = below;
    wanted[b] = 1;
  }

  // Gather the wanted buckets' values (every value is written, only the wanted
  // ones are kept), then count them by value.
  std::uint16_t* kept = row.selected.data();
  std::size_t n = 0;
  forEachValue(s, [&](unsigned v) {
    kept[n] = static_cast<std::uint16_t>(v);
    n += wanted[v >> kLowBits];
  });
  std::uint32_t* counts = row.counts.data();
  for (std::size_t k = 0; k < n; ++k) ++counts[kept[k]];

  for (int i = 0; i < kLevelCount; ++i) {
    const int base = bucketOf[i] << kLowBits;
    const int last = std::min(base + (1 << kLowBits), limits::kValueCount) - 1;
    std::int64_t rest = rank[i] - belowBucket[i];
    int v = base;
    while (v < last && rest >= counts[v]) rest -= counts[v++];
    out[i] = v;
  }
  for (std::size_t k = 0; k < n; ++k) counts[kept[k]] = 0;
}

}  // namespace

bool tileRowValuesFit(int cells, int tileHeight) {
  if (cells <= 0 || tileHeight <= 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(cells) *
                            static_cast<std::size_t>(tileHeight) * 4 * sizeof(std::uint16_t);
  return bytes <= limits::kTileRowValueBytes;
}

void setupTileRowValues(TileRowValues& row, int cells, int tileHeight) {
  row.cells = std::max(cells, 0);
  row.capacityLines = std::max(tileHeight, 0);
  const std::size_t perPosition =
      static_cast<std::size_t>(row.cells) * static_cast<std::size_t>(row.capacityLines);
  row.values = ZeroedTable<std::uint16_t>(perPosition * 4);
  row.lines = 0;
  row.line = tileRowLineStart(row);
  // Room for the four positions' tables side by side, whatever their ranges.
  row.counts = ZeroedTable<std::uint32_t>(4 * static_cast<std::size_t>(limits::kValueCount));
  row.selected = ZeroedTable<std::uint16_t>(perPosition);
}

void tilePercentileLevels(TileRowValues& row, const TileLevelsQuery& query,
                          int levels[4][kLevelCount]) {
  const int x0 = std::clamp(query.x0, 0, row.cells);
  const int x1 = std::clamp(query.x1, x0, row.cells);
  const std::int64_t n = static_cast<std::int64_t>(x1 - x0) * row.lines;
  if (n == 0) {
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < kLevelCount; ++i) levels[p][i] = limits::kValueTop;
    return;
  }
  std::int64_t rank[4][kLevelCount];
  int minimum[4];
  int size[4];
  bool direct[4];
  std::size_t directTotal = 0;
  for (int p = 0; p < 4; ++p) {
    levelRanks(query.thresholds[p], n, rank[p]);
    minimum[p] = std::clamp(query.minimum[p], 0, limits::kValueTop);
    const int maximum = std::clamp(query.maximum[p], minimum[p], limits::kValueTop);
    size[p] = maximum - minimum[p] + 1;
    direct[p] = size[p] <= kDirectRange || size[p] <= kDirectPerValue * n;
    directTotal += static_cast<std::size_t>(size[p]);
  }
  const std::size_t width = static_cast<std::size_t>(x1 - x0);
  const std::size_t stride = static_cast<std::size_t>(row.cells) * 4;
  const std::uint16_t* first = row.values.data() + static_cast<std::size_t>(x0) * 4;

  if (direct[0] && direct[1] && direct[2] && direct[3] && directTotal <= row.counts.size()) {
    // Every position's range is narrow: the four tables side by side, counted in
    // one pass over the tile's cells (the four counts of a cell do not wait for
    // each other).
    std::uint32_t* counts[4];
    counts[0] = row.counts.data();
    for (int p = 1; p < 4; ++p) counts[p] = counts[p - 1] + size[p - 1];
    unsigned from[4];
    unsigned span[4];
    for (int p = 0; p < 4; ++p) {
      from[p] = static_cast<unsigned>(minimum[p]);
      span[p] = static_cast<unsigned>(size[p]);
    }
    for (int line = 0; line < row.lines; ++line) {
      const std::uint16_t* v = first + static_cast<std::size_t>(line) * stride;
      const std::uint16_t* end = v + width * 4;
      for (; v != end; v += 4) {
        for (int p = 0; p < 4; ++p) {
          const unsigned i = v[p] - from[p];
          if (i < span[p]) ++counts[p][i];
        }
      }
    }
    for (int p = 0; p < 4; ++p) {
      const std::int64_t held =
          takeCounts(counts[p], size[p], minimum[p], rank[p], levels[p], query.histogram[p]);
      if (query.histogram[p] != nullptr && held != n)
        countOutside(Strided{first + p, width, stride, row.lines}, from[p], span[p],
                     query.histogram[p]);
    }
  } else {
    for (int p = 0; p < 4; ++p) {
      const Strided s{first + p, width, stride, row.lines};
      if (direct[p]) {
        directLevels(row, s, minimum[p], minimum[p] + size[p] - 1, rank[p], levels[p],
                     query.histogram[p]);
      } else {
        bucketLevels(row, s, rank[p], levels[p], query.histogram[p]);
      }
    }
  }
  // The first cell of each line was counted with the others: take it back out.
  if (query.firstCellApart) {
    for (int p = 0; p < 4; ++p) {
      if (query.histogram[p] == nullptr) continue;
      for (int line = 0; line < row.lines; ++line)
        --query.histogram[p][first[static_cast<std::size_t>(line) * stride + static_cast<std::size_t>(p)]];
    }
  }
}
