// Dark and offset correction around the pass: the Fuji devignetting zone, the
// dark level settled after the pass, the dark report and the per-colour summary.
#include "frames/dark_correction.h"

#include <string>

#include "colour_model.h"
#include "ending/run_end.h"
#include "text/text.h"

namespace {

constexpr const char* kBlackLevelReportEnd =
    " has been substracted from the luminances, histograms, percentiles and summaries;"
    " the tile table and the spectral lines show the values as read";

// DarkStrip mean less the dark level, x:5:1; an empty DarkStrip has no mean.
std::string stripMeanText(const DarkStripTotals& darkStrip, const DarkState& dark) {
  long double mean = 0.0L;
  if (!darkStripMean(darkStrip, mean)) return "  n/a";
  return fixedText(mean - dark.darkLevel, 5, 1);
}

std::string darkReportLine(const Settings& settings, const FrameGeometry& geometry,
                           const DarkState& dark, const DarkStripTotals& darkStrip) {
  const bool scaled = geometry.offsetFrameUsed && settings.darkScale != 1.0;
  const long long stripMin = static_cast<long long>(darkStrip.minimum) - dark.darkLevel;
  const long long stripMax = static_cast<long long>(darkStrip.maximum) - dark.darkLevel;
  const std::string name = blankControls(settings.darkFrameFile);
  const std::string offsetName = blankControls(settings.offsetFrameFile);
  if (geometry.darkStripFlag) {
    if (geometry.darkFrameUsed && scaled) {
      return "# dark frame " + name + " scaled by " + sigText(3, settings.darkScale) +
             "(after subtracting an offset frame " + offsetName +
             " from both images) subtracted; DarkStrip av.=" + stripMeanText(darkStrip, dark) +
             "  min.=" + intText(stripMin, 5) + "  max.=" + intText(stripMax, 5);
    }
    if (geometry.darkFrameUsed) {
      return "# DarkStrip av.=" + stripMeanText(darkStrip, dark) + "  min.=" +
             intText(stripMin, 5) + "  max.=" + intText(stripMax, 5) + " (dark frame " + name +
             " subtracted from all values)";
    }
    return "# dark average=" + fixedText(dark.darkMean, 5, 1) + "  minimum=" +
           intText(stripMin, 5) + "  maximum=" + intText(stripMax, 5) +
           " (dark is subtracted from the other data)";
  }
  if (geometry.darkFrameUsed && scaled) {
    return "# dark frame " + name + " scaled by " + sigText(3, settings.darkScale) +
           " (after subtracting an offset frame " + offsetName + " from both images) subtracted";
  }
  if (geometry.darkFrameUsed) return "# dark frame " + name + " subtracted from all values";
  // A black level of 0 changes no value; any other is taken off the luminances
  // and the tables after the tile table, while the tile table (its print
  // offset is 0 here) and the spectral lines show the values as read.
  if (dark.darkLevel == 0) return "# dark=0 has been substracted from all values";
  return "# dark=" + intText(dark.darkLevel, 0) + kBlackLevelReportEnd;
}

}  // namespace

bool darkStripMean(const DarkStripTotals& darkStrip, long double& mean) {
  if (darkStrip.count == 0) return false;
  mean = static_cast<long double>(darkStrip.sum) / static_cast<long double>(darkStrip.count);
  return true;
}

ColourSummaryFigures colourSummary(const ImageTotals& t, std::int32_t darkLevel) {
  ColourSummaryFigures f;
  f.hasAverage = t.nonZeroCount != 0;
  // A colour without a non-zero cell has no average; the text shows 0.0 like
  // the tile table's empty average.
  f.average = colourAverage(t.sum, static_cast<long double>(t.cellCount),
                            static_cast<long double>(t.nonZeroCount), darkLevel);
  f.minimum = static_cast<std::int64_t>(t.minimum) - darkLevel;
  f.maximum = static_cast<std::int64_t>(t.maximum) - darkLevel;
  f.overfull = t.overflowCount;
  f.zeroShown = static_cast<long double>(t.nonZeroCount) * 1.01L < static_cast<long double>(t.cellCount);
  if (f.zeroShown) {
    f.zeroPercent =
        (1.0L - static_cast<long double>(t.nonZeroCount) / static_cast<long double>(t.cellCount)) *
        100.0L;
  }
  return f;
}

