// The tables of one glowtab run, as read from its standard output. Every
// number is kept as the text glowtab printed, so that writing it again loses
// nothing; an empty text stands for a number glowtab did not print.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tables {

// One colour of one tile: the four numbers of the tile's first line, then the
// four of its second line.
struct TileColour {
  std::string minimum, average, maximum, overfull;
  std::string p10, p50, p90, nonZero;
};

struct Tile {
  std::string row, column, count;
  std::array<TileColour, 4> colours;  // in the order of the table head
  bool hasSecondLine = false;         // false for a tile cut off after its first line
  std::string value;                  // tile luminance or flux density; empty when blank
};

// A row of a lossless histogram: the value (less the dark level) and the count
// of each of the four columns of the head.
struct HistogramRow {
  std::string value;
  std::array<std::string, 4> counts;
};

// A row of the whole-image percentiles: the level in percent, the four values,
// and when the exposure is known the readings (three colours and the luminance
// in the RGB system, four colours and the luminance in the YCGM system).
struct PercentileRow {
  std::string percent;
  std::array<std::string, 4> values;
  std::vector<std::string> readings;
};

// A number of the light lines or the dark report.
struct Quantity {
  std::string name, value, unit;
};

// A line of the per-colour summary.
struct ColourSummary {
  int colour = 0;  // 0..3, the colour number less one
  std::string average, minimum, maximum, overfullLimit, overfull, zeroPercent;
};

struct Results {
  bool ycgm = false;                  // the YCGM colour system (else RGB)
  std::array<std::string, 4> colourNames{"R", "G1", "G2", "B"};
  bool valueHeading = false;          // the tile table has a luminance or flux heading
  bool fluxDensity = false;           // the tile value is a flux density (lm/m2)
  std::vector<Tile> tiles;
  bool imageHistogram = false, stripHistogram = false, percentiles = false;
  std::vector<HistogramRow> imageRows, stripRows;
  std::vector<PercentileRow> percentileRows;
  bool readings = false;              // the percentile rows carry readings
  std::vector<Quantity> quantities;
  std::vector<ColourSummary> summary;
  std::optional<bool> darkStrip;      // tile column 0 is the DarkStrip, when known

  // The run's facts from the parameter echo and the EXIF echo; empty when
  // the output does not tell. The numbers of the EXIF echo are worked out
  // from the echoed lines as glowtab reads them, written as the shortest text
  // that reads back to the same double.
  std::string frame;                  // the main frame's name without directory and extension
  std::string darkFrame;              // the dark frame's name as given
  std::string blackLevel;             // the dark level subtracted without a dark frame
  std::string tileWidth, tileHeight;  // cells and double lines
  std::string date, time;             // of the Date/Time line, as echoed
  std::string exposureTime, fNumber, iso, focalLength;
  // The cell position (1 to 4) of each colour, from -C: the histogram's
  // columns are the positions in order, the other tables go by colour.
  std::array<int, 4> colourPositions{1, 2, 3, 4};
};

enum class ReadOutcome {
  Complete,    // the whole output of a run, up to its closing heading
  Stopped,     // the output of a run that stopped before its closing heading
  NotGlowtab,  // text that is not glowtab's standard output
};

struct ReadReport {
  ReadOutcome outcome = ReadOutcome::NotGlowtab;
  std::string message;  // why the run counts as stopped, or what does not fit
  // A stopped run: the stop's line (an orderly stop's message, the
  // "Runtime Error N: ..." line), or "output cut off". A text that is a single
  // line without the results heading (glowtab stopped before it, as with
  // "The Main Frame not found.") is NotGlowtab with that line here.
  std::string stopLine = {};
  std::size_t line = 0;    // the line the message is about, from 1; 0 for none
  bool ambiguous = false;  // NotGlowtab because a line can be read in more than one way
};

// Reads a standard output of glowtab into results. A text longer than
// kMaxOutputBytes, or a line longer than kMaxLineBytes, is not glowtab's output.
ReadReport readResults(const std::string& text, Results& results);

// The largest standard output read: many times that of the largest tile table
// of the classic limits. A larger one is refused (glowtab -X writes its CSV
// files during the run itself).
inline constexpr std::size_t kMaxOutputBytes = std::size_t{256} << 20;
// No line of glowtab's output is longer (the longest hold a few file names of
// at most 255 characters).
inline constexpr std::size_t kMaxLineBytes = 4096;
// Characters of a line quoted in a message.
inline constexpr std::size_t kMaxQuotedBytes = 120;
// The longest line taken as the message of a run that stopped before its
// results heading (glowtab's messages are short; a file name in one has at
// most 255 characters).
inline constexpr std::size_t kMaxStopLineBytes = 512;

}  // namespace tables
