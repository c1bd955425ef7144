// The run summaries of a series of runs in one table: one row per run, from
// stored outputs of glowtab or from run summary files (PREFIX_run.csv), in the
// name order of glowtab-merge-overview (numbers inside names in numeric order:
// night_2 before night_10).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

struct SeriesRow {
  std::string file;                 // the input it came from
  std::vector<std::string> fields;  // the run summary's fields
  std::array<std::string, 4> colours{};
  bool coloured = false;            // the averages are filled, so the colour names count
};

struct Series {
  std::vector<SeriesRow> rows;
};

// Adds the run of one input: a run summary file, a standard output of
// glowtab, or the single line of a run that stopped before its results
// heading. False with the reason for anything else.
bool addToSeries(const std::string& file, const std::string& text, Series& series, std::string& why);

// The table: a header row ("file", then the run summary's columns), then the
// rows ordered by frame name (the file's name without its extension when the
// output does not name the frame), rows of one name by file. False when the
// runs have different colour systems.
bool seriesText(const Series& series, std::string& text, std::string& why);

// The order of names that `sort -V` gives: digit runs compared by their
// numbers, other characters by their codes with letters first, a trailing
// suffix such as ".txt" compared last, names equal so far by their bytes.
// Negative, 0 or positive.
int compareNames(std::string_view a, std::string_view b);

// The records of a CSV text, fields split at commas, double-quoted fields
// unquoted; false when the text is not CSV.
bool splitCsv(std::string_view text, std::vector<std::vector<std::string>>& records);

}  // namespace tables
