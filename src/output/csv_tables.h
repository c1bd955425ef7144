// The CSV files of -X<prefix>: the run's tables written beside the text
// tables, one file per table with a header row, rows written as the tables
// are (a row of tiles as it closes), and one row of the run's figures.
// Integers are written as integers and reals as the shortest text that reads
// back as the same double; a number the run does not have is an empty field.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/exif_info.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "settings.h"
#include "table_rows.h"
#include "text/checked_io.h"
#include "totals.h"

// The suffixes of the files, appended to the prefix, in the order of the
// tables on standard output; the run's row comes last.
inline constexpr int kCsvFileCount = 7;
inline constexpr std::string_view kCsvSuffixes[kCsvFileCount] = {
    "_tiles.csv",   "_histogram.csv", "_darkstrip_histogram.csv", "_percentiles.csv", "_light.csv",
    "_summary.csv", "_run.csv"};

// The file names of a prefix, in the order of kCsvSuffixes.
std::array<std::string, kCsvFileCount> csvFileNames(const std::string& prefix);

// The figures of the run's row, gathered as the tables are written; a part
// not reached (a run that stopped early) stays absent.
struct RunFigures {
  std::string frame, date, time;
  double exposureTime = 0.0, fNumber = 0.0, focalLength = 0.0;
  std::uint32_t iso = 0;
  int tileWidth = 0, tileHeight = 0;
  std::string darkFrame;    // the dark frame as named, when one is subtracted
  bool blackKnown = false;  // the dark level is settled and no dark frame is used
  double blackLevel = 0.0;
  bool percentiles = false;  // the percentile luminances are known
  double luminance[kPercentileLevelCount] = {};
  bool summary = false;
  bool hasAverage[4] = {false, false, false, false};
  double average[4] = {};
  bool illuminance = false, solidAngle = false, sqm = false, sqmMagnitude = false, veiling = false;
  double illuminanceLx = 0.0, solidAngleSr = 0.0, sqmLuminance = 0.0, sqmMagnitudeValue = 0.0,
         veilingLuminance = 0.0;
};

struct CsvTables {
  bool active = false;      // the table files are open
  bool runWritten = false;  // the run's row has been written (or tried)
  std::string prefix;
  bool ycgm = false;
  OutChannel tiles, histogram, stripHistogram, percentiles, light, summary, runFile;
  RunFigures run;
};

// Creates the seven files with their header rows (the run's header written
// at once) and takes the run's frame, exposure and tile figures (after the
// calibration, before the pass).
void openCsvTables(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                   const ExifInfo& info, const Calibration& calibration);

// The rows of a closed row of tiles: one per tile and colour.
void writeCsvTileRow(CsvTables& csv, const TileFigures* tiles, int count);

// The rows of the image and DarkStrip histograms (value less the dark level,
// colour, count), unless -nh, at the tables' present rows (imageRows and
// stripRows, as listHistogramRows gives them); tables are indexed
// p * kValueCount + v.
void writeCsvHistograms(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                        std::span<const std::uint32_t> image, std::span<const int> imageRows,
                        std::span<const std::uint32_t> strip, std::span<const int> stripRows,
                        std::int32_t darkLevel);

// The percentile rows, and the count check's figures as the first rows of
// the light file.
void writeCsvPercentiles(CsvTables& csv, const ImagePercentiles& percentiles);

// The figures of the light lines.
void writeCsvLight(CsvTables& csv, const LightFigures& light);

// The dark report's figures (into the light file) and the per-colour summary.
void writeCsvDarkReport(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                        bool falloffCompensation, int devignettingZone, const DarkState& dark,
                        const DarkStripTotals& darkStrip, const ImageTotals totals[4]);

// Flushes and closes the six table files.
void closeCsvTables(CsvTables& csv);

// Writes the run's row and closes its file: completed, or the line the run
// stopped with. A stopped row is tried once, after a completed row that could
// not be written; a failure ends the run with its code.
void writeRunCsv(CsvTables& csv, bool completed, std::string_view stopLine);
