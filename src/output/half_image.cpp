#include "output/half_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "colour_model.h"
#include "table_limits.h"
#include "text/text.h"

namespace {

constexpr long long kSampleTop = 65535;

// The tables of samples by value: red and blue by a 16-bit value, green by the
// sum of two.
constexpr std::size_t kRedEntries = 65536;
constexpr std::size_t kGreenEntries = 2 * 65535 + 1;
constexpr std::size_t kTableEntries = kRedEntries + kGreenEntries + 65536;
// A channel's table is filled in order of value as far as the run's values
// reach, each entry formed when it is filled; a run fills at most kFillAhead
// entries and kFillPerCell more for each cell it paints, so that a small frame
// with a few large values does not form samples it never reads. A value beyond
// the filled entries and that allowance has its sample formed on its own. A
// frame of at least limits::kHalfImageWholeTablesFrom cells has its tables
// filled whole at its first line instead, so that its lines are painted
// without testing the filled range.
constexpr long long kFillAhead = limits::kHalfImageFillAhead;
constexpr long long kFillPerCell = limits::kHalfImageFillPerCell;
// The last entry of each channel's table.
constexpr int kTableTop[3] = {static_cast<int>(kRedEntries) - 1, static_cast<int>(kGreenEntries) - 1,
                              65535};

// Matrix rows (0-based): 0 R, 1 the green sum (RGB) or G (YCGM), 2 B, 3 Y, 4 C, 5 M.
constexpr int kRowR = 0, kRowGreen = 1, kRowB = 2, kRowY = 3, kRowC = 4, kRowM = 5;

// A channel sum scaled by the multiplier, rounded halves to even; values that
// do not fit 16 bits are clamped to 65535, sums at or below 0 give 0.
//
// The rounding is the one addition of 2^63: the sum of 2^63 and a value in
// 0 .. 65536 has an ulp of 1, so the addition rounds the value to an integer
// by the rounding mode the program runs in (to nearest, halves to even), as
// nearbyint would without saving and restoring the floating-point
// environment; the integer is then the low bits of the sum's significand.
unsigned halfSample(long double s, unsigned multiplier) {
  static_assert(std::numeric_limits<long double>::digits == 64, "an 80-bit long double");
  if (!(s > 0.0L)) return 0;
  const long double scaled = s * static_cast<long double>(multiplier);
  if (!(scaled < 65536.0L)) return static_cast<unsigned>(kSampleTop);
  const long double shifted = scaled + 0x1p63L;
  std::uint64_t significand;
  std::memcpy(&significand, &shifted, sizeof significand);
  const std::uint64_t rounded = significand & ~(std::uint64_t{1} << 63);
  return rounded >= static_cast<std::uint64_t>(kSampleTop) ? static_cast<unsigned>(kSampleTop)
                                                           : static_cast<unsigned>(rounded);
}

}  // namespace

void fillHalfImageMatrix(HalfImage& image, const Settings& settings,
                         const ColourMultipliers& multipliers) {
  auto& m = image.halfImageMatrix;
  for (auto& r : m)
    for (double& e : r) e = 0.0;
  m[kRowR][0] = multipliers.radianceRGB[0];
  m[kRowGreen][1] = multipliers.radianceRGB[1] / 2.0;
  m[kRowB][2] = multipliers.radianceRGB[2];
  if (settings.ycgmColours) {
    // A fixed YCGM-to-RGB conversion that suits the Nikon 990.
    m[kRowY][0] = 1.3;
    m[kRowY][1] = 0.0;
    m[kRowY][2] = -1.2;
    m[kRowC][0] = -1.3;
    m[kRowC][1] = 0.0;
    m[kRowC][2] = 1.1;
    m[kRowGreen][0] = -0.325;
    m[kRowGreen][1] = 1.5;
    m[kRowGreen][2] = 0.0;
    m[kRowM][0] = 1.0;
    m[kRowM][1] = -0.75;
    m[kRowM][2] = 1.1;
  }
  for (int c = 0; c < 3; ++c) {
    // Channel c is the colour model's sum with the matrix column as weights.
    image.channelWeights[c] =
        settings.ycgmColours
            ? ColourWeights{true, {m[kRowY][c], m[kRowC][c], m[kRowGreen][c], m[kRowM][c]}}
            : ColourWeights{false, {m[kRowR][c], m[kRowGreen][c], m[kRowGreen][c], m[kRowB][c]}};
  }
}

