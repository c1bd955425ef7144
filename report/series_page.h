// The report page of a series of runs: the median luminance (and the SQM
// reading where the runs have one) against the time of exposure, a table of
// every frame with a link to its own report, and the frames that failed with
// the line their run stopped with.
#pragma once

#include <string>
#include <vector>

namespace report {

struct SeriesFrame {
  std::string tablesName;   // as named on the command line
  std::string frame;        // the main frame of the run, or the tables file's name
  bool complete = false;
  bool hasReport = false;   // its output holds tables (a run that stopped in them, too)
  std::string stopLine;     // for a failed frame: why
  std::string dateTime;     // the echoed Date/Time, as glowtab printed it
  std::string exposure;     // the echoed exposure time line's value
  std::string medianLuminance, sqmLuminance, sqmMagnitude, illuminance;
};

// The link from the series page to a frame's own report: the tables file's
// name with its extension replaced by ".html". A frame whose output is only a
// stop line has no report, and no link.
std::string reportLink(const std::string& tablesName);

// Seconds since the start of the year 1 of a "YYYY:MM:DD HH:MM:SS" date and
// time, or -1 when the text has another form.
long long secondsOf(const std::string& dateTime);

// Orders names as people number frames: "night_2" before "night_10".
bool naturalLess(const std::string& a, const std::string& b);

std::string seriesPage(const std::vector<SeriesFrame>& frames);

}  // namespace report
