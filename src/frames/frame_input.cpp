#include "frames/frame_input.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "ending/run_end.h"
#include "frames/pnm_header.h"
#include "text/text.h"

namespace {

constexpr std::string_view kNotPgm = "not a 16-bit PGM";
constexpr std::string_view kNotPpm = "not a 8-bit PPM";
constexpr std::string_view kTooManyTiles =
    "Please, choose a larger tile size, to have less than 100 tiles a row";

// Built-in geometry of a headerless (Canon D60) frame.
constexpr int kHeaderlessDoubleLines = 1028;
constexpr int kHeaderlessLastCell = 720;
constexpr int kHeaderlessTopSkipRows = 12;
constexpr int kHeaderlessRows = 2 * kHeaderlessDoubleLines + kHeaderlessTopSkipRows;
static_assert(kHeaderlessRows == kHeaderlessFrameRows);

// A row that passes the cell limit (at most 2 x kLastCellLimit + 3 samples) and a
// headerless row both fit the row buffers.
static_assert(limits::kMaxRowSamples >= 2 * limits::kLastCellLimit + 3);
static_assert(limits::kMaxRowSamples >= limits::kHeaderlessRowSamples);

// The line-length message for the row limit of this build.
[[noreturn]] void stopLineTooLong() {
  orderlyStop("Sorry, maximum line length is linlhC*2" + intText(2 * limits::kLastCellLimit, 6) +
                  " change this constant in source code if more is needed.",
              kStatusBadInput);
}

// Sides beyond the 16-bit signed range are refused rather than wrapped.
void checkSides(const PnmHeader& header) {
  if (header.width > limits::kMaxFrameSide) stopLineTooLong();
  if (header.height > limits::kMaxFrameSide)
    orderlyStop("Sorry, a frame may have at most 32767 rows", kStatusBadInput);
}

// The pass reads whole 4-pixel cells below the skipped top rows: a frame
// without one (1 sample wide, 1 row high, or no rows below the 12 skipped ones
// of a camera graymap) is refused for its size rather than read past its end.
void checkFrameHoldsACell(int width, int height, int topSkipRows) {
  if (width < 2) orderlyStop("Sorry, a frame must have at least 2 samples a row", kStatusBadInput);
  if (height < topSkipRows + 2)
    orderlyStop("Sorry, a frame must have at least " + intText(topSkipRows + 2, 0) + " rows",
                kStatusBadInput);
}

// Samples of a graymap take one byte up to the maximum 255, else two.
std::uint8_t sampleBytes(std::int32_t maxval) { return maxval <= 255 ? 1 : 2; }

std::uint64_t rowBytes(const FrameGeometry& geometry) {
  return static_cast<std::uint64_t>(geometry.rowSamples) * geometry.bytesPerSample;
}

// A 16-bit value shifted right; shifts of 16 or more leave nothing.
std::uint16_t shiftedRight(std::uint16_t value, unsigned shift) {
  return shift >= 16 ? std::uint16_t{0} : static_cast<std::uint16_t>(value >> shift);
}

// The black level of a "<number> = black" header comment, shifted right by
// the -P shift; it overrides -D<number>. A number that is not a level of 0 to
// 65535 is refused, as on the command line.
void takeHeaderBlackLevel(const std::string& comment, const Settings& settings,
                          FrameGeometry& geometry) {
  std::uint16_t level = 0;
  if (readLevel(wordAt(2, comment), level) != LevelText::inRange)
    orderlyStop("The black level in the Main Frame header is out of range", kStatusBadInput);
  geometry.headerBlackLevel = shiftedRight(level, settings.bitShift);
  geometry.headerBlackGiven = true;
}

// An input whose content makes no frame: by its name a graymap that is none,
// else the message naming what glowtab reads.
[[noreturn]] void refuseFormat(const std::string& path, std::string_view frame) {
  if (splitFileName(path).extension == ".pgm") orderlyStop(kNotPgm, kStatusBadInput);
  orderlyStop("The " + std::string(frame) +
                  " is no frame glowtab reads: a graymap (P5, 8 or 16 bits), a camera raw file "
                  "with a Bayer mosaic, or a headerless frame of " +
                  intText(static_cast<long long>(kHeaderlessFrameBytes), 0) + " bytes.",
              kStatusBadInput);
}

// What an input holds, decided by its content.
enum class FrameKind { graymap, cameraRaw, headerless };

// Opens a frame (standard input when path is empty) and decides its kind by
// its content (see kHeaderlessFrameBytes). `frame` names it in the messages
// ("Main Frame", ...). A camera raw file is decoded into rows.camera, with
// its figures; a headerless frame on standard input is read into rows.memory.
FrameKind openByContent(const std::string& path, std::string_view frame, FrameRows& rows,
                        CameraRawFigures& figures) {
  const std::string missing = "The " + std::string(frame) + " not found.";
  InFile& file = rows.file;
  if (path.empty()) {
    // A terminal holds no frame: reading it would wait for typing.
    if (::isatty(STDIN_FILENO)) orderlyStop(missing, kStatusNoInput);
    file.openStandardInput();
  } else if (int err = file.open(path); err != 0) {
    failOpen(err, missing);
  }
  unsigned char magic[2] = {};
  const std::size_t n = file.peek(magic, 2);
  if (n == 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7') {
    // A netpbm image; any but a binary graymap ("P5") is refused with the
    // graymap's message when its header is read.
    return FrameKind::graymap;
  }
  if (n == 0) {
    // An empty input: the content cannot decide, the name does. A graymap's
    // name gets the graymap's message; anything else is a headerless frame
    // that ends before its first row (the read error, before any output file
    // is created).
    if (splitFileName(path).extension == ".pgm") orderlyStop(kNotPgm, kStatusBadInput);
    throw RunEnd{100};
  }
  struct stat st;
  std::uint64_t size = 0;
  bool sized = false;
  if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    size = static_cast<std::uint64_t>(st.st_size);
    sized = true;
  }
  if (sized && size == kHeaderlessFrameBytes) return FrameKind::headerless;