void openHalfImage(HalfImage& image, const Settings& settings, const FrameGeometry& geometry,
                   const ColourMultipliers& multipliers) {
  if (settings.halfImageFile.empty()) return;
  image.cells = geometry.rowSamples / 2;
  image.patternCount = settings.fujiLayout ? 2 : 1;
  image.width = image.patternCount * image.cells;
  image.height = geometry.doubleLines;
  openRowBlock(image.rows, static_cast<std::size_t>(image.width) * 6);
  fillHalfImageMatrix(image, settings, multipliers);
  // The RGB system's tables by value, left uncleared until values reach them.
  if (!settings.ycgmColours) {
    image.samplesByValue = ZeroedTable<std::uint16_t>(kTableEntries, TableStart::uncleared);
    for (int& top : image.knownTop) top = -1;
    image.fillAllowance = kFillAhead;
    image.wholeTables = static_cast<long long>(image.cells) * image.height >= limits::kHalfImageWholeTablesFrom;
  }

  image.file.create(settings.halfImageFile, OutChannel::Rewrite::large);
  const std::string header =
      "P6\n" + intText(image.width, 4) + spacedIntText(image.height, 5) + "\n65535\n";
  image.file.write(header.data(), header.size());
  image.active = true;
}

namespace {

// Whether the tables by value serve the pixels: in the RGB system each channel
// has one weight and two weights of 0, and with a finite black the two zero
// terms are zeros, which leave the third term as it is (or give a zero for a
// zero, which is no sample either way). So a channel's sample depends on one
// value (the green sum for green) and is formed once per value. The tables are
// emptied when the black or the multiplier differs from theirs.
bool tablesServe(HalfImage& image, const Settings& settings, double black) {
  if (settings.ycgmColours || !std::isfinite(static_cast<long double>(black))) return false;
  const unsigned multiplier = settings.halfImageMultiplier;
  if (!image.samplesByValue)
    image.samplesByValue = ZeroedTable<std::uint16_t>(kTableEntries, TableStart::uncleared);
  if (std::bit_cast<std::uint64_t>(image.tableBlack) != std::bit_cast<std::uint64_t>(black) ||
      image.tableMultiplier != multiplier) {
    for (int& top : image.knownTop) top = -1;
    image.fillAllowance = kFillAhead;
    image.tableBlack = black;
    image.tableMultiplier = multiplier;
  }
  return true;
}

// The positions of red, the two greens and blue among a cell's four values.
struct ColourPositions {
  int p[4];
};

ColourPositions colourPositions(const Settings& settings) {
  return {{positionOf(settings, 0), positionOf(settings, 1), positionOf(settings, 2),
           positionOf(settings, 3)}};
}

// The two bytes of a sample in the file's order (the high byte first) as they
// lie in memory in the low 16 bits of a word.
static_assert(std::endian::native == std::endian::little, "words are stored low byte first");
inline std::uint32_t fileOrder(unsigned sample) { return ((sample & 0xFFu) << 8) | (sample >> 8); }

// A pixel's six bytes, in the file's order, in the low 48 bits of a word, from
// its three samples in the file's order; the top 16 bits are 0.
inline std::uint64_t pixelWord(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return red | (std::uint64_t{green} << 16) | (std::uint64_t{blue} << 32);
}

// The sample of value u of channel c (the green one a sum of two values) in
// the RGB system, in the file's order. The green sum of two integer values is
// exact in extended precision.
std::uint32_t valueSample(const HalfImage& image, int c, unsigned u, long double b,
                          unsigned multiplier) {
  const ColourWeights* w = image.channelWeights;
  const long double value = static_cast<long double>(u);
  const long double sum = c == 0   ? (value - b) * w[0].w[0]
                          : c == 1 ? (value - 2.0L * b) * w[1].w[1]
                                   : (value - b) * w[2].w[3];
  return fileOrder(halfSample(sum, multiplier));
}

// Channel c's table, filled up to u > knownTop[c] (tablesServe holds).
std::uint16_t* fillTableTo(HalfImage& image, int c, unsigned u, long double b, unsigned multiplier) {
  static constexpr std::size_t kStart[3] = {0, kRedEntries, kRedEntries + kGreenEntries};
  std::uint16_t* table = image.samplesByValue.data() + kStart[c];
  int& top = image.knownTop[c];
  for (unsigned v = static_cast<unsigned>(top + 1); v <= u; ++v)
    table[v] = static_cast<std::uint16_t>(valueSample(image, c, v, b, multiplier));
  image.fillAllowance -= static_cast<long long>(u) - top;
  top = static_cast<int>(u);
  return table;
}

// The sample of value u of channel c from its table, which is filled up to u
// first when the allowance covers it (tablesServe holds).
std::uint32_t tableSample(HalfImage& image, int c, unsigned u, long double b, unsigned multiplier) {
  static constexpr std::size_t kStart[3] = {0, kRedEntries, kRedEntries + kGreenEntries};
  if (static_cast<int>(u) > image.knownTop[c]) {
    if (static_cast<long long>(u) - image.knownTop[c] > image.fillAllowance)
      return valueSample(image, c, u, b, multiplier);
    return fillTableTo(image, c, u, b, multiplier)[u];
  }
  return image.samplesByValue.data()[kStart[c] + u];
}

// Whether every table is filled to its end, after filling them whole where the
// frame is large enough for that (tablesServe holds).
bool tablesWhole(HalfImage& image, long double b, unsigned multiplier) {
  for (int c = 0; c < 3; ++c) {
    if (image.knownTop[c] == kTableTop[c]) continue;
    if (!image.wholeTables) return false;
    fillTableTo(image, c, static_cast<unsigned>(kTableTop[c]), b, multiplier);
  }
  return true;
}

// The pixel of values v from the tables (tablesServe holds).
std::uint64_t tablePixel(HalfImage& image, unsigned multiplier, long double b,
                         const ColourPositions& at, const std::uint16_t* v) {
  const unsigned r = v[at.p[0]];
  const unsigned g = static_cast<unsigned>(v[at.p[1]]) + v[at.p[2]];
  const unsigned bl = v[at.p[3]];
  return pixelWord(tableSample(image, 0, r, b, multiplier), tableSample(image, 1, g, b, multiplier),
                   tableSample(image, 2, bl, b, multiplier));
}

// The pixel of values v by the colour model's sums.
std::uint64_t modelPixel(const HalfImage& image, const Settings& settings, long double b,
                         const std::uint16_t* v) {
  long double colours[4];
  coloursOf(settings, v, colours);
  std::uint32_t samples[3];
  for (int c = 0; c < 3; ++c)
    samples[c] = fileOrder(halfSample(colourSum(image.channelWeights[c], colours, b),
                                      settings.halfImageMultiplier));
  return pixelWord(samples[0], samples[1], samples[2]);
}

// Stores a pixel's six bytes at p, as a word of four and one of two (a copy of
// six bytes from the whole word would go through memory).
inline void storePixel(unsigned char* p, std::uint64_t pixel) {
  const auto low = static_cast<std::uint32_t>(pixel);
  const auto high = static_cast<std::uint16_t>(pixel >> 32);
  std::memcpy(p, &low, 4);
  std::memcpy(p + 4, &high, 2);
}

// Pixel x (both pixels of the cell in the fuji layout) of the row being
// painted.
void writeHalfPixel(HalfImage& image, int x, std::uint64_t pixel) {
  const auto cellBytes = static_cast<std::size_t>(image.patternCount) * 6;
  unsigned char* p = rowBytesAt(image.rows, static_cast<std::size_t>(x) * cellBytes, cellBytes);
  for (int k = 0; k < image.patternCount; ++k) storePixel(p + 6 * k, pixel);
}

}  // namespace

