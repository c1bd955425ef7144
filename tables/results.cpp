#include "results.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "line_layouts.h"
#include "run_echo.h"

namespace tables {

namespace {

// The colour names of the per-colour summary, by colour number, in the RGB and
// the YCGM system.
const char* const kSummaryNames[2][4] = {{"Red ", "GrUp", "GrDw", "Blue"},
                                         {"Yell", "Cyan", "Gree", "Mage"}};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

using Fields = std::vector<std::string>;

// Readings of one line kept apart before the order of the table settles them;
// a line with more is refused.
constexpr std::size_t kMaxReadings = 1024;
// Readings kept for the rows of one histogram block at most; a block with
// more is refused (glowtab's histograms have few lines with more than one).
constexpr std::size_t kMaxBlockReadings = std::size_t{1} << 18;
// Choices among histogram rows that the order of values leaves open, tried
// against the counts of the tiles; with more the histogram is refused.
constexpr std::size_t kMaxChoices = std::size_t{1} << 16;
// The histogram counts are 32-bit, their values less the dark level at most
// 15862 (the top of the tables) and at least -65535.
constexpr long long kMaxCount = 4294967295LL;
constexpr long long kHighestValue = 15862, kLowestValue = -65535;

// The line in a message: quoted, and cut when long.
std::string quoted(std::string_view line) {
  std::string q = "\"";
  q += line.substr(0, kMaxQuotedBytes);
  if (line.size() > kMaxQuotedBytes) q += "...";
  q += '"';
  return q;
}

// An integer field within [low, high]; false for anything else.
bool integerIn(const std::string& s, long long low, long long high, long long& v) {
  if (s.empty() || s.size() > 18) return false;
  v = std::stoll(s);
  return v >= low && v <= high;
}

// One reading of a histogram row: its value, the four counts and their texts.
struct RowReading {
  long long value = 0;
  std::array<long long, 4> counts{};
  HistogramRow row;
};

// The rows of a histogram block as read, each with the readings its line allows.
struct HistogramBlock {
  std::vector<std::vector<RowReading>> rows;
  std::vector<std::size_t> lineOf;  // line index of each row
  bool complete = false;            // the block ended before the end of the text
  std::size_t readings = 0;         // in all rows
};

class Reader {
 public:
  Reader(const std::string& text, Results& r) : r_(r), text_(text) {}

  ReadReport read() {
    if (text_.size() > kMaxOutputBytes)
      return notGlowtab("is longer than " + std::to_string(kMaxOutputBytes >> 20) + " MiB");
    if (!splitLines()) return failure_;
    while (i_ < lines_.size() && lines_[i_].empty()) ++i_;
    if (i_ >= lines_.size()) return notGlowtab("holds no text");
    const std::string_view heading = lines_[i_];
    if (!startsWith(heading, kResultsStart) || !endsWith(heading, kResultsEnd)) {
      ReadReport report = notGlowtab(where() + "no heading `Results of \"glowtab\" ... with parameters:'");
      // A run that stopped before its heading leaves its message alone.
      if (onlyEmptyAfter(i_) && heading.size() <= kMaxStopLineBytes) report.stopLine = std::string(heading);
      return report;
    }
    ++i_;  // the parameter echo follows
    double focalMultiplier = 0.0;
    if (i_ < lines_.size()) focalMultiplier = readParameterEcho(lines_[i_++], r_);

    // The EXIF echo and other comments up to the tile table.
    std::vector<std::string_view> exifEcho;
    while (i_ < lines_.size() && lines_[i_] != kTileHeadRgb && lines_[i_] != kTileHeadYcgm) {
      const std::string_view l = lines_[i_];
      if (!l.empty() && l[0] != '#') {
        readExifEcho(exifEcho, focalMultiplier, r_);
        return unknownLine();
      }
      if (startsWith(l, "# ")) {
        exifEcho.push_back(l.substr(2));
        readBayerLayout(l.substr(2), r_);
      }
      ++i_;
    }
    readExifEcho(exifEcho, focalMultiplier, r_);
    if (i_ >= lines_.size()) return cutOff("ends before the tile table");
    r_.ycgm = lines_[i_] == kTileHeadYcgm;
    if (r_.ycgm) r_.colourNames = {"Y", "C", "G", "M"};
    ++i_;
    if (!expect(kPercentileHead)) return failure_;
    if (i_ < lines_.size()) {
      const std::string_view l = lines_[i_];
      if (l == kMedianLuminance || l == kAverageLuminance || l == kMedianFlux || l == kAverageFlux) {
        r_.valueHeading = true;
        r_.fluxDensity = l == kMedianFlux || l == kAverageFlux;
        ++i_;
      }
    }
    if (!readTiles()) return failure_;
    return readAfterTiles();
  }

