/*
 * Turns the parsed results of a run into tables of text fields, and a table into CSV text. The
 * csvFiles overloads collect the tables in a fixed order: one builder per table copies fields from
 * the results, and the overload with a report puts the one-row run summary last. Values stay the
 * texts they were read as, so nothing is rounded or reformatted here. Quoting happens only in
 * csvText, so builders store raw fields. Header and rows are built separately and match by
 * position alone: a column added to one must be added at the same place in the other.
 */
#include "csv_files.h"

namespace tables {

namespace {

CsvFile tileTable(const Results& r) {
  CsvFile f{"_tiles.csv",
            {"tile_row", "tile_column", "dark_strip", "colour", "count", "minimum", "average", "maximum",
             "overfull", "nonzero", "p10", "p50", "p90", r.fluxDensity ? "flux_density" : "luminance"},
            {}};
  for (const Tile& t : r.tiles) {
    std::string strip;
    // The field stays empty when it is not known whether the run had a DarkStrip; otherwise only
    // tile column "0" can be marked 1.
    if (r.darkStrip) strip.push_back(*r.darkStrip && t.column == "0" ? '1' : '0');
    for (std::size_t k = 0; k < 4; ++k) {
      const TileColour& c = t.colours[k];
      // One tile gives four rows, one per colour, which repeat its row, column, count and value.
      f.rows.push_back({t.row, t.column, strip, r.colourNames[k], t.count, c.minimum, c.average, c.maximum,
                        c.overfull, c.nonZero, c.p10, c.p50, c.p90, r.valueHeading ? t.value : ""});
    }
  }
  return f;
}

CsvFile histogram(const std::string& suffix, const Results& r, const std::vector<HistogramRow>& rows) {
  // The columns of glowtab's histogram are the cell positions; each colour
  // gets the count of its own position.
  CsvFile f{suffix, {"value", "colour", "count"}, {}};
  // Positions count from 1, so a colour at position 3 takes counts[2].
  for (const HistogramRow& row : rows)
    for (std::size_t k = 0; k < 4; ++k)
      f.rows.push_back({row.value, r.colourNames[k],
                        row.counts[static_cast<std::size_t>(r.colourPositions[k] - 1)]});
  return f;
}

CsvFile percentiles(const Results& r) {
  CsvFile f{"_percentiles.csv", {"percent"}, {}};
  for (const std::string& name : r.colourNames) f.header.push_back(name);
  if (r.readings) {
    // With readings the header has 10 columns for YCGM (percent, 4 colours, 4 readings, luminance)
    // and 9 for RGB, which has one green reading for its two green cells.
    const std::vector<std::string> colours =
        r.ycgm ? std::vector<std::string>{"Y", "C", "G", "M"} : std::vector<std::string>{"R", "G", "B"};
    for (const std::string& c : colours) {
      std::string name = c;
      name += "_reading";
      f.header.push_back(name);
    }
    f.header.push_back("L_cd_m2");
  }
  for (const PercentileRow& row : r.percentileRows) {
    std::vector<std::string> fields{row.percent};
    fields.insert(fields.end(), row.values.begin(), row.values.end());
    fields.insert(fields.end(), row.readings.begin(), row.readings.end());
    f.rows.push_back(std::move(fields));
  }
  return f;
}

CsvFile light(const Results& r) {
  CsvFile f{"_light.csv", {"quantity", "value", "unit"}, {}};
  for (const Quantity& q : r.quantities) f.rows.push_back({q.name, q.value, q.unit});
  return f;
}

CsvFile summary(const Results& r) {
  CsvFile f{"_summary.csv",
            {"colour", "average", "minimum", "maximum", "overfull_limit", "overfull", "zero_percent"},
            {}};
  // The colour is an index from 0 into colourNames; rows keep the order of the summary.
  for (const ColourSummary& s : r.summary)
    f.rows.push_back({r.colourNames[static_cast<std::size_t>(s.colour)], s.average, s.minimum, s.maximum, s.overfullLimit, s.overfull,
                      s.zeroPercent});
  return f;
}

void appendField(std::string& out, const std::string& field) {
  // A plain field is written as it stands, an empty one as nothing. Otherwise a"b,c becomes
  // "a""b,c".
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void appendRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    appendField(out, fields[i]);
  }
  out += '\n';
}

// Finds a value by its exact name, the first if several match, or null when there is none. The
// pointer refers into r and lasts only as long as its quantities do.
const std::string* quantity(const Results& r, const std::string& name) {
  for (const Quantity& q : r.quantities)
    if (q.name == name) return &q.value;
  return nullptr;
}

}  // namespace

