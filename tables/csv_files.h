// Writing the tables of one run as CSV files, one per table, each with a
// header row. The file names are a prefix followed by the table's name.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "results.h"

namespace tables {

struct CsvFile {
  std::string suffix;                  // appended to the prefix, e.g. "_tiles.csv"
  std::vector<std::string> header;     // column names
  std::vector<std::vector<std::string>> rows;
};

// The tables of the results, in the order they come in glowtab's output:
// tiles, image histogram, DarkStrip histogram, percentiles, light lines and
// dark report, per-colour summary. A table the run did not print has its
// header row only.
std::vector<CsvFile> csvFiles(const Results& results);
// The same, and last the run summary (runSummary).
std::vector<CsvFile> csvFiles(const Results& results, const ReadReport& report);

// The run summary, "_run.csv": one row of the run's figures under the header
// runSummaryHeader. A figure the run does not have is an empty field.
CsvFile runSummary(const Results& results, const ReadReport& report);
std::vector<std::string> runSummaryHeader(const std::array<std::string, 4>& colourNames);

// The text of a CSV file: the header row and the rows, fields separated by
// commas, lines ended by a line feed. A field holding a comma, a double quote
// or a line end is put in double quotes, its double quotes doubled.
std::string csvText(const CsvFile& file);

}  // namespace tables
