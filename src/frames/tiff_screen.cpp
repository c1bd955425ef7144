/*
 * Walks the directories of a TIFF-structured buffer from a worklist and stops at the first that
 * misleads. The entry function checks the byte order mark and seeds Walk with the header's first
 * offset; directoryMisleads then judges each directory popped and queues those it links to. A
 * false result also covers data that ends early.
 */
#include "frames/tiff_screen.h"

#include <cstdint>

#include "table_limits.h"

namespace {

// The TIFF tags the screen reads.
constexpr unsigned kRepeatPatternDim = 33421;  // CFARepeatPatternDim
constexpr unsigned kCfaPattern = 33422;        // CFAPattern
constexpr unsigned kKodakPattern = 64777;
constexpr unsigned kSubIfds = 330;
constexpr unsigned kExifIfd = 34665;
constexpr unsigned kShortType = 3;
constexpr unsigned kLongType = 4;
constexpr unsigned kIfdType = 13;

struct TiffBytes {
  const unsigned char* data;
  std::size_t size;
  bool little;

  // Compares n with the bytes left instead of forming at + n, which could wrap around for a huge
  // n.
  bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  // Neither reader checks its range: the caller must have established it, through has or the size
  // test on the header.
  unsigned u16(std::size_t at) const {
    const unsigned a = data[at], b = data[at + 1];
    return little ? a | (b << 8) : (a << 8) | b;
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = data[at], b = data[at + 1], c = data[at + 2], d = data[at + 3];
    return little ? a | (b << 8) | (c << 16) | (d << 24) : (a << 24) | (b << 16) | (c << 8) | d;
  }
};

// The directories still to walk, and those walked (a file may point back).
struct Walk {
  std::uint32_t pending[limits::kTiffScreenDirectories] = {};
  int pendingCount = 0;
  std::uint32_t seen[limits::kTiffScreenDirectories] = {};
  int seenCount = 0;

  void add(std::uint32_t at) {
    for (int i = 0; i < seenCount; ++i)
      if (seen[i] == at) return;
    for (int i = 0; i < pendingCount; ++i)
      if (pending[i] == at) return;
    // Popping moves an offset from pending to seen, so their sum grows only here; this one test
    // bounds both arrays and the length of the walk.
    if (pendingCount + seenCount < limits::kTiffScreenDirectories) pending[pendingCount++] = at;
  }
};

// The offsets that entry e (count values of type) points to, as directories.
void addDirectories(const TiffBytes& t, std::size_t e, unsigned type, std::uint32_t count,
                    Walk& walk) {
  if (type != kLongType && type != kIfdType) return;
  if (count == 1) {
    // A single offset sits in the entry's own value field; with more, that field locates an array
    // of them.
    walk.add(t.u32(e + 8));
    return;
  }
  const std::uint32_t at = t.u32(e + 8);
  for (std::uint32_t i = 0; i < count && i < limits::kTiffScreenDirectories; ++i) {
    if (!t.has(at + 4ull * i, 4)) return;
    walk.add(t.u32(at + 4ull * i));
  }
}

// Whether directory `at` holds a misleading pattern; queues the directories it
// points to.
bool directoryMisleads(const TiffBytes& t, std::uint32_t at, Walk& walk) {
  if (!t.has(at, 2)) return false;
  const unsigned entries = t.u16(at);
  bool sixBySix = false;
  for (unsigned k = 0; k < entries; ++k) {
    const std::size_t e = at + 2 + 12ull * k;
    if (!t.has(e, 12)) return false;
    const unsigned tag = t.u16(e);
    const unsigned type = t.u16(e + 2);
    const std::uint32_t count = t.u32(e + 4);
    if (tag == kRepeatPatternDim && type == kShortType && count == 2)
      sixBySix = t.u16(e + 8) == 6 && t.u16(e + 10) == 6;
    // Order matters: a pattern met before its repeat entry counts as misleading, since sixBySix is
    // still false.
    if ((tag == kCfaPattern || tag == kKodakPattern) && count == 36 && !sixBySix) return true;
    if (tag == kSubIfds || tag == kExifIfd) addDirectories(t, e, type, count, walk);
  }
  // The link follows the last 12-byte entry: with 3 entries, at + 38. Zero ends the chain.
  const std::size_t next = at + 2 + 12ull * entries;
  if (t.has(next, 4) && t.u32(next) != 0) walk.add(t.u32(next));
  return false;
}

}  // namespace

bool tiffPatternMisleadsDecoder(const unsigned char* data, std::size_t size) {
  if (size < 8) return false;
  const bool little = data[0] == 'I' && data[1] == 'I';
  if (!little && !(data[0] == 'M' && data[1] == 'M')) return false;
  const TiffBytes t{data, size, little};
  Walk walk;
  walk.add(t.u32(4));
  while (walk.pendingCount > 0) {
    const std::uint32_t at = walk.pending[--walk.pendingCount];
    // Recorded before its entries are read, so a directory naming itself is not queued again.
    walk.seen[walk.seenCount++] = at;
    if (directoryMisleads(t, at, walk)) return true;
  }
  return false;
}
