#include "frames/pnm_header.h"

#include <climits>

#include "table_limits.h"

namespace {

constexpr std::int32_t kMaxSampleValue = 65535;

// One header's reader: counts the bytes of the current header line, so that a
// header without line ends (a device of zeros, a sparse file) is refused after
// one line's length instead of being read to its end.
struct HeaderReader {
  InFile& file;
  PnmHeader& header;
  std::size_t lineBytes = 0;

  // The next byte, or -1 at the end of the file or past the line limit.
  int next() {
    const int c = file.readByte();
    if (c < 0) return -1;
    if (c == '\n' || c == '\r') {
      lineBytes = 0;
    } else if (++lineBytes > limits::kMaxHeaderLineBytes) {
      return -1;
    }
    return c;
  }

  // The next byte with a comment taken as the line end that closes it.
  int nextSkippingComment() {
    int c = next();
    if (c != '#') return c;
    std::string comment = "#";
    for (;;) {
      c = next();
      if (c < 0) return -1;
      if (c == '\n' || c == '\r') break;
      if (comment.size() < limits::kMaxText) comment.push_back(static_cast<char>(c));
    }
    if (comment.find(" = black") != std::string::npos) header.blackComment = comment;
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
