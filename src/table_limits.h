// Fixed sizes of every table of the program, in one place.
//
// The row limits can be changed at configure time (cmake -DGLOWTAB_MAX_ROW_CELLS=720
// gives the classic rows of at most 1443 samples); the defaults read rows of at
// most 11651 samples (last cell 5824: the 11648-sample rows of 100-megapixel
// sensors), at most 50 tile columns, pixmap rows of at most 11650 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef GLOWTAB_MAX_ROW_CELLS
#define GLOWTAB_MAX_ROW_CELLS 5824
#endif
#ifndef GLOWTAB_MAX_TILE_COLUMNS
#define GLOWTAB_MAX_TILE_COLUMNS 50
#endif
#ifndef GLOWTAB_MAX_JPEG_PIXELS
#define GLOWTAB_MAX_JPEG_PIXELS 11650
#endif

namespace limits {

// Largest index of a 4-pixel cell in a double line (the frame's lastCell).
// The line-length message names it "linlhC" and prints twice its value.
inline constexpr int kLastCellLimit = GLOWTAB_MAX_ROW_CELLS;
// Cells in the longest double line the pass handles.
inline constexpr int kMaxCells = kLastCellLimit + 1;
// Tile columns in one row of tiles (numbered 0 .. kMaxTileColumns - 1).
inline constexpr int kMaxTileColumns = GLOWTAB_MAX_TILE_COLUMNS;
// Pixels in one row of the JPEG-derived pixmap.
inline constexpr int kMaxJpegPixels = GLOWTAB_MAX_JPEG_PIXELS;

// Samples in one row of a headerless (Canon D60) frame; more than the cell
// limit lets the pass read, so row buffers are sized for the larger of the two.
inline constexpr int kHeaderlessRowSamples = 3152;
inline constexpr int kMaxRowSamples =
    (2 * kMaxCells + 1 > kHeaderlessRowSamples) ? 2 * kMaxCells + 1 : kHeaderlessRowSamples;
inline constexpr int kMaxRowBytes = 2 * kMaxRowSamples;

// Corrected values are counted in 0 .. kValueTop (the top of every histogram
// and the reset value of every minimum); a larger value is counted at the top
// of the histograms but keeps its true value in the sums, minima and maxima.
inline constexpr int kValueTop = 15862;
inline constexpr int kValueCount = kValueTop + 1;
// Raw values of the JPEG comparison table: 0 .. kJpegValueTop.
inline constexpr int kJpegValueTop = 16383;
inline constexpr int kJpegValueCount = kJpegValueTop + 1;

// Radial luminance bins, numbered 0 .. kRadialBins - 1.
inline constexpr int kRadialBins = 200;
// The cylinder image: 2 columns by 1900 rows.
inline constexpr int kCylinderColumns = 2;
inline constexpr int kCylinderRows = 1900;

// Buffer of the values of one tile row (4 values of 2 bytes per cell), from
// which its tiles' percentiles are selected; a taller tile row is counted in
// per-value histograms instead.
inline constexpr std::size_t kTileRowValueBytes = std::size_t{4} << 20;
// Point geometry of the double lines kept for their mirror images below the
// image centre and for the swapped entries of later lines. With the rest of a
// run's tables (about 14 MB with every output of the widest rows) it keeps the
// peak below 32 MB for any frame.
inline constexpr std::size_t kLineGeometryBytes = std::size_t{16} << 20;

// Luminance buckets of the coded image's code table (the default coding needs
// some 8000); a coding that needs more goes without the table.
inline constexpr std::size_t kMaxCodeBuckets = std::size_t{1} << 14;

// Entries of the half-size image's tables of samples by value that a run may
// fill ahead of its values: this many, and so many more for each cell it
// paints (a value beyond has its sample formed on its own). The allowance ahead
// is small: a short run (a small frame, or the fuzz harness's thousands) then
// forms few samples it never reads, and a long one earns its fill by cells.
inline constexpr long long kHalfImageFillAhead = 256;
inline constexpr long long kHalfImageFillPerCell = 4;
// A frame of at least this many cells has the half-size image's tables filled
// whole (some 262,000 entries) when its first line is painted: its cells are
// then painted without a test of the filled range, which saves more than the
// samples it never reads cost.
inline constexpr long long kHalfImageWholeTablesFrom = 4000000;

// Texts (file names, option values, header lines, the parameter echo).
inline constexpr std::size_t kMaxText = 255;

// A graymap's or pixmap's text header (comments and white space included) is
// read up to this many bytes; a longer one is refused, so that a comment that
// never ends (a sparse file, an endless stream) ends at once.
inline constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{1} << 24;
// An info file (an EXIF dump of a few kilobytes) is read up to this many bytes;
// the rest of a larger one, such as a device of zeros, is left unread.
inline constexpr std::uint64_t kMaxInfoFileBytes = std::uint64_t{1} << 24;
// A camera raw file is read whole into memory up to this size (the largest
// raw files of today's cameras are a few hundred megabytes).
inline constexpr std::uint64_t kMaxCameraRawFileBytes = std::uint64_t{1} << 30;
// Widths and heights of frames and pixmaps are 16-bit signed numbers.
inline constexpr int kMaxFrameSide = 32767;
// The image file directories the screen of a TIFF-structured camera raw file
// walks at most (frames/tiff_screen.h).
inline constexpr int kTiffScreenDirectories = 64;

}  // namespace limits
