/*
 * Draws a Plot as one SVG element, in a single pass over limits, frame, ticks, labels and series.
 * Limits are kept in mapped units, that is after the axis scale has been applied, while points and
 * ticks stay in data units until px and py turn them into pixels. Each value must pass drawable
 * before it is mapped, or a logarithm of zero or a NaN would reach the limits or the path. Axes
 * without ticks of their own get them from autoTicks.
 */
#include "svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace report {

namespace {

// Log needs v > 0, which drawable checks. SymLog passes through zero and keeps the sign: 99 maps
// to 2 and -9 to -1.
double mapped(Scale s, double v) {
  switch (s) {
    case Scale::Log: return std::log10(v);
    case Scale::SymLog: return (v < 0 ? -1.0 : 1.0) * std::log10(1.0 + std::fabs(v));
    case Scale::Linear: break;
  }
  return v;
}

bool drawable(Scale s, double v) { return std::isfinite(v) && (s != Scale::Log || v > 0); }

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

std::string tickText(double v) {
  char b[32];
  // Very large and very small values get an exponent with one significant digit; zero is kept out,
  // or it would count as small.
  if (v != 0 && (std::fabs(v) >= 1e5 || std::fabs(v) < 1e-2)) {
    std::snprintf(b, sizeof b, "%.0E", v);
    std::string s = b;  // "1E-04" -> "1E-4"
    const std::size_t e = s.find('E');
    while (e != std::string::npos && e + 2 < s.size() - 1 && s[e + 2] == '0') s.erase(e + 2, 1);
    return s;
  }
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Ticks of a scale between the mapped limits lo and hi.
std::vector<std::pair<double, std::string>> autoTicks(Scale s, double lo, double hi) {
  std::vector<std::pair<double, std::string>> t;
  // Here lo and hi are mapped, so on a log axis their difference is a number of decades; the ticks
  // returned are data values again.
  if (s == Scale::Log && hi - lo < 1.5) {
    // Within a decade or so: 1, 2 and 5 of each decade, or every digit.
    const std::vector<double> digits = hi - lo < 0.6 ? std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                     : std::vector<double>{1, 2, 5};
    for (double e = std::floor(lo); e <= std::ceil(hi); ++e)
      for (double d : digits) {
        const double v = d * std::pow(10.0, e);
        if (std::log10(v) >= lo && std::log10(v) <= hi) t.emplace_back(v, tickText(v));
      }
  } else if (s == Scale::Log) {
    // One tick per decade, or fewer on a long axis: 20 decades give a step of floor(20 / 8) = 2.
    // The small tolerance keeps a last decade that rounding puts just past hi.
    for (double e = std::ceil(lo); e <= hi + 1e-9; e += std::max(1.0, std::floor((hi - lo) / 8)))
      t.emplace_back(std::pow(10.0, e), tickText(std::pow(10.0, e)));
  } else if (s == Scale::SymLog) {
    // Zero is added whatever the limits are; svgPlot drops ticks that fall outside the frame.
    t.emplace_back(0.0, "0");
    for (double m = 10; m < 1e7; m *= 10) {
      if (mapped(s, m) <= hi) t.emplace_back(m, tickText(m));
      if (mapped(s, -m) >= lo) t.emplace_back(-m, tickText(-m));
    }
  } else {
    const double span = hi - lo;
    // Also catches a NaN span, and keeps zero away from the logarithm below.
    if (!(span > 0)) return {{lo, tickText(lo)}};
    const double raw = span / 6, mag = std::pow(10.0, std::floor(std::log10(raw)));
    // Rounds a sixth of the span up to 2, 5 or 10 times a power of ten. For 0 to 100, raw is 16.7
    // and mag 10, the ratio 1.67 gives a step of 20, and the ticks are 0, 20, up to 100.
    const double step = raw / mag < 2 ? 2 * mag : raw / mag < 5 ? 5 * mag : 10 * mag;
    // Repeated adding can leave a tiny remainder where zero is meant; it is set to 0 so that the
    // label does not read as a small exponent.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
      t.emplace_back(std::fabs(v) < step * 1e-9 ? 0.0 : v, tickText(std::fabs(v) < step * 1e-9 ? 0.0 : v));
  }
  return t;
}

}  // namespace

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // One pass over the input, so the ampersands of the inserted entities are not escaped again.
      // Single quotes stay as they are, so attribute values built with this need double quotes.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string svgPlot(const Plot& plot) {
  constexpr double kLeft = 62, kRight = 16, kTop = 30, kBottom = 44;
  // The limits start inverted, so the first drawable point sets all four; if they are still
  // inverted after the loops, nothing was drawable and 0 to 1 is used.
  double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo, ylo = xlo, yhi = -xlo;
  for (const PlotSeries& s : plot.series) {
    for (const auto& [x, y] : s.points) {
      if (!drawable(plot.x.scale, x) || !drawable(plot.y.scale, y)) continue;
      xlo = std::min(xlo, mapped(plot.x.scale, x));
      xhi = std::max(xhi, mapped(plot.x.scale, x));
      ylo = std::min(ylo, mapped(plot.y.scale, y));
      yhi = std::max(yhi, mapped(plot.y.scale, y));
    }
  }
  // Given x ticks widen the axis, so labels beyond the data still show; given y ticks do not.
  for (const auto& [v, label] : plot.x.ticks) {
    if (!drawable(plot.x.scale, v)) continue;
    xlo = std::min(xlo, mapped(plot.x.scale, v));
    xhi = std::max(xhi, mapped(plot.x.scale, v));
  }
  if (!(xlo <= xhi)) xlo = 0, xhi = 1;
  if (!(ylo <= yhi)) ylo = 0, yhi = 1;
  // A single point, or equal values, would make px or py divide by zero; widening by half a unit
  // each way puts them in the middle.
  if (xhi - xlo < 1e-12) xlo -= 0.5, xhi += 0.5;
  if (yhi - ylo < 1e-12) ylo -= 0.5, yhi += 0.5;
  // Dots at the ends of a series stay inside the frame.
  if (std::any_of(plot.series.begin(), plot.series.end(), [](const PlotSeries& s) { return s.markers; })) {
    const double xpad = (xhi - xlo) * 0.04;
    xlo -= xpad;
    xhi += xpad;
  }
  const double ypad = (yhi - ylo) * 0.05;
  ylo -= ypad;
  yhi += ypad;
  const double w = plot.width - kLeft - kRight, h = plot.height - kTop - kBottom;
  auto px = [&](double x) { return kLeft + (mapped(plot.x.scale, x) - xlo) / (xhi - xlo) * w; };
  // SVG's y grows downwards, so the mapped value is subtracted from the bottom edge of the frame.
  auto py = [&](double y) { return kTop + h - (mapped(plot.y.scale, y) - ylo) / (yhi - ylo) * h; };

