// End-to-end: graymap and pixmap headers are read as netpbm reads them. Every
// header variant of the table is given to netpbm's pamfile and to glowtab with
// the same samples: glowtab accepts exactly what pamfile accepts (a pixmap also
// needs the maximum 255), and every accepted variant gives the standard output
// of the canonical layout "P5\n<w> <h>\n<max>\n".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

struct Variant {
  const char* what;
  std::string header;
  bool netpbmAccepts;  // pamfile's verdict, as netpbm 11 gives it
  // A netpbm image of another kind than the one read here (a plain graymap, a
  // graymap given as the pixmap): pamfile takes it, glowtab refuses it.
  bool otherKind = false;
};

// The samples of a 16 x 16 frame (8 x 8 cells) of `bytes` bytes a sample.
std::string samples(int bytes) {
  std::string s;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const unsigned v = 1000u + 37u * static_cast<unsigned>(x) + 101u * static_cast<unsigned>(y);
      if (bytes == 2) s.push_back(static_cast<char>(v >> 8));
      s.push_back(static_cast<char>(v & 0xFF));
    }
  return s;
}

// Standard output without the parameter echo lines of its two headings.
std::string withoutEcho(const std::string& out) {
  std::string kept;
  bool echo = false;
  for (const auto& l : e2e::lines(out)) {
    if (!echo) kept += l + "\n";
    echo = l.ends_with("with parameters:");
  }
  return kept;
}