std::uint8_t chooseDevignettingZone(double focalLength) {
  if (focalLength < 8.0) return 1;
  if (focalLength > 50.0) return 3;
  return 2;
}

void settleBlacks(const Settings& settings, const FrameGeometry& geometry, DarkState& dark) {
  // The black level: a graymap header's, else -D<number>, else a camera raw
  // file's own (shifted as its samples are).
  dark.blackLevel = settings.blackLevel;
  if (geometry.headerBlackGiven)
    dark.blackLevel = geometry.headerBlackLevel;
  else if (geometry.camera.fromFile && !settings.blackLevelGiven)
    dark.blackLevel = settings.bitShift >= 16
                          ? std::uint16_t{0}
                          : static_cast<std::uint16_t>(geometry.camera.black >> settings.bitShift);
  dark.pedestal = geometry.darkFrameUsed ? kDarkFramePedestal : dark.blackLevel;
  dark.blackFromDarkStrip = !geometry.darkFrameUsed && geometry.darkStripFlag;
  if (geometry.darkFrameUsed)
    dark.luminanceBlack = dark.pedestal;
  else if (geometry.darkStripFlag)
    dark.luminanceBlack = kDarkStripLuminanceBlack;
  else
    dark.luminanceBlack = dark.blackLevel;
  dark.tileBlack = dark.blackFromDarkStrip ? static_cast<long double>(dark.luminanceBlack)
                                           : static_cast<long double>(dark.pedestal);
  dark.tilePrintOffset = geometry.darkFrameUsed ? kDarkFramePedestal : 0;
  // Without a dark frame nothing is taken off the spectral lines (not even the
  // black level).
  dark.spectralOffset = geometry.darkFrameUsed ? dark.pedestal : 0;
  // The table pays for its set-up only on a frame of more values than it has
  // entries.
  dark.scaledDark.clear();
  const long long values = 4LL * (geometry.lastCell + 1) * geometry.doubleLines;
  if (geometry.darkFrameUsed && geometry.offsetFrameUsed && values > kDarkDifferences)
    setupScaledDark(dark.scaledDark, settings.darkScale);
}

void settleDarkLevel(const DarkStripTotals& darkStrip, DarkState& dark) {
  if (!dark.blackFromDarkStrip) {
    dark.darkLevel = dark.pedestal;
    dark.darkMean = dark.pedestal;
    return;
  }
  if (darkStrip.count > 0) {
    dark.darkMean = static_cast<double>(static_cast<long double>(darkStrip.sum) /
                                        static_cast<long double>(darkStrip.count));
    dark.darkLevel = static_cast<std::int32_t>(darkStrip.sum / darkStrip.count);
    return;
  }
  orderlyStop("Some queer situation with dark value, stopping", kStatusBadInput);
}

void writeDarkReport(const Settings& settings, const FrameGeometry& geometry,
                     bool falloffCompensation, int devignettingZone, const DarkState& dark,
                     const DarkStripTotals& darkStrip, const ImageTotals totals[4],
                     OutChannel& out) {
  // The Fuji note opens the report line.
  if (settings.fujiLayout && falloffCompensation) {
    out.put("# Fuji Devignetting: " + intText(devignettingZone, 0) + " ");
  }
  out.putLine(darkReportLine(settings, geometry, dark, darkStrip));

  for (int k = 0; k < 4; ++k) {
    const ColourSummaryFigures f = colourSummary(totals[positionOf(settings, k)], dark.darkLevel);
    std::string line = "# ";
    line += colourName(settings.ycgmColours, k);
    line += " average=";
    line += fixedText(f.average, 6, 1);
    line += "  minimum=" + intText(f.minimum, 5);
    line += "  maximum=" + intText(f.maximum, 5);
    line += "   over " + intText(settings.overfullLimit, 4) + ": " + intText(f.overfull, 3);
    if (f.zeroShown) line += " zero:" + fixedText(f.zeroPercent, 5, 1) + " %";
    out.putLine(line);
  }
}
