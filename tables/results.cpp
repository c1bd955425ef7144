#include "results.h"

#include <cstddef>
#include <functional>
#include <string_view>

#include "line_layouts.h"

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

class Reader {
 public:
  Reader(const std::string& text, Results& r) : r_(r) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        // glowtab ends every line; an unfinished last line was cut off and
        // may hold half a number, so it is left out.
        unfinished_ = text.substr(start);
        break;
      }
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  ReadReport read() {
    while (i_ < lines_.size() && lines_[i_].empty()) ++i_;
    if (i_ >= lines_.size()) return notGlowtab("holds no text");
    const std::string& heading = lines_[i_];
    if (!startsWith(heading, kResultsStart) || !endsWith(heading, kResultsEnd))
      return notGlowtab(where() + "no heading `Results of \"glowtab\" ... with parameters:'");
    ++i_;  // the parameter echo follows
    if (i_ < lines_.size()) ++i_;

    // The EXIF echo and other comments up to the tile table.
    while (i_ < lines_.size() && lines_[i_] != kTileHeadRgb && lines_[i_] != kTileHeadYcgm) {
      const std::string& l = lines_[i_];
      if (!l.empty() && l[0] != '#') return unknownLine();
      ++i_;
    }
    if (i_ >= lines_.size()) return stopped("ends before the tile table");
    r_.ycgm = lines_[i_] == kTileHeadYcgm;
    if (r_.ycgm) r_.colourNames = {"Y", "C", "G", "M"};
    ++i_;
    if (!expect(kPercentileHead)) return failure_;
    if (i_ < lines_.size()) {
      const std::string& l = lines_[i_];
      if (l == kMedianLuminance || l == kAverageLuminance || l == kMedianFlux || l == kAverageFlux) {
        r_.valueHeading = true;
        r_.fluxDensity = l == kMedianFlux || l == kAverageFlux;
        ++i_;
      }
    }
    readTiles();
    return readAfterTiles();
  }

 private:
  std::string where() const { return "line " + std::to_string(i_ + 1) + ": "; }

  ReadReport notGlowtab(const std::string& why) { return {ReadOutcome::NotGlowtab, why}; }
  ReadReport stopped(const std::string& why) { return {ReadOutcome::Stopped, why}; }

  // A line that fits nothing expected at this point: the message of a stop
  // (an orderly stop, a run-time error) when only empty lines follow it, else
  // a sign that the text is not glowtab's output.
  ReadReport unknownLine() {
    for (std::size_t j = i_ + 1; j < lines_.size(); ++j)
      if (!lines_[j].empty()) return notGlowtab(where() + "does not fit glowtab's tables: \"" + lines_[i_] + "\"");
    if (!unfinished_.empty())
      return notGlowtab(where() + "does not fit glowtab's tables: \"" + lines_[i_] + "\"");
    return stopped(where() + "\"" + lines_[i_] + "\"");
  }

  bool expect(const std::string& line) {
    if (i_ >= lines_.size()) {
      failure_ = stopped("ends after line " + std::to_string(i_));
      return false;
    }
    if (lines_[i_] != line) {
      failure_ = unknownLine();
      return false;
    }
    ++i_;
    return true;
  }

  void readTiles() {
    const Layout first = tileFirstLine();
    const Layout withValue = tileSecondLineWithValue(), blank = tileSecondLineBlank();
    while (i_ < lines_.size()) {
      const auto f = readFields(lines_[i_], first);
      if (!f) return;
      Tile t;
      t.row = (*f)[0];
      t.column = (*f)[1];
      t.count = (*f)[2];
      for (std::size_t k = 0; k < 4; ++k) {
        TileColour& c = t.colours[k];
        c.minimum = (*f)[3 + 4 * k];
        c.average = (*f)[4 + 4 * k];
        c.maximum = (*f)[5 + 4 * k];
        c.overfull = (*f)[6 + 4 * k];
      }
      ++i_;
      if (i_ < lines_.size()) {
        std::optional<Fields> s = readFields(lines_[i_], withValue);
        bool hasValue = s.has_value();
        if (!s) s = readFields(lines_[i_], blank);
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
      if (!r_.tiles.back().hasSecondLine) return;
    }
  }

  // Reads a block of histogram rows of the given layout after its head.
  void readHistogram(const Layout& layout, std::vector<HistogramRow>& rows) {
    while (i_ < lines_.size()) {
      const auto f = readFields(lines_[i_], layout);
      if (!f) return;
      rows.push_back({(*f)[0], {(*f)[1], (*f)[2], (*f)[3], (*f)[4]}});
      ++i_;
    }
  }

  void readPercentileRows() {
    const Layout values = percentileRow();
    const Layout withReadings = values + (r_.ycgm ? readingsYcgm() : readingsRgb());
    while (i_ < lines_.size()) {
      const auto f = readFields(lines_[i_], r_.readings ? withReadings : values);
      if (!f) return;
      PercentileRow row{(*f)[0], {(*f)[1], (*f)[2], (*f)[3], (*f)[4]}, {}};
      row.readings.assign(f->begin() + 5, f->end());
      r_.percentileRows.push_back(std::move(row));
      ++i_;
    }
  }

  void add(const std::string& name, const std::string& value, const std::string& unit) {
    r_.quantities.push_back({name, value, unit});
  }

  // The first light line: veiling luminance, solid angle, illuminance; the
  // arbitrary-scale form; the SQM, average-luminance and limits lines.
  bool readLightLine(const std::string& l) {
    using N = Number;
    const Layout flux = {text(" flux from"), left(0)};
    const Layout green = {text("*"), right(4, N::Real)};
    const Layout cell = {text(" sr ("), left(0), text(" sr/4px) is "), left(7), text(" lx")};
    const Layout veiling = {text("# veiling luminance "), left(6), text(" cd/m2,")};
    for (bool withVeiling : {true, false}) {
      for (bool withGreen : {false, true}) {
        const Layout layout = (withVeiling ? veiling : Layout{text("#")}) + flux +
                              (withGreen ? green : Layout{}) + cell;
        const auto f = readFields(l, layout);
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
    if (const auto f = readFields(l, {text("# flux from ??? sr"), left(7), text(" lx")})) {
      add("illuminance", (*f)[0], "lx");
      return true;
    }
    if (const auto f = readFields(l, {text(" (SQM"), left(7), text(" nt,"), right(6, N::Real), text(" mag)")})) {
      add("SQM luminance", (*f)[0], "cd/m2");
      add("SQM magnitude", (*f)[1], "mag/arcsec2");
      return true;
    }
    if (const auto f = readFields(l, {text("# and average luminance is"), left(0)})) {
      add("average luminance", (*f)[0], "cd/m2");
      return true;
    }
    if (const auto f = readFields(l, {text("# (some illum) from"), right(5, N::Real), text(" sr"), left(7)})) {
      add("solid angle", (*f)[0], "sr");
      add("some illum", (*f)[1], "");
      return true;
    }
    if (const auto f = readFields(l, {text("# (some illum) from ??? sr"), left(7)})) {
      add("some illum", (*f)[0], "");
      return true;
    }
    return readLimitsLine(l);
  }

  bool readLimitsLine(const std::string& l) {
    using N = Number;
    struct Head {
      Layout layout;
      std::vector<std::pair<std::string, std::string>> names;  // name and unit of each field
    };
    const Head heads[] = {
        {{text(" (summing pixels below "), right(5)}, {{"summing pixels below", "raw"}}},
        {{text(" (points with luminances over "), left(7), text(" and below "), left(7)},
         {{"luminances over", "cd/m2"}, {"luminances below", "cd/m2"}}},
        {{text(" (points with luminances over "), left(7)}, {{"luminances over", "cd/m2"}}},
        {{text(" (points with luminances below "), left(7)}, {{"luminances below", "cd/m2"}}},
    };
    for (const Head& h : heads) {
      for (bool withGreen : {false, true}) {
        const Layout tail = withGreen ? Layout{text(" and with non-zero green: there is"),
                                               right(5, N::Real), text(" % of them)")}
                                      : Layout{text(")")};
        const auto f = readFields(l, h.layout + tail);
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
    using N = Number;
    const Layout stripNumbers = {right(5, N::Real), text("  min.="), right(5), text("  max.="), right(5)};
    auto addStrip = [&](const Fields& f, const std::string& averageName) {
      add(averageName, f[0], "");
      add("DarkStrip minimum", f[1], "");
      add("DarkStrip maximum", f[2], "");
    };
    if (const auto f = readFields(l, Layout{text("# dark average="), right(5, N::Real), text("  minimum="),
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
      if (const auto f = readFields(l, Layout{text("# dark="), right(1), text(end)})) {
        add("dark level", (*f)[0], "");
        r_.darkStrip = false;
        return true;
      }
    }
    if (startsWith(l, "# DarkStrip av.=")) {
      const std::size_t frame = l.find(" (dark frame ");
      if (frame == std::string_view::npos || !endsWith(l, " subtracted from all values)")) return false;
      const auto f = readFields(l.substr(0, frame), Layout{text("# DarkStrip av.=")} + stripNumbers);
      if (!f) return false;
      addStrip(*f, "DarkStrip average");
      r_.darkStrip = true;
      return true;
    }
    if (!startsWith(l, "# dark frame ")) return false;
    const std::size_t strip = l.rfind("; DarkStrip av.=");
    std::string_view head = l;
    if (strip != std::string_view::npos) {
      const auto f = readFields(l.substr(strip), Layout{text("; DarkStrip av.=")} + stripNumbers);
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
    // The scale of the dark frame, between " scaled by" and "(after" or " (after".
    const std::size_t by = head.find(" scaled by ");
    const std::size_t after = head.find("(after subtracting an offset frame ", by);
    if (by == std::string_view::npos || after == std::string_view::npos) return false;
    std::string_view scale = head.substr(by + 11, after - by - 11);
    while (!scale.empty() && scale.front() == ' ') scale.remove_prefix(1);
    while (!scale.empty() && scale.back() == ' ') scale.remove_suffix(1);
    if (!isNumber(scale, Number::Real)) return false;
    r_.quantities.insert(r_.quantities.end() - (strip != std::string_view::npos ? 3 : 0),
                         {"dark frame scale", std::string(scale), ""});
    return true;
  }

  bool readSummaryLine(const std::string& l) {
    const int system = r_.ycgm ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
      const Layout base = summaryLine(kSummaryNames[system][k]);
      for (bool withZero : {false, true}) {
        const auto f = readFields(l, withZero ? base + summaryZero() : base);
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
      const std::string& l = lines_[i_];
      if (l.empty()) {
        ++i_;
      } else if (l == kImageHistogram) {
        ++i_;
        if (!expect(r_.ycgm ? kImageHistogramHeadYcgm : kImageHistogramHeadRgb)) return failure_;
        r_.imageHistogram = true;
        readHistogram(imageHistogramRow(), r_.imageRows);
      } else if (l == kStripHistogram) {
        ++i_;
        if (!expect(r_.ycgm ? kStripHistogramHeadYcgm : kStripHistogramHeadRgb)) return failure_;
        r_.stripHistogram = true;
        r_.darkStrip = true;
        readHistogram(stripHistogramRow(), r_.stripRows);
      } else if (startsWith(l, kImagePercentiles)) {
        ++i_;
        if (i_ >= lines_.size()) return stopped("ends after line " + std::to_string(i_));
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
      } else if (startsWith(l, kQueerCount) && isNumber(std::string_view(l).substr(kQueerCount.size()), Number::Integer)) {
        add("queer count", l.substr(kQueerCount.size()), "");
        ++i_;
      } else if (startsWith(l, kClosingStart) && endsWith(l, kResultsEnd)) {
        i_ += 2;  // the heading and the parameter echo
        for (; i_ < lines_.size(); ++i_)
          if (!lines_[i_].empty()) return notGlowtab(where() + "text after the closing heading");
        if (!unfinished_.empty()) return notGlowtab(where() + "text after the closing heading");
        finish();
        return {ReadOutcome::Complete, ""};
      } else if (readLightLine(l) || readDarkReport(l) || readSummaryLine(l)) {
        ++i_;
      } else {
        const ReadReport report = unknownLine();
        if (report.outcome == ReadOutcome::Stopped) finish();
        return report;
      }
    }
    finish();
    return stopped(unfinished_.empty()
                       ? "ends before the closing heading"
                       : "ends in the middle of line " + std::to_string(lines_.size() + 1) + ": \"" +
                             unfinished_ + "\"");
  }

  // Whether tile column 0 is the DarkStrip, from the tile values when the dark
  // report and the DarkStrip histogram did not tell: with a known exposure,
  // only the DarkStrip tiles leave their value blank.
  void finish() {
    if (r_.darkStrip || !r_.valueHeading) return;
    for (const Tile& t : r_.tiles) {
      if (t.column == "0" && t.hasSecondLine) {
        r_.darkStrip = t.value.empty();
        return;
      }
    }
  }

  Results& r_;
  std::vector<std::string> lines_;
  std::string unfinished_;  // an unfinished last line
  std::size_t i_ = 0;
  ReadReport failure_;
};

}  // namespace

ReadReport readResults(const std::string& text, Results& results) {
  results = Results{};
  return Reader(text, results).read();
}

}  // namespace tables
