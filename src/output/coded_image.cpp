#include "output/coded_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "table_limits.h"

#include "text/text.h"

const unsigned char codeColours[9][3] = {
    {2, 1, 0},  // orange
    {0, 0, 2},  // blue
    {2, 0, 2},  // magenta
    {0, 2, 2},  // cyan
    {2, 0, 0},  // red
    {0, 2, 0},  // green
    {2, 2, 0},  // yellow
    {0, 1, 2},  // azure
    {2, 2, 2},  // white
};
const unsigned char codeBrightness[5] = {66, 92, 130, 182, 255};

namespace {

constexpr unsigned char kBlack[3] = {0, 0, 0};
// Repainted segments whose average lies below the code floor.
constexpr unsigned char kGrey[3] = {100, 100, 100};
// The sixth scale-bar pixel is black when the base luminance was given.
constexpr int kBaseMarkPixel = 5;

// Both pixels of cell x in the fuji layout, the one pixel otherwise.
void paintCell(CodedImage& image, int x, const unsigned char rgb[3]) {
  const auto pixelBytes = static_cast<std::size_t>(image.patternCount) * 3;
  unsigned char* p = rowBytesAt(image.rows, static_cast<std::size_t>(x) * pixelBytes, pixelBytes);
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
  for (int k = 1; k < image.patternCount; ++k)
    for (int c = 0; c < 3; ++c) p[k * 3 + c] = rgb[c];
}

// Whether L lies between the edges that give code k (edge 2k - 1 and edge 2k).
bool betweenEdgesOf(const CodedImage& image, int k, double L) {
  const double* edges = image.codeEdges;
  return (k == 0 || edges[2 * k - 1] <= L) && (k == kTopCode || L < edges[2 * k]);
}

// The code of L by the edges alone (L a number, the edges ready), or -1 when L
// lies within a pair and needs the logarithm.
int codeByEdges(const CodedImage& image, double L) {
  // i: the number of edges at or below L (edges[0 .. i) <= L); an even number
  // puts L between two pairs.
  const double* edges = image.codeEdges;
  int i = 0;
  for (int step = 64; step > 0; step /= 2)
    if (i + step <= 2 * kTopCode && edges[i + step - 1] <= L) i += step;
  return i % 2 == 0 ? i / 2 : -1;
}

// The luminances come as doubles (a cell's luminance), so the comparison with
// the floor is the one in double.
void paintLuminance(CodedImage& image, int x, double l) {
  // Below the floor, and an undefined luminance, is black.
  if (!(l >= image.codeFloor)) {
    paintCell(image, x, kBlack);
    return;
  }
  int q;
  if (!image.codeOfBucket.empty()) {
    q = pixelCode(image, l);
  } else if (image.codeEdgesReady && image.lastCode >= 0 && betweenEdgesOf(image, image.lastCode, l)) {
    q = image.lastCode;
  } else {
    const int byEdges = image.codeEdgesReady && !std::isnan(l) ? codeByEdges(image, l) : -1;
    q = byEdges >= 0 ? byEdges : colourCode(image, l);
    image.lastCode = byEdges;
  }
  paintCell(image, x, image.codeRgb[q]);
}

void drawScaleBar(CodedImage& image, int d) {
  const long long lines = image.doubleLines > 0 ? image.doubleLines : 1;
  long long q = kTopCode - ((static_cast<long long>(d) * (kTopCode + 1) - 1) / lines);
  if (q < 0) q = 0;
  if (q > kTopCode) q = kTopCode;
  unsigned char rgb[3];
  codeColour(static_cast<int>(q), rgb);
  const auto first = static_cast<std::size_t>(image.patternCount * image.cells);
  unsigned char* bar = rowBytesAt(image.rows, first * 3, std::size_t{kScaleBarPixels} * 3);
  for (int i = 0; i < kScaleBarPixels; ++i) {
    const unsigned char* colour = (image.baseGiven && i == kBaseMarkPixel) ? kBlack : rgb;
    unsigned char* p = bar + static_cast<std::size_t>(i) * 3;
    for (int c = 0; c < 3; ++c) p[c] = colour[c];
  }
}

// Repaints every full run of smoothingLength dark cells in the colour of its
// average luminance; a shorter rest is left as it is.
void smoothRow(CodedImage& image) {
  const int length = image.smoothingLength;
  if (length < 1) return;
  std::uint8_t n = 0;
  for (int x = 0; x < image.cells; ++x) {
    const std::int32_t v = image.smoothValue[static_cast<std::size_t>(x)];
    if (v < image.smoothingThreshold && v > kNotSmoothable)
      ++n;
    else
      n = 0;
    if (n != length) continue;
    n = 0;
    const int first = x - length + 1;
    long double sum = 0.0L;
    for (int i = first; i <= x; ++i) sum += image.smoothLuminance[static_cast<std::size_t>(i)];
    const long double mean = sum / length;
    unsigned char rgb[3];
    if (!(mean >= image.codeFloor)) {
      for (int c = 0; c < 3; ++c) rgb[c] = kGrey[c];
    } else {
      codeColour(colourCode(image, static_cast<double>(mean)), rgb);
    }
    for (int i = first; i <= x; ++i) paintCell(image, i, rgb);
  }
}

// The floor is kFloorRatio times the base luminance.
constexpr long double kFloorRatio = kDefaultCodeFloor / kDefaultBaseLuminance;

// The coding constants. A base without a logarithm (a negative -BL value) is
// coded from the default base, as the calibration does; the floor then goes
// with that base, so that zero and negative luminances stay black.
void setCodingConstants(CodedImage& image, const Settings& settings,
                        const Calibration& calibration) {
  long double logBase = calibration.logBase;
  if (!std::isfinite(logBase)) logBase = std::log(kDefaultBaseLuminance);
  long double step = calibration.codeStep;
  if (!std::isfinite(step) || !(step > 0.0L)) step = std::log(10.0L) / kDefaultStepsPerDecade;
  image.logBase = static_cast<double>(logBase);
  image.codeStep = static_cast<double>(step);
  const long double base = settings.baseLuminance;
  const bool baseUsable = base > 0.0L && std::isfinite(base) && std::isfinite(settings.codeFloor) &&
                          settings.codeFloor > 0.0;
  image.codeFloor = baseUsable ? settings.codeFloor
                               : static_cast<double>(std::exp(logBase) * kFloorRatio);
}

// The edges sit 1e-9 of the luminance either side of each code's half, where
// the code changes: outside a pair, e = (ln L - logBase) / codeStep lies at
// least 1e-9 / codeStep from the half, some 10^8 times what the rounding of
// logl, expl and the arithmetic can move it. The edges are used only when
// they come out in strictly increasing order.
constexpr long double kEdgeMargin = 1e-9L;

void prepareCodeEdges(CodedImage& image) {
  image.codeEdgesReady = false;
  const long double step = image.codeStep;
  if (!(step > 0.0L) || !std::isfinite(step) || !std::isfinite(image.logBase)) return;
  double previous = 0.0;
  for (int k = 0; k < kTopCode; ++k) {
    const long double half = std::exp(image.logBase + (k + 0.5L) * step);
    const double below = static_cast<double>(half * (1.0L - kEdgeMargin));
    const double above = static_cast<double>(half * (1.0L + kEdgeMargin));
    if (!(below > previous) || !(above > below) || !std::isfinite(above)) return;
    image.codeEdges[2 * k] = below;
    image.codeEdges[2 * k + 1] = above;
    previous = above;
  }
  image.codeEdgesReady = true;
}

// The table of codes by luminance bucket, from the bucket of the first edge to
// that of the last. The number of edges at or below L grows with L, so a
// bucket whose lowest and highest luminances have the same number (an even
// one: codeByEdges gives a code) has that code throughout; a luminance below
// the first bucket lies below the first edge (code 0), one above the last
// bucket above the last edge (code kTopCode). The table is left empty without
// ready edges or a positive floor (so that every luminance it codes is
// positive), and when the coding needs more than kMaxCodeBuckets buckets.
//
// The buckets are walked in order beside the edges (every edge is positive,
// so a bucket's number grows with its luminances): i counts the edges at or
// below a bucket's lowest luminance, j those at or below its highest. When no
// edge lies above the lowest and at or below the highest (i == j), every later
// bucket before the one that holds edge i has the same two counts, so that run
// of buckets is filled at once: the table costs a few steps per edge instead
// of two searches per bucket.
void prepareCodeBuckets(CodedImage& image) {
  image.codeOfBucket.clear();
  if (!image.codeEdgesReady || !(image.codeFloor > 0.0)) return;
  constexpr int kEdges = 2 * kTopCode;
  const double* edges = image.codeEdges;
  auto bucketOf = [](double L) { return std::bit_cast<std::uint64_t>(L) >> kCodeBucketShift; };
  const std::uint64_t first = bucketOf(edges[0]);
  const std::uint64_t last = bucketOf(edges[kEdges - 1]);
  if (last - first + 1 > limits::kMaxCodeBuckets) return;
  image.codeOfBucket.resize(static_cast<std::size_t>(last - first + 3));
  image.firstBucket = first;
  image.codeOfBucket.front() = 0;
  image.codeOfBucket.back() = kTopCode;
  unsigned char* entry = image.codeOfBucket.data() + 1;  // the entry of bucket first
  int i = 0;
  int j = 0;
  for (std::uint64_t b = first; b <= last;) {
    const double lowest = std::bit_cast<double>(b << kCodeBucketShift);
    const double highest = std::bit_cast<double>(((b + 1) << kCodeBucketShift) - 1);
    while (i < kEdges && edges[i] <= lowest) ++i;
    if (j < i) j = i;
    while (j < kEdges && edges[j] <= highest) ++j;
    const unsigned char code =
        i == j && i % 2 == 0 ? static_cast<unsigned char>(i / 2) : kMixedBucket;
    // Without an edge in the bucket, edge i (if any) lies in a later bucket.
    const std::uint64_t end = i == j && i < kEdges ? std::min(bucketOf(edges[i]) - 1, last) : b;
    std::fill(entry + (b - first), entry + (end - first) + 1, code);
    b = end + 1;
  }
}

// The code by the logarithm.
int colourCodeByLogarithm(const CodedImage& image, double L) {
  const long double e = (std::log(static_cast<long double>(L)) - image.logBase) / image.codeStep;
  if (std::isnan(e)) return 0;
  if (e > static_cast<long double>(kTopCode)) return kTopCode;
  // rint rounds as nearbyint does (halves to even) and is far cheaper.
  const long double q = std::rint(e);
  if (!(q >= 0.0L)) return 0;
  return static_cast<int>(q);
}

}  // namespace

