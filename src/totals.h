// Whole-image totals gathered by the tile-row step and read after the pass by
// the dark settling, the histograms, the light lines and the overview line.
#pragma once

#include <cstdint>

#include "table_limits.h"

// Widens a value range by low..high. Every range starts unset, with its
// minimum at kValueTop above its maximum of 0; while it is unset the first
// values replace the minimum, so a range of values that all lie above
// kValueTop shows its own minimum.
template <typename T, typename V>
inline void widenRange(T& minimum, T& maximum, V low, V high) {
  if (low < minimum || minimum > maximum) minimum = static_cast<T>(low);
  if (high > maximum) maximum = static_cast<T>(high);
}

// Per cell position, over every tile but the DarkStrip.
struct ImageTotals {
  double sum = 0.0;
  std::int64_t cellCount = 0;
  std::int64_t nonZeroCount = 0;
  std::int32_t minimum = limits::kValueTop;
  std::int32_t maximum = 0;
  std::int64_t overflowCount = 0;
};

// Over the DarkStrip tiles of every row and all four positions together.
struct DarkStripTotals {
  std::int64_t sum = 0;
  std::int64_t count = 0;
  std::uint16_t minimum = limits::kValueTop;
  std::uint16_t maximum = 0;
};
