// The bundled sample night scene as the README runs it, and a series of its
// frames measured in parallel into one overview file.
#include <gtest/gtest.h>

#include <set>

#include "pipeline/pipeline_util.h"

namespace {

using pipeline::quoted;
using pipeline::shell;
using pipeline::TempDir;

std::string makeSample() {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + "make_sample";
}

// Field `index` (from 0) of a line split at blanks.
std::string word(const std::string& line, int index) {
  std::istringstream in(line);
  std::string w;
  for (int i = 0; i <= index; ++i) in >> w;
  return w;
}

// The first (or, with second, the second) tile line of tile row r and column t.
std::string tileLine(const std::vector<std::string>& lines, int r, int t, bool second = false) {
  const std::string start = pipeline::format("%2d%3d", r, t);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].compare(0, start.size(), start) == 0 && lines[i].size() > 10)
      return lines[i + (second ? 1 : 0)];
  return "";
}

// The line of lines that begins with start.
std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& l : lines)
    if (l.rfind(start, 0) == 0) return l;
  return "";
}

TEST(SampleScene, ReadmeRunWritesTablesCodedImageAndGrid) {
  if (!e2e::fileExists(makeSample())) SKIP_FOR_MISSING("make_sample is not built");
  TempDir dir;
  ASSERT_EQ(e2e::runProgram(makeSample(), {}, dir.path()).status, 0);
  const auto r = e2e::runGlowtab({"night.pgm", "-Inight.txt", "-D", "dark.pgm", "-O4095",
                                  "-Nnight_luminance.ppm", "-Enight_grid.eps"},
                                 dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.seconds, 5.0);
  const auto lines = e2e::lines(r.out);

  // The exposure of the info file is known, so the tiles carry luminances.
  EXPECT_TRUE(e2e::hasLine(r.out, "# ISO equiv.   : 400"));
  EXPECT_TRUE(e2e::hasLine(r.out, "# Median Luminance / 1 cd.m-2"));

  // 512 x 204 samples with maximum 4095: 12 rows skipped, 96 double lines of
  // 256 cells, tile column 0 the masked DarkStrip (first cells left out of its
  // count), 8 tile columns in 3 tile rows.
  EXPECT_EQ(tileLine(lines, 1, 0).substr(0, 10), " 1  0  992");
  EXPECT_NE(tileLine(lines, 3, 7), "");
  EXPECT_EQ(tileLine(lines, 4, 0), "");
  // Noise: the DarkStrip spreads around the dark frame's level.
  const std::string strip = lineStartingWith(lines, "# DarkStrip av.=");
  ASSERT_NE(strip, "");
  EXPECT_NE(strip.find("(dark frame dark.pgm subtracted from all values)"), std::string::npos);
  EXPECT_LT(pipeline::numberAfter(strip, "min.="), 0);
  EXPECT_GT(pipeline::numberAfter(strip, "max.="), 0);
  // The sky brightens toward the horizon: the green median of tile column 1
  // grows from the first tile row to the second (second lines: the tile
  // luminance, then 10 %, 50 %, 90 % and count of each colour).
  const std::string upper = tileLine(lines, 1, 1, true), lower = tileLine(lines, 2, 1, true);
  EXPECT_LT(std::stoi(word(upper, 6)), std::stoi(word(lower, 6))) << upper << "\n" << lower;
  EXPECT_LT(std::stod(word(upper, 0)), std::stod(word(lower, 0))) << upper << "\n" << lower;
  // The lamps saturate: overfull cells in every colour.
  for (const char* colour : {"# Red ", "# GrUp", "# GrDw", "# Blue"}) {
    const std::string line = lineStartingWith(lines, std::string(colour) + " average=");
    EXPECT_GT(pipeline::numberAfter(line, "over 4095:"), 0) << line;
  }

  // The coded image: one pixel per cell and the 10 columns of the scale bar.
  const std::string coded = e2e::readFile(dir / "night_luminance.ppm");
  const std::string header = "P6\n 266   96\n255\n";
  EXPECT_EQ(coded.substr(0, header.size()), header);
  EXPECT_EQ(coded.size(), header.size() + 266u * 96u * 3u);
  const std::string eps = e2e::readFile(dir / "night_grid.eps");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  ASSERT_GE(eps.size(), 9u);
  EXPECT_EQ(eps.substr(eps.size() - 9), "showpage\n");
  EXPECT_EQ(e2e::readFile(dir / "overview_gtb.txt").rfind("night ", 0), 0u);
}

