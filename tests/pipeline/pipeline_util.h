// Helpers for the pipeline tests: the real camera files beside the project, the
// outside tools that turn them into glowtab's inputs, a reader for the graymaps
// they write, and a small model of the statistics tables worked out from a
// graymap's samples without any of glowtab's code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace pipeline {

// The folder of real camera files (by default beside the project's source folder).
inline std::string dataDir() { return GLOWTAB_DATA_DIR; }

inline bool haveData(const std::string& relative) {
  return e2e::fileExists(dataDir() + "/" + relative);
}

// Quotes a path for the shell.
inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command line; true when it exits with status 0.
inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// printf into a std::string (for building expected table lines in the tests).
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// A temporary folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() : path_(e2e::makeTempDir()) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A binary graymap as read back from a file.
struct Graymap {
  int width = 0;
  int height = 0;
  int maxval = 0;
  std::vector<std::uint16_t> samples;  // row by row
  std::uint16_t at(int x, int y) const {
    return samples[static_cast<std::size_t>(y) * width + x];
  }
};

// Reads a "P5" graymap (header tokens separated by white space, "#" comments).
inline std::optional<Graymap> readGraymap(const std::string& path) {
  const std::string bytes = e2e::readFile(path);
  std::size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      char c = bytes[pos];
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  if (token() != "P5") return std::nullopt;
  Graymap g;
  g.width = std::stoi(token());
  g.height = std::stoi(token());
  g.maxval = std::stoi(token());
  ++pos;  // the single white-space character after the maximum
  const int bytesPerSample = g.maxval > 255 ? 2 : 1;
  const std::size_t count = static_cast<std::size_t>(g.width) * g.height;
  if (bytes.size() < pos + count * bytesPerSample) return std::nullopt;
  g.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + pos + i * bytesPerSample);
    g.samples[i] = bytesPerSample == 2 ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : b[0];
  }
  return g;
}

// The first line of a file (the magic number of a netpbm image).
inline std::string firstLine(const std::string& path) {
  std::string bytes = e2e::readFile(path).substr(0, 64);
  return bytes.substr(0, bytes.find('\n'));
}

// ---------------------------------------------------------------------------
// The statistics tables of a run without exposure data, worked out directly
// from the samples: tile lines, histograms, percentiles, dark level, summary.

struct RunOptions {
  int tileWidth = 32;
  int tileHeight = 32;
  int bitShift = 0;           // -P
  int blackLevel = 0;         // -D<number>
  std::optional<int> flatDark;  // a dark frame whose every sample is this value
  int overfullLimit = 15850;
  const Graymap* darkFrame = nullptr;  // a dark frame of the same size, instead of a flat one
};

// Top of the histograms: a larger value is counted there, but keeps its true
// value in the sums, minima and maxima.
constexpr int kTop = 15862;
constexpr int kLevels[6] = {1, 10, 50, 90, 99, 100};

struct PositionTotals {
  double sum = 0;
  std::int64_t cellCount = 0, nonZeroCount = 0, overflowCount = 0;
  int minimum = kTop, maximum = 0;  // kTop and 0 until a tile is added
};

// The numbers of one colour of one tile, as the tile lines print them (less
// the print offset); the average is 0 where the line prints "    0".
struct TileColourNumbers {
  int minimum = 0, maximum = 0, p10 = 0, p50 = 0, p90 = 0;
  std::int64_t average = 0, overfull = 0, nonZero = 0;
};
struct TileNumbers {
  int row = 0, column = 0;
  bool darkStrip = false;
  std::int64_t count = 0;
  TileColourNumbers colours[4];  // by position 1 to 4
};
// A row of a lossless histogram: the value less the dark level and the counts
// of positions 1 to 4.
struct HistogramNumbers {
  int value = 0;
  std::int64_t counts[4] = {};
};

struct ExpectedTables {
  bool darkStrip = false;
  int doubleLines = 0;
  int darkLevel = 0;
  long double darkMean = 0;
  std::vector<std::string> tileLines;   // first line, then the second line from column 11
  std::vector<std::string> histogram;   // lines of the image histogram
  std::vector<std::string> stripHistogram;
  std::vector<std::string> percentileRows;
  // The same tables as numbers.
  std::vector<TileNumbers> tiles;
  std::vector<HistogramNumbers> histogramRows, stripHistogramRows;
  int percentiles[6][4] = {};  // by level and position, less the dark level
  PositionTotals totals[4];
  std::int64_t stripSum = 0, stripCount = 0;
  int stripMinimum = kTop, stripMaximum = 0;
  long double average(int p) const {  // per-colour average less the dark level
    const auto& t = totals[p];
    return (static_cast<long double>(t.sum) - static_cast<long double>(t.cellCount) * darkLevel) /
           static_cast<long double>(t.nonZeroCount);
  }
};

