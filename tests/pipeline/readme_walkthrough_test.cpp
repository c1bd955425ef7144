// The README's walkthrough, its commands taken from the README itself and run
// as written on the real Canon 5D Mark III frame (as IMG_0815.CR2 and, for the
// dark frame, IMG_0816_dark.CR2) and a real camera JPEG (as IMG_0815.JPG).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pipeline/pipeline_util.h"

namespace {

using pipeline::quoted;
using pipeline::shell;
using pipeline::TempDir;

// The shell blocks of each numbered step ("### 4. Measure") of the README's
// walkthrough, in their order.
std::map<int, std::vector<std::string>> walkthroughBlocks() {
  std::map<int, std::vector<std::string>> steps;
  const auto lines = e2e::lines(e2e::readFile(std::string(GLOWTAB_SOURCE_DIR) + "/README.md"));
  bool inWalkthrough = false;
  int step = 0;
  std::string block;
  bool inBlock = false;
  for (const std::string& line : lines) {
    if (line.starts_with("## ")) inWalkthrough = line.starts_with("## Walkthrough");
    if (!inWalkthrough) continue;
    if (line.starts_with("### ")) step = std::atoi(line.c_str() + 4);
    if (inBlock) {
      if (line == "```") {
        steps[step].push_back(block);
        inBlock = false;
      } else {
        block += line + "\n";
      }
    } else if (line == "```sh") {
      inBlock = true;
      block.clear();
    }
  }
  return steps;
}

std::string tableLine(const std::string& text, const std::string& start) {
  for (const auto& l : e2e::lines(text))
    if (l.starts_with(start)) return l;
  return "";
}

TEST(ReadmeWalkthroughPipeline, RunsAsWrittenOnTheRealFrames) {
  const std::string dng = pipeline::dataDir() + "/raw/canon-5d3-mlv-1920x818.dng";
  const std::string jpeg = pipeline::dataDir() + "/jpeg-exif/canon-300d.jpg";
  if (!e2e::fileExists(dng) || !e2e::fileExists(jpeg)) {
    SKIP_FOR_MISSING("no camera files at " << pipeline::dataDir());
  }
  for (const char* tool : {"dcraw", "jhead", "pamcut"}) {
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
  }
  auto steps = walkthroughBlocks();
  for (int step : {1, 2, 3, 5, 6}) ASSERT_FALSE(steps[step].empty()) << "step " << step;
  ASSERT_EQ(steps[6].size(), 2u);

  TempDir dir;
  ASSERT_TRUE(shell("cp " + quoted(dng) + " " + quoted(dir / "IMG_0815.CR2") + " && cp " +
                    quoted(dng) + " " + quoted(dir / "IMG_0816_dark.CR2") + " && cp " +
                    quoted(jpeg) + " " + quoted(dir / "IMG_0815.JPG")));
  // glowtab is this build's; the commands run as a user types them.
  const std::string glowtab = GLOWTAB_BINARY;
  const std::string path = glowtab.substr(0, glowtab.rfind('/'));
  const auto runIn = [&](const std::string& folder, const std::string& commands) {
    return shell("cd " + quoted(folder) + " && PATH=" + quoted(path) + ":\"$PATH\" sh -e -c " +
                 quoted(commands) + " 2>/dev/null");
  };

  // The raw file alone: its own black, white, layout and shift; without an
  // aperture no luminances.
  ASSERT_TRUE(runIn(dir.path(), steps[1][0]));
  const std::string alone = e2e::readFile(dir / "img0815_tables.txt");
  EXPECT_TRUE(e2e::hasLine(alone, "# Black level  : 2145 (cell positions 2145 2145 2145 2145; their mean, rounded)"));
  EXPECT_TRUE(e2e::hasLine(alone, e2e::blackLevelReport(1072)));
  EXPECT_FALSE(e2e::hasLine(alone, "# Median Luminance / 1 cd.m-2"));
  EXPECT_TRUE(e2e::fileExists(dir / "lum.ppm"));
  EXPECT_TRUE(e2e::fileExists(dir / "grid.eps"));
  // The aperture given: luminances.
  ASSERT_TRUE(runIn(dir.path(), steps[2][0]));
  const std::string given = e2e::readFile(dir / "img0815_tables.txt");
  EXPECT_TRUE(e2e::hasLine(given, "# Aperture     : f/2.8"));
  EXPECT_TRUE(e2e::hasLine(given, "# Median Luminance / 1 cd.m-2"));
  EXPECT_EQ(tableLine(given, "# GrUp average="), tableLine(alone, "# GrUp average="));
  EXPECT_GT(pipeline::numberAfter(tableLine(given, "# GrUp average="), "average="), 100.0);
  // The frame less itself as its dark frame: every value is 0 above black.
  ASSERT_TRUE(runIn(dir.path(), steps[3][0]));
  const std::string darkTables = e2e::readFile(dir / "img0815_dark_tables.txt");
  EXPECT_TRUE(e2e::hasLine(darkTables, "# dark frame IMG_0816_dark.CR2 subtracted from all values"));
  for (const char* colour : {"# Red  average=", "# GrUp average=", "# GrDw average=",
                             "# Blue average="}) {
    EXPECT_TRUE(tableLine(darkTables, colour)
                    .starts_with(std::string(colour) + "   0.0  minimum=    0  maximum=    0"))
        << tableLine(darkTables, colour);
  }
  // The dcraw and jhead route: the same statistics as the raw file read directly.
  ASSERT_TRUE(runIn(dir.path(), steps[6][0]));
  const std::string decoded = e2e::readFile(dir / "img0815_dcraw_tables.txt");
  for (const char* colour : {"# Red  average=", "# Blue average="})
    EXPECT_EQ(tableLine(decoded, colour), tableLine(alone, colour));
  EXPECT_TRUE(e2e::hasLine(decoded, e2e::blackLevelReport(1072)));
  // A cut frame with the sensor width of the part kept.
  ASSERT_TRUE(runIn(dir.path(), steps[6][1]));
  const std::string left = e2e::readFile(dir / "img0815_left_tables.txt");
  EXPECT_NE(left.find("End of results"), std::string::npos);
  EXPECT_EQ(e2e::lines(e2e::readFile(dir / "overview_gtb.txt")).size(), 5u);

  // The series loop for camera files, in a folder of its own.
  std::string cameraLoop;
  for (const std::string& block : steps[5])
    if (block.find("*.CR2") != std::string::npos) cameraLoop = block;
  ASSERT_FALSE(cameraLoop.empty());
  TempDir series;
  ASSERT_TRUE(shell("cp " + quoted(dng) + " " + quoted(series / "IMG_0815.CR2") + " && cp " +
                    quoted(dng) + " " + quoted(series / "IMG_0817.CR2")));
  ASSERT_TRUE(runIn(series.path(), cameraLoop));
  for (const char* name : {"IMG_0815.tables.txt", "IMG_0817.tables.txt"}) {
    const std::string loop = e2e::readFile(series / name);
    EXPECT_TRUE(e2e::hasLine(loop, e2e::blackLevelReport(1072))) << name;
    EXPECT_TRUE(loop.ends_with("\n\n")) << name;
  }
}

}  // namespace