  if (sized && size > limits::kMaxCameraRawFileBytes) refuseFormat(path, frame);
  // Anything else is read whole (up to the largest raw file) and given to
  // LibRaw. No camera raw file begins with 64 zero bytes: an input that does
  // (a device of zeros) is read no further than a headerless frame would be.
  unsigned char start[64] = {};
  const std::size_t started = file.peek(start, sizeof start);
  const bool zeros = std::all_of(start, start + started, [](unsigned char b) { return b == 0; });
  const std::uint64_t readLimit = zeros ? kHeaderlessFrameBytes + 1 : limits::kMaxCameraRawFileBytes + 1;
  std::vector<unsigned char> bytes;
  if (sized) bytes.reserve(static_cast<std::size_t>(std::min(size, readLimit)));
  unsigned char chunk[1 << 16];
  while (bytes.size() < readLimit) {
    const std::size_t got = file.readSome(chunk, sizeof chunk);
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (!sized && bytes.size() == kHeaderlessFrameBytes) {
    rows.memory = std::move(bytes);
    rows.inMemory = true;
    return FrameKind::headerless;
  }
  const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
  if (!zeros && bytes.size() <= limits::kMaxCameraRawFileBytes &&
      openCameraRaw(bytes, frame, rows.camera, figures)) {
    rows.fromCamera = true;
    return FrameKind::cameraRaw;
  }
  if (jpeg)
    orderlyStop("The " + std::string(frame) +
                    " is a JPEG image; glowtab reads the camera's raw file, or its graymap "
                    "(dcraw -D -4), not the developed picture.",
                kStatusBadInput);
  if (!cameraRawSupported())
    orderlyStop("The " + std::string(frame) +
                    " is no graymap (P5) and no headerless frame, and this glowtab reads no camera "
                    "raw files (it was built without LibRaw): decode it with dcraw -D -4 first.",
                kStatusBadInput);
  refuseFormat(path, frame);
}

// Opens a dark or offset frame by its content. It must have the main frame's
// width, height and sample size: a graymap's header gives them, a camera raw
// file its visible area, a headerless frame has the built-in geometry.
void openSideFrame(const std::string& path, std::string_view frameName,
                   std::string_view mismatchMessage, const FrameGeometry& geometry,
                   FrameRows& frame, std::uint64_t& headerBytes) {
  CameraRawFigures ignored;
  const FrameKind kind = openByContent(path, frameName, frame, ignored);
  int width = limits::kHeaderlessRowSamples;
  int height = kHeaderlessRows;
  int bytes = 2;
  headerBytes = 0;
  if (kind == FrameKind::graymap) {
    PnmHeader header;
    if (!readPnmHeader(frame.file, '5', header)) orderlyStop(kNotPgm, kStatusBadInput);
    width = header.width;
    height = header.height;
    bytes = sampleBytes(header.maxval);
    headerBytes = frame.file.bytesRead();
  } else if (kind == FrameKind::cameraRaw) {
    width = frame.camera.width;
    height = frame.camera.height;
  }
  if (width != geometry.rowSamples || height != geometry.frameRows ||
      bytes != geometry.bytesPerSample)
    orderlyStop(mismatchMessage, kStatusBadInput);
  frame.pgm = kind != FrameKind::headerless;
}

// How the samples of one frame's rows are stored.
enum class SampleForm { bigEndianShifted, littleEndian, oneByte };

SampleForm formOf(const FrameRows& frame, const FrameGeometry& geometry) {
  if (geometry.bytesPerSample == 1) return SampleForm::oneByte;
  return frame.pgm ? SampleForm::bigEndianShifted : SampleForm::littleEndian;
}

// Sample i of a stored row.
std::uint16_t sampleAt(const unsigned char* row, int i, SampleForm form, unsigned shift) {
  switch (form) {
    case SampleForm::oneByte:
      return row[i];
    case SampleForm::littleEndian:
      return static_cast<std::uint16_t>(row[2 * i] | (row[2 * i + 1] << 8));
    case SampleForm::bigEndianShifted:
    default:
      return shiftedRight(static_cast<std::uint16_t>((row[2 * i] << 8) | row[2 * i + 1]), shift);
  }
}

// The four samples of cell c of one frame, by position.
void cellOf(const FrameRows& frame, SampleForm form, unsigned shift, bool fuji, bool evenLine,
            int c, std::uint16_t value[4]) {
  const unsigned char* a = frame.upper;
  const unsigned char* b = frame.lower;
  const int left = 2 * c;
  const int right = 2 * c + 1;
  if (!fuji) {
    value[0] = sampleAt(a, left, form, shift);
    value[1] = sampleAt(a, right, form, shift);
    value[2] = sampleAt(b, left, form, shift);
    value[3] = sampleAt(b, right, form, shift);
  } else {
    // Red and blue share row A and swap sides from one double line to the next.
    value[0] = sampleAt(a, evenLine ? right : left, form, shift);
    value[1] = sampleAt(b, left, form, shift);
    value[2] = sampleAt(b, right, form, shift);
    value[3] = sampleAt(a, evenLine ? left : right, form, shift);
  }
}

void readRows(FrameRows& frame, std::size_t bytes) {
  frame.upper = frame.rowA;
  frame.lower = frame.rowB;
  if (frame.fromCamera) {
    readCameraRawRows(frame.camera, frame.rowA, frame.rowB, bytes);
  } else if (frame.inMemory) {
    if (frame.memory.size() - std::min(frame.memoryAt, frame.memory.size()) < 2 * bytes)
      throw RunEnd{100};
    std::memcpy(frame.rowA, frame.memory.data() + frame.memoryAt, bytes);
    std::memcpy(frame.rowB, frame.memory.data() + frame.memoryAt + bytes, bytes);
    frame.memoryAt += 2 * bytes;
  } else {
    // Both rows at once, in place when the read-ahead buffer holds them.
    const unsigned char* both = frame.file.readInPlace(2 * bytes);
    if (both != nullptr) {
      frame.upper = both;
      frame.lower = both + bytes;
    } else {
      frame.file.readExact(frame.rowA, bytes);
      frame.file.readExact(frame.rowB, bytes);
    }
  }
}

// Places a frame at byte pos of its stored rows (a camera raw frame has no
// header and no skipped rows: it starts at its first visible row).
void placeFrame(FrameRows& frame, std::uint64_t pos) {
  if (frame.fromCamera) return;
  if (frame.inMemory) {
    if (pos > frame.memory.size()) throw RunEnd{100};
    frame.memoryAt = static_cast<std::size_t>(pos);
    return;
  }
  frame.file.skipTo(pos);
}

// Reads one pixmap row; pixels beyond the row buffer are read and dropped
// (no raw cell within the row limit is ever paired with them).
void readPixmapRow(InFile& file, unsigned char* row, std::uint16_t width) {
  constexpr std::size_t kKept = 3 * static_cast<std::size_t>(limits::kMaxJpegPixels);
  const std::size_t bytes = 3 * static_cast<std::size_t>(width);
  const std::size_t kept = std::min(bytes, kKept);
  file.readExact(row, kept);
  if (bytes > kept) file.skipTo(file.bytesRead() + (bytes - kept));
}

}  // namespace