void setHalfPixel(HalfImage& image, const Settings& settings, double black, const CellState& cell) {
  const int x = cell.x;
  if (x >= image.cells) return;
  const long double b = black;
  image.fillAllowance += kFillPerCell;
  writeHalfPixel(image, x,
                 tablesServe(image, settings, black)
                     ? tablePixel(image, settings.halfImageMultiplier, b, colourPositions(settings),
                                  cell.cellValue)
                     : modelPixel(image, settings, b, cell.cellValue));
}

namespace {

// The values of a line's cells by colour: cell x's value of a colour is its
// pointer's entry x * kStride, so that a loop over the cells steps one index.
struct LineColours {
  static constexpr std::size_t kStride = sizeof(CellSamples) / sizeof(std::uint16_t);
  static_assert(sizeof(CellSamples) % sizeof(std::uint16_t) == 0);
  LineColours(const CellSamples* line, const std::size_t at[4])
      : red(line[0].cellValue + at[0]),
        green1(line[0].cellValue + at[1]),
        green2(line[0].cellValue + at[2]),
        blue(line[0].cellValue + at[3]) {}
  const std::uint16_t* red;
  const std::uint16_t* green1;
  const std::uint16_t* green2;
  const std::uint16_t* blue;
};

// The pixels of cells x .. n - 1 from the tables' filled entries (values below
// filled[c]), with pattern pixels per cell, up to the first cell with a value
// beyond them; returns that cell (n when there is none). A value lies below
// its bound when their difference, in 32 bits, has its top bit set (values and
// bounds lie far below 2^31), so the three tests take one branch. Nothing in
// the loop calls out, so its values stay in registers.
template <int pattern>
int filledTablePixels(const std::uint16_t* red, const std::uint16_t* green,
                      const std::uint16_t* blue, const unsigned filled[3], const std::size_t at[4],
                      const CellSamples* line, int x, int n, unsigned char* row) {
  const unsigned filled0 = filled[0], filled1 = filled[1], filled2 = filled[2];
  const LineColours v(line, at);
  unsigned char* p = row + static_cast<std::size_t>(x) * 6 * pattern;
  for (std::size_t i = static_cast<std::size_t>(x) * LineColours::kStride; x < n;
       ++x, i += LineColours::kStride, p += 6 * pattern) {
    const unsigned r = v.red[i];
    const unsigned g = static_cast<unsigned>(v.green1[i]) + v.green2[i];
    const unsigned bl = v.blue[i];
    if (((r - filled0) & (g - filled1) & (bl - filled2)) >> 31 == 0) break;
    const std::uint64_t pixel = pixelWord(red[r], green[g], blue[bl]);
    for (int k = 0; k < pattern; ++k) storePixel(p + 6 * k, pixel);
  }
  return x;
}

// The pixels of cells 0 .. n - 1 from whole tables, with pattern pixels per
// cell. Every value lies within its table, so no cell is tested. A pixel is
// stored as a word of eight bytes whose last two fall on the next pixel,
// painted after it; the line's last pixel gets its six bytes alone.
template <int pattern>
void wholeTablePixels(const std::uint16_t* red, const std::uint16_t* green,
                      const std::uint16_t* blue, const std::size_t at[4], const CellSamples* line,
                      int n, unsigned char* row) {
  if (n <= 0) return;
  const LineColours v(line, at);
  auto pixelAt = [&](std::size_t i) {
    return pixelWord(red[v.red[i]], green[static_cast<unsigned>(v.green1[i]) + v.green2[i]],
                     blue[v.blue[i]]);
  };
  unsigned char* p = row;
  std::size_t i = 0;
  for (int x = 0; x < n - 1; ++x, i += LineColours::kStride, p += 6 * pattern) {
    const std::uint64_t pixel = pixelAt(i);
    for (int k = 0; k < pattern; ++k) std::memcpy(p + 6 * k, &pixel, 8);
  }
  const std::uint64_t pixel = pixelAt(i);
  for (int k = 0; k + 1 < pattern; ++k) std::memcpy(p + 6 * k, &pixel, 8);
  storePixel(p + 6 * (pattern - 1), pixel);
}

// The tables' pixels of cells 0 .. n - 1 with pattern pixels per cell: runs of
// cells whose values the tables hold go through filledTablePixels, any other
// cell through tablePixel.
template <int pattern>
void setTableLine(HalfImage& image, unsigned multiplier, long double b, const ColourPositions& at,
                  const CellSamples* line, int n) {
  unsigned char* row = rowBytesAt(image.rows, 0, static_cast<std::size_t>(n) * 6 * pattern);
  image.fillAllowance += n * kFillPerCell;
  const std::uint16_t* red = image.samplesByValue.data();
  const std::uint16_t* green = red + kRedEntries;
  const std::uint16_t* blue = green + kGreenEntries;
  const std::size_t positions[4] = {static_cast<std::size_t>(at.p[0]), static_cast<std::size_t>(at.p[1]),
                                    static_cast<std::size_t>(at.p[2]), static_cast<std::size_t>(at.p[3])};
  if (tablesWhole(image, b, multiplier)) {
    wholeTablePixels<pattern>(red, green, blue, positions, line, n, row);
    return;
  }
  int x = 0;
  for (;;) {
    const unsigned filled[3] = {static_cast<unsigned>(image.knownTop[0] + 1),
                                static_cast<unsigned>(image.knownTop[1] + 1),
                                static_cast<unsigned>(image.knownTop[2] + 1)};
    x = filledTablePixels<pattern>(red, green, blue, filled, positions, line, x, n, row);
    if (x >= n) return;
    const std::uint64_t pixel = tablePixel(image, multiplier, b, at, line[x].cellValue);
    unsigned char* p = row + static_cast<std::size_t>(x) * 6 * pattern;
    for (int k = 0; k < pattern; ++k) storePixel(p + 6 * k, pixel);
    ++x;
  }
}

}  // namespace

void setHalfLine(HalfImage& image, const Settings& settings, double black,
                 const CellSamples* line, int cells) {
  const int n = cells < image.cells ? cells : image.cells;
  const long double b = black;
  if (tablesServe(image, settings, black)) {
    const ColourPositions at = colourPositions(settings);
    const unsigned multiplier = settings.halfImageMultiplier;
    if (image.patternCount == 1)
      setTableLine<1>(image, multiplier, b, at, line, n);
    else
      setTableLine<2>(image, multiplier, b, at, line, n);
  } else {
    for (int x = 0; x < n; ++x) writeHalfPixel(image, x, modelPixel(image, settings, b, line[x].cellValue));
  }
}

void endHalfImageRow(HalfImage& image) { endBlockRow(image.rows, image.file); }

HalfImage::~HalfImage() {
  try {
    flushRowBlock(rows, file);
  } catch (const RunEnd&) {
    // The run has ended already; the file keeps what it got.
  }
}

void closeHalfImage(HalfImage& image) {
  if (!image.active) return;
  flushRowBlock(image.rows, image.file);
  image.file.close();
  image.active = false;
}
