// End-to-end: a complete run on a frame of 4 x 2 cells, every line of standard
// output worked out by hand.
#include <gtest/gtest.h>

#include "e2e/e2e_util.h"

namespace {

// Without exposure data the tile value field of the second line is blank.
#define TILE_VALUE_0 "          " \
  "   100  101  102    4   200  201  202    4   300  301  302    4   400  401  402    4\n"
// The tile of cells 2 and 3 holds 102, 103, 104 and 105 at the first position, which gives 102,
// 103 and 104 for 10, 50 and 90 percent. Being a string literal, the macro joins its neighbours in
// the expected text at compile time.
#define TILE_VALUE_1 "          " \
  "   102  103  104    4   202  203  204    4   302  303  304    4   402  403  404    4\n"

// Cell (cx, dl) holds base + cx + 2 dl at every position, bases 100, 200, 300, 400.
std::string smallFrame() {
  // Values of different positions never meet: the largest offset is 3 + 2 = 5, so the first
  // position ends at 105 and the second starts at 200.
  return e2e::pgmCells(4, 2, 65535, [](int cx, int dl, unsigned v[4]) {
    for (int p = 0; p < 4; ++p) v[p] = 100u * (p + 1) + cx + 2 * dl;
  });
}

// With `-S2` the 4 x 2 cells form two tiles of 2 x 2 cells side by side, hence the count of 4. The
// first holds 100 to 103, whose mean of 101.5 is printed as 101.
TEST(SmallRun, WholeStandardOutput) {
  std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/f.pgm", smallFrame());
  // The frame is named relative to the working folder, so the echoed parameters hold no temporary
  // path and can be written out below.
  auto r = e2e::runGlowtab({"f.pgm", "-S2", "-nr"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Over the whole frame the first position holds 100, 101, 102, 102, 103, 103, 104 and 105. The
  // sum 820 / 8 gives the average 102.5. The 50 percent reading is the 4th value, 102; 90 and 99
  // percent of 8 are 7.2 and 7.92, and both show the 7th, 104. The other positions repeat this,
  // shifted by 100 each.
  const std::string expected =
      "\n"
      "Results of \"glowtab\" (version 1.17) with parameters:\n"
      "  f.pgm -S2 -nr\n"
      "\n"
      "#c li count  min  Rav  max  ovf   min  G1   max  ovf   min  G2   max  ovf   min  Bav  max  ovf\n"
      "#percentils:  10   50   90       etc.\n"
      " 1  0    4   100  101  103    0   200  201  203    0   300  301  303    0   400  401  403    0\n"
      TILE_VALUE_0
      " 1  1    4   102  103  105    0   202  203  205    0   302  303  305    0   402  403  405    0\n"
      TILE_VALUE_1
      "\n"
      "# Image histogram, lossless\n"
      "# value   R     G1     G2      B   counts \n"
      " 100      1      0      0      0\n"
      " 101      1      0      0      0\n"
      " 102      2      0      0      0\n"
      " 103      2      0      0      0\n"
      " 104      1      0      0      0\n"
      " 105      1      0      0      0\n"
      " 200      0      1      0      0\n"
      " 201      0      1      0      0\n"
      " 202      0      2      0      0\n"
      " 203      0      2      0      0\n"
      " 204      0      1      0      0\n"
      " 205      0      1      0      0\n"
      " 300      0      0      1      0\n"
      " 301      0      0      1      0\n"
      " 302      0      0      2      0\n"
      " 303      0      0      2      0\n"
      " 304      0      0      1      0\n"
      " 305      0      0      1      0\n"
      " 400      0      0      0      1\n"
      " 401      0      0      0      1\n"
      " 402      0      0      0      2\n"
      " 403      0      0      0      2\n"
      " 404      0      0      0      1\n"
      " 405      0      0      0      1\n"
      "\n"
      "# Image percentils         \n"
      "# %    R     G1    G2    B readings\n"
      "  1   100   100   100   100\n"
      " 10   100   100   100   100\n"
      " 50   102   202   302   402\n"
      " 90   104   204   304   404\n"
      " 99   104   204   304   404\n"
      "100   105   205   305   405\n"
      "\n"
      "# dark=0 has been substracted from all values\n"
      "# Red  average= 102.5  minimum=  100  maximum=  105   over 15850:   0\n"
      "# GrUp average= 202.5  minimum=  200  maximum=  205   over 15850:   0\n"
      "# GrDw average= 302.5  minimum=  300  maximum=  305   over 15850:   0\n"
      "# Blue average= 402.5  minimum=  400  maximum=  405   over 15850:   0\n"
      "\n"
      "End of results of \"glowtab\" (version 1.17) with parameters:\n"
      "  f.pgm -S2 -nr\n"
      "\n";
  // One comparison of the full text, so blanks at line ends and the spelling of the headings count
  // as much as the numbers.
  EXPECT_EQ(r.out, expected);
}

}  // namespace