  std::string s = "<svg class=\"plot\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                  std::to_string(plot.width) + " " + std::to_string(plot.height) + "\" width=\"" +
                  std::to_string(plot.width) + "\" height=\"" + std::to_string(plot.height) + "\">\n";
  s += "<text class=\"plot-title\" x=\"" + number(kLeft) + "\" y=\"18\">" + escaped(plot.title) + "</text>\n";
  s += "<rect class=\"plot-frame\" x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" + number(w) +
       "\" height=\"" + number(h) + "\"/>\n";
  // The limits passed on already include the padding, so chosen ticks can lie a little outside the
  // data.
  const auto xticks = plot.x.ticks.empty() ? autoTicks(plot.x.scale, xlo, xhi) : plot.x.ticks;
  for (const auto& [v, label] : xticks) {
    if (!drawable(plot.x.scale, v)) continue;
    const double x = px(v);
    // Half a pixel of tolerance keeps ticks that rounding puts just outside the frame.
    if (x < kLeft - 0.5 || x > kLeft + w + 0.5) continue;
    s += "<line class=\"grid\" x1=\"" + number(x) + "\" y1=\"" + number(kTop) + "\" x2=\"" + number(x) + "\" y2=\"" +
         number(kTop + h) + "\"/><text class=\"tick\" x=\"" + number(x) + "\" y=\"" + number(kTop + h + 14) +
         "\" text-anchor=\"middle\">" + escaped(label) + "</text>\n";
  }
  const auto yticks = plot.y.ticks.empty() ? autoTicks(plot.y.scale, ylo, yhi) : plot.y.ticks;
  for (const auto& [v, label] : yticks) {
    if (!drawable(plot.y.scale, v)) continue;
    const double y = py(v);
    if (y < kTop - 0.5 || y > kTop + h + 0.5) continue;
    s += "<line class=\"grid\" x1=\"" + number(kLeft) + "\" y1=\"" + number(y) + "\" x2=\"" + number(kLeft + w) +
         "\" y2=\"" + number(y) + "\"/><text class=\"tick\" x=\"" + number(kLeft - 5) + "\" y=\"" + number(y + 4) +
         "\" text-anchor=\"end\">" + escaped(label) + "</text>\n";
  }
  s += "<text class=\"axis-label\" x=\"" + number(kLeft + w / 2) + "\" y=\"" + number(plot.height - 6) +
       "\" text-anchor=\"middle\">" + escaped(plot.x.label) + "</text>\n";
  s += "<text class=\"axis-label\" transform=\"translate(14 " + number(kTop + h / 2) +
       ") rotate(-90)\" text-anchor=\"middle\">" + escaped(plot.y.label) + "</text>\n";
  double legendX = kLeft + w - 8;
  // The legend is filled from the right edge leftwards, so going backwards makes the names read in
  // series order. It also draws the first series last, on top of the others.
  for (auto it = plot.series.rbegin(); it != plot.series.rend(); ++it) {
    const PlotSeries& ser = *it;
    std::string path;
    bool open = false;
    for (const auto& [x, y] : ser.points) {
      if (!drawable(plot.x.scale, x) || !drawable(plot.y.scale, y)) {
        // An undrawable point ends the line, and the next drawable one starts a new piece with M
        // instead of bridging the gap.
        open = false;
        continue;
      }
      const double X = px(x), Y = py(y);
      // Appended piece by piece (a temporary "M" + text trips a false
      // overlap warning of g++ 12 in optimised builds).
      if (!open) {
        path += 'M';
        path += number(X);
        path += ' ';
      } else if (ser.steps) {
        // A step goes across to the new x at the old height and then up or down to the new y.
        path += 'H';
        path += number(X);
        path += 'V';
      } else {
        path += 'L';
        path += number(X);
        path += ' ';
      }
      path += number(Y);
      open = true;
    }
    s += "<path class=\"series\" d=\"" + path + "\" stroke=\"" + ser.colour + "\"/>\n";
    if (ser.markers)
      for (const auto& [x, y] : ser.points)
        if (drawable(plot.x.scale, x) && drawable(plot.y.scale, y))
          s += "<circle cx=\"" + number(px(x)) + "\" cy=\"" + number(py(y)) + "\" r=\"3\" fill=\"" + ser.colour +
               "\"/>";
    if (!ser.name.empty()) {
      // The text width is estimated at 8 pixels a byte, plus 22 for the colour sample and its
      // gaps: "median L" takes 86.
      const double tw = 8.0 * static_cast<double>(ser.name.size()) + 22;
      legendX -= tw;
      s += "<line x1=\"" + number(legendX) + "\" y1=\"14\" x2=\"" + number(legendX + 14) + "\" y2=\"14\" stroke=\"" +
           ser.colour + "\" stroke-width=\"3\"/><text class=\"tick\" x=\"" + number(legendX + 18) + "\" y=\"18\">" +
           escaped(ser.name) + "</text>\n";
    }
  }
  s += "</svg>\n";
  return s;
}

}  // namespace report