 private:
  // The lines of the text as views; an unfinished last line is kept apart.
  // Text with a NUL byte or a line beyond kMaxLineBytes is not glowtab's.
  bool splitLines() {
    const std::string_view text = text_;
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      i_ = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
      failure_ = notGlowtab(where() + "holds a NUL byte");
      return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::size_t length = (end == std::string_view::npos ? text.size() : end) - start;
      if (length > kMaxLineBytes) {
        i_ = lines_.size();
        failure_ = notGlowtab(where() + "is longer than " + std::to_string(kMaxLineBytes) + " characters");
        return false;
      }
      if (end == std::string_view::npos) {
        // glowtab ends every line; an unfinished last line was cut off and
        // may hold half a number, so it is left out.
        unfinished_ = text.substr(start);
        break;
      }
      lines_.push_back(text.substr(start, length));
      start = end + 1;
    }
    return true;
  }

  std::string where() const { return "line " + std::to_string(i_ + 1) + ": "; }

  ReadReport notGlowtab(const std::string& why) const {
    ReadReport report{ReadOutcome::NotGlowtab, why};
    report.line = i_ + 1;
    return report;
  }
  ReadReport stopped(const std::string& why, std::string_view stopLine) {
    finish();
    ReadReport report{ReadOutcome::Stopped, why};
    report.stopLine = std::string(stopLine);
    if (resolution_.outcome == ReadOutcome::NotGlowtab) return resolution_;
    return report;
  }
  ReadReport cutOff(const std::string& why) { return stopped(why, "output cut off"); }
  // A line that fits more than one way even in the order of its table.
  ReadReport ambiguous(std::size_t line, const std::string& what) const {
    ReadReport report{ReadOutcome::NotGlowtab,
                      "line " + std::to_string(line + 1) + ": " + what + " can be read in more than one way: " +
                          quoted(lines_[line])};
    report.line = line + 1;
    report.ambiguous = true;
    return report;
  }

  bool onlyEmptyAfter(std::size_t line) const {
    for (std::size_t j = line + 1; j < lines_.size(); ++j)
      if (!lines_[j].empty()) return false;
    return unfinished_.empty();
  }

  // A line that fits nothing expected at this point: the message of a stop
  // (an orderly stop, a run-time error) when only empty lines follow it, else
  // a sign that the text is not glowtab's output.
  ReadReport unknownLine() {
    if (!onlyEmptyAfter(i_)) return notGlowtab(where() + "does not fit glowtab's tables: " + quoted(lines_[i_]));
    return stopped(where() + quoted(lines_[i_]), lines_[i_]);
  }

  bool expect(const std::string& line) {
    if (i_ >= lines_.size()) {
      failure_ = cutOff("ends after line " + std::to_string(i_));
      return false;
    }
    if (lines_[i_] != line) {
      failure_ = unknownLine();
      return false;
    }
    ++i_;
    return true;
  }

