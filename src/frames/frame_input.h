// Opening the main, dark and offset frames and the JPEG pixmap, reading their
// headers, positioning them after the header and the skipped top rows, and
// reading one double line (two raw rows) of each at a time into fixed buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ending/run_end.h"
#include "frames/camera_raw.h"
#include "frames/frame_geometry.h"
#include "table_limits.h"
#include "settings.h"
#include "text/checked_io.h"

// One frame's reader and its two row buffers (A: upper row, B: lower row),
// each holding a whole stored row, and where the current rows lie. Rows come
// from the file, from a decoded camera raw file, or from memory (a headerless
// frame on standard input, which had to be read whole to be recognised by its
// size). The row buffers are left unfilled when the reader is made: each read
// of a double line fills the two rows' stored bytes (or ends the run), and
// nothing reads a row beyond them, so zeroing them would only cost every run.
struct FrameRows {
  FrameRows() {}  // leaves rowA and rowB unfilled
  InFile file;
  bool pgm = false;  // big-endian samples: a graymap or a camera raw file
  bool fromCamera = false;
  CameraRawSource camera;
  bool inMemory = false;
  std::vector<unsigned char> memory;
  std::size_t memoryAt = 0;
  unsigned char rowA[limits::kMaxRowBytes];
  unsigned char rowB[limits::kMaxRowBytes];
  // Where the current double line's two rows lie: in rowA and rowB, or, read
  // from a file, in its read-ahead buffer when that holds both (until the next
  // read of the frame).
  const unsigned char* upper = rowA;
  const unsigned char* lower = rowB;
};

// The four samples of the current cell of each frame, by position (0: upper
// left, 1: upper right, 2: lower left, 3: lower right; the fuji layout differs).
struct CellSamples {
  std::uint16_t cellValue[4] = {};
  std::uint16_t darkValue[4] = {};
  std::uint16_t offsetValue[4] = {};
  // The main frame's values once correctLine (frames/dark_correction.h) has
  // put the corrected ones in cellValue.
  std::uint16_t rawValue[4] = {};
};

// The pixmap's two row buffers are left unfilled as the frames' are: a double
// line's pixmap rows are read whole (or the run ends) before a cell pairs with
// them, and a cell pairs only with pixels of the rows read.
struct FrameInputs {
  FrameInputs() {}  // leaves jpegRowA and jpegRowB unfilled
  FrameRows main;
  FrameRows dark;
  FrameRows offset;
  InFile jpeg;
  unsigned char jpegRowA[3 * limits::kMaxJpegPixels];
  unsigned char jpegRowB[3 * limits::kMaxJpegPixels];
  bool jpegRowsRead = false;  // pixmap rows were read for the current double line
  // The cells of the current double line, as formLine forms them.
  CellSamples lineCells[limits::kMaxCells];
};


// Parts of a file name: the directory (up to the last '/', ':' or '\'), the name,
// and the extension (from the last '.' of the name, dot included).
struct FileNameParts {
  std::string directory;
  std::string name;
  std::string extension;
};
FileNameParts splitFileName(const std::string& path);

// A frame's kind is decided by its content: a file that begins with "P5" is a
// graymap; one that LibRaw identifies is a camera raw file; one of exactly the
// headerless frame's size (kHeaderlessFrameBytes) is a headerless frame; any
// other stops with a message naming what glowtab reads. Only an empty input
// goes by its name (".pgm": the graymap message; otherwise the read error).
inline constexpr int kHeaderlessFrameRows = 2068;
inline constexpr std::uint64_t kHeaderlessFrameBytes =
    std::uint64_t{2} * limits::kHeaderlessRowSamples * kHeaderlessFrameRows;

// Each may end the run with its message (orderlyStop) or a run-time error.
// openJpegPixmap opens the pixmap only when its name ends in ".ppm" (jpegPixmapUsed).
void openJpegPixmap(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs);
// openMainFrame keeps a black level given in the header in headerBlackLevel and
// what a camera raw file records in geometry.camera. When -S is not given and
// the default tile would give more tile columns than the tables hold, it takes
// the smallest square tile that fits (geometry.autoTileSide).
void openMainFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs);
void openDarkFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs);
void openOffsetFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs);

// Places every open input at its first image row.
void positionInputs(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs);

// Reads the next double line of every open input; k is the number of double
// lines read before this one. A frame that ends early ends the run (code 100).
void readDoubleLine(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs,
                    int k);

// Fills the cell's samples of cell c of the current double line (doubleLine
// already advanced, the first double line being 1), one cell at a time: the
// plain form that the tests and the frame fuzzer hold formLine to. The pass
// itself forms whole lines with formLine.
void formCell(const Settings& settings, const FrameGeometry& geometry, const FrameInputs& inputs,
              int c, std::uint16_t doubleLine, CellSamples& cell);
// Forms cells 0 .. lastCell of the current double line into inputs.lineCells,
// each as formCell forms it (the samples of a frame that is not in use stay 0).
void formLine(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs,
              std::uint16_t doubleLine);