int colourCode(const CodedImage& image, double L) {
  if (image.codeEdgesReady && !std::isnan(L)) {
    const int q = codeByEdges(image, L);
    if (q >= 0) return q;
  }
  return colourCodeByLogarithm(image, L);
}

int pixelCode(const CodedImage& image, double L) {
  if (image.codeOfBucket.empty()) return colourCode(image, L);
  const unsigned char q = bucketEntry(image, L);
  return q != kMixedBucket ? q : colourCode(image, L);
}

void codeColour(int q, unsigned char rgb[3]) {
  if (q < 0) q = 0;
  if (q > kTopCode) q = kTopCode;
  const unsigned char* colour = codeColours[q / 5];
  const unsigned brightness = codeBrightness[q % 5];
  for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned char>((colour[c] * brightness) >> 1);
}

void openCodedImage(CodedImage& image, const Settings& settings, const FrameGeometry& geometry,
                    const Calibration& calibration) {
  if (settings.logImageFile.empty()) return;
  image.cells = geometry.rowSamples / 2;
  image.patternCount = settings.fujiLayout ? 2 : 1;
  image.width = image.patternCount * image.cells + kScaleBarPixels;
  image.doubleLines = geometry.doubleLines;
  openRowBlock(image.rows, static_cast<std::size_t>(image.width) * 3);
  image.smoothValue.assign(static_cast<std::size_t>(image.cells), kNotSmoothable);
  image.smoothLuminance.assign(static_cast<std::size_t>(image.cells), 0.0);
  image.lineRecord.assign(static_cast<std::size_t>(image.cells), std::bit_cast<double>(kBlackRecord));

  setCodingConstants(image, settings, calibration);
  prepareCodeEdges(image);
  prepareCodeBuckets(image);
  for (int q = 0; q <= kTopCode; ++q) codeColour(q, image.codeRgb[q]);
  image.lastCode = -1;
  for (std::size_t c = 0; c < 3; ++c) {
    image.overfull[c] = settings.overfullWhite ? 255 : settings.overfullColour[c];
    image.codeRgb[kBlackSlot][c] = kBlack[c];
    image.codeRgb[kOverfullSlot][c] = image.overfull[c];
  }
  for (int q = 0; q <= kOverfullSlot; ++q) {
    const unsigned char word[4] = {image.codeRgb[q][0], image.codeRgb[q][1], image.codeRgb[q][2], 0};
    std::memcpy(&image.slotWord[q], word, 4);
  }
  image.baseGiven = settings.baseGiven;
  image.smoothing = settings.smoothing;
  image.smoothingRecords = !settings.dmspPower;
  image.smoothingThreshold = settings.smoothingThreshold;
  image.smoothingLength = settings.smoothingLength;

  image.file.create(settings.logImageFile, OutChannel::Rewrite::large);
  const std::string header =
      "P6\n" + intText(image.width, 4) + spacedIntText(image.doubleLines, 5) + "\n255\n";
  image.file.write(header.data(), header.size());
  image.active = true;
}

