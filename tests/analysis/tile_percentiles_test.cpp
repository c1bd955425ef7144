// Tile percentiles from stored values against the walk over a per-value
// histogram from the tile's minimum to its maximum, on tiles of many shapes and
// value spreads.
#include "analysis/tile_percentiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using tile_percentiles::kLevelCount;
constexpr int kLevels[kLevelCount] = {1, 10, 50, 90, 99, 100};

// The histogram walk: a level takes the first value at which the running count
// reaches its threshold; levels left open take the maximum, or the minimum for
// a tile without values.
void walkLevels(const std::vector<std::uint16_t>& values, const std::int64_t threshold[kLevelCount],
                int out[kLevelCount]) {
  std::vector<std::uint32_t> counts(limits::kValueCount, 0);
  int minimum = limits::kValueTop;
  int maximum = 0;
  for (std::uint16_t v : values) {
    const int c = std::min<int>(v, limits::kValueTop);
    ++counts[c];
    minimum = std::min(minimum, c);
    maximum = std::max(maximum, c);
  }
  int next = 0;
  std::int64_t running = 0;
  for (int v = minimum; v <= maximum && next < kLevelCount; ++v) {
    running += counts[v];
    while (next < kLevelCount && threshold[next] <= running) out[next++] = v;
  }
  while (next < kLevelCount) out[next++] = minimum > maximum ? minimum : maximum;
}

struct Tile {
  int cells;       // cells of the row
  int lines;       // stored double lines
  int x0, x1;      // the tile's cells
  int uncounted;   // values of the tile that N leaves out (the DarkStrip's first cell)
};

// Fills a row with values from `draw`, runs both ways for the tile, compares.
template <typename Draw>
void checkTile(const Tile& tile, Draw draw) {
  TileRowValues row;
  setupTileRowValues(row, tile.cells, tile.lines);
  std::vector<std::uint16_t> byPosition[4];
  for (int line = 0; line < tile.lines; ++line) {
    for (int x = 0; x < tile.cells; ++x) {
      std::uint16_t v[4];
      for (int p = 0; p < 4; ++p) v[p] = draw(p, x, line);
      storeCellValues(row, x, v);
      if (x >= tile.x0 && x < tile.x1)
        for (int p = 0; p < 4; ++p) byPosition[p].push_back(v[p]);
    }
    endTileRowLine(row);
  }
  TileLevelsQuery query;
  query.x0 = tile.x0;
  query.x1 = tile.x1;
  int expected[4][kLevelCount];
  for (int p = 0; p < 4; ++p) {
    const std::int64_t n =
        std::max<std::int64_t>(static_cast<std::int64_t>(byPosition[p].size()) - tile.uncounted, 0);
    for (int i = 0; i < kLevelCount; ++i) query.thresholds[p][i] = kLevels[i] * n / 100;
    walkLevels(byPosition[p], query.thresholds[p], expected[p]);
    query.minimum[p] = limits::kValueTop;
    query.maximum[p] = 0;
    for (std::uint16_t v : byPosition[p]) {
      query.minimum[p] = std::min<int>(query.minimum[p], std::min<int>(v, limits::kValueTop));
      query.maximum[p] = std::max<int>(query.maximum[p], std::min<int>(v, limits::kValueTop));
    }
  }
  // The tile's values are counted into a histogram that holds counts already,
  // its first cell of each line left out when N leaves values out.
  const std::size_t tableSize = 4 * static_cast<std::size_t>(limits::kValueCount);
  std::vector<std::uint32_t> histogram(tableSize, 0), expectedHistogram(tableSize, 0);
  for (std::size_t i = 0; i < tableSize; i += 997) histogram[i] = expectedHistogram[i] = 3;
  query.firstCellApart = tile.uncounted > 0;
  for (int p = 0; p < 4; ++p) {
    query.histogram[p] = histogram.data() + static_cast<std::size_t>(p) * limits::kValueCount;
    const std::size_t width = static_cast<std::size_t>(tile.x1 - tile.x0);
    for (std::size_t k = 0; k < byPosition[p].size(); ++k) {
      if (query.firstCellApart && k % width == 0) continue;
      ++expectedHistogram[static_cast<std::size_t>(p) * limits::kValueCount +
                          std::min<std::size_t>(byPosition[p][k], limits::kValueTop)];
    }
  }
  int got[4][kLevelCount];
  tilePercentileLevels(row, query, got);
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < kLevelCount; ++i)
      ASSERT_EQ(got[p][i], expected[p][i])
          << "position " << p << " level " << kLevels[i] << " tile " << tile.x0 << ".."
          << tile.x1 << " of " << tile.cells << " x " << tile.lines;
  ASSERT_EQ(histogram, expectedHistogram)
      << "tile " << tile.x0 << ".." << tile.x1 << " of " << tile.cells << " x " << tile.lines;
}

