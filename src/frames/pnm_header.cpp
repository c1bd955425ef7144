#include "frames/pnm_header.h"

#include <algorithm>
#include <climits>

#include "table_limits.h"
#include "text/text.h"

namespace {

constexpr std::int32_t kMaxSampleValue = 65535;

// A black comment counts only when its second word is a number: "#2048 = black"
// (whose second word is "=") sets no black level, and so overrides nothing.
bool givesBlackLevel(const std::string& comment) {
  std::uint16_t level = 0;
  return readLevel(wordAt(2, comment), level) != LevelText::notANumber;
}

// One header's reader: counts the header's bytes, so that a header that never
// ends (a comment running through a sparse file, an endless stream) is refused
// after limits::kMaxHeaderBytes instead of being read to its end. Comments and
// white space are read past, never held, so long ones cost nothing else.
struct HeaderReader {
  InFile& file;
  PnmHeader& header;
  std::uint64_t headerBytes = 0;

  // The next byte, or -1 at the end of the file or past the header limit.
  int next() {
    if (headerBytes >= limits::kMaxHeaderBytes) return -1;
    const int c = file.readByte();
    if (c < 0) return -1;
    ++headerBytes;
    return c;
  }

  // The next byte with a comment taken as the line end that closes it.
  int nextSkippingComment() {
    int c = next();
    if (c != '#') return c;
    std::string comment = "#";
    for (;;) {
      // Beyond the part that is held, the comment is read past a buffer at a time.
      if (comment.size() >= limits::kMaxText)
        headerBytes += file.skipToLineEnd(limits::kMaxHeaderBytes -
                                          std::min(headerBytes, limits::kMaxHeaderBytes));
      c = next();
      if (c < 0) return -1;
      if (c == '\n' || c == '\r') break;
      if (comment.size() < limits::kMaxText) comment.push_back(static_cast<char>(c));
    }
    if (comment.find(" = black") != std::string::npos && givesBlackLevel(comment))
      header.blackComment = comment;
    return c;
  }

  // An unsigned decimal number after optional white space; the byte that ends
  // it is taken too.
  bool number(std::int32_t& value) {
    int c;
    do {
      c = nextSkippingComment();
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c < '0' || c > '9') return false;
    std::int64_t v = 0;
    do {
      v = 10 * v + (c - '0');
      if (v > INT_MAX) return false;
      c = nextSkippingComment();
    } while (c >= '0' && c <= '9');
    if (c < 0) return false;
    value = static_cast<std::int32_t>(v);
    return true;
  }
};

}  // namespace

bool readPnmHeader(InFile& file, char kind, PnmHeader& header) {
  header = PnmHeader{};
  HeaderReader reader{file, header};
  if (reader.next() != 'P' || reader.next() != kind) return false;
  if (!reader.number(header.width) || !reader.number(header.height) ||
      !reader.number(header.maxval))
    return false;
  return header.width > 0 && header.height > 0 && header.maxval > 0 &&
         header.maxval <= kMaxSampleValue;
}