namespace {

void paintCodedCell(CodedImage& image, int x, CodedCellKind kind, double L) {
  if (kind == kCodedLuminance)
    paintLuminance(image, x, L);
  else
    paintCell(image, x, kind == kCodedOverfull ? image.overfull : kBlack);
}

}  // namespace

void codedCellPixel(CodedImage& image, const CellState& cell) {
  if (cell.x >= image.cells) return;
  const CodedCellKind kind = !cell.cellExcluded && cell.inRowRange      ? kCodedLuminance
                             : cell.cellOverfull || cell.aboveLimit ? kCodedOverfull
                                                                    : kCodedBlack;
  paintCodedCell(image, cell.x, kind, cell.cellLuminance);
}

namespace {

// Stores a colour word's three bytes at p as a pair and a byte (a copy of three
// bytes from the word would go through memory).
inline void storeRgb(unsigned char* p, std::uint32_t word) {
  const auto low = static_cast<std::uint16_t>(word);
  const auto blue = static_cast<unsigned char>(word >> 16);
  std::memcpy(p, &low, 2);
  p[2] = blue;
}

// The bucket table and what a line is painted from.
struct TableLine {
  const double* records;
  const unsigned char* codes;  // codeOfBucket
  std::int64_t first;           // firstBucket - 1: a luminance's bucket less it indexes codes
  std::int64_t top;             // codes' last index
  const std::uint32_t* words;   // slotWord
  double floor;
};

// The slot of cell i's colour from the bucket table: the overfull colour for
// its record, else the code of a luminance at or above the floor
// (kMixedBucket when its bucket has none) and black below it or for a record
// that is not a number (kBlackRecord among them).
inline unsigned tableSlot(const TableLine& t, std::size_t i) {
  std::uint64_t bits;
  std::memcpy(&bits, t.records + i, sizeof bits);
  const double l = std::bit_cast<double>(bits);
  std::int64_t b = static_cast<std::int64_t>(bits >> kCodeBucketShift) - t.first;
  b = b < 0 ? 0 : b;
  b = b > t.top ? t.top : b;
  const unsigned q = t.codes[b];
  const unsigned coded = l >= t.floor ? q : unsigned{kBlackSlot};
  return bits == kOverfullRecord ? unsigned{kOverfullSlot} : coded;
}

// Paints cells x .. n - 1 of the row with pattern pixels per cell from the
// bucket table, up to the first luminance in a mixed bucket; returns that cell
// (n when there is none). A pixel is stored as a word of four bytes whose last
// falls on the next pixel, painted after it; the line's last cell, after the
// loop, gets its three bytes alone. Nothing in the loop calls out, so its
// values stay in registers.
template <int pattern>
int tablePixels(const TableLine& t, int x, int n, unsigned char* row) {
  unsigned char* p = row + static_cast<std::size_t>(x) * 3 * pattern;
  const int last = n - 1;
  for (; x < last; ++x, p += 3 * pattern) {
    const unsigned slot = tableSlot(t, static_cast<std::size_t>(x));
    if (slot == kMixedBucket) return x;
    const std::uint32_t word = t.words[slot];
    for (int k = 0; k < pattern; ++k) std::memcpy(p + 3 * k, &word, 4);
  }
  if (x == last) {
    const unsigned slot = tableSlot(t, static_cast<std::size_t>(x));
    if (slot == kMixedBucket) return x;
    for (int k = 0; k < pattern; ++k) storeRgb(p + 3 * k, t.words[slot]);
    ++x;
  }
  return x;
}

// paintCodedLine with the bucket table: runs of cells through tablePixels, a
// luminance in a mixed bucket through colourCode.
template <int pattern>
void paintTableLine(CodedImage& image, int n) {
  if (n <= 0) return;
  const TableLine t{image.lineRecord.data(),
                    image.codeOfBucket.data(),
                    static_cast<std::int64_t>(image.firstBucket) - 1,
                    static_cast<std::int64_t>(image.codeOfBucket.size()) - 1,
                    image.slotWord,
                    image.codeFloor};
  unsigned char* row = rowBytesAt(image.rows, 0, static_cast<std::size_t>(n) * 3 * pattern);
  for (int x = 0;; ++x) {
    x = tablePixels<pattern>(t, x, n, row);
    if (x >= n) return;
    paintCell(image, x, image.codeRgb[colourCode(image, t.records[static_cast<std::size_t>(x)])]);
  }
}

}  // namespace

