// The screen of TIFF-structured camera raw files for a 36-value colour
// pattern without a 6 x 6 repeat: found in the first directory, in the next
// one, in a sub-directory and in either byte order; a 6 x 6 repeat, a 2 x 2
// pattern and files that are no TIFF pass; directories that point back at
// themselves, lie beyond the file or are cut short end the walk.
#include "frames/tiff_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Entry {
  unsigned tag, type;
  std::uint32_t count, value;
};

// A TIFF file of directories, each a list of entries, each directory's next
// pointer to the one after it when `chained`; value fields hold `value` as it is
// (two 16-bit values a and b as a | b << 16 in little-endian order).
class TiffFile {
 public:
  explicit TiffFile(bool little) : little_(little) {
    put8(little ? 'I' : 'M');
    put8(little ? 'I' : 'M');
    put16(42);
    put32(8);
  }
  // Appends a directory at the end; returns its offset.
  std::uint32_t directory(const std::vector<Entry>& entries, std::uint32_t next) {
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    put16(static_cast<unsigned>(entries.size()));
    for (const Entry& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(e.count);
      if (e.type == 3 && e.count == 2) {
        put16(e.value & 0xffff);
        put16(e.value >> 16);
      } else {
        put32(e.value);
      }
    }
    put32(next);
    return at;
  }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  bool screened() const { return tiffPatternMisleadsDecoder(bytes_.data(), bytes_.size()); }

 private:
  void put8(unsigned v) { bytes_.push_back(static_cast<unsigned char>(v)); }
  void put16(unsigned v) {
    if (little_) {
      put8(v & 0xff);
      put8(v >> 8);
    } else {
      put8(v >> 8);
      put8(v & 0xff);
    }
  }
  void put32(std::uint32_t v) {
    if (little_) {
      put16(v & 0xffff);
      put16(v >> 16);
    } else {
      put16(v >> 16);
      put16(v & 0xffff);
    }
  }
  bool little_;
  std::vector<unsigned char> bytes_;
};

constexpr unsigned kShort = 3, kLong = 4, kByte = 1;
constexpr std::uint32_t k2x2 = 2 | (2u << 16), k6x6 = 6 | (6u << 16);

TEST(TiffScreen, ThirtySixPatternValuesWithoutASixBySixRepeat) {
  const struct {
    const char* what;
    std::vector<Entry> entries;
    bool misleads;
  } cases[] = {
      {"2 x 2 repeat, 36 values", {{33421, kShort, 2, k2x2}, {33422, kByte, 36, 200}}, true},
      {"no repeat, 36 values", {{33422, kByte, 36, 200}}, true},
      {"Kodak's pattern, 36 values", {{64777, kByte, 36, 200}}, true},
      {"6 x 6 repeat, 36 values", {{33421, kShort, 2, k6x6}, {33422, kByte, 36, 200}}, false},
      {"2 x 2 repeat, 4 values", {{33421, kShort, 2, k2x2}, {33422, kByte, 4, 0x01000201}}, false},
      {"35 values", {{33422, kByte, 35, 200}}, false},
      {"no pattern", {{256, kLong, 1, 100}, {257, kLong, 1, 100}}, false},
  };
  for (const bool little : {true, false}) {
    for (const auto& c : cases) {
      TiffFile f(little);
      f.directory(c.entries, 0);
      EXPECT_EQ(f.screened(), c.misleads) << c.what << (little ? " (II)" : " (MM)");
    }
  }
}

TEST(TiffScreen, EveryDirectoryIsWalked) {
  const std::vector<Entry> bad = {{33421, kShort, 2, k2x2}, {33422, kByte, 36, 0}};
  {  // the next directory of the chain
    TiffFile f(true);
    f.directory({{256, kLong, 1, 10}}, 8 + 2 + 12 + 4);
    f.directory(bad, 0);
    EXPECT_TRUE(f.screened());
  }
  {  // a sub-directory, given as one offset and as a list of two
    TiffFile one(true);
    one.directory({{330, kLong, 1, 8 + 2 + 12 + 4}}, 0);
    one.directory(bad, 0);
    EXPECT_TRUE(one.screened());
    TiffFile list(false);
    const std::uint32_t offsets = 8 + 2 + 12 + 4;
    list.directory({{330, kLong, 2, offsets}}, 0);
    // The two offsets, then the directories they point to.
    std::vector<unsigned char> bytes = list.bytes();
    const std::uint32_t first = offsets + 8, second = first + 2 + 12 + 4;
    for (const std::uint32_t v : {first, second})
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(v >> s));
    TiffFile tail(false);
    tail.directory({{256, kLong, 1, 10}}, 0);
    tail.directory(bad, 0);
    bytes.insert(bytes.end(), tail.bytes().begin() + 8, tail.bytes().end());
    EXPECT_TRUE(tiffPatternMisleadsDecoder(bytes.data(), bytes.size()));
  }
  {  // the EXIF directory
    TiffFile f(true);
    f.directory({{34665, kLong, 1, 8 + 2 + 12 + 4}}, 0);
    f.directory(bad, 0);
    EXPECT_TRUE(f.screened());
  }
}

TEST(TiffScreen, BrokenFilesEndTheWalk) {
  {  // a directory whose next one is itself, and one whose sub-directory is the first
    TiffFile f(true);
    f.directory({{330, kLong, 1, 8}}, 8);
    EXPECT_FALSE(f.screened());
  }
  {  // directories beyond the file, a count beyond it, a file cut inside an entry
    TiffFile f(true);
    f.directory({{330, kLong, 1, 0xfffffff0u}, {330, kLong, 3, 0xfffffff0u}}, 0x7fffffffu);
    EXPECT_FALSE(f.screened());
    std::vector<unsigned char> cut = f.bytes();
    cut.resize(8 + 2 + 5);
    EXPECT_FALSE(tiffPatternMisleadsDecoder(cut.data(), cut.size()));
  }
  const std::string notTiff = "P5\n2 2\n255\n....";
  EXPECT_FALSE(tiffPatternMisleadsDecoder(reinterpret_cast<const unsigned char*>(notTiff.data()),
                                          notTiff.size()));
  EXPECT_FALSE(tiffPatternMisleadsDecoder(nullptr, 0));
}

}  // namespace
