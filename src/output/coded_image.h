// The logarithmic colour-coded luminance image (-N) with its scale bar, the
// overfull colour and the smoothing of noisy dark segments.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cell.h"
#include "calibration/calibration.h"
#include "frames/frame_geometry.h"
#include "output/row_block.h"
#include "settings.h"
#include "text/checked_io.h"

inline constexpr int kTopCode = 44;
// A luminance's bucket: its double's bits above the lowest 44 (sign, exponent
// and 8 bits of the fraction, so a bucket spans a ratio of at most 1 + 2^-8).
inline constexpr int kCodeBucketShift = 44;
inline constexpr unsigned char kMixedBucket = 255;
inline constexpr int kBlackSlot = kTopCode + 1;
inline constexpr int kOverfullSlot = kTopCode + 2;

struct CodedImage {
  // A run that ends early leaves the rows finished so far, as the file's
  // buffer would.
  ~CodedImage();
  OutChannel file;
  bool active = false;
  int cells = 0;       // cells of a double line
  int width = 0;       // logImageWidth
  int patternCount = 1;
  RowBlock rows;  // rows of width x 3 bytes
  std::vector<std::int32_t> smoothValue;
  std::vector<double> smoothLuminance;
  // copies of what the pixel rules read
  double codeFloor = 0.0;
  double logBase = 0.0;
  double codeStep = 0.0;
  unsigned char overfull[3] = {255, 255, 255};
  bool baseGiven = false;
  bool smoothing = false;
  bool smoothingRecords = false;  // cells get a record (not with the DMSP power form)
  int smoothingThreshold = 50;
  int smoothingLength = 16;
  int doubleLines = 0;
  // Luminances around the codes' halves, made from logBase and codeStep when the
  // image is opened: edge[2k] lies a little below the luminance of code k + 0.5,
  // edge[2k + 1] a little above it. A luminance between edge[2k - 1] and edge[2k]
  // has code k with no logarithm; only those within a pair need it.
  double codeEdges[2 * kTopCode] = {};
  bool codeEdgesReady = false;
  // The code the edges gave the last luminance painted (-1 for none): a cell's
  // luminance mostly lies between the same edges as its neighbour's.
  int lastCode = -1;
  // The code of every luminance bucket (its double's bits above the lowest
  // kCodeBucketShift) from firstBucket to the bucket of the last edge, made when
  // the image is opened, after an entry for the luminances below firstBucket
  // (code 0) and before one for those above the last (kTopCode): a bucket
  // whose lowest and highest luminances lie between the same edges has their
  // code, one with an edge inside has kMixedBucket (its luminances go through
  // colourCode). Empty without a positive code floor.
  std::vector<unsigned char> codeOfBucket;
  std::uint64_t firstBucket = 0;
  // The colour of every code (codeColour), then black (kBlackSlot) and the
  // overfull colour (kOverfullSlot), made when the image is opened.
  unsigned char codeRgb[kTopCode + 3][3] = {};
  // The same colours as words, red, green and blue in their first three bytes
  // in memory.
  std::uint32_t slotWord[kTopCode + 3] = {};
  // The double line's cells as a line kernel forms them, painted together by
  // paintCodedLine: each cell's record (setCodedLineCell).
  std::vector<double> lineRecord;
};

// What the coded image shows of a cell: its luminance's code (counted and
// within the row range), the overfull colour (overfull or above -U), or black.
enum CodedCellKind : unsigned char { kCodedLuminance, kCodedOverfull, kCodedBlack };

// The nine colours (components 0..2 for red, green, blue) and the five
// brightness levels of the colour codes: code q shows colour q div 5 at
// brightness q mod 5.
extern const unsigned char codeColours[9][3];
extern const unsigned char codeBrightness[5];
// Pixels of the scale bar at the right edge of every row.
inline constexpr int kScaleBarPixels = 10;
// smoothValue of a cell that must not be averaged (excluded, outside -B, or
// without a record in this double line).
inline constexpr std::int32_t kNotSmoothable = -16000;

// Colour code 0..44 of a luminance L >= codeFloor. Codes below 0 (more than five
// steps per decade just above the floor) show as code 0; an undefined logarithm
// (a base or luminance that is not positive) gives code 0 as well.
int colourCode(const CodedImage& image, double L);
// The code of a luminance L >= codeFloor as the pixels take it: colourCode's,
// from the bucket table where it has one.
int pixelCode(const CodedImage& image, double L);
// RGB of colour code q (0..44).
void codeColour(int q, unsigned char rgb[3]);

void openCodedImage(CodedImage& image, const Settings& settings, const FrameGeometry& geometry,
                    const Calibration& calibration);
// The pixel of the cell (after its luminance and flags are known).
// The coded image codes the luminance of every cell; its smoothing of dark
// segments reads the corrected values.
inline constexpr CellReads kCodedCellReads{.luminance = true};
inline constexpr CellReads kSmoothingCellReads{.values = true};
void codedCellPixel(CodedImage& image, const CellState& cell);
// The bucket table's entry for a positive luminance L (the table not empty):
// the bucket's index is clamped to the entries below and above, without
// branches.
inline unsigned char bucketEntry(const CodedImage& image, double L) {
  const auto b = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(L) >> kCodeBucketShift);
  std::int64_t i = b - static_cast<std::int64_t>(image.firstBucket) + 1;
  const auto top = static_cast<std::int64_t>(image.codeOfBucket.size()) - 1;
  i = i < 0 ? 0 : i;
  i = i > top ? top : i;
  return image.codeOfBucket[static_cast<std::size_t>(i)];
}
// A cell's record for paintCodedLine is one double: a coded cell's luminance,
// kOverfullRecord for a cell in the overfull colour and kBlackRecord for a
// black one. kOverfullRecord is a signalling NaN, which no arithmetic gives, so
// no luminance has its bits; kBlackRecord is a quiet NaN, and a coded cell
// whose luminance is not a number is black as well.
inline constexpr std::uint64_t kOverfullRecord = 0x7FF4000000000000;
inline constexpr std::uint64_t kBlackRecord = 0x7FF8000000000000;
static_assert((kOverfullRecord >> 52) == 0x7FF && (kOverfullRecord & (std::uint64_t{1} << 51)) == 0 &&
                  (kOverfullRecord << 12) != 0,
              "a signalling NaN");
// Where a line kernel records the cells of the current double line for
// paintCodedLine: image.lineRecord.
struct CodedLineRecords {
  double* record = nullptr;
};
inline CodedLineRecords codedLineRecords(CodedImage& image) { return {image.lineRecord.data()}; }
// Cell x of the current double line as a line kernel forms it (x below
// image.cells).
inline void setCodedLineCell(const CodedLineRecords& line, int x, CodedCellKind kind, double L) {
  const std::uint64_t bits = kind == kCodedLuminance  ? std::bit_cast<std::uint64_t>(L)
                             : kind == kCodedOverfull ? kOverfullRecord
                                                      : kBlackRecord;
  std::memcpy(line.record + x, &bits, sizeof bits);
}
// Paints cells 0 .. cells - 1 (those of image.cells) of the line from their
// setCodedLineCell records, in the order of x, as codedCellPixel would one by
// one.
void paintCodedLine(CodedImage& image, int cells);
// The cell's part in the smoothing of its double line: a mark for a cell that
// is not coded (excluded or outside -B), else its average value less the black
// and its luminance.
void addSmoothingCell(CodedImage& image, const CellState& cell, double black);
// Scale bar, smoothing and the row write after the last cell of double line d.
void endCodedRow(CodedImage& image, int d);
void closeCodedImage(CodedImage& image);