void paintCodedLine(CodedImage& image, int cells) {
  const int n = cells < image.cells ? cells : image.cells;
  if (!image.codeOfBucket.empty()) {
    if (image.patternCount == 1)
      paintTableLine<1>(image, n);
    else
      paintTableLine<2>(image, n);
    return;
  }
  for (int x = 0; x < n; ++x) {
    const double record = image.lineRecord[static_cast<std::size_t>(x)];
    // kBlackRecord is painted black as the luminance it is not.
    if (std::bit_cast<std::uint64_t>(record) == kOverfullRecord)
      paintCodedCell(image, x, kCodedOverfull, 0.0);
    else
      paintCodedCell(image, x, kCodedLuminance, record);
  }
}

void addSmoothingCell(CodedImage& image, const CellState& cell, double black) {
  const int x = cell.x;
  if (!image.smoothing || x >= image.cells) return;
  if (cell.cellExcluded || !cell.inRowRange) {
    image.smoothValue[static_cast<std::size_t>(x)] = kNotSmoothable;
    return;
  }
  if (!image.smoothingRecords) return;
  const std::uint16_t* v = cell.cellValue;
  long double b = black;
  if (!std::isfinite(b) || b > 1e6L || b < -1e6L) b = 0.0L;
  std::int64_t sum = 0;
  for (int p = 0; p < 4; ++p)
    sum += static_cast<std::int64_t>(std::rint(static_cast<long double>(v[p]) - b));
  image.smoothValue[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(sum / 4);
  image.smoothLuminance[static_cast<std::size_t>(x)] = cell.cellLuminance;
}

void endCodedRow(CodedImage& image, int d) {
  drawScaleBar(image, d);
  if (image.smoothing) {
    smoothRow(image);
    // A cell gets a new record (or mark) in every double line; one that gets
    // neither (no record is kept with the DMSP option) must not be averaged
    // with values of an earlier line.
    for (auto& v : image.smoothValue) v = kNotSmoothable;
  }
  endBlockRow(image.rows, image.file);
}

CodedImage::~CodedImage() {
  try {
    flushRowBlock(rows, file);
  } catch (const RunEnd&) {
    // The run has ended already; the file keeps what it got.
  }
}

void closeCodedImage(CodedImage& image) {
  if (!image.active) return;
  flushRowBlock(image.rows, image.file);
  image.file.close();
  image.active = false;
}