bool pamfileAccepts(const std::string& path) {
  return std::system(("pamfile '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

class NetpbmHeaders : public ::testing::Test {
 protected:
  void SetUp() override { dir = e2e::makeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // Runs glowtab in a fresh folder holding `files`; returns its standard output
  // and, with a comparison table, that table after it.
  std::string run(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::vector<std::string>& args, int& status) {
    const std::string run = dir + "/run" + std::to_string(++runs);
    std::filesystem::create_directory(run);
    for (const auto& [name, bytes] : files) e2e::writeFile(run + "/" + name, bytes);
    const e2e::RunResult r = e2e::runGlowtab(args, run);
    EXPECT_EQ(r.err, "");
    status = r.status;
    std::string result = r.out;
    if (e2e::fileExists(run + "/t.txt")) result += e2e::readFile(run + "/t.txt");
    return result;
  }
  std::string dir;
  int runs = 0;
};

TEST_F(NetpbmHeaders, GraymapHeadersAsPamfileReadsThem) {
  if (!e2e::haveTool("pamfile")) SKIP_FOR_MISSING("pamfile is not installed");
  const std::string big = samples(2);
  const std::string small = samples(1);
  struct Case {
    Variant v;
    int maxval;  // of the canonical layout; 0: the file holds the header only
  };
  const std::string blanks(1000, ' ');
  const std::vector<Case> cases = {
      {{"canonical", "P5\n16 16\n65535\n", true}, 65535},
      {{"canonical, camera maximum", "P5\n16 16\n4095\n", true}, 4095},
      {{"canonical, one byte", "P5\n16 16\n255\n", true}, 255},
      {{"all on one line", "P5 16 16 65535\n", true}, 65535},
      {{"size and maximum on one line", "P5\n16 16 65535\n", true}, 65535},
      {{"every number on its own line", "P5\n16\n16\n4095\n", true}, 4095},
      {{"tabs", "P5\t16\t16\t4095\t", true}, 4095},
      {{"carriage returns and line feeds", "P5\r\n16 16\r\n65535\n", true}, 65535},
      {{"blank after the maximum", "P5\n16 16\n65535 ", true}, 65535},
      {{"carriage return after the maximum", "P5\n16 16\n4095\r", true}, 4095},
      {{"any byte after the maximum", "P5\n16 16\n255x", true}, 255},
      {{"comment lines", "P5\n# made by dcraw\n16 16\n# between\n\n65535\n", true}, 65535},
      {{"comment after the magic", "P5# raw\n16 16 4095\n", true}, 4095},
      {{"comment between the numbers", "P5 16# wide\n16 4095\n", true}, 4095},
      {{"comment ended by a carriage return", "P5\n16 16# c\r65535\n", true}, 65535},
      {{"comment after the maximum", "P5\n16 16\n65535# last\n", true}, 65535},
      {{"empty lines", "P5\n\n\n16 16\n\n255\n", true}, 255},
      {{"magic joined to the width", "P516 16 65535\n", true}, 65535},
      {{"leading zeros", "P5\n016 0016\n04095\n", true}, 4095},
      {{"a long run of blanks", "P5" + blanks + "16" + blanks + "16" + blanks + "255\n", true}, 255},
      {{"blank before the magic", " P5\n16 16\n65535\n", false}, 65535},
      {{"plain graymap", "P2\n16 16\n65535\n", true, true}, 65535},
      {{"pixmap", "P6\n16 16\n65535\n", true, true}, 65535},
      {{"form feed before a number", "P5\f16 16\n65535\n", false}, 65535},
      {{"vertical tab before a number", "P5\n16 \v16\n65535\n", false}, 65535},
      // The one byte after a number ends it, whatever it is.
      {{"vertical tab after a number", "P5\n16\v16\n65535\n", true}, 65535},
      {{"comma after a number", "P5\n16,16,255\n", true}, 255},
      {{"signed width", "P5\n+16 16\n65535\n", false}, 65535},
      {{"negative height", "P5\n16 -16\n65535\n", false}, 65535},
      {{"letters in the size", "P5\n16 x16\n65535\n", false}, 65535},
      {{"zero width", "P5\n0 16\n65535\n", false}, 65535},
      {{"zero height", "P5\n16 0\n65535\n", false}, 65535},
      {{"maximum 0", "P5\n16 16\n0\n", false}, 65535},
      {{"maximum 65536", "P5\n16 16\n65536\n", false}, 65535},
      {{"width beyond 31 bits", "P5\n2147483648 16\n65535\n", false}, 65535},
      {{"header ends in the maximum", "P5\n16 16\n65535", false}, 0},
      {{"header ends in a comment", "P5\n16 16\n65535#", false}, 0},
      {{"header ends before the maximum", "P5\n16 16\n", false}, 0},
  };
  // Today's canonical results, one per maximum.
  std::map<int, std::string> canonical;
  for (int maxval : {65535, 4095, 255}) {
    int status = -1;
    const std::string header = "P5\n16 16\n" + std::to_string(maxval) + "\n";
    canonical[maxval] = run({{"f.pgm", header + (maxval > 255 ? big : small)}}, {"f.pgm", "-nr"},
                            status);
    ASSERT_EQ(status, 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.what);
    const std::string bytes = c.v.header + (c.maxval == 0 ? "" : c.maxval > 255 ? big : small);
    e2e::writeFile(dir + "/probe.pgm", bytes);
    const bool accepted = pamfileAccepts(dir + "/probe.pgm");
    EXPECT_EQ(accepted, c.v.netpbmAccepts) << "pamfile's verdict";
    int status = -1;
    const std::string out = run({{"f.pgm", bytes}}, {"f.pgm", "-nr"}, status);
    if (accepted && !c.v.otherKind) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(out == canonical[c.maxval]) << out.substr(0, 400);
    } else {
      EXPECT_EQ(status, 65);
      EXPECT_EQ(out, "not a 16-bit PGM\n\n");
    }
  }
}

TEST_F(NetpbmHeaders, PixmapHeadersAsPamfileReadsThem) {
  if (!e2e::haveTool("pamfile")) SKIP_FOR_MISSING("pamfile is not installed");
  const std::string frame = "P5\n16 16\n65535\n" + samples(2);
  std::string pixels;
  for (int i = 0; i < 16 * 16; ++i)
    pixels += std::string{static_cast<char>(i), static_cast<char>(3 * i), static_cast<char>(7 * i)};
  const std::vector<Variant> cases = {
      {"canonical", "P6\n16 16\n255\n", true},
      {"all on one line", "P6 16 16 255\n", true},
      {"comments and tabs", "P6#gimp\n16\t16 # size\n255\n", true},
      {"carriage returns and line feeds", "P6\r\n16 16\r\n255\r", true},
      {"comment after the maximum", "P6\n16 16\n255# end\n", true},
      {"graymap", "P5\n16 16\n255\n", true, true},
      {"zero height", "P6\n16 0\n255\n", false},
      {"header ends in a comment", "P6\n16 16 # no end", false},
  };
  int status = -1;
  const std::vector<std::string> args = {"f.pgm", "-Jp.ppm:t.txt", "-nr"};
  const std::string canonical = run({{"f.pgm", frame}, {"p.ppm", cases[0].header + pixels}}, args,
                                    status);
  ASSERT_EQ(status, 0);
  for (const Variant& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = c.header + pixels;
    e2e::writeFile(dir + "/probe.ppm", bytes);
    const bool accepted = pamfileAccepts(dir + "/probe.ppm");
    EXPECT_EQ(accepted, c.netpbmAccepts) << "pamfile's verdict";
    const std::string out = run({{"f.pgm", frame}, {"p.ppm", bytes}}, args, status);
    if (accepted && !c.otherKind) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(out == canonical) << out.substr(0, 400);
    } else {
      EXPECT_EQ(status, 65);
      EXPECT_EQ(out, "not a 8-bit PPM\n\n");
    }
  }
  // A pixmap of 16-bit samples, or of any maximum but 255, is a netpbm image
  // but not the 8-bit pixmap the comparison reads.
  for (const char* maxval : {"65535", "4095", "254"}) {
    SCOPED_TRACE(maxval);
    const std::string header = std::string("P6\n16 16\n") + maxval + "\n";
    const std::string bytes = header + pixels + (std::string(maxval) == "254" ? "" : pixels);
    e2e::writeFile(dir + "/probe.ppm", bytes);
    EXPECT_TRUE(pamfileAccepts(dir + "/probe.ppm"));
    EXPECT_EQ(run({{"f.pgm", frame}, {"p.ppm", bytes}}, args, status), "not a 8-bit PPM\n\n");
    EXPECT_EQ(status, 65);
  }
}

// A " = black" comment sets the black level wherever a comment may stand.
TEST_F(NetpbmHeaders, BlackLevelCommentAnywhereInTheHeader) {
  const std::string body = samples(2);
  int status = -1;
  const std::string expected =
      run({{"f.pgm", "P5\n16 16\n# 1200 = black\n65535\n" + body}}, {"f.pgm", "-nr"}, status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(e2e::hasLine(expected, e2e::blackLevelReport(1200)));
  // The same black level as -D1200.
  EXPECT_EQ(withoutEcho(run({{"f.pgm", "P5\n16 16\n65535\n" + body}}, {"f.pgm", "-D1200", "-nr"},
                            status)),
            withoutEcho(expected));
  for (const char* header : {"P5 # 1200 = black\n16 16 65535\n", "P5\n16# 1200 = black\n16 65535\n",
                             "P5\n16 16\n65535# 1200 = black\n"}) {
    SCOPED_TRACE(header);
    EXPECT_EQ(run({{"f.pgm", header + body}}, {"f.pgm", "-nr"}, status), expected);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
