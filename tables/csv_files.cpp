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
    if (r.darkStrip) strip.push_back(*r.darkStrip && t.column == "0" ? '1' : '0');
    for (std::size_t k = 0; k < 4; ++k) {
      const TileColour& c = t.colours[k];
      f.rows.push_back({t.row, t.column, strip, r.colourNames[k], t.count, c.minimum, c.average, c.maximum,
                        c.overfull, c.nonZero, c.p10, c.p50, c.p90, r.valueHeading ? t.value : ""});
    }
  }
  return f;
}

CsvFile histogram(const std::string& suffix, const Results& r, const std::vector<HistogramRow>& rows) {
  CsvFile f{suffix, {"value", "colour", "count"}, {}};
  for (const HistogramRow& row : rows)
    for (std::size_t k = 0; k < 4; ++k) f.rows.push_back({row.value, r.colourNames[k], row.counts[k]});
  return f;
}

CsvFile percentiles(const Results& r) {
  CsvFile f{"_percentiles.csv", {"percent"}, {}};
  for (const std::string& name : r.colourNames) f.header.push_back(name);
  if (r.readings) {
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
  for (const ColourSummary& s : r.summary)
    f.rows.push_back({r.colourNames[static_cast<std::size_t>(s.colour)], s.average, s.minimum, s.maximum, s.overfullLimit, s.overfull,
                      s.zeroPercent});
  return f;
}

void appendRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += fields[i];
  }
  out += '\n';
}

}  // namespace

std::vector<CsvFile> csvFiles(const Results& r) {
  return {tileTable(r), histogram("_histogram.csv", r, r.imageRows),
          histogram("_darkstrip_histogram.csv", r, r.stripRows), percentiles(r), light(r), summary(r)};
}

std::string csvText(const CsvFile& file) {
  std::string out;
  appendRow(out, file.header);
  for (const auto& row : file.rows) appendRow(out, row);
  return out;
}

}  // namespace tables