std::vector<CsvFile> csvFiles(const Results& r) {
  return {tileTable(r), histogram("_histogram.csv", r, r.imageRows),
          histogram("_darkstrip_histogram.csv", r, r.stripRows), percentiles(r), light(r), summary(r)};
}

std::vector<CsvFile> csvFiles(const Results& r, const ReadReport& report) {
  std::vector<CsvFile> files = csvFiles(r);
  files.push_back(runSummary(r, report));
  return files;
}

// Gives 28 columns: 11 settings, 6 percentile luminances, 4 averages, 5 light quantities and 2 on
// how the run ended. runSummary fills them in this order.
std::vector<std::string> runSummaryHeader(const std::array<std::string, 4>& colourNames) {
  std::vector<std::string> h = {"frame", "date", "time", "exposure_time_s", "f_number", "iso", "focal_length_mm",
                                "black_level", "dark_frame", "tile_width", "tile_height"};
  for (const char* p : {"1", "10", "50", "90", "99", "100"}) h.push_back(std::string("L_p") + p + "_cd_m2");
  for (const std::string& c : colourNames) h.push_back("average_" + c);
  for (const char* name : {"illuminance_lx", "solid_angle_sr", "sqm_cd_m2", "sqm_mag_arcsec2", "veiling_cd_m2",
                           "completed", "stop"})
    h.push_back(name);
  return h;
}

// A text of the run (a name, the stop's line) with its control characters
// as blanks, as the overview file writes them.
std::string blankControls(std::string s) {
  // The cast matters where char is signed: bytes from 128 up, as in UTF-8 names, would otherwise
  // count as negative and turn into blanks.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

CsvFile runSummary(const Results& r, const ReadReport& report) {
  CsvFile f{"_run.csv", runSummaryHeader(r.colourNames), {}};
  std::vector<std::string> row = {blankControls(r.frame), blankControls(r.date), blankControls(r.time),
                                  r.exposureTime,         r.fNumber,             r.iso,
                                  r.focalLength,          r.blackLevel,          blankControls(r.darkFrame),
                                  r.tileWidth,            r.tileHeight};
  // The luminance of each whole-image percentile level, the last reading.
  for (const char* p : {"1", "10", "50", "90", "99", "100"}) {
    // Stays empty unless a row has exactly this percent text and some readings, so the later
    // columns keep their places.
    std::string value;
    for (const PercentileRow& pr : r.percentileRows)
      if (pr.percent == p && !pr.readings.empty()) value = pr.readings.back();
    row.push_back(value);
  }
  for (int k = 0; k < 4; ++k) {
    // Looked up by colour index, so the order of the summary does not matter and a missing colour
    // leaves an empty field.
    std::string value;
    for (const ColourSummary& s : r.summary)
      if (s.colour == k) value = s.average;
    row.push_back(value);
  }
  for (const char* name : {"illuminance", "solid angle", "SQM luminance", "SQM magnitude", "veiling luminance"}) {
    const std::string* value = quantity(r, name);
    row.push_back(value ? *value : "");
  }
  const bool complete = report.outcome == ReadOutcome::Complete;
  row.push_back(complete ? "true" : "false");
  row.push_back(complete ? "" : blankControls(report.stopLine));
  f.rows.push_back(std::move(row));
  return f;
}

std::string csvText(const CsvFile& file) {
  std::string out;
  appendRow(out, file.header);
  for (const auto& row : file.rows) appendRow(out, row);
  return out;
}

}  // namespace tables