FileNameParts splitFileName(const std::string& path) {
  FileNameParts parts;
  const std::size_t slash = path.find_last_of("/:\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::string rest = path.substr(nameStart);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    parts.name = rest;
  } else {
    parts.name = rest.substr(0, dot);
    parts.extension = rest.substr(dot);
  }
  return parts;
}

void openJpegPixmap(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs) {
  // Only a pixmap named ".ppm" is compared; any other name turns the comparison off.
  geometry.jpegPixmapUsed = splitFileName(settings.jpegImageFile).extension == ".ppm";
  if (!geometry.jpegPixmapUsed) return;
  InFile& file = inputs.jpeg;
  if (int err = file.open(settings.jpegImageFile); err != 0)
    failOpen(err, "The jpg->PPM image not found.");
  PnmHeader header;
  if (!readPnmHeader(file, '6', header) || header.maxval != 255) orderlyStop(kNotPpm, kStatusBadInput);
  checkSides(header);
  const int width = header.width;
  const int height = header.height;

  geometry.jpegWidth = static_cast<std::uint16_t>(width);
  geometry.jpegDoubleLines = static_cast<std::uint16_t>(height / 2);
  // Pixels beyond the row buffer are read and dropped (readPixmapRow); the
  // comparison brings its cell index within the buffer itself.
  geometry.jpegLastCell = width / 2 - 1;
  geometry.jpegHeaderBytes = file.bytesRead();
}

void openMainFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs) {
  const FileNameParts parts = splitFileName(settings.mainFrameFile);
  geometry.mainBaseName = parts.name;
  FrameRows& frame = inputs.main;

  const FrameKind kind = openByContent(settings.mainFrameFile, "Main Frame", frame, geometry.camera);
  if (kind == FrameKind::headerless) {
    // Headerless raw frame, with the built-in geometry.
    frame.pgm = false;
    geometry.pgmFormat = false;
    geometry.rowSamples = limits::kHeaderlessRowSamples;
    geometry.frameRows = kHeaderlessRows;
    geometry.bytesPerSample = 2;
    geometry.topSkipRows = kHeaderlessTopSkipRows;
    geometry.darkStripFlag = true;
    geometry.doubleLines = kHeaderlessDoubleLines;
    geometry.lastCell = kHeaderlessLastCell;
    geometry.mainHeaderBytes = 0;
  } else if (kind == FrameKind::cameraRaw) {
    // The visible area, as the 16-bit graymap of dcraw -D -4 holds it: no
    // skipped rows and no DarkStrip.
    frame.pgm = true;
    geometry.pgmFormat = true;
    PnmHeader sides;
    sides.width = frame.camera.width;
    sides.height = frame.camera.height;
    checkSides(sides);
    checkFrameHoldsACell(sides.width, sides.height, 0);
    geometry.bytesPerSample = 2;
    geometry.topSkipRows = 0;
    geometry.darkStripFlag = false;
    geometry.rowSamples = static_cast<std::uint16_t>(sides.width);
    geometry.frameRows = static_cast<std::uint16_t>(sides.height);
    geometry.lastCell = static_cast<std::uint16_t>(geometry.rowSamples / 2 - 1);
    geometry.doubleLines = static_cast<std::uint16_t>(sides.height / 2);
    geometry.mainHeaderBytes = 0;
  } else {
    frame.pgm = true;
    geometry.pgmFormat = true;
    PnmHeader header;
    if (!readPnmHeader(frame.file, '5', header)) orderlyStop(kNotPgm, kStatusBadInput);
    checkSides(header);
    if (!header.blackComment.empty()) takeHeaderBlackLevel(header.blackComment, settings, geometry);
    const std::int32_t maxval = header.maxval;
    const int width = header.width;
    const int height = header.height;

    // The maximum selects the sample size and whether the frame carries the
    // camera's masked top rows and DarkStrip.
    geometry.bytesPerSample = sampleBytes(maxval);
    geometry.topSkipRows = 12;
    geometry.darkStripFlag = true;
    if (maxval <= 255) {
      geometry.topSkipRows = 0;
      geometry.darkStripFlag = false;
    } else if (maxval == 65535) {
      geometry.topSkipRows = 0;
      geometry.darkStripFlag = false;
    }

    checkFrameHoldsACell(width, height, geometry.topSkipRows);
    geometry.rowSamples = static_cast<std::uint16_t>(width);
    geometry.frameRows = static_cast<std::uint16_t>(height);
    geometry.lastCell = static_cast<std::uint16_t>(geometry.rowSamples / 2 - 1);
    geometry.doubleLines = static_cast<std::uint16_t>(height / 2 - geometry.topSkipRows / 2);
    geometry.mainHeaderBytes = frame.file.bytesRead();
  }

  // The run checks both tile sides (at least 2) before any input is opened.
  int tileWidth = std::max<int>(settings.tileWidth, 1);
  int tileHeight = std::max<int>(settings.tileHeight, 1);
  // Without -S, a frame too wide for the default tile takes the smallest
  // square tile that gives few enough tile columns.
  const int cells = geometry.lastCell + 1;
  if (!settings.tileSizeGiven && cells / tileWidth > limits::kMaxTileColumns - 1) {
    tileWidth = cells / (limits::kMaxTileColumns - 1);
    while (cells / tileWidth > limits::kMaxTileColumns - 1) ++tileWidth;
    tileHeight = tileWidth;
    geometry.autoTileSide = static_cast<std::uint16_t>(tileWidth);
  }
  geometry.grid = makeTileGrid(tileWidth, tileHeight, geometry.lastCell, geometry.darkStripFlag);

  if (geometry.grid.wholeTiles > limits::kMaxTileColumns - 1)
    orderlyStop(kTooManyTiles, kStatusBadInput);
  if (geometry.lastCell > limits::kLastCellLimit) stopLineTooLong();
}

void openDarkFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs) {
  openSideFrame(settings.darkFrameFile, "Dark Frame",
                "The Dark Frame does not match the Main Frame.", geometry, inputs.dark,
                geometry.darkHeaderBytes);
  geometry.darkFrameUsed = true;
}

void openOffsetFrame(const Settings& settings, FrameGeometry& geometry, FrameInputs& inputs) {
  openSideFrame(settings.offsetFrameFile, "Offset Frame",
                "The Offset Frame does not match the Main Frame.", geometry, inputs.offset,
                geometry.offsetHeaderBytes);
  geometry.offsetFrameUsed = true;
}

void positionInputs(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs) {
  // Each frame is placed by its own format: after its header (none for a
  // headerless frame), then past the skipped top rows.
  const std::uint64_t skipped = geometry.topSkipRows * rowBytes(geometry);
  placeFrame(inputs.main, geometry.mainHeaderBytes + skipped);
  if (geometry.darkFrameUsed) placeFrame(inputs.dark, geometry.darkHeaderBytes + skipped);
  if (geometry.offsetFrameUsed) placeFrame(inputs.offset, geometry.offsetHeaderBytes + skipped);
  // The pixmap has no skipped rows of its own: its first row follows its header,
  // and jpegSkipDoubleLines pairs it with the raw double lines.
  if (settings.jpegComparison) inputs.jpeg.skipTo(geometry.jpegHeaderBytes);
}