// Value at a percentile level of sorted cell values: the first value whose
// running count reaches the threshold (the smallest value for a threshold 0),
// counted at kTop when it lies above.
inline int levelValue(const std::vector<int>& sorted, std::int64_t threshold) {
  if (sorted.empty()) return kTop;
  int v;
  if (threshold <= 0)
    v = sorted.front();
  else if (threshold > static_cast<std::int64_t>(sorted.size()))
    v = sorted.back();
  else
    v = sorted[static_cast<std::size_t>(threshold - 1)];
  return std::min(v, kTop);
}

inline ExpectedTables expectedTables(const Graymap& g, const RunOptions& o) {
  ExpectedTables e;
  // Camera raw graymaps (a maximum other than 65535) keep 12 masked top rows
  // and the masked DarkStrip in tile column 0.
  const bool classic = g.maxval != 65535 && g.maxval > 255;
  const int topSkip = classic ? 12 : 0;
  e.darkStrip = classic;
  e.doubleLines = g.height / 2 - topSkip / 2;
  const int cells = g.width / 2;
  const int tw = o.tileWidth, th = o.tileHeight;
  const int tileColumns = cells / tw + (cells % tw ? 1 : 0);
  const bool dark = o.flatDark.has_value() || o.darkFrame != nullptr;
  const int offset = dark ? 512 : 0;
  const int pedestal = dark ? 512 : o.blackLevel;

  std::vector<std::vector<int>> imageValues(4);
  std::vector<std::vector<std::int64_t>> stripHist(4, std::vector<std::int64_t>(kTop + 1));
  int row = 0;
  for (int first = 0; first < e.doubleLines; first += th) {
    ++row;
    const int last = std::min(first + th, e.doubleLines);
    for (int t = 0; t < tileColumns; ++t) {
      const bool strip = e.darkStrip && t == 0;
      std::vector<int> values[4];
      std::int64_t sum[4] = {}, cellCount[4] = {}, nonZero[4] = {}, overflow[4] = {};
      for (int d = first; d < last; ++d) {
        const int ya = topSkip + 2 * d;
        for (int x = t * tw; x < std::min((t + 1) * tw, cells); ++x) {
          const int raw[4] = {g.at(2 * x, ya), g.at(2 * x + 1, ya), g.at(2 * x, ya + 1),
                              g.at(2 * x + 1, ya + 1)};
          for (int p = 0; p < 4; ++p) {
            const int u = raw[p] >> o.bitShift;
            int c = u;
            if (dark) {
              const int d = o.darkFrame ? o.darkFrame->at(2 * x + p % 2, ya + p / 2) : *o.flatDark;
              const auto r = static_cast<std::int16_t>(u + 512 - (d >> o.bitShift));
              c = std::max<int>(r, 0);
            }
            const int v = c;                   // sums, minimum, maximum
            const int h = std::min(c, kTop);   // histograms
            if (u >= o.overfullLimit) {
              ++overflow[p];
            } else if (x > 0 || !e.darkStrip) {
              if (v > 0) sum[p] += v;
              if (u > 0) ++nonZero[p];
              ++cellCount[p];
            }
            values[p].push_back(v);
            if (strip) {
              if (x > 0) ++stripHist[p][h];
            } else {
              imageValues[p].push_back(h);
            }
          }
        }
      }
      std::string first_line = format("%2d%3d%5lld", row, t, (long long)(cellCount[0] + overflow[0]));
      std::string second_line;
      TileNumbers numbers;
      numbers.row = row;
      numbers.column = t;
      numbers.darkStrip = strip;
      numbers.count = cellCount[0] + overflow[0];
      for (int p = 0; p < 4; ++p) {
        std::sort(values[p].begin(), values[p].end());
        const int minimum = values[p].front(), maximum = values[p].back();
        const std::int64_t n = cellCount[p] + overflow[p];
        TileColourNumbers& cn = numbers.colours[p];
        cn.minimum = minimum - offset;
        cn.maximum = maximum - offset;
        cn.average = nonZero[p] == 0 ? 0 : (sum[p] - cellCount[p] * offset) / nonZero[p];
        cn.overfull = overflow[p];
        cn.nonZero = nonZero[p];
        cn.p10 = levelValue(values[p], 10 * n / 100) - offset;
        cn.p50 = levelValue(values[p], 50 * n / 100) - offset;
        cn.p90 = levelValue(values[p], 90 * n / 100) - offset;
        first_line += format("%6d", minimum - offset);
        first_line += nonZero[p] == 0
                          ? std::string("    0")
                          : format("%5lld", (long long)((sum[p] - cellCount[p] * offset) / nonZero[p]));
        first_line += format("%5d%5lld", maximum - offset, (long long)overflow[p]);
        second_line += format("%6d%5d%5d%5lld", levelValue(values[p], 10 * n / 100) - offset,
                              levelValue(values[p], 50 * n / 100) - offset,
                              levelValue(values[p], 90 * n / 100) - offset, (long long)nonZero[p]);
        if (nonZero[p] > 0) {
          // The first tile added gives the totals its minimum and maximum.
          if (strip) {
            const bool firstTile = e.stripCount == 0;
            e.stripSum += sum[p];
            e.stripCount += cellCount[p];
            e.stripMinimum = firstTile ? minimum : std::min(e.stripMinimum, minimum);
            e.stripMaximum = firstTile ? maximum : std::max(e.stripMaximum, maximum);
          } else {
            auto& tot = e.totals[p];
            const bool firstTile = tot.nonZeroCount == 0;
            tot.sum += static_cast<double>(sum[p]);
            tot.cellCount += cellCount[p];
            tot.nonZeroCount += nonZero[p];
            tot.minimum = firstTile ? minimum : std::min(tot.minimum, minimum);
            tot.maximum = firstTile ? maximum : std::max(tot.maximum, maximum);
          }
        }
        if (!strip) e.totals[p].overflowCount += overflow[p];
      }
      e.tileLines.push_back(first_line);
      e.tileLines.push_back(second_line);
      e.tiles.push_back(numbers);
    }
  }

  if (dark || !e.darkStrip) {
    e.darkLevel = pedestal;
    e.darkMean = pedestal;
  } else if (e.stripCount > 0) {
    e.darkLevel = static_cast<int>(e.stripSum / e.stripCount);
    e.darkMean = static_cast<long double>(e.stripSum) / e.stripCount;
  }

  // Whole-image histogram and the percentile walk over it, from the smallest
  // to the largest value of the totals as far as the histogram reaches.
  int low = kTop, high = 0;
  for (const auto& t : e.totals) {
    low = std::min(low, t.minimum);
    high = std::max(high, t.maximum);
  }
  high = std::min(high, kTop);
  std::vector<std::vector<std::int64_t>> hist(4, std::vector<std::int64_t>(kTop + 1));
  for (int p = 0; p < 4; ++p)
    for (int v : imageValues[p]) ++hist[p][v];
  std::int64_t threshold[4][6], running[4] = {};
  int found[4][6], next[4] = {};
  for (int p = 0; p < 4; ++p) {
    const std::int64_t n = e.totals[p].cellCount + e.totals[p].overflowCount;
    for (int i = 0; i < 6; ++i)
      threshold[p][i] = static_cast<std::int64_t>(kLevels[i] * 0.01L * static_cast<long double>(n));
  }
  // Levels still open after the walk take its last value.
  const int lastValue = low <= high ? high : low;
  for (int v = low; v <= high; ++v) {
    if (!hist[0][v] && !hist[1][v] && !hist[2][v] && !hist[3][v]) continue;
    e.histogram.push_back(format("%4d%7lld%7lld%7lld%7lld", v - e.darkLevel, (long long)hist[0][v],
                                 (long long)hist[1][v], (long long)hist[2][v],
                                 (long long)hist[3][v]));
    e.histogramRows.push_back({v - e.darkLevel, {hist[0][v], hist[1][v], hist[2][v], hist[3][v]}});
    for (int p = 0; p < 4; ++p) {
      running[p] += hist[p][v];
      while (next[p] < 6 && threshold[p][next[p]] <= running[p]) found[p][next[p]++] = v;
    }
  }
  for (int p = 0; p < 4; ++p)
    while (next[p] < 6) found[p][next[p]++] = lastValue;
  for (int i = 0; i < 6; ++i)
    for (int p = 0; p < 4; ++p) e.percentiles[i][p] = found[p][i] - e.darkLevel;
  for (int i = 0; i < 6; ++i)
    e.percentileRows.push_back(format("%3d%6d%6d%6d%6d", kLevels[i], found[0][i] - e.darkLevel,
                                      found[1][i] - e.darkLevel, found[2][i] - e.darkLevel,
                                      found[3][i] - e.darkLevel));
  if (e.darkStrip) {
    for (int v = std::min(e.stripMinimum, kTop); v <= std::min(e.stripMaximum, kTop); ++v) {
      if (!stripHist[0][v] && !stripHist[1][v] && !stripHist[2][v] && !stripHist[3][v]) continue;
      e.stripHistogram.push_back(format("%4d%6lld%6lld%6lld%6lld", v - e.darkLevel,
                                        (long long)stripHist[0][v], (long long)stripHist[1][v],
                                        (long long)stripHist[2][v], (long long)stripHist[3][v]));
      e.stripHistogramRows.push_back(
          {v - e.darkLevel, {stripHist[0][v], stripHist[1][v], stripHist[2][v], stripHist[3][v]}});
    }
  }
  return e;
}

// The lines of text strictly between the line equal to `after` and the next
// empty line (or the end).
inline std::vector<std::string> blockAfter(const std::vector<std::string>& lines,
                                           const std::string& after) {
  std::vector<std::string> block;
  auto it = std::find(lines.begin(), lines.end(), after);
  if (it == lines.end()) return block;
  for (++it; it != lines.end() && !it->empty(); ++it) block.push_back(*it);
  return block;
}

// The number written right after `label` in line (0 when there is none).
inline double numberAfter(const std::string& line, const std::string& label) {
  std::size_t at = line.find(label);
  if (at == std::string::npos) return 0.0;
  return std::strtod(line.c_str() + at + label.size(), nullptr);
}

}  // namespace pipeline
