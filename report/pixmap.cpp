/*
 * Reads binary pixmaps into 16-bit samples and turns 8-bit pictures into base64 PNG text, two
 * paths that share no state. The reader takes width, height and maximum from one open file in that
 * order, checks them before it allocates, then unpacks row by row. The writer lets libpng append
 * its output to a vector in memory, which is encoded once the PNG is complete.
 */
#include "pixmap.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace report {

namespace {

// Reads one header number after white space and "#" comments; -1 on failure.
long headerNumber(std::FILE* in) {
  int c = std::fgetc(in);
  for (;;) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(in);
    } else if (c != EOF && std::isspace(c)) {
      c = std::fgetc(in);
    } else {
      break;
    }
  }
  if (c == EOF || !std::isdigit(c)) return -1;
  long v = 0;
  while (c != EOF && std::isdigit(c)) {
    v = v * 10 + (c - '0');
    // The limit also keeps v from overflowing a 32-bit long, however many digits follow.
    if (v > 1000000) return -1;
    c = std::fgetc(in);
  }
  // One white-space character ends the number (and, after the maximum, the header).
  if (c == EOF || !std::isspace(c)) return -1;
  return v;
}

// libpng calls this with each piece of output; the I/O pointer is the vector that pngBase64
// registered, so the pieces line up in file order.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushPng(png_structp) {}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left: the byte 0x4D alone gives "TQ==", the bytes 0x4D 0x61 give
    // "TWE=".
    unsigned v = unsigned{bytes[i]} << 16;
    if (i + 1 < bytes.size()) v |= unsigned{bytes[i + 1]} << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

bool readPixmap(const std::string& path, Pixmap& p, std::string& message) {
  p = Pixmap{};
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    message = path + ": " + std::strerror(errno);
    return false;
  }
  const bool magic = std::fgetc(in) == 'P' && std::fgetc(in) == '6';
  const long w = magic ? headerNumber(in) : -1;
  const long h = w > 0 ? headerNumber(in) : -1;
  const long maxValue = h > 0 ? headerNumber(in) : -1;
  if (!magic || w <= 0 || h <= 0 || maxValue <= 0 || maxValue > 65535) {
    std::fclose(in);
    message = path + ": not a binary pixmap (P6)";
    return false;
  }
  // Each side can reach 1000000, so the product is formed in long long, and it is tested before
  // the samples are allocated.
  if (static_cast<long long>(w) * h > kMaxPixels) {
    std::fclose(in);
    message = path + ": a pixmap of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return false;
  }
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.maxValue = static_cast<int>(maxValue);
  const std::size_t bytesPerSample = maxValue > 255 ? 2 : 1;
  const std::size_t rowSamples = static_cast<std::size_t>(w) * 3;
  p.samples.assign(rowSamples * static_cast<std::size_t>(h), 0);
  std::vector<std::uint8_t> row(rowSamples * bytesPerSample);
  for (long y = 0; y < h; ++y) {
    // A row cut short is dropped whole: its samples keep the zeros from assign and rowsRead does
    // not count it.
    if (std::fread(row.data(), 1, row.size(), in) != row.size()) break;
    std::uint16_t* out = &p.samples[rowSamples * static_cast<std::size_t>(y)];
    // Two-byte samples have the high byte first: 1 and 2 make 258.
    for (std::size_t i = 0; i < rowSamples; ++i)
      out[i] = bytesPerSample == 2 ? static_cast<std::uint16_t>((row[2 * i] << 8) | row[2 * i + 1]) : row[i];
    ++p.rowsRead;
  }
  // The loop stops alike at the end of the file and at a read error; only the error makes the
  // result false.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    message = path + ": read error";
    return false;
  }
  return true;
}

std::string pngBase64(const Picture& picture) {
  std::vector<std::uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return "";
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where both structures are freed and the result
  // is an empty string.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &bytes, appendPng, flushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // picture.rgb must hold height rows of this many bytes.
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, picture.rgb.data() + stride * static_cast<std::size_t>(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return base64(bytes);
}

}  // namespace report
