// End-to-end: the spectral sums file (-V, -TI) and the raw-versus-JPEG table
// (-J), on small frames whose every expected field is worked out by hand.
//
// The frames are 16-bit graymaps with maximum 65535: no top rows are skipped and
// there is no DarkStrip, so the first stored double line is double line 1 and
// the pixmap's first row follows its header in both readings of its position.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

const std::string kGroupsRgb =
    "#line Red  av  min   max  GrUp av  min   max  GrDw av  min   max  Blue av  min   max";
const std::string kJpegHeading =
    "# raw value\n"
    "#      number of incidences\n"
    "#              R      G      B  jpeg average value\n";

std::string colourBlock(int c, const std::string& name) {
  return "\n\n# colour  " + std::to_string(c) + " = " + name + "\n";
}

// n copies of text.
std::string times(int n, const std::string& text) {
  std::string s;
  for (int i = 0; i < n; ++i) s += text;
  return s;
}

class SpectralJpeg : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::makeTempDir(); }
  e2e::RunResult run(std::vector<std::string> args) {
    args.push_back("-nr");
    return e2e::runGlowtab(args, dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    e2e::writeFile(dir + "/" + name, bytes);
  }
  std::string read(const std::string& name) { return e2e::readFile(dir + "/" + name); }
  std::string dir;
};

// ---------------------------------------------------------------- spectral sums

