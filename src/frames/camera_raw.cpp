#include "frames/camera_raw.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "ending/run_end.h"
#include "frames/tiff_screen.h"
#include "table_limits.h"
#include "zeroed_table.h"

#if GLOWTAB_HAVE_LIBRAW
#include <libraw/libraw.h>
#endif

#if !GLOWTAB_HAVE_LIBRAW

struct CameraRawImage {};

bool cameraRawSupported() { return false; }
CameraRawSource::CameraRawSource() = default;
CameraRawSource::~CameraRawSource() = default;

bool openCameraRaw(std::vector<unsigned char>&, std::string_view, CameraRawSource&,
                   CameraRawFigures&) {
  return false;
}

void readCameraRawRows(CameraRawSource&, unsigned char*, unsigned char*, std::size_t) {
  throw RunEnd{100};
}

#else

namespace {

// What the EXIF callback saw of the tags LibRaw keeps no field for.
struct ExifSeen {
  bool anyTag = false;
  bool isoTag = false;     // ISOSpeedRatings or ISOSpeed
  bool makerNote = false;  // a maker note, from which LibRaw takes what EXIF lacks
  double focalPlaneXResolution = 0.0;
  int focalPlaneUnit = 2;  // EXIF's default unit: the inch
  std::string dateTimeOriginal;
  std::string dateTime;  // DateTime, the time the file was written
};

std::uint32_t unsignedAt(const unsigned char* b, int bytes, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int at = little ? bytes - 1 - i : i;
    v = (v << 8) | b[at];
  }
  return v;
}

// Reads n bytes of a tag's value and puts the stream back where it was.
bool valueBytes(LibRaw_abstract_datastream* stream, unsigned char* b, int n) {
  const INT64 at = stream->tell();
  const int got = stream->read(b, 1, static_cast<size_t>(n));
  stream->seek(at, SEEK_SET);
  return got == n;
}

void exifTag(void* context, int tag, int type, int len, unsigned int ord, void* ifp, INT64) {
  auto& seen = *static_cast<ExifSeen*>(context);
  seen.anyTag = true;
  auto* stream = static_cast<LibRaw_abstract_datastream*>(ifp);
  const bool little = ord == 0x4949;
  unsigned char b[32] = {};
  switch (tag & 0xffff) {
    case 0x8827:  // ISOSpeedRatings
    case 0x8833:  // ISOSpeed
      seen.isoTag = true;
      break;
    case 0x927c:  // MakerNote
      seen.makerNote = true;
      break;
    case 0xa20e:  // FocalPlaneXResolution
      if (type == 5 && valueBytes(stream, b, 8)) {
        const std::uint32_t num = unsignedAt(b, 4, little);
        const std::uint32_t den = unsignedAt(b + 4, 4, little);
        if (den != 0) seen.focalPlaneXResolution = static_cast<double>(num) / den;
      }
      break;
    case 0xa210:  // FocalPlaneResolutionUnit
      if (type == 3 && valueBytes(stream, b, 2)) seen.focalPlaneUnit = static_cast<int>(unsignedAt(b, 2, little));
      break;
    case 0x9003:  // DateTimeOriginal
      if (type == 2 && len >= 19 && seen.dateTimeOriginal.empty() && valueBytes(stream, b, 19))
        seen.dateTimeOriginal.assign(reinterpret_cast<const char*>(b), 19);
      break;
    case 0x0132:  // DateTime
      if (type == 2 && len >= 19 && seen.dateTime.empty() && valueBytes(stream, b, 19))
        seen.dateTime.assign(reinterpret_cast<const char*>(b), 19);
      break;
    default:
      break;
  }
}

// LibRaw reports memory shortage and data errors through callbacks whose
// defaults write to standard error; glowtab writes nothing there.
struct DecodeErrors {
  bool data = false;
};
void memoryError(void*, const char*, const char*) {}
void dataError(void* context, const char*, const int) {
  static_cast<DecodeErrors*>(context)->data = true;
}