void readDoubleLine(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs,
                    int k) {
  const std::size_t bytes = static_cast<std::size_t>(
      std::min<std::uint64_t>(rowBytes(geometry), limits::kMaxRowBytes));
  readRows(inputs.main, bytes);
  if (geometry.darkFrameUsed) readRows(inputs.dark, bytes);
  if (geometry.offsetFrameUsed) readRows(inputs.offset, bytes);

  inputs.jpegRowsRead = false;
  if (settings.jpegComparison) {
    const int j = k + 1 - settings.jpegSkipDoubleLines;
    if (j >= 1 && j <= geometry.jpegDoubleLines) {
      readPixmapRow(inputs.jpeg, inputs.jpegRowA, geometry.jpegWidth);
      readPixmapRow(inputs.jpeg, inputs.jpegRowB, geometry.jpegWidth);
      inputs.jpegRowsRead = true;
    }
  }
}

void formCell(const Settings& settings, const FrameGeometry& geometry, const FrameInputs& inputs,
              int c, std::uint16_t doubleLine, CellSamples& cell) {
  cell = CellSamples{};
  // Both samples of the cell must lie within the stored row and its buffer.
  const int samplesInBuffer = limits::kMaxRowBytes / std::max<int>(geometry.bytesPerSample, 1);
  if (c < 0 || 2 * c + 1 >= std::min<int>(geometry.rowSamples, samplesInBuffer)) return;

  const unsigned shift = settings.bitShift;
  const bool fuji = settings.fujiLayout;
  const bool evenLine = doubleLine % 2 == 0;
  cellOf(inputs.main, formOf(inputs.main, geometry), shift, fuji, evenLine, c, cell.cellValue);
  if (geometry.darkFrameUsed)
    cellOf(inputs.dark, formOf(inputs.dark, geometry), shift, fuji, evenLine, c, cell.darkValue);
  if (geometry.offsetFrameUsed)
    cellOf(inputs.offset, formOf(inputs.offset, geometry), shift, fuji, evenLine, c,
           cell.offsetValue);
}