// -TI5 with tiles 4 cells wide: the range is cells 20..23 (4 cells wide) and
// neither the heading nor the lines carry per-tile columns.
TEST_F(SpectralJpeg, SingleTileColumnHasNoPerTileColumns) {
  write("f.pgm", e2e::pgmCells(30, 2, 65535, [](int cx, int dl, unsigned v[4]) {
          if (dl == 0) {
            v[0] = static_cast<unsigned>(cx);          // 20..23 in the range
            v[1] = 0;                                  // no positive value
            v[2] = static_cast<unsigned>(cx % 4 + 1);  // 1..4 in the range
            v[3] = 3;
          } else {
            v[0] = 2;  // the second line starts from the reset values
          }
        }));
  auto r = run({"f.pgm", "-S4", "-TI5", "-Vspectral.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string zero = "     0.0     0     0";
  EXPECT_EQ(read("spectral.txt"),
            kGroupsRgb + "\n" +
                // 86 / 4 = 21.5; 10 / 4 = 2.5; 12 / 4 = 3.0
                "   1    21.5    20    23" + zero + "     2.5     1     4     3.0     3     3\n" +
                "   2     2.0     2     2" + zero + zero + zero + "\n");
}

// The default range -TI23:25 with tiles 4 cells wide covers cells 92..103
// (12 cells wide) of a frame of 102 cells: tile 25 holds only cells 100 and
// 101, yet every mean divides by the full width.
TEST_F(SpectralJpeg, DefaultRangeWithPerTileMeans) {
  write("f.pgm", e2e::pgmCells(102, 3, 65535, [](int cx, int dl, unsigned v[4]) {
          if (dl == 0) {
            v[0] = static_cast<unsigned>(cx);
            v[1] = 1000;
            v[2] = cx % 2 == 1 ? 7u : 0u;
            v[3] = 20000;  // above the histogram range and overfull: still summed
          } else if (dl == 2) {
            v[0] = 5;
          }  // double line 2 holds no positive value
        }));
  auto r = run({"f.pgm", "-S4", "-Vspectral.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string zeroTiles = "     0.0     0.0     0.0";
  const std::string zero = "     0.0     0     0" + zeroTiles;
  EXPECT_EQ(read("spectral.txt"),
            kGroupsRgb + " tile 23 tile 24 tile 25\n" +
                "   1"
                // cells 92..101: 965 / 12; tiles 374 / 4, 390 / 4, 201 / 4 = 50.25
                "    80.4    92   101    93.5    97.5    50.3"
                // 10000 / 12; tiles 4000 / 4, 4000 / 4, 2000 / 4
                "   833.3  1000  1000  1000.0  1000.0   500.0"
                // odd cells 93..101: 35 / 12; tiles 14 / 4, 14 / 4, 7 / 4 = 1.75
                "     2.9     0     7     3.5     3.5     1.8"
                // 200000 / 12; the minimum is the true 20000, though above the
                // histogram range; tiles 80000 / 4, 80000 / 4, 40000 / 4
                " 16666.7 20000 20000 20000.0 20000.0 10000.0\n" +
                "   2" + zero + zero + zero + zero + "\n" +
                // 50 / 12; tiles 20 / 4, 20 / 4, 10 / 4
                "   3     4.2     5     5     5.0     5.0     2.5" + zero + zero + zero + "\n");
}

// With a dark frame the pedestal of 512 is subtracted from means, minima and
// maxima: values clipped to 0 show -512.
TEST_F(SpectralJpeg, DarkFrameSubtractsThePedestal) {
  write("f.pgm", e2e::pgmCells(30, 2, 65535, [](int cx, int dl, unsigned v[4]) {
          for (int p = 0; p < 4; ++p) v[p] = dl == 0 ? 100u : 700u;
          if (dl == 1) v[1] = 100u + static_cast<unsigned>(cx);
        }));
  write("dark.pgm", e2e::pgmCells(30, 2, 65535, [](int, int dl, unsigned v[4]) {
          for (int p = 0; p < 4; ++p) v[p] = dl == 0 ? 1000u : 100u;
        }));
  auto r = run({"f.pgm", "-D", "dark.pgm", "-S4", "-TI5", "-Vspectral.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Line 1: 100 + 512 - 1000 < 0 is clipped to 0. Line 2: 700 + 512 - 100 = 1112
  // shows 600; position 2 holds 512 + cx, cells 20..23 showing 20..23.
  const std::string clipped = "  -512.0  -512  -512";
  const std::string six = "   600.0   600   600";
  EXPECT_EQ(read("spectral.txt"), kGroupsRgb + "\n" + "   1" + times(4, clipped) + "\n" + "   2" +
                                  six + "    21.5    20    23" + six + six + "\n");
}

// A frame narrower than the first tile column of the range: nothing is summed,
// so every line shows the reset values, less the pedestal with a dark frame.
TEST_F(SpectralJpeg, FrameNarrowerThanTheRange) {
  struct Case {
    bool dark;
    std::string group;  // mean, minimum, maximum and the three per-tile means
  } cases[] = {
      {false, "     0.0 15862     0     0.0     0.0     0.0"},
      {true, "  -512.0 15350  -512  -512.0  -512.0  -512.0"},
  };
  const auto frame = e2e::pgmCells(8, 3, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = 600u + static_cast<unsigned>(cx + dl + p);
  });
  write("f.pgm", frame);
  write("dark.pgm", e2e::pgmCells(8, 3, 65535, [](int, int, unsigned v[4]) {
          for (int p = 0; p < 4; ++p) v[p] = 10;
        }));
  for (const Case& c : cases) {
    std::vector<std::string> args = {"f.pgm", "-Vspectral.txt"};  // tiles of 32, -TI23:25
    if (c.dark) args.insert(args.end(), {"-D", "dark.pgm"});
    auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string expected = kGroupsRgb + " tile 23 tile 24 tile 25\n";
    for (const char* d : {"   1", "   2", "   3"}) expected += d + times(4, c.group) + "\n";
    EXPECT_EQ(read("spectral.txt"), expected) << "dark " << c.dark;
  }
}

// ------------------------------------------------------------- JPEG comparison

// Raw frame of 8 cells: cell cx of double line dl0 + 1 holds 1000 + 10 dl0 + cx
// at position 1, 2000 + ... at 2, 3000 + ... at 3, and a value above the table
// (20000 + ...) at 4, so every paired raw value names its double line and cell.
std::string numberedFrame(int doubleLines) {
  return e2e::pgmCells(8, doubleLines, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 3; ++p) v[p] = 1000u * static_cast<unsigned>(p + 1) + 10u * dl + cx;
    v[3] = 20000u + 10u * dl + cx;
  });
}

// Pixmap pixel (x, y): red 10 y + x, green 50, blue 255 - x. The channel sums of
// pixmap cell jx of pixmap double line j (rows 2j-2 and 2j-1, pixels 2jx and
// 2jx+1) are red 80 j + 8 jx - 58, green 200, blue 1018 - 8 jx.
std::string numberedPixmap(int width, int height) {
  return e2e::ppm(width, height, [](int x, int y, unsigned char rgb[3]) {
    rgb[0] = static_cast<unsigned char>(10 * y + x);
    rgb[1] = 50;
    rgb[2] = static_cast<unsigned char>(255 - x);
  });
}

// The table line of raw value v seen once with pixmap cell jx of pixmap double line j.
std::string pairedLine(int v, int j, int jx) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%4d     1%5d.0  200.0%5d.0\n", v, 80 * j + 8 * jx - 58,
                1018 - 8 * jx);
  return buf;
}

// The table for pixmap double lines 1..lastJ paired with raw double lines
// 1 + skipLines .. and pixmap cells 0..3 with raw cells skipColumns ...
std::string numberedTable(int lastJ, int skipLines, int skipColumns) {
  const char* names[4] = {"Red ", "GrUp", "GrDw", "Blue"};
  std::string t = kJpegHeading;
  for (int p = 0; p < 4; ++p) {
    t += colourBlock(p + 1, names[p]);
    if (p == 3) continue;  // raw values above 16383 are kept out of the table
    for (int j = 1; j <= lastJ; ++j) {
      const int dl0 = j + skipLines - 1;  // raw double line j + skipLines, from 0
      for (int jx = 0; jx + skipColumns < 8 && jx <= 3; ++jx)
        t += pairedLine(1000 * (p + 1) + 10 * dl0 + jx + skipColumns, j, jx);
    }
  }
  return t;
}

// Default skips (1 double line, 4 cells): raw double line 2 meets pixmap double
// line 1 and raw cell 4 pixmap cell 0. Written out in full for this case.
TEST_F(SpectralJpeg, JpegPairingWithDefaultSkips) {
  write("f.pgm", numberedFrame(4));
  write("p.ppm", numberedPixmap(8, 4));  // pixmap cells 0..3, pixmap double lines 1..2
  auto r = run({"f.pgm", "-Jp.ppm:table.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  // Raw double lines 2 and 3 (values 1010 + cx and 1020 + cx), cells 4..7; raw
  // double lines 1 and 4 and cells 0..3 have no counterpart.
  // Red 80 j + 8 jx - 58, green 200, blue 1018 - 8 jx.
  const std::string red =
      "1014     1   22.0  200.0 1018.0\n"
      "1015     1   30.0  200.0 1010.0\n"
      "1016     1   38.0  200.0 1002.0\n"
      "1017     1   46.0  200.0  994.0\n"
      "1024     1  102.0  200.0 1018.0\n"
      "1025     1  110.0  200.0 1010.0\n"
      "1026     1  118.0  200.0 1002.0\n"
      "1027     1  126.0  200.0  994.0\n";
  const std::string green =
      "2014     1   22.0  200.0 1018.0\n"
      "2015     1   30.0  200.0 1010.0\n"
      "2016     1   38.0  200.0 1002.0\n"
      "2017     1   46.0  200.0  994.0\n"
      "2024     1  102.0  200.0 1018.0\n"
      "2025     1  110.0  200.0 1010.0\n"
      "2026     1  118.0  200.0 1002.0\n"
      "2027     1  126.0  200.0  994.0\n";
  const std::string blue =
      "3014     1   22.0  200.0 1018.0\n"
      "3015     1   30.0  200.0 1010.0\n"
      "3016     1   38.0  200.0 1002.0\n"
      "3017     1   46.0  200.0  994.0\n"
      "3024     1  102.0  200.0 1018.0\n"
      "3025     1  110.0  200.0 1010.0\n"
      "3026     1  118.0  200.0 1002.0\n"
      "3027     1  126.0  200.0  994.0\n";
  EXPECT_EQ(read("table.txt"), kJpegHeading + colourBlock(1, "Red ") + red +
                                   colourBlock(2, "GrUp") + green + colourBlock(3, "GrDw") +
                                   blue + colourBlock(4, "Blue"));
  // The generator of the other pairing cases agrees with the table written out.
  EXPECT_EQ(read("table.txt"), numberedTable(2, 1, 4));
}

// Pixmaps with fewer and with more double lines than the raw frame leaves room
// for, and other skip settings.
TEST_F(SpectralJpeg, JpegPairingWindow) {
  struct Case {
    int pixmapHeight;
    std::string skips;  // extra -J fields
    int skipLines, skipColumns;
    int lastJ;  // last pixmap double line paired
  } cases[] = {
      {4, "", 1, 4, 2},       // fewer: raw double line 4 stays unpaired
      {5, "", 1, 4, 2},       // an odd last row is no double line
      {10, "", 1, 4, 3},      // more: pixmap double lines 4 and 5 are never read
      {10, ":0:0", 0, 0, 4},  // nothing skipped: raw double line 1 with pixmap line 1
      {10, ":2", 2, 4, 2},    // the column skip keeps its default
      {10, ":3:6", 3, 6, 1},  // raw cells 6 and 7 with pixmap cells 0 and 1
      {10, ":4", 4, 4, 0},    // every raw double line is skipped
  };
  write("f.pgm", numberedFrame(4));
  for (const Case& c : cases) {
    write("p.ppm", numberedPixmap(8, c.pixmapHeight));
    auto r = run({"f.pgm", "-Jp.ppm:table.txt" + c.skips});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("table.txt"), numberedTable(c.lastJ, c.skipLines, c.skipColumns))
        << "height " << c.pixmapHeight << " skips " << c.skips;
  }
}

// Four white pixels give channel sums of 1020 for every cell.
TEST_F(SpectralJpeg, WhitePixmapAverages1020) {
  write("f.pgm", e2e::pgmCells(8, 3, 65535, [](int cx, int, unsigned v[4]) {
          v[0] = 100;
          v[1] = 16383;                            // the table's top value
          v[2] = static_cast<unsigned>(cx % 2);  // 0 and 1
          v[3] = 65535;                            // outside the table
        }));
  write("p.ppm", e2e::ppm(8, 4, [](int, int, unsigned char rgb[3]) {
          rgb[0] = rgb[1] = rgb[2] = 255;
        }));
  auto r = run({"f.pgm", "-Jp.ppm:table.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Raw double lines 2 and 3, cells 4..7: 8 paired cells, 4 of them even.
  const std::string white = " 1020.0 1020.0 1020.0\n";
  EXPECT_EQ(read("table.txt"), kJpegHeading + colourBlock(1, "Red ") + " 100     8" + white +
                                   colourBlock(2, "GrUp") + "16383     8" + white +
                                   colourBlock(3, "GrDw") + "   0     4" + white + "   1     4" +
                                   white + colourBlock(4, "Blue"));
}

// A pixmap wider than its row buffer: the pixels beyond it are read past, so the
// next pixmap rows are still the right ones.
TEST_F(SpectralJpeg, JpegWidePixmapKeepsItsRowsInStep) {
  write("f.pgm", e2e::pgmCells(8, 3, 65535, [](int cx, int dl, unsigned v[4]) {
          for (int p = 0; p < 4; ++p) v[p] = 10u * dl + cx;
        }));
  // Red 40 y in every pixel of row y, green 1 in the first 8 pixels only.
  write("p.ppm", e2e::ppm(1500, 4, [](int x, int y, unsigned char rgb[3]) {
          rgb[0] = static_cast<unsigned char>(40 * y);
          rgb[1] = x < 8 ? 1 : 0;
          rgb[2] = 0;
        }));
  auto r = run({"f.pgm", "-Jp.ppm:table.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Raw double line 2 (values 10 + cx) with rows 0 and 1: red 2 x 40 = 80; raw
  // double line 3 (20 + cx) with rows 2 and 3: red 2 x (80 + 120) = 400.
  std::string lines;
  for (int cx = 4; cx <= 7; ++cx) lines += "  " + std::to_string(10 + cx) + "     1   80.0    4.0    0.0\n";
  for (int cx = 4; cx <= 7; ++cx) lines += "  " + std::to_string(20 + cx) + "     1  400.0    4.0    0.0\n";
  EXPECT_EQ(read("table.txt"), kJpegHeading + colourBlock(1, "Red ") + lines +
                                   colourBlock(2, "GrUp") + lines + colourBlock(3, "GrDw") +
                                   lines + colourBlock(4, "Blue") + lines);
}

// A pixmap name not ending in ".ppm" (case counts) switches the comparison off
// without a message: no table, and the run completes.
TEST_F(SpectralJpeg, JpegOffForOtherExtensions) {
  write("f.pgm", numberedFrame(4));
  write("p.PPM", numberedPixmap(8, 4));
  auto plain = run({"f.pgm"});
  auto r = run({"f.pgm", "-Jp.PPM:table.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(e2e::fileExists(dir + "/table.txt"));
  // Standard output differs from a run without -J only in the parameter echoes
  // of the opening and closing headings.
  const std::string echoPlain = "  f.pgm -nr\n", echoJ = "  f.pgm -Jp.PPM:table.txt -nr\n";
  std::string out = r.out;
  int echoes = 0;
  for (std::size_t at = out.find(echoJ); at != std::string::npos; at = out.find(echoJ, at)) {
    out.replace(at, echoJ.size(), echoPlain);
    ++echoes;
  }
  EXPECT_EQ(echoes, 2);
  EXPECT_EQ(out, plain.out);
}

// A pixmap that ends before the rows its header promises ends the run with the
// read error; no table is written.
TEST_F(SpectralJpeg, JpegShortPixmapIsAReadError) {
  write("f.pgm", numberedFrame(4));
  std::string pixmap = numberedPixmap(8, 4);
  pixmap.resize(pixmap.size() - 3);  // the last pixel is missing
  write("p.ppm", pixmap);
  auto r = run({"f.pgm", "-Jp.ppm:table.txt"});
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err, "");
  const std::string tail = "\nRuntime Error 100: Disk read error.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_FALSE(e2e::fileExists(dir + "/table.txt"));
}

}  // namespace
