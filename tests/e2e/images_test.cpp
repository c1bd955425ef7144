// End-to-end: the images a run writes (coded luminance image -N, half-size
// image -K, EPS grid -E) and the overview file, checked byte for byte where the
// values can be worked out by hand, and read back by netpbm, ImageMagick and
// Ghostscript where those tools are installed.
//
// The frames are 16-bit graymaps with maximum 65535 (no skipped rows, no
// DarkStrip, black 0) unless a test says otherwise.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "table_limits.h"

namespace {

using Rgb = std::array<int, 3>;

// 1 s at f/1.0 and ISO 100: H = 100, so with -T250 the luminance base is
// 1 / (100 x 250) = 4e-05 cd/m2 per raw unit.
const char* const kInfo =
    "File name    : f.jpg\n"
    "Date/Time    : 2003:07:05 21:05:33\n"
    "Exposure time: 1.000 s\n"
    "Aperture     : f/1.0\n"
    "ISO equiv.   : 100\n";

// With -M1:0:2.5e10 the luminance multipliers are R 1, G 0, B 2.5e10 and the
// radiance multipliers of R and B 1.0: a cell's luminance is 4e-05 R + 1e6 B.
const std::vector<std::string> kCodedArgs = {"f.pgm", "-Ii.txt", "-T250", "-M1:0:2.5e10",
                                             "-U1e7", "-Nc.ppm", "-nr"};

// Text of a shell command's standard output (for the image tools).
std::string commandOutput(const std::string& command) {
  std::string result;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return result;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) result.append(buf, n);
  ::pclose(p);
  return result;
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::makeTempDir(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  e2e::RunResult run(const std::vector<std::string>& args) {
    auto r = e2e::runGlowtab(args, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    return r;
  }
  void write(const std::string& name, const std::string& bytes) {
    e2e::writeFile(path(name), bytes);
  }
  std::string read(const std::string& name) { return e2e::readFile(path(name)); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// ------------------------------------------------------------ coded image

// Eight cells in four double lines, the same in every double line (R, G1, G2, B):
//   0: R 1       4e-05 cd/m2, code 0
//   1: R 10      4e-04, code 5
//   2: B 1       1e+06, code 44
//   3: all 0     0, black
//   4: R 16000   overfull
//   5: B 1000    1e+09, above -U1e7
//   6: R 5       2e-04, 5 log10(5) = 3.49: code 3
//   7: R 100     4e-03, code 10
std::string codedFrame() {
  return e2e::pgmCells(8, 4, 65535, [](int cx, int, unsigned v[4]) {
    static const unsigned cells[8][4] = {{1, 0, 0, 0},     {10, 0, 0, 0}, {0, 0, 0, 1},
                                         {0, 0, 0, 0},     {16000, 0, 0, 0}, {0, 0, 0, 1000},
                                         {5, 0, 0, 0},     {100, 0, 0, 0}};
    for (int p = 0; p < 4; ++p) v[p] = cells[cx][p];
  });
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kCode0{66, 33, 0};
constexpr Rgb kCode5{0, 0, 66};
constexpr Rgb kCode3{182, 91, 0};
constexpr Rgb kCode10{66, 0, 66};
// Scale bar of four double lines: q = 44 - ((45 d - 1) div 4) gives 33, 22, 11, 0.
constexpr Rgb kBar[4] = {{182, 182, 0}, {130, 0, 0}, {92, 0, 92}, {66, 33, 0}};

class CodedImage : public Images {
 protected:
  void SetUp() override {
    Images::SetUp();
    write("f.pgm", codedFrame());
    write("i.txt", kInfo);
  }
  // The coded image of a run with the extra arguments.
  void runWith(const std::vector<std::string>& extra) {
    std::vector<std::string> args = kCodedArgs;
    args.insert(args.end(), extra.begin(), extra.end());
    run(args);
    bytes = read("c.ppm");
  }
  Rgb pixel(int row, int col) const {
    const std::size_t at = kHeader.size() + (static_cast<std::size_t>(row) * 18 + col) * 3;
    return {static_cast<unsigned char>(bytes.at(at)), static_cast<unsigned char>(bytes.at(at + 1)),
            static_cast<unsigned char>(bytes.at(at + 2))};
  }
  std::vector<Rgb> row(int r) const {
    std::vector<Rgb> px;
    for (int c = 0; c < 18; ++c) px.push_back(pixel(r, c));
    return px;
  }
  static std::vector<Rgb> expectedRow(std::array<Rgb, 8> cells, Rgb bar, bool baseMark = false) {
    std::vector<Rgb> px(cells.begin(), cells.end());
    for (int i = 0; i < 10; ++i) px.push_back(baseMark && i == 5 ? kBlack : bar);
    return px;
  }
  const std::string kHeader = "P6\n  18    4\n255\n";
  std::string bytes;
};

TEST_F(CodedImage, WorkedPixelsHeaderAndScaleBar) {
  runWith({});
  ASSERT_EQ(bytes.size(), kHeader.size() + 4u * 18u * 3u);
  EXPECT_EQ(bytes.substr(0, kHeader.size()), kHeader);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(row(r), expectedRow({kCode0, kCode5, kWhite, kBlack, kWhite, kWhite, kCode3, kCode10},
                                  kBar[r]))
        << "row " << r;
}

TEST_F(CodedImage, OverfullColourOption) {
  const struct {
    const char* option;
    Rgb overfull;
  } cases[] = {
      {"-O0:0:255", {0, 0, 255}},
      {"-O0:0:300", kWhite},  // a component beyond 255 keeps overfull cells white
      {"-O10:200:30", {10, 200, 30}},
  };
  for (const auto& c : cases) {
    runWith({c.option});
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(row(r), expectedRow({kCode0, kCode5, kWhite, kBlack, c.overfull, c.overfull,
                                     kCode3, kCode10},
                                    kBar[r]))
          << c.option << " row " << r;
  }
}

TEST_F(CodedImage, DoubleLinesOutsideTheRangeKeepOnlyOverfullColours) {
  runWith({"-B2:3", "-O0:0:255"});
  const Rgb blue{0, 0, 255};
  const auto outside =
      expectedRow({kBlack, kBlack, kBlack, kBlack, blue, blue, kBlack, kBlack}, kBar[0]);
  EXPECT_EQ(row(0), outside);
  EXPECT_EQ(row(1), expectedRow({kCode0, kCode5, kWhite, kBlack, blue, blue, kCode3, kCode10},
                                kBar[1]));
  EXPECT_EQ(row(2), expectedRow({kCode0, kCode5, kWhite, kBlack, blue, blue, kCode3, kCode10},
                                kBar[2]));
  EXPECT_EQ(row(3),
            expectedRow({kBlack, kBlack, kBlack, kBlack, blue, blue, kBlack, kBlack}, kBar[3]));
}

TEST_F(CodedImage, CellBelowTheLowerLimitIsBlack) {
  runWith({"-L1e-4"});
  EXPECT_EQ(row(0), expectedRow({kBlack, kCode5, kWhite, kBlack, kWhite, kWhite, kCode3, kCode10},
                                kBar[0]));
}

TEST_F(CodedImage, BaseLuminanceOption) {
  // -BL4e-5 codes as the default but marks the sixth scale-bar pixel.
  runWith({"-BL4e-5"});
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(row(r), expectedRow({kCode0, kCode5, kWhite, kBlack, kWhite, kWhite, kCode3, kCode10},
                                  kBar[r], true))
        << "row " << r;
  // -BL4e-4 moves every code down by 5 and the floor to 3.1774e-04.
  runWith({"-BL4e-4"});
  EXPECT_EQ(row(0), expectedRow({kBlack, kCode0, kWhite, kBlack, kWhite, kWhite, kBlack, kCode5},
                                kBar[0], true));
  // A negative base codes from the default base (its logarithm is undefined).
  runWith({"-BL-4e-5"});
  EXPECT_EQ(row(0), expectedRow({kCode0, kCode5, kWhite, kBlack, kWhite, kWhite, kCode3, kCode10},
                                kBar[0], true));
}

TEST_F(CodedImage, TenStepsPerDecade) {
  // 4e-05 code 0, 4e-04 code 10 (magenta, darkest), 1e6 still 44, 2e-4
  // 10 log10(5) = 6.99: code 7, 4e-3 code 20 (red, darkest).
  runWith({"-BL4e-5:10"});
  EXPECT_EQ(row(0), expectedRow({kCode0, kCode10, kWhite, kBlack, kWhite, kWhite,
                                 Rgb{0, 0, 130}, Rgb{66, 0, 0}},
                                kBar[0], true));
}

// Sixteen cells a double line, alternating R 1 and R 4 (4e-05 and 1.6e-04 cd/m2,
// codes 0 and 3; mean values 0 and 1, below the smoothing threshold 50).
TEST_F(Images, SmoothingRepaintsDarkSegments) {
  write("f.pgm", e2e::pgmCells(16, 2, 65535, [](int cx, int, unsigned v[4]) {
          v[0] = cx % 2 ? 4 : 1;
          v[1] = v[2] = v[3] = 0;
        }));
  write("i.txt", kInfo);
  auto pixelsOf = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"f.pgm", "-Ii.txt", "-T250", "-M1:0:0", "-Nc.ppm", "-nr"};
    args.insert(args.end(), extra.begin(), extra.end());
    run(args);
    const std::string b = read("c.ppm");
    const std::string header = "P6\n  26    2\n255\n";
    EXPECT_EQ(b.substr(0, header.size()), header);
    std::vector<Rgb> px;
    for (int c = 0; c < 16; ++c) {
      const std::size_t at = header.size() + 3 * static_cast<std::size_t>(c);
      px.push_back({static_cast<unsigned char>(b.at(at)), static_cast<unsigned char>(b.at(at + 1)),
                    static_cast<unsigned char>(b.at(at + 2))});
    }
    return px;
  };
  std::vector<Rgb> alternating;
  for (int c = 0; c < 16; ++c) alternating.push_back(c % 2 ? kCode3 : kCode0);
  EXPECT_EQ(pixelsOf({}), alternating);
  // The segment's mean 1e-04 cd/m2 has code 5 log10(2.5) = 1.99: 2.
  EXPECT_EQ(pixelsOf({"-SM"}), std::vector<Rgb>(16, Rgb{130, 65, 0}));
  // Smoothing switched off again, and a segment longer than the row.
  EXPECT_EQ(pixelsOf({"-SM", "-S-"}), alternating);
  EXPECT_EQ(pixelsOf({"-SM50:17"}), alternating);
  // With the DMSP option there is no smoothing record: the row stays as coded.
  // Its luminance is 4e-05 x value^1.5: 4e-05 and 3.2e-04 (code 5 log10(8) = 4.5: 5).
  std::vector<Rgb> dmsp;
  for (int c = 0; c < 16; ++c) dmsp.push_back(c % 2 ? kCode5 : kCode0);
  EXPECT_EQ(pixelsOf({"-R"}), dmsp);
  EXPECT_EQ(pixelsOf({"-R", "-SM"}), dmsp);
}

// ------------------------------------------------------------ half-size image

TEST_F(Images, HalfImagePixelsAndMultiplier) {
  write("f.pgm", e2e::pgmCells(4, 2, 65535, [](int cx, int, unsigned v[4]) {
          const unsigned cell[4] = {1000, 2000, 2200, 500};
          for (int p = 0; p < 4; ++p) v[p] = cx == 1 ? cell[p] : 0;
        }));
  const struct {
    std::vector<std::string> extra;
    std::array<int, 3> pixel;
  } cases[] = {
      {{}, {2758, 2100, 535}},  // 2757.66, 2100, 535.35
      {{"-P0:4"}, {11031, 8400, 2141}},  // 11030.64, 8400, 2141.4
      {{"-P0:255"}, {65535, 65535, 65535}},  // beyond 16 bits: the top value
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"f.pgm", "-Kh.ppm", "-nr"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    run(args);
    const std::string b = read("h.ppm");
    const std::string header = "P6\n   4    2\n65535\n";
    ASSERT_EQ(b.size(), header.size() + 2u * 4u * 6u);
    EXPECT_EQ(b.substr(0, header.size()), header);
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < 4; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const std::size_t at = header.size() + (static_cast<std::size_t>(r) * 4 + x) * 6 + 2 * ch;
          const int got = static_cast<unsigned char>(b[at]) * 256 + static_cast<unsigned char>(b[at + 1]);
          EXPECT_EQ(got, x == 1 ? c.pixel[ch] : 0) << "row " << r << " x " << x << " ch " << ch;
        }
  }
}

TEST_F(Images, HeadersOfAFrame1442SamplesWide) {
  write("f.pgm", e2e::pgmCells(721, 3, 65535, [](int cx, int, unsigned v[4]) {
          for (int p = 0; p < 4; ++p) v[p] = static_cast<unsigned>(100 + cx);
        }));
  run({"f.pgm", "-Nc.ppm", "-Kh.ppm", "-nr"});
  const std::string coded = read("c.ppm");
  const std::string half = read("h.ppm");
  EXPECT_EQ(coded.substr(0, 17), "P6\n 731    3\n255\n");
  EXPECT_EQ(coded.size(), 17u + 3u * 731u * 3u);
  EXPECT_EQ(half.substr(0, 19), "P6\n 721    3\n65535\n");
  EXPECT_EQ(half.size(), 19u + 3u * 721u * 6u);

  if (e2e::haveTool("pamfile")) {
    EXPECT_NE(commandOutput("pamfile " + path("c.ppm")).find("PPM raw, 731 by 3  maxval 255"),
              std::string::npos);
    EXPECT_NE(commandOutput("pamfile " + path("h.ppm")).find("PPM raw, 721 by 3  maxval 65535"),
              std::string::npos);
  }
  if (e2e::haveTool("identify")) {
    EXPECT_EQ(commandOutput("identify -format '%w %h %z\\n' " + path("c.ppm")), "731 3 8\n");
    EXPECT_EQ(commandOutput("identify -format '%w %h %z\\n' " + path("h.ppm")), "721 3 16\n");
  }
  if (!e2e::haveTool("pamfile") && !e2e::haveTool("identify"))
    SKIP_FOR_MISSING("neither pamfile nor identify is installed");
}

TEST_F(Images, HalfImageSampleReadByNetpbm) {
  if (!e2e::haveTool("pnmtoplainpnm") && !e2e::haveTool("pamtopnm")) SKIP_FOR_MISSING("no netpbm");
  write("f.pgm", e2e::pgmCells(2, 1, 65535, [](int, int, unsigned v[4]) {
          const unsigned cell[4] = {1000, 2000, 2200, 500};
          for (int p = 0; p < 4; ++p) v[p] = cell[p];
        }));
  run({"f.pgm", "-Kh.ppm", "-nr"});
  // The plain form of the image lists every sample in decimal.
  const std::string plain = commandOutput("pamtopnm -plain " + path("h.ppm") + " 2>/dev/null");
  EXPECT_NE(plain.find("2758 2100 535 2758 2100 535"), std::string::npos) << plain;
}

// ------------------------------------------------------------ EPS grid

// Renders the EPS with Ghostscript; returns its exit status and, with png, the
// size of the page it drew ("w h").
struct Rendered {
  int status = -1;
  std::string size;
};
Rendered render(const std::string& eps, const std::string& png) {
  Rendered r;
  r.status = std::system(("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=nullpage " + eps +
                          " >/dev/null 2>&1")
                             .c_str());
  if (r.status != 0) return r;
  r.status = std::system(("gs -q -dSAFER -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=png16m -o " + png +
                          " " + eps + " >/dev/null 2>&1")
                             .c_str());
  if (r.status == 0 && e2e::haveTool("identify"))
    r.size = commandOutput("identify -format '%w %h' " + png);
  return r;
}

TEST_F(Images, EpsGridOfARunWithLabels) {
  // 64 cells by 64 double lines in tiles of 16: columns 0..3, four rows.
  // Every tile holds one value per colour: 200 + 10 p + 16 t + 100 (r - 1).
  write("f.pgm", e2e::pgmCells(64, 64, 65535, [](int cx, int dl, unsigned v[4]) {
          for (int p = 0; p < 4; ++p)
            v[p] = static_cast<unsigned>(200 + 10 * p + 16 * (cx / 16) + 100 * (dl / 16));
        }));
  std::string info = kInfo;
  info += "Focal length :  7.1mm  (35mm equivalent: 34mm)\n";
  info += "CCD width    : 7.18mm\n";
  write("i.txt", info);
  run({"f.pgm", "-Ii.txt", "-T250", "-S16", "-Eg.eps", "-G20:30", "-nr"});
  const std::string eps = read("g.eps");
  const auto lines = e2e::lines(eps);
  ASSERT_GT(lines.size(), 25u);
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0   128  128");
  EXPECT_EQ(lines[5], "%  f.pgm -Ii.txt -T250 -S16 -Eg.eps -G20:30 -nr");
  // Tiles of 16: offsets (-8 x 16) div 32 = -4, 10, -15, 5, -14; fonts 8 and 7.
  EXPECT_EQ(lines[10], "/sc  {gsave 0 -4 rmoveto L s grestore");
  EXPECT_EQ(lines[12], "     gsave -15 5 rmoveto show grestore} def");
  EXPECT_EQ(lines[15], "/L {/Helvetica 8 selectfont} def");
  EXPECT_EQ(lines[19], "    0 0 m    0  126 ls");
  EXPECT_EQ(lines[20], "   32 0 m   32  126 ls   64 0 m   64  126 ls   96 0 m   96  126 ls");
  // Seeing point (20, 30): x 40 -/+ 10, y 2 (64 - 30) = 68 -/+ 20.
  EXPECT_EQ(lines[21],
            "gsave 3 setlinewidth   30   68 m   50   68 ls   40   48 m   40   88 ls grestore");
  // Row 1: centres at y = 128 - 16 = 112, x = 16, 48, 80; medians of G1 210,
  // 226, 242; bottom edge at 96. Tile luminance 4e-05 x (0.827298 R + 0.295
  // (G1 + G2) + 0.117777 B): 0.01278, 0.01376, 0.01474.
  EXPECT_EQ(lines[22],
            "  16  112 m ( 1) (  0) (  210) sc ( 0.0128) sl "
            "  48  112 m ( 1) (  1) (  226) sc ( 0.0138) sl ");
  EXPECT_EQ(lines[23], "  80  112 m ( 1) (  2) (  242) sc ( 0.0147) sl  0    96 m   127   96 ls");
  EXPECT_TRUE(eps.ends_with(" 0     0 m   127    0 ls\n\nshowpage\n"));

  if (!e2e::haveTool("gs")) SKIP_FOR_MISSING("ghostscript is not installed");
  const Rendered r = render(path("g.eps"), path("g.png"));
  EXPECT_EQ(r.status, 0);
  if (!r.size.empty()) {
    EXPECT_EQ(r.size, "128 128");
  }
}

TEST_F(Images, EpsGridOfADarkStripFrame) {
  // Maximum 4095: 12 skipped rows and the DarkStrip; page width 3086.
  write("f.pgm", e2e::pgm(256, 76, 4095, [](int x, int) { return x < 64 ? 128u : 600u; }));
  run({"f.pgm", "-Eg.eps", "-nr"});
  const auto lines = e2e::lines(read("g.eps"));
  ASSERT_GT(lines.size(), 21u);
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0  3086   64");
  EXPECT_EQ(lines[19], "   64 0 m   64   62 ls  128 0 m  128   62 ls  192 0 m  192   62 ls");
  // 32 double lines: one labelled row; tile 1 centred at 64 + 32 - 64 = 32.
  EXPECT_EQ(lines[20], "  32   32 m ( 1) (  1) (  600) sc ");

  if (!e2e::haveTool("gs")) SKIP_FOR_MISSING("ghostscript is not installed");
  const Rendered r = render(path("g.eps"), path("g.png"));
  EXPECT_EQ(r.status, 0);
  if (!r.size.empty()) {
    EXPECT_EQ(r.size, "3086 64");
  }
}

// Renders the EPS with Ghostscript at `dpi` as an 8-bit graymap and returns, for
// each pixel column, the share of its rows that are dark (a grid line drawn
// down the whole page gives nearly 1). Empty when Ghostscript fails.
std::vector<double> darkShareByColumn(const std::string& eps, const std::string& pgm, int dpi) {
  const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r" +
                              std::to_string(dpi) + " -dEPSCrop -o " + pgm + " " + eps +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  const std::string image = e2e::readFile(pgm);
  // "P5", comment lines, the size line and the maximum line.
  std::size_t at = 0;
  std::vector<std::string> header;
  while (header.size() < 3) {
    const std::size_t end = image.find('\n', at);
    if (end == std::string::npos) return {};
    const std::string line = image.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("#")) header.push_back(line);
  }
  int width = 0, height = 0;
  if (header[0] != "P5" || std::sscanf(header[1].c_str(), "%d %d", &width, &height) != 2) return {};
  const std::size_t start = at;
  if (image.size() < start + static_cast<std::size_t>(width) * height) return {};
  std::vector<double> share(static_cast<std::size_t>(width), 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (static_cast<unsigned char>(image[start + static_cast<std::size_t>(y) * width + x]) < 128)
        share[static_cast<std::size_t>(x)] += 1.0 / height;
  return share;
}

// The darkest column share within one pixel of column x.
double gridShareAt(const std::vector<double>& share, int x) {
  double best = 0.0;
  for (int d = -1; d <= 1; ++d)
    if (x + d >= 0 && x + d < static_cast<int>(share.size()))
      best = std::max(best, share[static_cast<std::size_t>(x + d)]);
  return best;
}

// A frame of 1442 x 32000 samples: numbers of five digits fill their fields.
// Its images and its grid are read by netpbm and Ghostscript.
TEST_F(Images, TallFrameImagesAndGridOpenInEveryReader) {
  std::string frame = "P5\n1442 32000\n255\n";
  frame.append(static_cast<std::size_t>(1442) * 32000, static_cast<char>(100));
  write("f.pgm", frame);
  frame.clear();
  run({"f.pgm", "-Nc.ppm", "-Kh.ppm", "-Eg.eps", "-nr"});
  const std::string coded = read("c.ppm");
  const std::string half = read("h.ppm");
  EXPECT_EQ(coded.substr(0, 18), "P6\n 731 16000\n255\n");
  EXPECT_EQ(coded.size(), 18u + 16000u * 731u * 3u);
  EXPECT_EQ(half.substr(0, 20), "P6\n 721 16000\n65535\n");
  EXPECT_EQ(half.size(), 20u + 16000u * 721u * 6u);
  const std::string eps = read("g.eps");
  const auto lines = e2e::lines(eps);
  ASSERT_GT(lines.size(), 22u);
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0  1442 32000");
  EXPECT_EQ(lines[19], "    0 0 m    0 31998 ls");
  EXPECT_EQ(lines[21], " 1344 0 m 1344 31998 ls 1408 0 m 1408 31998 ls");
  // Tile row 1 is centred at 32000 - 32; its bottom edge at 31936.
  EXPECT_EQ(lines[22].substr(0, 31), "  32 31968 m ( 1) (  0) (  100)");
  EXPECT_NE(eps.find(" 0 31936 m  1441 31936 ls\n"), std::string::npos);
  // The bottom edge of the last complete tile row: 500 rows of 32 double lines.
  EXPECT_NE(eps.find(" 0     0 m  1441    0 ls\n"), std::string::npos);

  if (!e2e::haveTool("pamfile")) SKIP_FOR_MISSING("netpbm is not installed");
  EXPECT_NE(commandOutput("pamfile " + path("c.ppm")).find("PPM raw, 731 by 16000  maxval 255"),
            std::string::npos);
  EXPECT_NE(commandOutput("pamfile " + path("h.ppm")).find("PPM raw, 721 by 16000  maxval 65535"),
            std::string::npos);

  if (!e2e::haveTool("gs")) SKIP_FOR_MISSING("ghostscript is not installed");
  // At 18 dpi a point is a quarter pixel: grid lines 64 points apart stand 16
  // pixels apart, each drawn down the whole page.
  const std::vector<double> share = darkShareByColumn(path("g.eps"), path("g.pgm"), 18);
  ASSERT_EQ(share.size(), 361u);
  for (int t = 0; t <= 22; ++t) {
    SCOPED_TRACE(t);
    EXPECT_GT(gridShareAt(share, 16 * t), 0.95);
    EXPECT_LT(share[static_cast<std::size_t>(16 * t + 8)], 0.5);  // between two lines
  }
}

// The default limits let an 11648-sample row through; its grid then has x
// coordinates of five digits, each standing apart from the text before it.
TEST_F(Images, WideFrameEpsOf11648Samples) {
  if (limits::kLastCellLimit < 5823) GTEST_SKIP() << "rows are limited to " << 2 * limits::kLastCellLimit + 3 << " samples";
  std::string frame = "P5\n11648 64\n255\n";
  frame.append(static_cast<std::size_t>(11648) * 64, static_cast<char>(100));
  write("f.pgm", frame);
  run({"f.pgm", "-Eg.eps", "-nr", "-S120:32"});
  const std::string eps = read("g.eps");
  const auto lines = e2e::lines(eps);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[1], "%%BoundingBox: 0 0 11648   64");
  // Columns 41 and 42 of 49 (5824 cells in tiles of 120).
  EXPECT_NE(eps.find(" 9840 0 m 9840   62 ls"), std::string::npos);
  EXPECT_NE(eps.find("10080 0 m 10080   62 ls"), std::string::npos);
  EXPECT_EQ(eps.find("ls1"), std::string::npos);
  EXPECT_EQ(eps.find("m1"), std::string::npos);
  EXPECT_NE(eps.find(" 0     0 m 11647    0 ls\n"), std::string::npos);

  if (!e2e::haveTool("gs")) SKIP_FOR_MISSING("ghostscript is not installed");
  // At 9 dpi grid lines 240 points apart stand 30 pixels apart.
  const std::vector<double> share = darkShareByColumn(path("g.eps"), path("g.pgm"), 9);
  ASSERT_EQ(share.size(), 1456u);
  for (int t = 0; t <= 48; ++t) {
    SCOPED_TRACE(t);
    EXPECT_GT(gridShareAt(share, 30 * t), 0.95);
  }
}

// ------------------------------------------------------------ overview file

class Overview : public Images {
 protected:
  void SetUp() override {
    Images::SetUp();
    write("img0815.pgm", e2e::pgmCells(4, 2, 65535, [](int, int, unsigned v[4]) {
            for (int p = 0; p < 4; ++p) v[p] = 1000u + 100u * static_cast<unsigned>(p);
          }));
    write("i.txt", kInfo);
  }
  std::string overview() { return read("overview_gtb.txt"); }
};

const char* const kOverviewLine =
    "img0815  1.000  1.0 100   0.0 4.0E-5  1000.0 1100.0 1200.0 1300.0 21:05:33 2003:07:05";

TEST_F(Overview, CreatedThenAppendedWithHeadings) {
  EXPECT_FALSE(e2e::fileExists(path("overview_gtb.txt")));
  run({"img0815.pgm", "-Ii.txt", "-T250"});
  EXPECT_EQ(overview(), std::string(kOverviewLine) + "\n");
  run({"img0815.pgm", "-Ii.txt", "-T250", "-WH"});
  run({"img0815.pgm", "-Ii.txt", "-T250", "-nr"});  // leaves the file alone
  run({"img0815.pgm", "-nr", "-WH"});
  const auto lines = e2e::lines(overview());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "No       Expos.  f/ ISO foc.  val2lumi.  R     G1     G2     B     taken at UTC+1h");
  EXPECT_EQ(lines[2],
            "         durat.        length  coeff.    pixel values averages     time      date");
  EXPECT_EQ(lines[3], kOverviewLine);
}