  // The one reading of a line in a layout that allows no choice; a second
  // reading makes the line ambiguous (failure_ is set).
  std::optional<Fields> one(std::string_view line, const Layout& layout) {
    auto readings = readAllFields(line, layout, 1);
    if (readings.empty()) return std::nullopt;
    if (readings.size() > 1 && !ambiguous_) {
      ambiguous_ = true;
      failure_ = ambiguous(i_, "the line");
    }
    return std::move(readings.front());
  }

  // The tiles come in sequence: columns 0 to the last one of every row, rows
  // from 1. A first line is taken only in the reading that is the next tile;
  // where two readings are (or none is), the text is refused.
  bool readTiles() {
    const Layout first = tileFirstLine();
    const Layout withValue = tileSecondLineWithValue(), blank = tileSecondLineBlank();
    long long row = 1, column = 0, lastColumn = -1;
    while (i_ < lines_.size()) {
      const auto readings = readAllFields(lines_[i_], first, kMaxReadings);
      if (readings.empty()) return true;
      // The next tile: one column on in this row, or column 0 of the next row.
      std::vector<const Fields*> next;
      for (const Fields& f : readings) {
        const bool sameRow = f[0] == std::to_string(row) && f[1] == std::to_string(column);
        const bool nextRow = r_.tiles.size() > 0 && (lastColumn < 0 || column == lastColumn + 1) &&
                             f[0] == std::to_string(row + 1) && f[1] == "0";
        const bool inRow = lastColumn < 0 || column <= lastColumn;
        if ((sameRow && inRow) || nextRow) next.push_back(&f);
      }
      if (readings.size() > kMaxReadings || next.size() > 1) {
        failure_ = ambiguous(i_, "the tile line");
        return false;
      }
      if (next.empty()) {
        failure_ = notGlowtab(where() + "a tile line out of sequence (tile row " + std::to_string(row) +
                              ", column " + std::to_string(column) + " comes next): " + quoted(lines_[i_]));
        return false;
      }
      const Fields& f = *next.front();
      if (f[0] != std::to_string(row)) {
        lastColumn = column - 1;
        ++row;
        column = 0;
      }
      ++column;
      Tile t;
      t.row = f[0];
      t.column = f[1];
      t.count = f[2];
      for (std::size_t k = 0; k < 4; ++k) {
        TileColour& c = t.colours[k];
        c.minimum = f[3 + 4 * k];
        c.average = f[4 + 4 * k];
        c.maximum = f[5 + 4 * k];
        c.overfull = f[6 + 4 * k];
      }
      ++i_;
      if (i_ < lines_.size()) {
        std::optional<Fields> s = one(lines_[i_], withValue);
        const bool hasValue = s.has_value();
        if (!s) s = one(lines_[i_], blank);
        if (ambiguous_) return false;
        if (s) {
          t.hasSecondLine = true;
          if (hasValue) {
            t.value = (*s)[0];
            s->erase(s->begin());
          }
          for (std::size_t k = 0; k < 4; ++k) {
            TileColour& c = t.colours[k];
            c.p10 = (*s)[4 * k];
            c.p50 = (*s)[1 + 4 * k];
            c.p90 = (*s)[2 + 4 * k];
            c.nonZero = (*s)[3 + 4 * k];
          }
          ++i_;
        }
      }
      r_.tiles.push_back(std::move(t));
      if (!r_.tiles.back().hasSecondLine) return true;
    }
    return true;
  }

