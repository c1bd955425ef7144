#include "output/overview.h"

#include "colour_model.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

// The average raw value of a colour less the dark level. A colour without a
// cell of positive raw value has no average; it shows 0.0, as the tile table
// shows 0 for such a colour.
std::string averageField(const ImageTotals& t, std::int32_t darkLevel) {
  return fixedText(colourAverage(t.sum, static_cast<long double>(t.cellCount),
                                 static_cast<long double>(t.nonZeroCount), darkLevel),
                   7, 1);
}

}  // namespace

std::string overviewText(const Settings& settings, const FrameGeometry& geometry,
                         const ExifInfo& info, const Calibration& calibration,
                         const DarkState& dark, const ImageTotals totals[4]) {
  // Texts from the command line and the info file, kept on the one line.
  const std::string name = blankControls(geometry.mainBaseName);
  std::string text;
  if (settings.overviewHeading) {
    const std::string indent(name.size() > 2 ? name.size() - 2 : 0, ' ');
    text += "No  " + indent;
    text += settings.ycgmColours
                ? "Expos.  f/ ISO foc.  val2lumi.  Y     C      G      M     taken at UTC+1h"
                : "Expos.  f/ ISO foc.  val2lumi.  R     G1     G2     B     taken at UTC+1h";
    text += '\n';
    text += indent + "    durat.        length  coeff.    pixel values averages     time      date";
    text += '\n';
  }
  text += name;
  text += fixedText(info.exposureTime, 7, 3);
  text += fixedText(info.fNumber, 5, 1);
  text += intText(static_cast<long long>(info.isoSpeed), 4);
  text += fixedText(calibration.focalLength, 6, 1);
  text += sigTextPadded(1, 8, calibration.luminanceBase);
  for (int k = 0; k < 4; ++k)
    text += averageField(totals[positionOf(settings, k)], dark.darkLevel);
  text += ' ';
  text += blankControls(info.timeTaken);
  text += ' ';
  text += blankControls(info.dateTaken);
  text += '\n';
  return text;
}

void appendOverviewLine(const Settings& settings, const FrameGeometry& geometry,
                        const ExifInfo& info, const Calibration& calibration,
                        const DarkState& dark, const ImageTotals totals[4]) {
  // The whole text of the run goes out with one write when the file is closed,
  // so that runs appending at the same time never interleave their lines.
  // A line left unfinished by an earlier run (a full disk) is ended first, so
  // that this run's line stands on its own.
  OutChannel file;
  file.openAppendWhole(kOverviewFile);
  if (!file.appendsAtLineStart()) file.put('\n');
  file.put(overviewText(settings, geometry, info, calibration, dark, totals));
  file.close();
}