TEST_F(Overview, WithoutInfoFileTheLineEndsWithTwoBlanks) {
  run({"img0815.pgm", "-CYCGM"});
  EXPECT_EQ(overview(),
            "img0815  0.000  0.0   0   0.0 0.0     1000.0 1100.0 1200.0 1300.0  \n");
}

TEST_F(Overview, ConcurrentRunsEachLeaveTheirWholeLines) {
  // Many runs at once in one folder, as with xargs -P: each appends its heading
  // lines and its line, and no line is broken or lost.
  constexpr int kRuns = 32;
  std::string script = "cd '" + dir + "' && ";
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "run" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 5), 'x');
    script += "cp img0815.pgm " + name + ".pgm && ";
  }
  script += "true; ";
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "run" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 5), 'x');
    script += "'" GLOWTAB_BINARY "' " + name + ".pgm -Ii.txt -T250 -WH >/dev/null 2>&1 & ";
  }
  script += "wait";
  ASSERT_EQ(std::system(("bash -c \"" + script + "\"").c_str()), 0);

  const std::string text = overview();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto lines = e2e::lines(text);
  ASSERT_EQ(lines.size(), 3u * kRuns);
  const std::string tail = std::string(kOverviewLine).substr(7);
  std::vector<int> seen(kRuns, 0);
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    const std::string& line = lines[i + 2];
    ASSERT_GT(line.size(), tail.size()) << line;
    const std::string name = line.substr(0, line.size() - tail.size());
    ASSERT_EQ(line.substr(name.size()), tail) << line;
    ASSERT_EQ(name.substr(0, 3), "run") << line;
    const int run = std::atoi(name.c_str() + 3);
    ASSERT_TRUE(run >= 0 && run < kRuns) << line;
    EXPECT_EQ(name, "run" + std::to_string(run) + std::string(static_cast<std::size_t>(run * 5), 'x'));
    const std::string pad(name.size() - 2, ' ');
    EXPECT_EQ(lines[i], "No  " + pad +
                            "Expos.  f/ ISO foc.  val2lumi.  R     G1     G2     B     taken at UTC+1h");
    EXPECT_EQ(lines[i + 1],
              pad + "    durat.        length  coeff.    pixel values averages     time      date");
    ++seen[static_cast<std::size_t>(run)];
  }
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << "run " << i;
}

}  // namespace
