// The README's commands for glowtab-tables, run as written on the sample scene
// (in a folder that holds the built programs as build/ does): they must make
// the CSV files and a real PNG picture; and its series table of the sample
// series, with the plot of the median luminance against the time of exposure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tables_util.h"

namespace {

using tables_test::csvHeader;
using tables_test::csvRows;
using tables_test::sibling;
using tables_test::words;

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

// A folder with the sample scene and links to the programs, in which the
// commands have been run: successfully, and with nothing on standard error
// unless a tool of theirs may warn there (python's libraries do).
std::string runOnTheSample(const std::string& commands, bool quiet = true) {
  EXPECT_NE(commands, "");
  const std::string dir = e2e::makeTempDir();
  EXPECT_EQ(e2e::runProgram(sibling("make_sample"), {}, dir).status, 0);
  for (const std::string program : {"glowtab", "glowtab-tables"})
    std::filesystem::create_symlink(sibling(program), dir + "/" + program);
  e2e::writeFile(dir + "/commands.sh", commands);
  const auto r = e2e::runProgram("sh", {"-e", "commands.sh"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  if (quiet) {
    EXPECT_EQ(r.err, "");
  }
  for (const char* f : {"night_tiles.csv", "night_histogram.csv", "night_summary.csv"})
    EXPECT_TRUE(e2e::fileExists(dir + "/" + f)) << f;
  return dir;
}

// A PNG file of the given size, drawn in more than a few colours (the luminance
// map is coloured).
void expectPicture(const std::string& dir, const std::string& name, unsigned width,
                   unsigned height) {
  SCOPED_TRACE(name);
  // Its signature, then the IHDR chunk with the size, and the IEND chunk last.
  const std::string png = e2e::readFile(dir + "/" + name);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(bigEndian32(png, 16), width);
  EXPECT_EQ(bigEndian32(png, 20), height);
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  if (e2e::haveTool("pngcheck")) {
    EXPECT_EQ(e2e::runProgram("pngcheck", {"-q", name}, dir).status, 0);
  }
  if (e2e::haveTool("identify")) {
    const auto colours = e2e::runProgram("identify", {"-format", "%k", name}, dir);
    EXPECT_GT(std::atoi(colours.out.c_str()), 20) << colours.out;
  }
}

TEST(Readme, PlotCommandsMakeAPicture) {
  if (!e2e::haveTool("gnuplot")) SKIP_FOR_MISSING("gnuplot is not installed");
  const std::string dir = runOnTheSample(readmeBlock("set output 'night_plot.png'"));
  expectPicture(dir, "night_plot.png", 1000, 400);
}

// The pandas one-liner runs on the CSV files that the glowtab commands of the
// block before it write, with a python3 that has pandas and matplotlib: the one
// on PATH, else the system's.
TEST(Readme, PandasOneLinerMakesAPicture) {
  std::string pythonDir;
  for (const std::string& dir : {std::string(), std::string("/usr/bin/")}) {
    if (e2e::runProgram("sh", {"-c", dir + "python3 -c 'import pandas, matplotlib'"}, "/").status ==
        0) {
      pythonDir = dir.empty() ? "." : dir;
      break;
    }
  }
  if (pythonDir.empty()) SKIP_FOR_MISSING("python3 with pandas and matplotlib is not installed");
  std::string commands;
  for (const std::string& line : e2e::lines(readmeBlock("set output 'night_plot.png'")))
    if (line.starts_with("./glowtab")) commands += line + "\n";
  if (pythonDir != ".") commands += "PATH=" + pythonDir + ":$PATH\n";
  const std::string dir = runOnTheSample(commands + readmeBlock("import pandas"), false);
  expectPicture(dir, "night_pandas.png", 1000, 400);
}

// The README's series on one machine: 16 frames of the sample, night_7.pgm
// lost. The series table has a row for each: 15 complete, in the order of the
// frame numbers, and night_7's run marked by glowtab's message. The median
// luminance of each row is the 50 % reading of its run's text.
TEST(Readme, SeriesTableAndPlot) {
  if (!e2e::haveTool("parallel")) SKIP_FOR_MISSING("GNU parallel is not installed");
  const std::string dir = e2e::makeTempDir();
  for (const std::string program : {"glowtab", "glowtab-tables", "make_sample"})
    std::filesystem::create_symlink(sibling(program), dir + "/" + program);
  std::string script = "export PATH=$PWD:$PATH\n";
  const std::string readme = e2e::readFile(std::string(GLOWTAB_SOURCE_DIR) + "/README.md");
  for (const char* marker : {"<!-- tested recipe: sample series -->", "<!-- tested recipe: series on one machine -->",
                             "<!-- tested recipe: series table -->"}) {
    const std::size_t at = readme.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    const std::size_t start = readme.find("```sh\n", at) + 6;
    script += readme.substr(start, readme.find("```", start) - start);
  }
  // parallel's own status is the number of failed jobs: the recipe goes on.
  e2e::writeFile(dir + "/recipe.sh", script);
  const auto run = e2e::runProgram("bash", {"recipe.sh"}, dir);
  const std::string night = dir + "/night";
  ASSERT_TRUE(e2e::fileExists(night + "/series.csv")) << run.err;
  EXPECT_EQ(csvHeader(night + "/series.csv").rfind("file,frame,date,time,", 0), 0u);
  const auto rows = csvRows(night + "/series.csv");
  ASSERT_EQ(rows.size(), 16u);
  int complete = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 29u);
    const std::string name = "night_" + std::to_string(i + 1);
    EXPECT_EQ(row[0], "tables/" + name + ".txt");
    if (i + 1 == 7) {
      EXPECT_EQ(row[1], "");
      EXPECT_EQ(row[27] + "|" + row[28], "false|The Main Frame not found.");
      continue;
    }
    EXPECT_EQ(row[1], name);
    complete += row[27] == "true";
    std::string median;
    for (const auto& l : e2e::lines(e2e::readFile(night + "/" + row[0])))
      if (l.starts_with(" 50 ")) median = words(l).back();
    EXPECT_EQ(row[14], median) << name;
    EXPECT_NE(median, "");
  }
  EXPECT_EQ(complete, 15);
  if (!e2e::haveTool("gnuplot")) SKIP_FOR_MISSING("gnuplot is not installed");
  expectPicture(night, "series.png", 800, 400);
}

}  // namespace