namespace {

// One frame's samples of cells 0 .. cells - 1 into the member `field` of each
// cell; cells beyond the stored row (or its buffer) get 0.
void formFrameLine(const FrameRows& frame, SampleForm form, unsigned shift, bool fuji,
                   bool evenLine, int usableSamples, int cells, CellSamples* line,
                   std::uint16_t (CellSamples::*field)[4]) {
  int c = 0;
  if (!fuji && form == SampleForm::bigEndianShifted && std::endian::native == std::endian::little) {
    // The common graymap: big-endian words, shifted, on a little-endian machine.
    const unsigned char* a = frame.upper;
    const unsigned char* b = frame.lower;
    // A cell's two samples of each row as the four lanes of one vector, their
    // bytes swapped and shifted lane by lane.
    using Lanes16 = std::uint16_t __attribute__((vector_size(8)));
    const int shiftBy = static_cast<int>(std::min(shift, 16u));
    // Four cells at a time: each row's 16 bytes, their 32-bit pairs of samples
    // interleaved row by row into two cells' lanes per vector.
    using Pairs = std::uint32_t __attribute__((vector_size(16)));
    using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
    for (; c + 3 < cells && 2 * (c + 3) + 1 < usableSamples; c += 4) {
      const auto i = 4 * static_cast<std::size_t>(c);
      Pairs upper, lower;
      std::memcpy(&upper, a + i, sizeof upper);
      std::memcpy(&lower, b + i, sizeof lower);
      const Pairs halves[2] = {__builtin_shufflevector(upper, lower, 0, 4, 1, 5),
                               __builtin_shufflevector(upper, lower, 2, 6, 3, 7)};
      for (int h = 0; h < 2; ++h) {
        const auto bigEndian = reinterpret_cast<Lanes8>(halves[h]);
        Lanes8 v = static_cast<Lanes8>((bigEndian << 8) | (bigEndian >> 8));
        if (shiftBy >= 16) v = Lanes8{};
        else v = v >> shiftBy;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
        std::memcpy(line[c + 2 * h].*field, bytes, 8);
        std::memcpy(line[c + 2 * h + 1].*field, bytes + 8, 8);
      }
    }
    for (; c < cells && 2 * c + 1 < usableSamples; ++c) {
      const auto i = 4 * static_cast<std::size_t>(c);
      Lanes16 bigEndian;
      std::memcpy(&bigEndian, a + i, 4);
      std::memcpy(reinterpret_cast<unsigned char*>(&bigEndian) + 4, b + i, 4);
      Lanes16 v = static_cast<Lanes16>((bigEndian << 8) | (bigEndian >> 8));
      // A shift of 16 or more gives a zero, as shiftedRight does.
      if (shiftBy >= 16) v = Lanes16{};
      else v = v >> shiftBy;
      std::memcpy(line[c].*field, &v, sizeof v);
    }
  } else {
    for (; c < cells && 2 * c + 1 < usableSamples; ++c)
      cellOf(frame, form, shift, fuji, evenLine, c, line[c].*field);
  }
  for (; c < cells; ++c) {
    std::uint16_t* v = line[c].*field;
    v[0] = v[1] = v[2] = v[3] = 0;
  }
}

}  // namespace

void formLine(const Settings& settings, const FrameGeometry& geometry, FrameInputs& inputs,
              std::uint16_t doubleLine) {
  const int samplesInBuffer = limits::kMaxRowBytes / std::max<int>(geometry.bytesPerSample, 1);
  const int usable = std::min<int>(geometry.rowSamples, samplesInBuffer);
  const int cells = std::min<int>(geometry.lastCell + 1, limits::kMaxCells);
  const unsigned shift = settings.bitShift;
  const bool fuji = settings.fujiLayout;
  const bool evenLine = doubleLine % 2 == 0;
  formFrameLine(inputs.main, formOf(inputs.main, geometry), shift, fuji, evenLine, usable, cells,
                inputs.lineCells, &CellSamples::cellValue);
  if (geometry.darkFrameUsed)
    formFrameLine(inputs.dark, formOf(inputs.dark, geometry), shift, fuji, evenLine, usable, cells,
                  inputs.lineCells, &CellSamples::darkValue);
  if (geometry.offsetFrameUsed)
    formFrameLine(inputs.offset, formOf(inputs.offset, geometry), shift, fuji, evenLine, usable,
                  cells, inputs.lineCells, &CellSamples::offsetValue);
}
