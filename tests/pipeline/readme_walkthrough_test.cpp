// The README's walkthrough, its commands taken from the README itself and run
// as written on the real Canon 5D Mark III frame (as IMG_0815.CR2 and, for the
// dark frame, IMG_0816_dark.CR2) and a real camera JPEG (as IMG_0815.JPG).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pipeline/pipeline_util.h"
#include "table_limits.h"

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
  for (const char* tool : {"dcraw", "jhead", "pamcut", "pamfile"}) {
    if (!e2e::haveTool(tool)) SKIP_FOR_MISSING(tool << " is not installed");
  }
  auto steps = walkthroughBlocks();
  for (int step : {1, 2, 3, 4, 6, 7}) ASSERT_FALSE(steps[step].empty()) << "step " << step;
  ASSERT_EQ(steps[4].size(), 2u);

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
  // Decode, dump, the dark frame; the 1920-sample rows of the frame need step 7
  // first in the default build.
  ASSERT_TRUE(runIn(dir.path(), steps[1][0]));
  ASSERT_TRUE(runIn(dir.path(), steps[2][0]));
  ASSERT_TRUE(runIn(dir.path(), steps[3][0]));
  const bool wholeRows = limits::kLastCellLimit >= 959;
  if (!wholeRows) {
    ASSERT_TRUE(runIn(dir.path(), steps[7][0]));
  }
  ASSERT_TRUE(runIn(dir.path(), steps[4][0]));
  ASSERT_TRUE(runIn(dir.path(), steps[4][1]));

  const std::optional<pipeline::Graymap> frame = pipeline::readGraymap(dir / "img0815.pgm");
  const std::optional<pipeline::Graymap> dark = pipeline::readGraymap(dir / "dark.pgm");
  ASSERT_TRUE(frame && dark);
  EXPECT_EQ(frame->width, wholeRows ? 1920 : 1440);
  EXPECT_EQ(dark->width, frame->width);

  // With the camera's black level: the exposure of the JPEG's dump gives
  // luminances, and the black is taken off.
  const std::string tables = e2e::readFile(dir / "img0815_tables.txt");
  EXPECT_TRUE(e2e::hasLine(tables, "# ISO equiv.   : 400"));
  EXPECT_TRUE(e2e::hasLine(tables, "# Median Luminance / 1 cd.m-2"));
  EXPECT_TRUE(e2e::hasLine(tables, e2e::blackLevelReport(2048)));
  EXPECT_GT(pipeline::numberAfter(tableLine(tables, "# GrUp average="), "average="), 100.0);
  // The frame less itself as its dark frame: every value is 0 above black.
  const std::string dark_tables = e2e::readFile(dir / "img0815_dark_tables.txt");
  EXPECT_TRUE(e2e::hasLine(dark_tables, "# dark frame dark.pgm subtracted from all values"));
  for (const char* colour : {"# Red  average=", "# GrUp average=", "# GrDw average=",
                             "# Blue average="}) {
    EXPECT_TRUE(tableLine(dark_tables, colour)
                    .starts_with(std::string(colour) + "   0.0  minimum=    0  maximum=    0"))
        << tableLine(dark_tables, colour);
  }
  EXPECT_TRUE(e2e::fileExists(dir / "img0815_lum.ppm"));
  EXPECT_TRUE(e2e::fileExists(dir / "img0815_grid.eps"));
  EXPECT_EQ(e2e::lines(e2e::readFile(dir / "overview_gtb.txt")).size(), 2u);

  // The series loop for camera files, in a folder of its own.
  std::string cameraLoop;
  for (const std::string& block : steps[6])
    if (block.find("*.CR2") != std::string::npos) cameraLoop = block;
  ASSERT_FALSE(cameraLoop.empty());
  TempDir series;
  ASSERT_TRUE(shell("cp " + quoted(dng) + " " + quoted(series / "IMG_0815.CR2") + " && cp " +
                    quoted(jpeg) + " " + quoted(series / "IMG_0815.JPG")));
  ASSERT_TRUE(runIn(series.path(), cameraLoop));
  const std::string loop = e2e::readFile(series / "IMG_0815.tables.txt");
  EXPECT_TRUE(e2e::hasLine(loop, e2e::blackLevelReport(2048)));
  EXPECT_TRUE(loop.ends_with("\n\n"));
}

}  // namespace