TEST(TileRowSelection, MatchTheHistogramWalkOnRandomTiles) {
  std::mt19937 rng(15);
  // Value spreads: 14-bit spread, a narrow 12-bit band, a handful of values,
  // values around the bucket edges, and the ends of the range with clipped tops.
  auto spread = [&](int kind) -> std::uint16_t {
    switch (kind) {
      case 0: return static_cast<std::uint16_t>(2048 + rng() % 13953);
      case 1: return static_cast<std::uint16_t>(300 + rng() % 40);
      case 2: return static_cast<std::uint16_t>((rng() % 4) * 1000);
      case 3: return static_cast<std::uint16_t>(128 * (1 + rng() % 5) - 1 + rng() % 2);
      default: {
        const unsigned r = rng() % 3;
        return static_cast<std::uint16_t>(r == 0 ? 0 : r == 1 ? limits::kValueTop : 65535);
      }
    }
  };
  const Tile shapes[] = {
      {40, 32, 0, 32, 0},   {40, 32, 32, 40, 0},  {40, 32, 0, 32, 32},  // 32: a DarkStrip
      {5, 1, 0, 5, 0},      {5, 1, 2, 3, 0},      {3, 2, 1, 3, 0},
      {100, 7, 10, 35, 0},  {64, 64, 0, 64, 0},   {2, 1, 0, 2, 1},
      {200, 50, 0, 200, 0},  // wide range counted in one table
  };
  for (int kind = 0; kind < 5; ++kind)
    for (const Tile& t : shapes)
      for (int repeat = 0; repeat < 3; ++repeat)
        checkTile(t, [&](int, int, int) { return spread(kind); });
  // Positions of different spreads in one tile: narrow ones beside wide ones,
  // and four narrow ones of different ranges.
  for (int shift = 0; shift < 5; ++shift)
    for (const Tile& t : shapes)
      checkTile(t, [&](int p, int, int) { return spread((p + shift) % 5); });
  for (const Tile& t : shapes)
    checkTile(t, [&](int p, int, int) { return spread(p % 2 == 0 ? 1 : 3); });
}

TEST(TileRowSelection, EdgeCasesOfTheWalk) {
  // One value everywhere: every level takes it.
  checkTile({8, 4, 0, 8, 0}, [](int, int, int) { return std::uint16_t{777}; });
  // Five cells 1..5 give 10/50/90 % values 1, 2, 4; four cells 1..4 give 1, 2, 3.
  checkTile({5, 1, 0, 5, 0}, [](int, int x, int) { return static_cast<std::uint16_t>(x + 1); });
  checkTile({4, 1, 0, 4, 0}, [](int, int x, int) { return static_cast<std::uint16_t>(x + 1); });
  // One value holding more cells than lie between two thresholds.
  checkTile({10, 10, 0, 10, 0},
            [](int, int x, int) { return static_cast<std::uint16_t>(x < 8 ? 50 : 9000); });
  // Positions differ from each other.
  checkTile({16, 3, 4, 12, 0},
            [](int p, int x, int l) { return static_cast<std::uint16_t>(p * 4000 + x * 7 + l); });
  // A tile whose N counts none of its values: every threshold is 0.
  checkTile({3, 1, 0, 3, 3}, [](int, int x, int) { return static_cast<std::uint16_t>(9 - x); });

  // Known values, to pin the semantics down without the reference walk.
  TileRowValues row;
  setupTileRowValues(row, 5, 1);
  for (int x = 0; x < 5; ++x) {
    const std::uint16_t v[4] = {static_cast<std::uint16_t>(x + 1), 3, 0, 65535};
    storeCellValues(row, x, v);
  }
  endTileRowLine(row);
  TileLevelsQuery query;
  query.x1 = 5;
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kLevelCount; ++i) query.thresholds[p][i] = kLevels[i] * 5 / 100;
    query.minimum[p] = p == 0 ? 1 : p == 1 ? 3 : p == 2 ? 0 : limits::kValueTop;
    query.maximum[p] = p == 0 ? 5 : query.minimum[p];
  }
  int levels[4][kLevelCount];
  tilePercentileLevels(row, query, levels);
  EXPECT_EQ(levels[0][1], 1);
  EXPECT_EQ(levels[0][2], 2);
  EXPECT_EQ(levels[0][3], 4);
  EXPECT_EQ(levels[0][5], 5);
  EXPECT_EQ(levels[1][0], 3);
  EXPECT_EQ(levels[2][5], 0);
  EXPECT_EQ(levels[3][2], limits::kValueTop);  // clipped at the top of the range
}

