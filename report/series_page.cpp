/*
 * Builds the HTML page that compares the runs of a series: up to two plots over time, a table of
 * the frames and a list of the failed ones. seriesPage walks the frames several times: to count
 * failures, to find the earliest and latest time, to fill the plots in time order and to write the
 * rows in the order given. secondsOf turns a time text into a number, and its -1 keeps a frame out
 * of the plots but not out of the table. Readings stay text and are parsed only for plotting, so
 * the table shows them exactly as received.
 */
#include "series_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "page_style.h"
#include "svg_plot.h"

namespace report {

namespace {

// Gives NAN for empty text and for text with anything after the number, such as "1.2 lx". svgPlot
// does not draw such a point and breaks the line there.
double real(const std::string& s) {
  if (s.empty()) return NAN;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return *end == '\0' ? v : NAN;
}

std::string clock(long long seconds) {
  // The second remainder brings a negative count into 0..86399 too; seconds within the minute are
  // cut off, so 5459 gives "01:30".
  const long long day = ((seconds % 86400) + 86400) % 86400;
  char b[16];
  std::snprintf(b, sizeof b, "%02lld:%02lld", day / 3600, day / 60 % 60);
  return b;
}

std::string lum(const std::string& source, const std::string& value) {
  // An absent reading leaves its table cell empty, without a span that has no value in it.
  if (value.empty()) return "";
  return "<span class=\"lum\" data-src=\"" + escaped(source) + "\">" + escaped(value) + "</span>";
}

// Ticks at whole minutes over a time span, about six of them.
std::vector<std::pair<double, std::string>> timeTicks(long long first, long long last) {
  static const long long kSteps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  long long step = kSteps[0];
  for (long long s : kSteps) {
    // The first step that fits the span at most six times wins. The division drops the fraction:
    // seven hours hold 3600 s seven times, so the step becomes 7200. A span too long for all of
    // them keeps the last step, one day.
    step = s;
    if ((last - first) / s <= 6) break;
  }
  std::vector<std::pair<double, std::string>> ticks;
  if (last == first) return {{0.0, clock(first)}};
  // Starts at the first multiple of the step at or after `first`, so labels fall on round clock
  // times. The position is the offset from `first`, the same origin the plotted points use.
  for (long long t = (first + step - 1) / step * step; t <= last; t += step)
    ticks.emplace_back(static_cast<double>(t - first), clock(t));
  return ticks;
}

// A file name as a relative URL: every byte but letters, digits and "/._-~"
// percent-encoded, so that no name reads as a scheme ("javascript:"), a
// query or a fragment.
std::string urlOf(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string url;
  for (const char ch : path) {
    // A char may be negative; as unsigned it is valid for isalnum and its upper four bits index
    // kHex within 0..15. A space, 0x20, becomes "%20".
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

std::string reportLink(const std::string& tablesName) {
  const std::size_t slash = tablesName.rfind('/');
  const std::size_t dot = tablesName.rfind('.');
  // Only a dot inside the last path component counts, and not one that opens it after a slash:
  // "runs/n1.txt" gives "runs/n1.html", while "a.b/run" gives "a.b/run.html".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
    return tablesName.substr(0, dot) + ".html";
  return tablesName + ".html";
}

long long secondsOf(const std::string& t) {
  int y, mo, d, h, mi, s;
  char tail;
  // The seventh conversion is there to fail: exactly six means that nothing follows the seconds,
  // while trailing text makes it seven and the form is refused.
  if (std::sscanf(t.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return -1;
  // Second 60 is let through for a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1) return -1;
  // Days from the civil date (the proleptic Gregorian calendar).
  const long long yy = y - (mo <= 2 ? 1 : 0);
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before. Eras are blocks of 400 years with 146097 days each.
  const long long era = yy / 400, yoe = yy - era * 400;
  // The month term gives the days before the month, counted from 1 March: April has index 1 and
  // (153 + 2) / 5 = 31. The page uses the result only for order, differences and the time of day.
  const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

// Compares runs of digits by value and other characters one by one. Numbers are never converted,
// so a long run of digits cannot overflow. Names that differ only in leading zeros, "n01" and
// "n1", are equal here: neither is less.
bool naturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      // Leading zeros are skipped, but one digit stays, so "000" compares as "0".
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // Without leading zeros the longer run is the larger number, so 2 sorts before 10; at equal
      // length the text order is the numeric order.
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // At least one name is used up here, so the one that is a prefix of the other sorts first.
  return a.size() - i < b.size() - j;
}

std::string seriesPage(const std::vector<SeriesFrame>& frames) {
  std::size_t failed = 0;
  for (const SeriesFrame& f : frames) failed += f.complete ? 0 : 1;
  std::string s = pageStart("glowtab series report");
  s += "<header class=\"top\"><h1>Series of " + std::to_string(frames.size()) + " frames</h1><div class=\"sub\">" +
       std::to_string(frames.size() - failed) + " complete, " + std::to_string(failed) +
       " failed &middot; times are the camera's clock as the runs echo it</div></header>\n";

  // Stays -1 as long as no complete frame has a readable time, which is what later chooses between
  // the plots and the caption.
  long long first = -1, last = -1;
  for (const SeriesFrame& f : frames) {
    const long long t = f.complete ? secondsOf(f.dateTime) : -1;
    if (t < 0) continue;
    first = first < 0 ? t : std::min(first, t);
    last = std::max(last, t);
  }
  s += "<h2>Median luminance over the night</h2>\n<div class=\"plots\">";
  if (first >= 0) {
    Plot plot;
    plot.title = "Median luminance of the image (50 % level)";
    plot.x = {Scale::Linear, "time of exposure (camera clock)", timeTicks(first, last)};
    plot.y = {Scale::Log, "L / cd/m2 (log scale)", {}};
    plot.width = 760;
    plot.height = 340;
    PlotSeries median{"median L", "#2456a6", {}, false, true};
    PlotSeries sqm{"SQM", "#a8321d", {}, false, true};
    std::vector<const SeriesFrame*> byTime;
    for (const SeriesFrame& f : frames)
      if (f.complete && secondsOf(f.dateTime) >= 0) byTime.push_back(&f);
    // Lines are drawn in the order of the points, so they must run forward in time; frames taken
    // in the same second keep their given order.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const SeriesFrame* a, const SeriesFrame* b) { return secondsOf(a->dateTime) < secondsOf(b->dateTime); });
    for (const SeriesFrame* f : byTime) {
      const double x = static_cast<double>(secondsOf(f->dateTime) - first);
      median.points.emplace_back(x, real(f->medianLuminance));
      // A missing SQM reading adds no point, so the line joins its neighbours across it, whereas
      // an unreadable median adds a NAN and leaves a gap.
      if (!f->sqmLuminance.empty()) sqm.points.emplace_back(x, real(f->sqmLuminance));
    }
    plot.series.push_back(std::move(median));
    if (!sqm.points.empty()) plot.series.push_back(std::move(sqm));
    s += svgPlot(plot);
    // The sky-quality readings in magnitudes too, where the frames have them.
    Plot magnitudes;
    magnitudes.title = "SQM reading";
    // Takes over the ticks as well, which are offsets from `first`, so the points below must be
    // too.
    magnitudes.x = plot.x;
    magnitudes.y = {Scale::Linear, "mag/arcsec2", {}};
    magnitudes.width = 760;
    magnitudes.height = 260;
    PlotSeries mag{"SQM", "#a8321d", {}, false, true};
    for (const SeriesFrame* f : byTime)
      if (!f->sqmMagnitude.empty())
        mag.points.emplace_back(static_cast<double>(secondsOf(f->dateTime) - first), real(f->sqmMagnitude));
    if (!mag.points.empty()) {
      magnitudes.series.push_back(std::move(mag));
      s += svgPlot(magnitudes);
    }
  } else {
    s += "<p class=\"caption\">No frame echoes a Date/Time line (no info file): there is no time to plot against.</p>";
  }
  s += "</div>\n<p class=\"caption\">Each point is a complete run: its median luminance is the L reading of the "
       "50 % row of its image percentiles, the SQM reading the cd/m2 of its SQM line where it has one. Failed frames "
       "have no point.</p>\n";

  s += "<h2>Frames</h2>\n<table class=\"data\" id=\"frames\"><tr><th class=\"text\">frame</th><th "
       "class=\"text\">taken</th><th class=\"text\">exposure</th><th>median L / cd/m2</th><th>illuminance / "
       "lx</th><th>SQM / cd/m2</th><th>SQM / mag/arcsec2</th><th class=\"text\">report</th></tr>\n";
  for (const SeriesFrame& f : frames) {
    s += "<tr class=\"" + std::string(f.complete ? "complete" : "failed") + "\" data-tables=\"" + escaped(f.tablesName) +
         "\"><td class=\"text\">" + escaped(f.frame) + "</td>";
    if (f.complete) {
      s += "<td class=\"text\">" + escaped(f.dateTime) + "</td><td class=\"text\">" + escaped(f.exposure) + "</td><td>" +
           lum("median " + f.tablesName, f.medianLuminance) + "</td><td>" +
           lum("illuminance " + f.tablesName, f.illuminance) + "</td><td>" + lum("sqm " + f.tablesName, f.sqmLuminance) +
           "</td><td>" + lum("sqm magnitude " + f.tablesName, f.sqmMagnitude) + "</td>";
    } else {
      // Spans the six columns from "taken" to the second SQM column, so it must change with the
      // header row.
      s += "<td class=\"text failed\" colspan=\"6\">failed: " + escaped(f.stopLine) + "</td>";
    }
    // Depends on hasReport and not on complete, as a failed run may have tables to show. The href
    // is percent-encoded, which leaves no character that needs HTML escaping; the visible text is
    // escaped instead.
    s += f.hasReport ? "<td class=\"text\"><a href=\"" + urlOf(reportLink(f.tablesName)) + "\">" +
                   escaped(reportLink(f.tablesName)) + "</a></td></tr>\n"
             : "<td class=\"text\"></td></tr>\n";
  }
  s += "</table>\n<p class=\"caption\">Each frame's own report is <code>glowtab-report TABLES &gt; REPORT</code> "
       "with the link's name, written beside its tables.</p>\n";
  if (failed > 0) {
    s += "<h2>Failed frames</h2>\n<ul id=\"failed\">\n";
    for (const SeriesFrame& f : frames)
      if (!f.complete)
        s += "<li><b>" + escaped(f.frame) + "</b> (<code>" + escaped(f.tablesName) + "</code>): <span class=\"stop\">" +
             escaped(f.stopLine) + "</span></li>\n";
    s += "</ul>\n";
  }
  return s + pageEnd();
}

}  // namespace report
