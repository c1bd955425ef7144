// The reader of glowtab's stored standard output: the input's bytes are the
// text. It is read into results, written as every CSV file, and added to a
// series as a stored output and as a run summary file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "csv_files.h"
#include "results.h"
#include "series.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tables::Results results;
  const tables::ReadReport report = tables::readResults(text, results);
  if (report.outcome != tables::ReadOutcome::NotGlowtab)
    for (const tables::CsvFile& f : tables::csvFiles(results, report)) (void)tables::csvText(f);
  tables::Series series;
  std::string why, table;
  (void)tables::addToSeries("run.txt", text, series, why);
  (void)tables::addToSeries("run_run.csv", "frame,date,time," + text, series, why);
  (void)tables::seriesText(series, table, why);
  return 0;
}