// A minimum and maximum that do not cover every value of the tile still let
// the histogram count every value (the levels then need not be the walk's).
TEST(TileRowSelection, TheHistogramCountsValuesOutsideTheGivenRange) {
  // Four narrow ranges share one table; beside a wide one each has its own.
  for (const bool wideThird : {false, true}) {
    TileRowValues row;
    setupTileRowValues(row, 6, 2);
    for (int line = 0; line < 2; ++line) {
      for (int x = 0; x < 6; ++x) {
        const auto v = static_cast<std::uint16_t>(10 + x + 20 * line);
        const std::uint16_t values[4] = {v, v, 5000, v};
        storeCellValues(row, x, values);
      }
      endTileRowLine(row);
    }
    std::vector<std::uint32_t> histogram(4 * static_cast<std::size_t>(limits::kValueCount), 0);
    TileLevelsQuery query;
    query.x1 = 6;
    for (int p = 0; p < 4; ++p) {
      query.minimum[p] = p != 2 ? 11 : wideThird ? 0 : 4990;
      query.maximum[p] = p != 2 ? 12 : wideThird ? 9000 : 5010;
      query.histogram[p] = histogram.data() + static_cast<std::size_t>(p) * limits::kValueCount;
    }
    int levels[4][kLevelCount];
    tilePercentileLevels(row, query, levels);
    for (int p = 0; p < 4; ++p) {
      const std::uint32_t* h = query.histogram[p];
      if (p == 2) {
        EXPECT_EQ(h[5000], 12u);
        continue;
      }
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(h[10 + x], 1u) << "position " << p << " value " << 10 + x;
        EXPECT_EQ(h[30 + x], 1u) << "position " << p << " value " << 30 + x;
      }
    }
    EXPECT_EQ(std::count(histogram.begin(), histogram.end(), 0u),
              static_cast<long>(histogram.size()) - 3 * 12 - 1);
  }
}

TEST(TileRowSelection, EmptyTileAndRowReuse) {
  TileRowValues row;
  setupTileRowValues(row, 4, 2);
  TileLevelsQuery query;
  query.x1 = 4;
  int levels[4][kLevelCount];
  tilePercentileLevels(row, query, levels);
  for (auto& l : levels)
    for (int v : l) EXPECT_EQ(v, limits::kValueTop);

  // A second row after clearing sees only its own values.
  const std::uint16_t high[4] = {900, 900, 900, 900};
  const std::uint16_t low[4] = {5, 5, 5, 5};
  for (int x = 0; x < 4; ++x) storeCellValues(row, x, high);
  endTileRowLine(row);
  clearTileRowValues(row);
  for (int x = 0; x < 4; ++x) storeCellValues(row, x, low);
  endTileRowLine(row);
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < kLevelCount; ++i) query.thresholds[p][i] = kLevels[i] * 4 / 100;
    query.minimum[p] = query.maximum[p] = 5;
  }
  tilePercentileLevels(row, query, levels);
  for (auto& l : levels)
    for (int v : l) EXPECT_EQ(v, 5);
  // More lines than the row holds are not stored.
  clearTileRowValues(row);
  for (int line = 0; line < 3; ++line) {
    for (int x = 0; x < 4; ++x) storeCellValues(row, x, line == 2 ? high : low);
    endTileRowLine(row);
  }
  EXPECT_EQ(row.lines, 2);
}

TEST(TileRowSelection, BufferBudget) {
  EXPECT_TRUE(tileRowValuesFit(721, 32));
  EXPECT_TRUE(tileRowValuesFit(4609, 32));
  EXPECT_FALSE(tileRowValuesFit(721, 65535));
  EXPECT_FALSE(tileRowValuesFit(0, 32));
}

}  // namespace
