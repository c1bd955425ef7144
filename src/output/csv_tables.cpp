/*
 * Writes a run's figures as a set of comma-separated tables. openCsvTables creates the files,
 * writes their header rows and stores the first figures in csv.run. The write functions after it
 * add rows to their own tables, and those for percentiles, light and the dark report also leave
 * figures and flags in csv.run. writeRunCsv finally turns csv.run into the single row of the run's
 * file. Until openCsvTables has set csv.active, the later functions return without writing. Every
 * line is built by Row, except the histogram rows, which are formed directly as text.
 */
#include "output/csv_tables.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "colour_model.h"
#include "text/text.h"

namespace {

// Short colour names of the CSV files, by colour, as the table heads name them.
constexpr std::string_view kShortNames[2][4] = {{"R", "G1", "G2", "B"}, {"Y", "C", "G", "M"}};

// The mask keeps the index within the four names whatever k is. Here k is a colour, not a cell
// position; positionOf converts where a table is laid out by position.
std::string_view shortName(bool ycgm, int k) { return kShortNames[ycgm ? 1 : 0][k & 3]; }

// One row of a CSV file, built field by field in a fixed buffer and handed
// to the file whole; nothing is allocated for a row of numbers.
class Row {
 public:
  // Row has no destructor that writes, so a row that is not finished with end() loses whatever is
  // still in its buffer.
  explicit Row(OutChannel& file) : file_(file) {}
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  // at() may flush and move size_ back to 0, so the new size is taken from the end pointer rather
  // than added to the old size. limit() does not depend on size_, so the order in which the
  // arguments are evaluated does not matter.
  Row& integer(long long v) {
    separate();
    const auto r = std::to_chars(at(), limit(), v);
    size_ = static_cast<std::size_t>(r.ptr - buffer_);
    return *this;
  }
  // The shortest text that reads back as the same double; an empty field for
  // a value that is not finite.
  Row& real(double v) {
    separate();
    // The comma is already written, so skipping the digits leaves the field empty and the later
    // columns stay in place.
    if (std::isfinite(v)) {
      const auto r = std::to_chars(at(), limit(), v);
      size_ = static_cast<std::size_t>(r.ptr - buffer_);
    }
    return *this;
  }
  Row& real(long double v) { return real(static_cast<double>(v)); }
  Row& empty() {
    separate();
    return *this;
  }
  // A text field (control characters blanked); quoted when it holds a comma
  // or a quotation mark, with each quotation mark doubled.
  Row& text(std::string_view v) {
    separate();
    const std::string plain = blankControls(v);
    const bool quote = plain.find_first_of(",\"") != std::string::npos;
    // The text goes straight to the file, so the buffered fields and the comma just added must go
    // out first or they would land after it.
    flushPart();
    if (!quote) {
      file_.put(plain);
      return *this;
    }
    file_.put('"');
    // For example, the text a"b,c is written as "a""b,c".
    for (char c : plain) {
      if (c == '"') file_.put('"');
      file_.put(c);
    }
    file_.put('"');
    return *this;
  }
  // A fixed word (a colour name, a quantity, a unit, a header name).
  Row& word(std::string_view v) {
    // The word is written as it stands, without quoting, so it must hold no comma, quotation mark
    // or line end; text() is for anything else.
    separate();
    if (v.size() > kSize - size_) flushPart();
    // Still too long after the flush means longer than the whole buffer. The buffer is empty by
    // then, so writing directly keeps the order of the fields.
    if (v.size() > kSize - size_) {
      file_.put(v);
    } else {
      v.copy(buffer_ + size_, v.size());
      size_ += v.size();
    }
    return *this;
  }
  // The row's line end goes out with its last part, in one piece.
  void end() {
    // A full buffer has no room for the line end, so it is emptied first.
    if (size_ == kSize) flushPart();
    buffer_[size_++] = '\n';
    flushPart();
    fields_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 512;
  char* at() {
    // Guarantees 64 free bytes for a number: a long long needs at most 20 characters and the
    // shortest form of a double at most 24, so to_chars cannot run out of room.
    if (kSize - size_ < 64) flushPart();
    return buffer_ + size_;
  }
  char* limit() { return buffer_ + kSize; }
  // Puts the comma before each field but the first, so a row has no trailing comma and an empty
  // field needs nothing but this call.
  void separate() {
    if (fields_++ > 0) {
      if (size_ == kSize) flushPart();
      buffer_[size_++] = ',';
    }
  }
  void flushPart() {
    file_.put(std::string_view(buffer_, size_));
    size_ = 0;
  }

  OutChannel& file_;
  // Left uninitialised; only the first size_ bytes hold text.
  char buffer_[kSize];
  std::size_t size_ = 0;
  int fields_ = 0;
};

void header(OutChannel& file, std::initializer_list<std::string_view> names) {
  Row row(file);
  for (std::string_view n : names) row.word(n);
  row.end();
}

void quantity(OutChannel& file, std::string_view name, long double value, std::string_view unit) {
  Row(file).word(name).real(value).word(unit).end();
}

void integerQuantity(OutChannel& file, std::string_view name, long long value,
                     std::string_view unit) {
  Row(file).word(name).integer(value).word(unit).end();
}

void absentQuantity(OutChannel& file, std::string_view name, std::string_view unit) {
  Row(file).word(name).empty().word(unit).end();
}

// The header row of the run's file: the run's figures, then completed and stop.
void runHeader(OutChannel& file, bool ycgm) {
  Row row(file);
  row.word("frame").word("date").word("time").word("exposure_time_s").word("f_number");
  row.word("iso").word("focal_length_mm").word("black_level").word("dark_frame");
  row.word("tile_width").word("tile_height");
  for (int level : kPercentileLevels) {
    char name[32];
    // The digits go in after room for the three-character prefix, and the tail follows at the end
    // pointer: level 50 gives L_p50_cd_m2, 5 + 6 = 11 characters. The array need not be
    // terminated, as the view carries its length.
    auto n = std::to_chars(name + 3, name + 20, level);
    name[0] = 'L';
    name[1] = '_';
    name[2] = 'p';
    std::string_view tail = "_cd_m2";
    tail.copy(n.ptr, tail.size());
    row.word(std::string_view(name, static_cast<std::size_t>(n.ptr - name) + tail.size()));
  }
  for (int k = 0; k < 4; ++k) {
    char name[16] = "average_";
    const std::string_view c = shortName(ycgm, k);
    c.copy(name + 8, c.size());
    row.word(std::string_view(name, 8 + c.size()));
  }
  row.word("illuminance_lx").word("solid_angle_sr").word("sqm_cd_m2").word("sqm_mag_arcsec2");
  row.word("veiling_cd_m2").word("completed").word("stop");
  row.end();
}

}  // namespace

// The names come in the order of kCsvSuffixes, which the list of channels in openCsvTables must
// follow, since the two are paired by index.
std::array<std::string, kCsvFileCount> csvFileNames(const std::string& prefix) {
  std::array<std::string, kCsvFileCount> names;
  for (int i = 0; i < kCsvFileCount; ++i) {
    std::string& name = names[static_cast<std::size_t>(i)];
    const std::string_view suffix = kCsvSuffixes[i];
    name.reserve(prefix.size() + suffix.size());
    name.append(prefix).append(suffix);
  }
  return names;
}

void openCsvTables(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                   const ExifInfo& info, const Calibration& calibration) {
  csv.prefix = settings.csvPrefix;
  csv.ycgm = settings.ycgmColours;
  const auto names = csvFileNames(csv.prefix);
  OutChannel* files[] = {&csv.tiles, &csv.histogram, &csv.stripHistogram, &csv.percentiles,
                         &csv.light, &csv.summary,   &csv.runFile};
  for (std::size_t i = 0; i < kCsvFileCount; ++i) files[i]->create(names[i]);
  csv.active = true;
  // The run's header goes out at once: a run that ends without its row (a
  // signal) leaves a file that says so by having none.
  runHeader(csv.runFile, settings.ycgmColours);
  csv.runFile.flush();

  const bool ycgm = csv.ycgm;
  // Decides only the heading of the tile table's last column; the values themselves arrive in
  // TileFigures, so both must follow the same choice.
  const bool flux = calibration.exposureKnown && !settings.tileLuminances;
  header(csv.tiles, {"tile_row", "tile_column", "dark_strip", "colour", "count", "minimum",
                     "average", "maximum", "overfull", "nonzero", "p10", "p50", "p90",
                     flux ? "flux_density" : "luminance"});
  header(csv.histogram, {"value", "colour", "count"});
  header(csv.stripHistogram, {"value", "colour", "count"});
  {
    Row row(csv.percentiles);
    row.word("percent");
    for (int k = 0; k < 4; ++k) row.word(shortName(ycgm, k));
    // These extra columns must agree with what writeCsvPercentiles appends: four readings or
    // three, then the luminance, and only when percentiles.readings is set.
    if (percentileReadings(settings, calibration)) {
      if (ycgm) {
        row.word("Y_reading").word("C_reading").word("G_reading").word("M_reading");
      } else {
        row.word("R_reading").word("G_reading").word("B_reading");
      }
      row.word("L_cd_m2");
    }
    row.end();
  }
  header(csv.light, {"quantity", "value", "unit"});
  header(csv.summary,
         {"colour", "average", "minimum", "maximum", "overfull_limit", "overfull", "zero_percent"});

  RunFigures& r = csv.run;
  r.frame = geometry.mainBaseName;
  r.date = info.dateTaken;
  r.time = info.timeTaken;
  r.exposureTime = info.exposureTime;
  r.fNumber = info.fNumber;
  r.iso = info.isoSpeed;
  r.focalLength = calibration.focalLength;
  r.tileWidth = geometry.grid.width;
  r.tileHeight = geometry.grid.height;
  // Without a dark frame the name is not set here, and the run's row takes it as it stands.
  if (geometry.darkFrameUsed) r.darkFrame = settings.darkFrameFile;
}

void writeCsvTileRow(CsvTables& csv, const TileFigures* tiles, int count) {
  if (!csv.active) return;
  for (int t = 0; t < count; ++t) {
    const TileFigures& f = tiles[t];
    // Each tile gives four rows, one per colour; the tile's position, cell count and last-column
    // value are repeated on each of them.
    for (int k = 0; k < 4; ++k) {
      const TileColourFigures& c = f.colour[k];
      Row row(csv.tiles);
      row.integer(f.tileRow).integer(f.column).integer(f.darkStrip ? 1 : 0);
      row.word(shortName(csv.ycgm, k)).integer(f.count).integer(c.minimum);
      // A colour without a non-zero cell shows 0, as the tile table does;
      // its nonzero count of 0 tells it apart.
      row.integer(c.hasAverage ? c.average : 0).integer(c.maximum).integer(c.overfull);
      row.integer(c.nonZero).integer(c.p10).integer(c.p50).integer(c.p90);
      if (f.valueShown)
        row.real(f.value);
      else
        row.empty();
      row.end();
    }
  }
}

void writeCsvHistograms(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                        std::span<const std::uint32_t> image, std::span<const int> imageRows,
                        std::span<const std::uint32_t> strip, std::span<const int> stripRows,
                        std::int32_t darkLevel) {
  if (!csv.active) return;
  // Without histograms both files keep only their header rows.
  if (!settings.writeHistograms) return;
  // The four rows of a value (value, colour, count; the value's text formed
  // once) are formed together and go to the file at once: a frame of many
  // values writes four rows for each.
  std::size_t offset[4];
  // The table holds four blocks of kValueCount counts, one per cell position, so a colour's block
  // starts at its position times kValueCount.
  for (int k = 0; k < 4; ++k)
    offset[k] = static_cast<std::size_t>(positionOf(settings, k)) * limits::kValueCount;
  auto rows = [&](OutChannel& file, std::span<const std::uint32_t> table,
                  std::span<const int> present) {
    // Room for four rows of 48 characters. A row needs far less: the value, a name of at most two
    // characters, a count of at most ten digits, two commas and the line end.
    char text[4 * 48];
    char* const end = text + sizeof text;
    for (const int v : present) {
      // Only the printed value has the dark level taken off, in 64 bits, and it may be negative: v
      // = 1020 with a dark level of 1024 prints -4. The count is still looked up with v itself.
      char value[24];
      const auto valueEnd =
          std::to_chars(value, value + sizeof value, static_cast<long long>(v) - darkLevel).ptr;
      const auto valueSize = static_cast<std::size_t>(valueEnd - value);
      char* at = text;
      for (int k = 0; k < 4; ++k) {
        // Each colour's own count: the text's columns are the cell positions.
        const std::size_t i = offset[k] + static_cast<std::size_t>(v);
        const std::string_view name = shortName(csv.ycgm, k);
        std::memcpy(at, value, valueSize);
        at += valueSize;
        *at++ = ',';
        name.copy(at, name.size());
        at += name.size();
        *at++ = ',';
        // An index past the end of the table counts as 0, so a short or empty table is never read
        // out of bounds.
        at = std::to_chars(at, end, i < table.size() ? table[i] : 0u).ptr;
        *at++ = '\n';
      }
      file.put(std::string_view(text, static_cast<std::size_t>(at - text)));
    }
  };
  rows(csv.histogram, image, imageRows);
  if (geometry.darkStripFlag) rows(csv.stripHistogram, strip, stripRows);
}

void writeCsvPercentiles(CsvTables& csv, const ImagePercentiles& percentiles) {
  if (!csv.active) return;
  // These counts go to the light table, not to the percentile table.
  for (int p = 0; p < 4; ++p)
    if (percentiles.queer[p]) integerQuantity(csv.light, "queer count", percentiles.cells[p], "");
  for (int i = 0; i < kPercentileLevelCount; ++i) {
    const PercentileRow& r = percentiles.row[i];
    Row row(csv.percentiles);
    row.integer(r.percent);
    for (long long v : r.value) row.integer(v);
    // The luminances are kept for the run's row only when there are readings; csv.run.percentiles,
    // set after the loop, tells writeRunCsv whether to show them.
    if (percentiles.readings) {
      for (int k = 0; k < percentiles.readingCount; ++k) row.real(r.reading[k]);
      row.real(r.luminance);
      csv.run.luminance[i] = static_cast<double>(r.luminance);
    }
    row.end();
  }
  csv.run.percentiles = percentiles.readings;
}

void writeCsvLight(CsvTables& csv, const LightFigures& f) {
  if (!csv.active || !f.exposureKnown) return;
  OutChannel& file = csv.light;
  RunFigures& run = csv.run;
  // An undefined average still gets its row, with an empty value, so a reader can tell it from one
  // that was not reported.
  auto average = [&] {
    if (f.averageDefined)
      quantity(file, "average luminance", f.averageLuminance, "cd/m2");
    else
      absentQuantity(file, "average luminance", "cd/m2");
  };
  // Done before the branch for the arbitrary scale, so the run's row has the solid angle in both
  // cases.
  if (f.geometryKnown) {
    run.solidAngle = true;
    run.solidAngleSr = f.solidAngle;
  }
  // Returns before the illuminance and SQM figures are stored, so this path does not set the flags
  // that let them into the run's row.
  if (f.arbitraryScale) {
    if (f.geometryKnown) quantity(file, "solid angle", f.solidAngle, "sr");
    quantity(file, "some illum", f.someIllum, "");
    if (f.averageShown) average();
    return;
  }
  if (f.geometryKnown) {
    if (f.veiling) {
      quantity(file, "veiling luminance", f.veilingLuminance, "cd/m2");
      run.veiling = true;
      run.veilingLuminance = static_cast<double>(f.veilingLuminance);
    }
    quantity(file, "solid angle", f.solidAngle, "sr");
    if (f.greenMark) quantity(file, "non-zero green share", f.greenShare, "");
    quantity(file, "solid angle of a cell", f.cellSolidAngle, "sr/4px");
  }
  quantity(file, "illuminance", f.illuminance, "lx");
  run.illuminance = true;
  run.illuminanceLx = static_cast<double>(f.illuminance);
  if (f.sqm) {
    quantity(file, "SQM luminance", f.sqmLuminance, "cd/m2");
    if (f.sqmMagnitudeDefined)
      quantity(file, "SQM magnitude", f.sqmMagnitude, "mag/arcsec2");
    else
      absentQuantity(file, "SQM magnitude", "mag/arcsec2");
    run.sqm = true;
    run.sqmLuminance = static_cast<double>(f.sqmLuminance);
    run.sqmMagnitude = f.sqmMagnitudeDefined;
    run.sqmMagnitudeValue = static_cast<double>(f.sqmMagnitude);
  }
  if (f.averageShown) average();
  if (!f.lowerSet && !f.upperSet)
    integerQuantity(file, "summing pixels below", f.overfullLimit, "raw");
  if (f.lowerSet) quantity(file, "luminances over", f.lowerLimit, "cd/m2");
  if (f.upperSet) quantity(file, "luminances below", f.upperLimit, "cd/m2");
  if (f.greenPercentShown) quantity(file, "non-zero green", f.greenPercent, "%");
}

void writeCsvDarkReport(CsvTables& csv, const Settings& settings, const FrameGeometry& geometry,
                        bool falloffCompensation, int devignettingZone, const DarkState& dark,
                        const DarkStripTotals& darkStrip, const ImageTotals totals[4]) {
  if (!csv.active) return;
  OutChannel& file = csv.light;
  if (settings.fujiLayout && falloffCompensation)
    integerQuantity(file, "Fuji devignetting zone", devignettingZone, "");
  // The scale is reported only when an offset frame is in use and the factor actually changes
  // something.
  const bool scaled = geometry.offsetFrameUsed && settings.darkScale != 1.0;
  if (geometry.darkFrameUsed && scaled) quantity(file, "dark frame scale", settings.darkScale, "");
  if (geometry.darkStripFlag) {
    if (geometry.darkFrameUsed) {
      // With a dark frame the strip's mean is given relative to the dark level, and its row is
      // left empty when there is no mean; without one, the dark mean is given as it is.
      long double mean = 0.0L;
      if (darkStripMean(darkStrip, mean))
        quantity(file, "DarkStrip average", mean - dark.darkLevel, "");
      else
        absentQuantity(file, "DarkStrip average", "");
    } else {
      quantity(file, "dark average", dark.darkMean, "");
    }
    // Widened to 64 bits before the subtraction, so a minimum below the dark level comes out
    // negative instead of wrapping.
    integerQuantity(file, "DarkStrip minimum",
                    static_cast<long long>(darkStrip.minimum) - dark.darkLevel, "");
    integerQuantity(file, "DarkStrip maximum",
                    static_cast<long long>(darkStrip.maximum) - dark.darkLevel, "");
  } else if (!geometry.darkFrameUsed) {
    integerQuantity(file, "dark level", dark.darkLevel, "");
  }

  RunFigures& run = csv.run;
  // With a dark frame no single black level is shown: blackLevel is still filled in, but this flag
  // leaves its field empty.
  run.blackKnown = !geometry.darkFrameUsed;
  run.blackLevel = geometry.darkStripFlag ? dark.darkMean : static_cast<double>(dark.darkLevel);
  for (int k = 0; k < 4; ++k) {
    // The totals are stored by cell position, while the rows and csv.run are in colour order.
    const ColourSummaryFigures f = colourSummary(totals[positionOf(settings, k)], dark.darkLevel);
    Row row(csv.summary);
    row.word(shortName(csv.ycgm, k));
    // A colour without a non-zero cell shows 0, as the text does.
    if (f.hasAverage)
      row.real(f.average);
    else
      row.integer(0);
    row.integer(f.minimum).integer(f.maximum).integer(settings.overfullLimit).integer(f.overfull);
    if (f.zeroShown)
      row.real(f.zeroPercent);
    else
      row.empty();
    row.end();
    run.hasAverage[k] = f.hasAverage;
    run.average[k] = static_cast<double>(f.average);
  }
  run.summary = true;
}

// Leaves the run's file open and csv.active set, because writeRunCsv needs both and may come
// afterwards.
void closeCsvTables(CsvTables& csv) {
  if (!csv.active) return;
  for (OutChannel* file : {&csv.tiles, &csv.histogram, &csv.stripHistogram, &csv.percentiles,
                           &csv.light, &csv.summary})
    file->close();
}

void writeRunCsv(CsvTables& csv, bool completed, std::string_view stopLine) {
  // Allows one row per run: once it is written, a further call does nothing.
  if (!csv.active || csv.runWritten) return;
  // A completed row that cannot be written leaves room for the stopped one.
  if (!completed) csv.runWritten = true;
  const RunFigures& r = csv.run;
  OutChannel& file = csv.runFile;
  Row row(file);
  // Writes a field in either case, since leaving one out would shift all later columns against the
  // header.
  auto known = [&](bool given, double v) {
    if (given)
      row.real(v);
    else
      row.empty();
  };
  row.text(r.frame).text(r.date).text(r.time);
  // A value of 0 is what the info file reader keeps when it found none.
  known(r.exposureTime != 0.0, r.exposureTime);
  known(r.fNumber != 0.0, r.fNumber);
  if (r.iso != 0)
    row.integer(r.iso);
  else
    row.empty();
  known(r.focalLength != 0.0, r.focalLength);
  known(r.blackKnown, r.blackLevel);
  row.text(r.darkFrame);
  row.integer(r.tileWidth).integer(r.tileHeight);
  for (double l : r.luminance) known(r.percentiles, l);
  // A colour without an average is left empty here, unlike in the summary table, where it shows 0.
  for (int k = 0; k < 4; ++k) known(r.summary && r.hasAverage[k], r.average[k]);
  known(r.illuminance, r.illuminanceLx);
  known(r.solidAngle, r.solidAngleSr);
  known(r.sqm, r.sqmLuminance);
  // Needs both flags: the SQM luminance can be known while its magnitude is undefined.
  known(r.sqm && r.sqmMagnitude, r.sqmMagnitudeValue);
  known(r.veiling, r.veilingLuminance);
  row.word(completed ? "true" : "false");
  // Goes through text() because the stop line may hold commas or quotation marks.
  row.text(stopLine);
  row.end();
  file.close();
  // Set only after the close, so a completed row counts as written once the file is finished.
  csv.runWritten = true;
}