// The sensor width of a Canon CIFF (CRW) file, from the FocalLength record of
// its shot information: the focal plane's x size in thousandths of an inch.
// 0 when the file is no CIFF file or holds no such record.
double ciffSensorWidth(const std::vector<unsigned char>& f) {
  if (f.size() < 26 || f[0] != 'I' || f[1] != 'I' || std::memcmp(f.data() + 6, "HEAPCCDR", 8) != 0)
    return 0.0;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(f[at] | (f[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  // Heaps nest; each ends with the offset of its table of records.
  struct Heap {
    std::size_t start, length;
  };
  Heap stack[16];
  int depth = 0;
  const std::size_t root = u32(2);
  if (root >= f.size()) return 0.0;
  stack[depth++] = {root, f.size() - root};
  int heapsSeen = 0;
  while (depth > 0 && heapsSeen < 256) {
    ++heapsSeen;
    const Heap h = stack[--depth];
    if (h.length < 4) continue;
    const std::size_t table = h.start + u32(h.start + h.length - 4);
    if (table + 2 > h.start + h.length) continue;
    const std::size_t count = u16(table);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = table + 2 + 10 * i;
      if (entry + 10 > h.start + h.length) break;
      const std::uint32_t tag = u16(entry);
      const std::uint32_t size = u32(entry + 2);
      const std::uint32_t offset = u32(entry + 6);
      if ((tag & 0x3fff) == 0x1029 && (tag & 0xc000) == 0x4000) {
        // Data within the record: focal type, focal length, x size, y size.
        const std::uint32_t xSize = u16(entry + 6);
        if (xSize > 0) return xSize * 25.4 / 1000.0;
      }
      const std::uint32_t kind = (tag >> 8) & 0x38;
      if ((kind == 0x28 || kind == 0x30) && (tag & 0xc000) == 0 && depth < 16 &&
          offset < h.length && size <= h.length - offset)
        stack[depth++] = {h.start + offset, size};
    }
  }
  return 0.0;
}

[[noreturn]] void refuse(std::string_view frame, std::string_view what) {
  orderlyStop("The " + std::string(frame) + " " + std::string(what), kStatusBadInput);
}

std::string textOf(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }

// "YYYY:MM:DD HH:MM:SS" of a time stamp kept as seconds of the camera's clock
// (a Canon CRW's), whatever the time zone of the run.
std::string clockDateTime(time_t t) {
  struct tm parts;
  if (t == 0 || gmtime_r(&t, &parts) == nullptr) return {};
  char text[96];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace

struct CameraRawImage {
  LibRaw raw;
  ExifSeen seen;
  DecodeErrors errors;
  const std::uint16_t* visible = nullptr;  // first visible sample
  std::size_t pitch = 0;                   // samples from one raw row to the next

  // The decoder is large (most of a megabyte): its memory is kept for the
  // process's next run, as a large table's is, and constructed afresh in it.
  static void* operator new(std::size_t bytes) {
    void* block = table_blocks::take(bytes);
    if (block == nullptr) block = std::malloc(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  static void operator delete(void* block, std::size_t bytes) { table_blocks::giveBack(block, bytes); }
};
static_assert(alignof(CameraRawImage) <= alignof(std::max_align_t));

bool cameraRawSupported() { return true; }
CameraRawSource::CameraRawSource() = default;
CameraRawSource::~CameraRawSource() = default;

bool openCameraRaw(std::vector<unsigned char>& bytes, std::string_view frame,
                   CameraRawSource& source, CameraRawFigures& figures) {
  auto image = std::make_unique<CameraRawImage>();
  LibRaw& raw = image->raw;
  raw.set_memerror_handler(memoryError, nullptr);
  raw.set_dataerror_handler(dataError, &image->errors);
  raw.set_exifparser_handler(exifTag, &image->seen);
  constexpr std::string_view kBayerOnly = "; glowtab reads Bayer mosaics of 2 x 2 cells only.";
  // LibRaw reads beyond its tables for such a pattern, so the file is not
  // handed to it.
  if (tiffPatternMisleadsDecoder(bytes.data(), bytes.size()))
    refuse(frame, std::string("has a colour pattern that is no 2 x 2 Bayer cell") + std::string(kBayerOnly));
  if (bytes.empty() || raw.open_buffer(bytes.data(), bytes.size()) != LIBRAW_SUCCESS) return false;

  const libraw_iparams_t& id = raw.imgdata.idata;
  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  if (id.filters == 9) refuse(frame, std::string("is an X-Trans raw file") + std::string(kBayerOnly));
  if (id.is_foveon) refuse(frame, std::string("comes from a Foveon sensor") + std::string(kBayerOnly));
  if (raw.is_fuji_rotated())
    refuse(frame, "is a Fuji SuperCCD raw file; decode it with dcraw -D -4 and read the graymap with -Cfuji.");
  if (id.colors == 1) refuse(frame, std::string("comes from a monochrome sensor") + std::string(kBayerOnly));
  if (id.filters == 0 && id.dng_version != 0)
    refuse(frame, std::string("is a linear (demosaiced) DNG") + std::string(kBayerOnly));
  if (id.filters == 0)
    refuse(frame, std::string("holds a full-colour image, not a mosaic") + std::string(kBayerOnly));
  // A 2 x 2 cell repeats in every pair of rows: the four bytes of the pattern agree.
  const unsigned cellPattern = id.filters & 0xff;
  if (id.filters < 1000 || id.filters != cellPattern * 0x01010101u || std::string_view(id.cdesc) != "RGBG")
    refuse(frame, std::string("has a colour pattern that is no 2 x 2 Bayer cell") + std::string(kBayerOnly));

  // Colours by cell position: LibRaw numbers them R 0, G 1, B 2, second G 3.
  int red = 0, blue = 0, upperGreen = 0, lowerGreen = 0;
  std::string layout;
  for (int p = 0; p < 4; ++p) {
    const int c = raw.COLOR(p / 2, p % 2);
    const bool green = c == 1 || c == 3;
    layout += c == 0 ? 'R' : c == 2 ? 'B' : 'G';
    if (c == 0) red += p + 1;
    if (c == 2) blue += p + 1;
    if (green && p < 2) upperGreen += p + 1;
    if (green && p >= 2) lowerGreen += p + 1;
  }
  const bool bayer = (layout == "RGGB" || layout == "GRBG" || layout == "GBRG" || layout == "BGGR");
  if (!bayer)
    refuse(frame, std::string("has a colour pattern that is no 2 x 2 Bayer cell") + std::string(kBayerOnly));

  // A frame has at most 32767 rows of at most 32767 samples; a file that
  // claims a larger sensor is not decoded (its image would not fit in memory).
  constexpr unsigned long long kMaxSensorSamples = 1ULL << 28;
  if (sizes.width > limits::kMaxFrameSide || sizes.height > limits::kMaxFrameSide ||
      static_cast<unsigned long long>(sizes.raw_width) * sizes.raw_height > kMaxSensorSamples)
    refuse(frame, "is a camera raw file larger than glowtab reads (at most 32767 x 32767 "
                  "samples, 268 million on the sensor).");
  if (raw.unpack() != LIBRAW_SUCCESS || image->errors.data || raw.imgdata.rawdata.raw_image == nullptr)
    refuse(frame, "is a camera raw file whose image data is cut short or damaged.");
  if (sizes.width < 2 || sizes.height < 2 || sizes.top_margin + sizes.height > sizes.raw_height ||
      sizes.left_margin + sizes.width > sizes.raw_width)
    refuse(frame, "is a camera raw file whose image data is cut short or damaged.");

  image->pitch = raw.imgdata.sizes.raw_pitch / 2;
  image->visible = raw.imgdata.rawdata.raw_image + sizes.top_margin * image->pitch + sizes.left_margin;
  // A file cut down to its headers decodes without an error into zeros
  // (LibRaw reports the data errors of other cuts). An image of zeros only is
  // taken for such a fill, and so are two last rows of zeros where the black
  // level lies above 0 (real rows then read around the black, never 0).
  auto zeroRows = [&](int first, int last) {
    for (int r = first; r <= last; ++r) {
      const std::uint16_t* row = image->visible + static_cast<std::size_t>(r) * image->pitch;
      if (!std::all_of(row, row + sizes.width, [](std::uint16_t v) { return v == 0; })) return false;
    }
    return true;
  };
  const bool blackAboveZero = raw.imgdata.color.black > 0 || raw.imgdata.color.cblack[0] > 0 ||
                              raw.imgdata.color.cblack[6] > 0;
  if ((blackAboveZero && zeroRows(sizes.height - 2, sizes.height - 1)) ||
      zeroRows(0, sizes.height - 1))
    refuse(frame, "is a camera raw file whose image data is cut short or damaged.");

  // The figures the file records.
  const libraw_colordata_t& colour = raw.imgdata.color;
  const unsigned* cblack = colour.cblack;
  unsigned sum = 0;
  for (int p = 0; p < 4; ++p) {
    const int c = raw.COLOR(p / 2, p % 2);
    unsigned level = colour.black + cblack[c];
    if (cblack[4] > 0 && cblack[5] > 0) {
      const std::size_t at = 6 + (static_cast<unsigned>(p / 2) % cblack[4]) * cblack[5] +
                             static_cast<unsigned>(p % 2) % cblack[5];
      if (at < LIBRAW_CBLACK_SIZE) level += cblack[at];
    }
    level = std::min(level, 65535u);
    figures.positionBlack[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(level);
    sum += level;
  }
  figures.black = static_cast<std::uint16_t>((sum + 2) / 4);
  figures.white = static_cast<std::uint16_t>(std::min(colour.maximum, 65535u));
  figures.shift = 0;
  while (figures.shift < 16 && (figures.white >> figures.shift) > 15862) ++figures.shift;
  figures.colourPositions = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(upperGreen),
                             static_cast<std::uint8_t>(lowerGreen), static_cast<std::uint8_t>(blue)};
  figures.layout = layout;
  figures.make = textOf(id.make, sizeof id.make);
  figures.model = textOf(id.model, sizeof id.model);

  const libraw_imgother_t& other = raw.imgdata.other;
  const ExifSeen& seen = image->seen;
  figures.exposureTime = other.shutter > 0 ? other.shutter : 0.0;
  figures.fNumber = other.aperture > 0 ? other.aperture : 0.0;
  figures.focalLength = other.focal_len > 0 ? other.focal_len : 0.0;
  // LibRaw also makes up a speed from other fields where a file records none
  // (the Kodak DC50); a speed counts only from an ISO tag, a maker note, or a
  // file whose metadata is no EXIF at all (a Canon CRW's own records).
  if (other.iso_speed >= 1 && (seen.isoTag || seen.makerNote || !seen.anyTag))
    figures.isoSpeed = static_cast<std::uint32_t>(other.iso_speed + 0.5f);
  // The EXIF text of the exposure's time, else of the file's; a file without
  // EXIF (a CRW) keeps its time stamp as seconds.
  figures.dateTime = !seen.dateTimeOriginal.empty() ? seen.dateTimeOriginal
                     : !seen.dateTime.empty()       ? seen.dateTime
                     : seen.anyTag                  ? std::string()
                                                    : clockDateTime(other.timestamp);
  double unitMm = 0.0;
  switch (seen.focalPlaneUnit) {
    case 2: unitMm = 25.4; break;
    case 3: unitMm = 10.0; break;
    case 4: unitMm = 1.0; break;
    case 5: unitMm = 0.001; break;
    default: break;
  }
  const double ciffWidth = ciffSensorWidth(bytes);
  const unsigned focal35 = raw.imgdata.lens.FocalLengthIn35mmFormat;
  if (seen.focalPlaneXResolution > 0.0 && unitMm > 0.0) {
    figures.sensorWidth = sizes.width * unitMm / seen.focalPlaneXResolution;
    figures.sensorWidthFrom = "focal-plane resolution";
  } else if (ciffWidth > 0.0) {
    figures.sensorWidth = ciffWidth;
    figures.sensorWidthFrom = "maker notes";
  } else if (focal35 > 0 && figures.focalLength > 0.0) {
    figures.sensorWidth = 36.0 * figures.focalLength / focal35;
    figures.sensorWidthFrom = "35 mm equivalent focal length";
  }
  figures.fromFile = true;

  source.width = sizes.width;
  source.height = sizes.height;
  source.nextRow = 0;
  // The file's bytes are no longer needed once the image is decoded.
  raw.recycle_datastream();
  std::vector<unsigned char>().swap(bytes);
  source.image = std::move(image);
  return true;
}

void readCameraRawRows(CameraRawSource& source, unsigned char* rowA, unsigned char* rowB,
                       std::size_t bytes) {
  if (!source.image || source.nextRow + 2 > source.height) throw RunEnd{100};
  const std::size_t samples = std::min(bytes / 2, static_cast<std::size_t>(source.width));
  unsigned char* rows[2] = {rowA, rowB};
  for (unsigned char* out : rows) {
    const std::uint16_t* in =
        source.image->visible + static_cast<std::size_t>(source.nextRow) * source.image->pitch;
    for (std::size_t i = 0; i < samples; ++i) {
      out[2 * i] = static_cast<unsigned char>(in[i] >> 8);
      out[2 * i + 1] = static_cast<unsigned char>(in[i] & 0xff);
    }
    ++source.nextRow;
  }
}

#endif