  // Reads the rows of a histogram block after its head, every reading of each
  // line within the ranges of values and counts; the choice among them waits
  // for the whole output (resolveHistogram).
  bool readHistogram(const Layout& layout, HistogramBlock& block) {
    while (i_ < lines_.size()) {
      const auto readings = readAllFields(lines_[i_], layout, kMaxReadings);
      if (readings.empty()) {
        block.complete = true;
        return true;
      }
      if (readings.size() > kMaxReadings) {
        failure_ = ambiguous(i_, "the histogram line");
        return false;
      }
      std::vector<RowReading> row;
      for (const Fields& f : readings) {
        RowReading c;
        bool ok = integerIn(f[0], kLowestValue, kHighestValue, c.value);
        for (std::size_t k = 0; k < 4; ++k) ok = ok && integerIn(f[1 + k], 0, kMaxCount, c.counts[k]);
        if (!ok) continue;
        c.row = {f[0], {f[1], f[2], f[3], f[4]}};
        row.push_back(std::move(c));
      }
      if (row.empty()) {
        failure_ = notGlowtab(where() + "a histogram line beyond the range of values and counts: " +
                              quoted(lines_[i_]));
        return false;
      }
      block.readings += row.size();
      if (block.readings > kMaxBlockReadings) {
        failure_ = ambiguous(i_, "the histogram line");
        return false;
      }
      block.rows.push_back(std::move(row));
      block.lineOf.push_back(i_);
      ++i_;
    }
    return true;
  }

  // Settles each histogram row to one reading: the values increase from row to
  // row, and in a whole image histogram every colour's counts add up to the
  // cells of the tiles outside the DarkStrip. A choice these leave open, or a
  // block no reading fits, is refused.
  ReadReport resolveHistogram(HistogramBlock& block, const std::optional<std::array<long long, 4>>& totals,
                              std::vector<HistogramRow>& out) {
    auto& rows = block.rows;
    const std::size_t n = rows.size();
    const long long below = std::numeric_limits<long long>::min(), above = std::numeric_limits<long long>::max();
    // The smallest value each row can take after a rising run from the first
    // row, and the largest it can take before a rising run to the last.
    std::vector<long long> low(n), high(n);
    for (std::size_t i = 0; i < n; ++i) {
      const long long before = i == 0 ? below : low[i - 1];
      low[i] = above;
      for (const RowReading& c : rows[i])
        if (c.value > before) low[i] = std::min(low[i], c.value);
      if (low[i] == above) return outOfOrder(block.lineOf[i]);
    }
    for (std::size_t i = n; i-- > 0;) {
      const long long after = i + 1 == n ? above : high[i + 1];
      high[i] = below;
      for (const RowReading& c : rows[i])
        if (c.value < after) high[i] = std::max(high[i], c.value);
      if (high[i] == below) return outOfOrder(block.lineOf[i]);
    }
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
      const long long before = i == 0 ? below : low[i - 1], after = i + 1 == n ? above : high[i + 1];
      std::erase_if(rows[i], [&](const RowReading& c) { return c.value <= before || c.value >= after; });
      if (rows[i].size() > 1) open.push_back(i);
    }
    if (!open.empty()) {
      if (!totals) return ambiguous(block.lineOf[open.front()], "the histogram line");
      if (!settleBySums(rows, open, *totals)) return ambiguous(block.lineOf[open.front()], "the histogram line");
    }
    for (auto& row : rows) out.push_back(std::move(row.front().row));
    return {ReadOutcome::Complete, ""};
  }

  ReadReport outOfOrder(std::size_t line) const {
    ReadReport report{ReadOutcome::NotGlowtab, "line " + std::to_string(line + 1) +
                                                   ": a histogram line whose value does not rise: " +
                                                   quoted(lines_[line])};
    report.line = line + 1;
    return report;
  }

