// The README's commands for glowtab-tables, run as written on the sample scene
// (in a folder that holds the built programs as build/ does): they must make
// the CSV files and a real PNG picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/e2e_util.h"

namespace {

std::string sibling(const std::string& name) {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + name;
}

// The shell block of the README that contains `needle`.
std::string readmeBlock(const std::string& needle) {
  const std::string readme = e2e::readFile(std::string(GLOWTAB_SOURCE_DIR) + "/README.md");
  std::size_t at = 0;
  while ((at = readme.find("```sh\n", at)) != std::string::npos) {
    const std::size_t start = at + 6;
    const std::size_t end = readme.find("```", start);
    if (end == std::string::npos) break;
    const std::string block = readme.substr(start, end - start);
    if (block.find(needle) != std::string::npos) return block;
    at = end + 3;
  }
  return "";
}

unsigned bigEndian32(const std::string& bytes, std::size_t at) {
  unsigned v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(Readme, PlotCommandsMakeAPicture) {
  if (!e2e::haveTool("gnuplot")) SKIP_FOR_MISSING("gnuplot is not installed");
  const std::string block = readmeBlock("./glowtab-tables -p night");
  ASSERT_NE(block, "") << "no README block runs glowtab-tables";
  const std::string dir = e2e::makeTempDir();
  ASSERT_EQ(e2e::runProgram(sibling("make_sample"), {}, dir).status, 0);
  for (const std::string program : {"glowtab", "glowtab-tables"})
    std::filesystem::create_symlink(sibling(program), dir + "/" + program);
  e2e::writeFile(dir + "/commands.sh", block);
  const auto r = e2e::runProgram("sh", {"-e", "commands.sh"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  for (const char* f : {"night_tiles.csv", "night_histogram.csv", "night_summary.csv"})
    EXPECT_TRUE(e2e::fileExists(dir + "/" + f)) << f;
  // A PNG file: its signature, then the IHDR chunk with the size the command asks for.
  const std::string png = e2e::readFile(dir + "/night_plot.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(bigEndian32(png, 16), 1000u);
  EXPECT_EQ(bigEndian32(png, 20), 400u);
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  if (e2e::haveTool("pngcheck")) {
    EXPECT_EQ(e2e::runProgram("pngcheck", {"-q", "night_plot.png"}, dir).status, 0);
  }
  if (e2e::haveTool("identify")) {
    // The luminance map is drawn in colour: the picture has more than a few colours.
    const auto colours = e2e::runProgram("identify", {"-format", "%k", "night_plot.png"}, dir);
    EXPECT_GT(std::atoi(colours.out.c_str()), 20) << colours.out;
  }
}

}  // namespace