// The README's way of looking at the results: the coded image as PNG at twice
// its size (one pixel per raw sample), the grid rendered by Ghostscript at one
// pixel per point and multiplied onto it by ImageMagick.
TEST(SampleScene, GridMultipliedOntoTheCodedImage) {
  if (!e2e::fileExists(makeSample())) SKIP_FOR_MISSING("make_sample is not built");
  for (const char* tool : {"pamscale", "pnmtopng", "gs", "composite", "identify"})
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
  TempDir dir;
  ASSERT_EQ(e2e::runProgram(makeSample(), {}, dir.path()).status, 0);
  ASSERT_EQ(e2e::runGlowtab({"night.pgm", "-Inight.txt", "-D", "dark.pgm", "-O4095", "-nr",
                             "-Nnight_luminance.ppm", "-Enight_grid.eps"},
                            dir.path())
                .status,
            0);
  const std::string cd = "cd " + quoted(dir.path()) + " && ";
  ASSERT_TRUE(shell(cd + "pamscale 2 night_luminance.ppm | pnmtopng > night_luminance_x2.png"));
  ASSERT_TRUE(shell(cd +
                    "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -g512x192 "
                    "-sOutputFile=- night_grid.eps | composite -compose Multiply png:- "
                    "night_luminance_x2.png night_with_grid.png"));
  const auto id = e2e::runProgram("identify", {"-format", "%w %h", "night_with_grid.png"},
                                  dir.path());
  EXPECT_EQ(id.out, "532 192");
  // The grid darkens some pixels of the coded image, and leaves others alone.
  ASSERT_TRUE(shell(cd + "composite -compose Difference night_with_grid.png night_luminance_x2.png "
                         "difference.png"));
  const auto mean = e2e::runProgram("identify", {"-format", "%[fx:mean]", "difference.png"},
                                    dir.path());
  EXPECT_GT(std::strtod(mean.out.c_str(), nullptr), 0.0) << mean.out;
  EXPECT_LT(std::strtod(mean.out.c_str(), nullptr), 0.5) << mean.out;
}

// A series of frames measured in parallel: every run appends its own whole
// line to the one overview file.
TEST(SampleSeries, ParallelRunsFillOneOverviewFile) {
  if (!e2e::fileExists(makeSample())) SKIP_FOR_MISSING("make_sample is not built");
  if (!e2e::haveTool("xargs")) SKIP_FOR_MISSING("xargs is not installed");
  TempDir dir;
  const int frames = 8;
  for (int n = 1; n <= frames; ++n)
    ASSERT_EQ(e2e::runProgram(makeSample(), {".", std::to_string(n)}, dir.path()).status, 0);
  const std::string glowtab = GLOWTAB_BINARY;
  ASSERT_TRUE(shell("cd " + quoted(dir.path()) +
                    " && ls night_*.pgm | xargs -P 4 -n 1 sh -c '" + glowtab +
                    " \"$1\" -I\"${1%.pgm}.txt\" -D dark.pgm -O4095 -nh > \"${1%.pgm}.tables.txt\"' sh"));
  const auto overview = e2e::lines(e2e::readFile(dir / "overview_gtb.txt"));
  ASSERT_EQ(overview.size(), static_cast<std::size_t>(frames));
  std::set<std::string> names;
  double firstSky = 0, lastSky = 0;
  for (const auto& line : overview) {
    const std::string name = word(line, 0);
    names.insert(name);
    const int n = std::stoi(name.substr(6));
    // A whole line: exposure 4 s at f/2.8, ISO 400, 24 mm, and the frame's time.
    EXPECT_EQ(word(line, 1) + " " + word(line, 2) + " " + word(line, 3) + " " + word(line, 4),
              "4.000 2.8 400 24.0") << line;
    EXPECT_EQ(line.substr(line.size() - 20), pipeline::format(" 22:%02d:07 2026:12:30", 41 + n))
        << line;
    if (n == 1) firstSky = std::stod(word(line, 7));
    if (n == frames) lastSky = std::stod(word(line, 7));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(frames));
  // The twilight fades over the series.
  EXPECT_GT(firstSky, lastSky);
  for (int n = 1; n <= frames; ++n) {
    const std::string tables = e2e::readFile(dir / ("night_" + std::to_string(n) + ".tables.txt"));
    EXPECT_NE(tables.find("End of results of \"glowtab\""), std::string::npos) << n;
  }
}

// The README's batch over frames of which one is missing: xargs sees the
// failed run's status and ends with 123; the other runs complete.
TEST(SampleSeries, BatchWithAMissingFrameEndsWithAFailure) {
  if (!e2e::fileExists(makeSample())) SKIP_FOR_MISSING("make_sample is not built");
  if (!e2e::haveTool("xargs")) SKIP_FOR_MISSING("xargs is not installed");
  TempDir dir;
  for (int n = 1; n <= 2; ++n)
    ASSERT_EQ(e2e::runProgram(makeSample(), {".", std::to_string(n)}, dir.path()).status, 0);
  const std::string glowtab = GLOWTAB_BINARY;
  const int status = std::system(
      ("cd " + quoted(dir.path()) +
       " && printf '%s\\n' night_1.pgm night_9.pgm night_2.pgm | xargs -P 4 -n 1 sh -c '" +
       glowtab +
       " \"$1\" -I\"${1%.pgm}.txt\" -D dark.pgm -O4095 -nh > \"${1%.pgm}.tables.txt\"' sh")
          .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 123);
  EXPECT_EQ(e2e::readFile(dir / "night_9.tables.txt"), "The Main Frame not found.\n\n");
  for (int n = 1; n <= 2; ++n) {
    const std::string tables = e2e::readFile(dir / ("night_" + std::to_string(n) + ".tables.txt"));
    EXPECT_NE(tables.find("End of results of \"glowtab\""), std::string::npos) << n;
  }
  EXPECT_EQ(e2e::lines(e2e::readFile(dir / "overview_gtb.txt")).size(), 2u);
}

}  // namespace