  // Tries every choice of the open rows (within kMaxChoices) and keeps the one
  // whose counts add up to the totals and whose values still rise; true when
  // exactly one does.
  static bool settleBySums(std::vector<std::vector<RowReading>>& rows, const std::vector<std::size_t>& open,
                           const std::array<long long, 4>& totals) {
    std::size_t choices = 1;
    for (std::size_t i : open) {
      choices *= rows[i].size();
      if (choices > kMaxChoices) return false;
    }
    std::array<long long, 4> fixedSum{};
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].size() == 1)
        for (std::size_t k = 0; k < 4; ++k) fixedSum[k] += rows[i].front().counts[k];
    std::vector<std::size_t> pick(open.size()), found;
    std::size_t fits = 0;
    for (std::size_t choice = 0; choice < choices; ++choice) {
      std::size_t rest = choice;
      for (std::size_t j = 0; j < open.size(); ++j) {
        pick[j] = rest % rows[open[j]].size();
        rest /= rows[open[j]].size();
      }
      auto valueAt = [&](std::size_t i) {
        const auto at = std::find(open.begin(), open.end(), i);
        return at == open.end() ? rows[i].front().value
                                : rows[i][pick[static_cast<std::size_t>(at - open.begin())]].value;
      };
      bool ok = true;
      std::array<long long, 4> sum = fixedSum;
      for (std::size_t j = 0; j < open.size() && ok; ++j) {
        const std::size_t i = open[j];
        const RowReading& c = rows[i][pick[j]];
        for (std::size_t k = 0; k < 4; ++k) sum[k] += c.counts[k];
        ok = (i == 0 || valueAt(i - 1) < c.value) && (i + 1 == rows.size() || c.value < valueAt(i + 1));
      }
      if (ok && sum == totals) {
        ++fits;
        found = pick;
      }
    }
    if (fits != 1) return false;
    for (std::size_t j = 0; j < open.size(); ++j) {
      RowReading kept = std::move(rows[open[j]][found[j]]);
      rows[open[j]].assign(1, std::move(kept));
    }
    return true;
  }

  // Every colour's cells of the tiles outside the DarkStrip, as the image
  // histogram counts them; nothing when the tile table does not tell.
  std::optional<std::array<long long, 4>> imageCells() const {
    if (!r_.darkStrip.has_value()) return std::nullopt;
    long long cells = 0;
    for (const Tile& t : r_.tiles) {
      if (*r_.darkStrip && t.column == "0") continue;
      long long count = 0;
      if (!integerIn(t.count, 0, kMaxCount, count)) return std::nullopt;
      cells += count;
    }
    return std::array<long long, 4>{cells, cells, cells, cells};
  }
  void readPercentileRows() {
    const Layout values = percentileRow();
    const Layout withReadings = values + (r_.ycgm ? readingsYcgm() : readingsRgb());
    while (i_ < lines_.size()) {
      const auto f = one(lines_[i_], r_.readings ? withReadings : values);
      if (!f) return;
      PercentileRow row{(*f)[0], {(*f)[1], (*f)[2], (*f)[3], (*f)[4]}, {}};
      row.readings.assign(f->begin() + 5, f->end());
      r_.percentileRows.push_back(std::move(row));
      ++i_;
    }
  }

  void add(const std::string& name, std::string_view value, const std::string& unit) {
    r_.quantities.push_back({name, std::string(value), unit});
  }

  // The first light line: veiling luminance, solid angle, illuminance; the
  // arbitrary-scale form; the SQM, average-luminance and limits lines.
  bool readLightLine(std::string_view l) {
    const Layout flux = {text(" flux from"), sig(2)};
    const Layout green = {text("*"), fixed(4, 2)};
    const Layout cell = {text(" sr ("), sig(2), text(" sr/4px) is "), sig(2, 7), text(" lx")};
    const Layout veiling = {text("# veiling luminance "), sig(1, 6), text(" cd/m2,")};
    for (bool withVeiling : {true, false}) {
      for (bool withGreen : {false, true}) {
        const Layout layout = (withVeiling ? veiling : Layout{text("#")}) + flux +
                              (withGreen ? green : Layout{}) + cell;
        const auto f = one(l, layout);
        if (!f) continue;
        std::size_t n = 0;
        if (withVeiling) add("veiling luminance", (*f)[n++], "cd/m2");
        add("solid angle", (*f)[n++], "sr");
        if (withGreen) add("non-zero green share", (*f)[n++], "");
        add("solid angle of a cell", (*f)[n++], "sr/4px");
        add("illuminance", (*f)[n++], "lx");
        return true;
      }
    }
    if (const auto f = one(l, {text("# flux from ??? sr"), sig(2, 7), text(" lx")})) {
      add("illuminance", (*f)[0], "lx");
      return true;
    }
    if (const auto f = one(l, {text(" (SQM"), sig(2, 7), text(" nt,"), fixed(6, 2), text(" mag)")})) {
      add("SQM luminance", (*f)[0], "cd/m2");
      add("SQM magnitude", (*f)[1], "mag/arcsec2");
      return true;
    }
    if (const auto f = one(l, {text("# and average luminance is"), sig(3)})) {
      add("average luminance", (*f)[0], "cd/m2");
      return true;
    }
    if (const auto f = one(l, {text("# (some illum) from"), fixed(5, 2), text(" sr"), sig(1, 7)})) {
      add("solid angle", (*f)[0], "sr");
      add("some illum", (*f)[1], "");
      return true;
    }
    if (const auto f = one(l, {text("# (some illum) from ??? sr"), sig(1, 7)})) {
      add("some illum", (*f)[0], "");
      return true;
    }
    return readLimitsLine(l);
  }

  bool readLimitsLine(std::string_view l) {
    struct Head {
      Layout layout;
      std::vector<std::pair<std::string, std::string>> names;  // name and unit of each field
    };
    const Head heads[] = {
        {{text(" (summing pixels below "), right(5)}, {{"summing pixels below", "raw"}}},
        {{text(" (points with luminances over "), sig(1, 7), text(" and below "), sig(1, 7)},
         {{"luminances over", "cd/m2"}, {"luminances below", "cd/m2"}}},
        {{text(" (points with luminances over "), sig(1, 7)}, {{"luminances over", "cd/m2"}}},
        {{text(" (points with luminances below "), sig(1, 7)}, {{"luminances below", "cd/m2"}}},
    };
    for (const Head& h : heads) {
      for (bool withGreen : {false, true}) {
        const Layout tail = withGreen ? Layout{text(" and with non-zero green: there is"),
                                               fixed(5, 1), text(" % of them)")}
                                      : Layout{text(")")};
        const auto f = one(l, h.layout + tail);
        if (!f) continue;
        for (std::size_t n = 0; n < h.names.size(); ++n) add(h.names[n].first, (*f)[n], h.names[n].second);
        if (withGreen) add("non-zero green", f->back(), "%");
        return true;
      }
    }
    return false;
  }

  // The dark report, after an optional Fuji note on the same line.
  bool readDarkReport(std::string_view l) {
    const std::string_view fuji = "# Fuji Devignetting: ";
    if (startsWith(l, fuji)) {
      const std::size_t blank = l.find(' ', fuji.size());
      if (blank == std::string_view::npos) return false;
      const std::string_view zone = l.substr(fuji.size(), blank - fuji.size());
      if (!isNumber(zone, Number::Integer)) return false;
      add("Fuji devignetting zone", std::string(zone), "");
      l.remove_prefix(blank + 1);
    }
    const Layout stripNumbers = {fixed(5, 1), text("  min.="), right(5), text("  max.="), right(5)};
    auto addStrip = [&](const Fields& f, const std::string& averageName) {
      add(averageName, f[0], "");
      add("DarkStrip minimum", f[1], "");
      add("DarkStrip maximum", f[2], "");
    };
    if (const auto f = one(l, Layout{text("# dark average="), fixed(5, 1), text("  minimum="),
                                            right(5), text("  maximum="), right(5),
                                            text(" (dark is subtracted from the other data)")})) {
      addStrip(*f, "dark average");
      r_.darkStrip = true;
      return true;
    }
    // The black level without DarkStrip: a level of 0 keeps the short line.
    for (const char* end : {" has been substracted from all values",
                            " has been substracted from the luminances, histograms, percentiles and"
                            " summaries; the tile table and the spectral lines show the values as read"}) {
      if (const auto f = one(l, Layout{text("# dark="), right(1), text(end)})) {
        add("dark level", (*f)[0], "");
        r_.darkStrip = false;
        return true;
      }
    }
    if (startsWith(l, "# DarkStrip av.=")) {
      const std::size_t frame = l.find(" (dark frame ");
      if (frame == std::string_view::npos || !endsWith(l, " subtracted from all values)")) return false;
      const auto f = one(l.substr(0, frame), Layout{text("# DarkStrip av.=")} + stripNumbers);
      if (!f) return false;
      addStrip(*f, "DarkStrip average");
      r_.darkStrip = true;
      return true;
    }
    if (!startsWith(l, "# dark frame ")) return false;
    const std::size_t strip = l.rfind("; DarkStrip av.=");
    std::string_view head = l;
    if (strip != std::string_view::npos) {
      const auto f = one(l.substr(strip), Layout{text("; DarkStrip av.=")} + stripNumbers);
      if (!f) return false;
      head = l.substr(0, strip);
      if (!endsWith(head, " from both images) subtracted")) return false;
      addStrip(*f, "DarkStrip average");
      r_.darkStrip = true;
    } else if (endsWith(l, " subtracted from all values")) {
      r_.darkStrip = false;
      return true;
    } else if (endsWith(l, " from both images) subtracted")) {
      r_.darkStrip = false;
    } else {
      return false;
    }
    // The scale of the dark frame, a significant-digit text of 4 digits
    // between " scaled by " and "(after" (with a DarkStrip) or " (after".
    const std::size_t by = head.find(" scaled by ");
    const std::string_view afterText = strip != std::string_view::npos ? "(after subtracting an offset frame "
                                                                        : " (after subtracting an offset frame ";
    const std::size_t after = by == std::string_view::npos ? by : head.find(afterText, by + 11);
    if (after == std::string_view::npos) return false;
    std::string_view scale = head.substr(by + 11, after - by - 11);
    if (!isSigText(3, scale)) return false;
    scale.remove_prefix(scale.find_first_not_of(' '));
    r_.quantities.insert(r_.quantities.end() - (strip != std::string_view::npos ? 3 : 0),
                         {"dark frame scale", std::string(scale), ""});
    return true;
  }

  bool readSummaryLine(std::string_view l) {
    const int system = r_.ycgm ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
      const Layout base = summaryLine(kSummaryNames[system][k]);
      for (bool withZero : {false, true}) {
        const auto f = one(l, withZero ? base + summaryZero() : base);
        if (!f) continue;
        ColourSummary s{k, (*f)[0], (*f)[1], (*f)[2], (*f)[3], (*f)[4], withZero ? (*f)[5] : ""};
        r_.summary.push_back(std::move(s));
        return true;
      }
    }
    return false;
  }

  ReadReport readAfterTiles() {
    while (i_ < lines_.size()) {
      const std::string_view l = lines_[i_];
      if (l.empty()) {
        ++i_;
      } else if (l == kImageHistogram) {
        ++i_;
        if (!expect(r_.ycgm ? kImageHistogramHeadYcgm : kImageHistogramHeadRgb)) return failure_;
        r_.imageHistogram = true;
        if (!readHistogram(imageHistogramRow(), imageBlock_)) return failure_;
      } else if (l == kStripHistogram) {
        ++i_;
        if (!expect(r_.ycgm ? kStripHistogramHeadYcgm : kStripHistogramHeadRgb)) return failure_;
        r_.stripHistogram = true;
        r_.darkStrip = true;
        if (!readHistogram(stripHistogramRow(), stripBlock_)) return failure_;
      } else if (startsWith(l, kImagePercentiles)) {
        ++i_;
        if (i_ >= lines_.size()) return cutOff("ends after line " + std::to_string(i_));
        const std::string& head = r_.ycgm ? kReadingsHeadYcgm : kReadingsHeadRgb;
        const std::string& luminance = r_.ycgm ? kReadingsLuminanceYcgm : kReadingsLuminanceRgb;
        if (lines_[i_] == head + luminance) {
          r_.readings = true;
        } else if (lines_[i_] != head) {
          return unknownLine();
        }
        ++i_;
        r_.percentiles = true;
        readPercentileRows();
        if (ambiguous_) return failure_;
      } else if (startsWith(l, kQueerCount) && isNumber(l.substr(kQueerCount.size()), Number::Integer)) {
        add("queer count", l.substr(kQueerCount.size()), "");
        ++i_;
      } else if (startsWith(l, kClosingStart) && endsWith(l, kResultsEnd)) {
        return readClosing();
      } else if (readLightLine(l) || readDarkReport(l) || readSummaryLine(l)) {
        if (ambiguous_) return failure_;
        ++i_;
      } else {
        if (ambiguous_) return failure_;
        return unknownLine();
      }
    }
    return cutOff(unfinished_.empty() ? "ends before the closing heading"
                                      : "ends in the middle of line " + std::to_string(lines_.size() + 1) +
                                            ": " + quoted(unfinished_));
  }

  // The closing heading and its echo, then nothing but empty lines, or the
  // line of a run-time error that came after them (the overview file could
  // not be written): the tables are whole, but the run did not complete.
  ReadReport readClosing() {
    i_ += 2;  // the heading and the parameter echo
    for (; i_ < lines_.size(); ++i_) {
      if (lines_[i_].empty()) continue;
      if (startsWith(lines_[i_], "Runtime Error ") && onlyEmptyAfter(i_))
        return stopped(where() + quoted(lines_[i_]), lines_[i_]);
      return notGlowtab(where() + "text after the closing heading");
    }
    if (!unfinished_.empty()) return notGlowtab(where() + "text after the closing heading");
    finish();
    if (resolution_.outcome == ReadOutcome::NotGlowtab) return resolution_;
    return {ReadOutcome::Complete, ""};
  }

  // Whether tile column 0 is the DarkStrip, from the tile values when the dark
  // report and the DarkStrip histogram did not tell: with a known exposure,
  // only the DarkStrip tiles leave their value blank. Then the histogram rows
  // are settled.
  void finish() {
    if (finished_) return;
    finished_ = true;
    if (!r_.darkStrip && r_.valueHeading) {
      for (const Tile& t : r_.tiles) {
        if (t.column == "0" && t.hasSecondLine) {
          r_.darkStrip = t.value.empty();
          break;
        }
      }
    }
    // The sums hold for a whole histogram only.
    const auto cells = imageBlock_.complete ? imageCells() : std::nullopt;
    resolution_ = resolveHistogram(imageBlock_, cells, r_.imageRows);
    if (resolution_.outcome == ReadOutcome::NotGlowtab) return;
    resolution_ = resolveHistogram(stripBlock_, std::nullopt, r_.stripRows);
    if (resolution_.outcome == ReadOutcome::NotGlowtab) return;
    // The dark level subtracted without a dark frame, from the dark report
    // (only runs without a dark frame print these two).
    for (const Quantity& q : r_.quantities)
      if (q.name == "dark average" || q.name == "dark level") r_.blackLevel = q.value;
  }

  Results& r_;
  const std::string& text_;
  std::vector<std::string_view> lines_;
  std::string_view unfinished_;  // an unfinished last line
  std::size_t i_ = 0;
  ReadReport failure_;
  bool ambiguous_ = false;  // a line read by one() had two readings
  HistogramBlock imageBlock_, stripBlock_;
  bool finished_ = false;
  ReadReport resolution_{ReadOutcome::Complete, ""};
};

}  // namespace

ReadReport readResults(const std::string& text, Results& results) {
  results = Results{};
  return Reader(text, results).read();
}

}  // namespace tables
