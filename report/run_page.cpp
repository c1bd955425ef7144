/*
 * Builds the whole HTML page for one run from the tables, images, notes and settings that arrive
 * in the RunInput. runPage appends the sections in page order to one string, and the helpers
 * return their pieces of markup. Luminances carry a data-src key made from the table row, tile or
 * quantity they come from, so that one value can be matched between the cards, the tables and the
 * image. The tile overlay stores its hover text in SVG titles, which the script at the end of the
 * page shows in the tile-info box.
 */
#include "run_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "colour_code.h"
#include "page_style.h"
#include "svg_plot.h"
#include "tile_grid.h"

namespace report {

namespace {

// The width the luminance image is drawn at, in screen pixels, at most; small
// images are enlarged by a whole factor up to it.
constexpr double kImageWidth = 1130;
constexpr int kMaxEnlargement = 8;
// Tile labels: the largest and the smallest font size on the screen, in
// pixels; a tile whose label would be smaller has none (its numbers stay in
// the hover data and the tile table). A character is taken as 0.6 font sizes
// wide (the monospaced font of the labels).
constexpr double kLargestLabel = 18;
constexpr double kSmallestLabel = 7;
constexpr double kCharacterWidth = 0.6;
// The display stretch of the half-size image: the level of all samples taken
// as white, and the gamma.
constexpr double kWhiteLevel = 99.5;
constexpr double kGamma = 2.2;

// Both lists run in the order of colourNames, so entry k must fit counts[k] of the histogram rows.
const std::array<std::string, 4> kRgbColours{"#d62728", "#2ca02c", "#0b6e4f", "#1f77b4"};
const std::array<std::string, 4> kYcgmColours{"#b5a400", "#17becf", "#2ca02c", "#d63fb0"};

std::string fmt(double v, const char* format = "%.1f") {
  char b[48];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// Text that is empty or not wholly a number, such as "12x", gives NAN and not 0, so a missing
// figure does not pass for a reading of zero.
double real(const std::string& s) {
  if (s.empty()) return NAN;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return *end == '\0' ? v : NAN;
}

// Small images are enlarged by a whole factor, images of half the drawing
// width or more are drawn at that width.
double enlargementFor(int width) {
  // A width of 300 gives floor(3.77) = 3, so 900 pixels; a width of 100 would give 11 and is held
  // at 8. A width of 800 is past half and gives 1.4125, and one of 2260 is shrunk by 0.5.
  if (width * 2 <= kImageWidth) return std::min<double>(kMaxEnlargement, std::floor(kImageWidth / width));
  return kImageWidth / width;
}

struct TileLabel {
  double size = 0;     // font size on the screen, 0 for no label
  bool upright = true; // false: turned to run up the tile
};

// The label of a tile drawn w x h pixels on the screen: across the tile, or up
// it when a narrow tile at the right edge gives it more room that way.
TileLabel labelFit(double w, double h, const TileGrid& grid, double enlargement, std::size_t characters) {
  // The wanted size depends on the full tile and not on this one, so labels keep one size across
  // the grid where they fit. For tiles of 32 cells enlarged 3 times it is 96 / 5.5 = 17.45. An
  // edge tile 30 pixels wide and 96 high with a label of five characters gets 9.2 across (0.92 x
  // 30 / 3) and 13.5 up (0.45 x 30), so it is turned and drawn at 13.5.
  const double wanted = std::min(kLargestLabel, std::min(grid.tileWidth, grid.tileHeight) * enlargement / 5.5);
  // An empty label counts as one character, which keeps the divisions below from dividing by zero.
  const double length = kCharacterWidth * static_cast<double>(std::max<std::size_t>(characters, 1));
  const double across = std::min({wanted, 0.92 * w / length, 0.45 * h});
  const double up = std::min({wanted, 0.92 * h / length, 0.45 * w});
  TileLabel fit{std::max(across, up), across >= up};
  if (fit.size < kSmallestLabel) fit.size = 0;
  return fit;
}

std::string unitOfTiles(const tables::Results& r) { return r.fluxDensity ? "lm/m2" : "cd/m2"; }

// The key must be spelt alike wherever a value appears: "percentile 50" is made in lightCards and
// again in percentileTable, "tile 3 4" in tileTable and again in tileOverlay.
std::string lum(const std::string& source, const std::string& value) {
  return "<span class=\"lum\" data-src=\"" + escaped(source) + "\">" + escaped(value) + "</span>";
}

// The luminance image with its tile grid.
std::string tileOverlay(const RunInput& in, const TileGrid& grid, bool darkStrip) {
  // in.coded must hold an image; runPage tests this before the call.
  const Pixmap& p = *in.coded;
  const double enlargement = enlargementFor(p.width);
  const double shownWidth = p.width * enlargement, shownHeight = p.height * enlargement;
  Picture picture{p.width, p.height, {}};
  picture.rgb.reserve(p.samples.size());
  // The picture takes 8 bits a sample. A larger value is cut to 255, where a plain cast would turn
  // 256 into 0 and show bright as dark.
  for (std::uint16_t v : p.samples) picture.rgb.push_back(static_cast<std::uint8_t>(std::min<int>(v, 255)));
  // The viewBox counts in cells while width and height count in screen pixels, so everything drawn
  // inside is placed in cells and the browser does the scaling.
  std::string s = "<div class=\"image\"><svg id=\"luminance-image\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                  std::to_string(p.width) + " " + std::to_string(p.height) + "\" width=\"" + fmt(shownWidth, "%.0f") +
                  "\" height=\"" + fmt(shownHeight, "%.0f") + "\">\n<image width=\"" + std::to_string(p.width) +
                  "\" height=\"" + std::to_string(p.height) + "\" href=\"data:image/png;base64," + pngBase64(picture) +
                  "\"/>\n";
  const tables::Results& r = in.results;
  for (const tables::Tile& t : r.tiles) {
    // The table keeps row and column as text. The numbers serve the grid geometry and the strip
    // test; the text itself goes into the attributes and the key.
    const int row = std::atoi(t.row.c_str()), column = std::atoi(t.column.c_str());
    const int x = grid.left(column), y = grid.top(row), w = grid.width(column), h = grid.height(row);
    const bool strip = darkStrip && column == 0;
    std::string info = "tile row " + t.row + ", column " + t.column + (strip ? " (DarkStrip)" : "") + "\n";
    if (!t.value.empty()) {
      info += std::string(r.fluxDensity ? "flux density " : "luminance ") + t.value + " " + unitOfTiles(r) + "\n";
    } else {
      info += strip ? "no luminance (DarkStrip)\n" : "no luminance (exposure not known)\n";
    }
    info += "cells " + t.count + "\n";
    for (std::size_t k = 0; k < 4; ++k) {
      const tables::TileColour& c = t.colours[k];
      std::string name = r.colourNames[k];
      // Names are padded or cut to three characters so that the four colours line up in the hover
      // text.
      name.resize(3, ' ');
      info += name + "median " + c.p50 + "  10 % " + c.p10 + "  90 % " + c.p90 + "\n   min " + c.minimum + "  av " +
              c.average + "  max " + c.maximum + "  ovf " + c.overfull + "  >0 " + c.nonZero + "\n";
    }
    // The hover script binds to this element: it needs the class "tile" and the title child, whose
    // text is shown as it stands.
    s += "<g class=\"tile" + std::string(strip ? " strip" : "") + "\" data-row=\"" + escaped(t.row) +
         "\" data-column=\"" + escaped(t.column) + "\"><title>" + escaped(info) + "</title><rect x=\"" +
         std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\"/>";
    const double cx = x + w / 2.0, cy = y + h / 2.0;
    // Without a tile value the label is the median of the first green (of Y
    // in the YCGM system), the colour glowtab's EPS grid labels.
    const std::string label = strip ? "DarkStrip" : !t.value.empty() ? t.value : t.colours[r.ycgm ? 0 : 1].p50;
    // labelFit works in screen pixels, so the sides are scaled up here and the font size is scaled
    // back to cells below: 18 pixels at factor 3 become 6.
    const TileLabel fit = labelFit(w * enlargement, h * enlargement, grid, enlargement, label.size());
    if (fit.size > 0) {
      const double f = fit.size / enlargement;
      // Only a value from the tile table gets the lum class and a key; a median gets its own
      // class, and the DarkStrip label has none.
      const std::string cls = strip ? "" : !t.value.empty() ? " class=\"lum\" data-src=\"tile " + escaped(t.row) + " " +
                                                                  escaped(t.column) + "\""
                                                            : " class=\"median\"";
      s += "<text" + cls + " x=\"" + fmt(cx, "%.2f") + "\" y=\"" + fmt(cy, "%.2f") + "\" dy=\"0.35em\" font-size=\"" +
           fmt(f, "%.2f") + "\" text-anchor=\"middle\"" +
           (fit.upright ? "" : " transform=\"rotate(-90 " + fmt(cx, "%.2f") + " " + fmt(cy, "%.2f") + ")\"") + ">" +
           escaped(label) + "</text>";
      // The small row and column mark needs a tile of at least four font sizes each way, 72 pixels
      // for a label of 18, or it would crowd the label.
      if (h * enlargement >= 4 * fit.size && w * enlargement >= 4 * fit.size)
        s += "<text class=\"where\" x=\"" + fmt(x + f * 0.3, "%.2f") + "\" y=\"" + fmt(y + f * 0.9, "%.2f") +
             "\" font-size=\"" + fmt(f * 0.62, "%.2f") + "\">" + escaped(t.row + "," + t.column) + "</text>";
    }
    s += "</g>\n";
  }
  s += "</svg></div>\n";
  return s;
}

std::string legend(const RunOptions& o) {
  // The first test is written as a negation so that NAN fails it too. Zero steps must stop here
  // because q % stepsPerDecade below would divide by zero; readOptions can yield 0, for example
  // from a steps value of 256.
  if (!(o.baseLuminance > 0) || o.stepsPerDecade < 1)
    return "<p class=\"caption failed\">The run's -BL values (base " + fmt(o.baseLuminance, "%g") + " cd/m2, " +
           std::to_string(o.stepsPerDecade) + " steps per decade) give no colour scale to label.</p>\n";
  std::string s = "<div class=\"legend\" id=\"legend\">\n";
  // Nine colours across, five brightnesses down: code q is column q div 5, row q mod 5.
  for (int b = 0; b < 5; ++b) {
    for (int c = 0; c < 9; ++c) {
      const int q = c * 5 + b;
      const auto rgb = codeColour(q);
      // With 5 steps per decade the codes 0, 5, 10 and so on to 40 are framed, the whole top row;
      // with 10 steps the codes 0, 10, 20, 30 and 40 are, every other column of that row.
      const bool decade = q % o.stepsPerDecade == 0;
      s += "<div class=\"legend-step" + std::string(decade ? " decade" : "") + "\" data-code=\"" +
           std::to_string(q) + "\"><span class=\"swatch\" style=\"background:rgb(" + std::to_string(rgb[0]) + "," +
           std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) + ")\"></span><span class=\"legend-lum\">" +
           (q == kCodeCount - 1 ? "&ge;" : "") + luminanceText(codeLuminance(q, o.baseLuminance, o.stepsPerDecade)) +
           "</span></div>\n";
    }
  }
  s += "</div>\n";
  // overfullColour counts only while overfullWhite is false; after a part out of range it may hold
  // a mix of default and given numbers.
  const std::string overfull = o.overfullWhite ? "255,255,255"
                                               : std::to_string(o.overfullColour[0]) + "," +
                                                     std::to_string(o.overfullColour[1]) + "," +
                                                     std::to_string(o.overfullColour[2]);
  s += "<div class=\"legend-extra\"><span><span class=\"swatch\" style=\"background:rgb(" + overfull +
       ")\"></span>overfull (a raw value at or above " + std::to_string(o.overfullLimit) +
       "), or above the -U limit</span><span><span class=\"swatch\" style=\"background:#000\"></span>below <span "
       "class=\"legend-floor\">" +
       luminanceText(codeFloor(o.baseLuminance)) + "</span> cd/m2, or below the -L limit</span></div>\n";
  // By the formula in this caption the defaults, base 4e-05 and 5 steps, put code 5 at 0.0004
  // cd/m2 and code 44 at 4e-05 x 10^8.8, about 25000 cd/m2.
  s += "<p class=\"caption\">Each colour step is labelled with the luminance in cd/m2 it stands for: base &times; "
       "10<sup>q/" +
       std::to_string(o.stepsPerDecade) + "</sup> for code q = 0 to 44, with the base " +
       luminanceText(o.baseLuminance) + " cd/m2 and " + std::to_string(o.stepsPerDecade) +
       " steps per decade of the run's -BL (glowtab's defaults when the echo has none). A cell shows a step when its "
       "luminance lies within a factor 10<sup>0.5/" +
       std::to_string(o.stepsPerDecade) +
       "</sup> of the step's value; the first step also takes everything down to the black limit, the last "
       "everything brighter. Steps framed in bold mark whole "
       "decades above the base. The colour changes every five steps, the brightness within them. The ten columns at "
       "the image's right edge are glowtab's own scale bar.</p>\n";
  return s;
}

// The half-size image with its display stretch.
std::string halfImage(const RunInput& in) {
  const Pixmap& p = *in.half;
  std::vector<std::size_t> histogram(65536, 0);
  for (std::uint16_t v : p.samples) ++histogram[v];
  // For 1200 samples wanted is 1194, so white becomes the lowest level with at least 1194 samples
  // at or below it. Rows missing from a cut file count as zeros here: with half of them missing,
  // white is the 99 % level of the samples that were read.
  const std::size_t wanted = static_cast<std::size_t>(std::floor(kWhiteLevel / 100.0 * static_cast<double>(p.samples.size())));
  std::size_t seen = 0, white = 0;
  for (; white < histogram.size(); ++white) {
    seen += histogram[white];
    // Without the second test a wanted of 0 would stop the search at level 0 before a sample was
    // counted.
    if (seen >= wanted && seen > 0) break;
  }
  // A wholly black image ends at level 0; raising it to 1 avoids dividing zero by zero in the
  // table.
  white = std::max<std::size_t>(white, 1);
  // One entry for each possible sample value, so pow runs 65536 times and not once a sample. With
  // white at 1000 a sample of 500 gives 255 x 0.5^(1/2.2) = 186, and samples from 1000 up give
  // 255.
  std::array<std::uint8_t, 65536> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double x = std::min(1.0, static_cast<double>(v) / static_cast<double>(white));
    table[v] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(x, 1.0 / kGamma)));
  }
  Picture picture{p.width, p.height, {}};
  picture.rgb.reserve(p.samples.size());
  for (std::uint16_t v : p.samples) picture.rgb.push_back(table[v]);
  const double enlargement = enlargementFor(p.width);
  std::string s = "<div class=\"image\"><svg id=\"half-image\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                  std::to_string(p.width) + " " + std::to_string(p.height) + "\" width=\"" +
                  fmt(p.width * enlargement, "%.0f") + "\" height=\"" + fmt(p.height * enlargement, "%.0f") +
                  "\"><image width=\"" + std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) +
                  "\" href=\"data:image/png;base64," + pngBase64(picture) + "\"/></svg></div>\n";
  s += "<p class=\"caption\">Display stretch: every sample of <code>" + escaped(in.halfName) +
       "</code> is divided by <span class=\"stretch-white\">" + std::to_string(white) +
       "</span> (the " + fmt(kWhiteLevel) + " % level of all its samples, the three channels together), cut at 1 and "
       "raised to the power 1/" + fmt(kGamma) +
       "; the file itself stays linear and untouched. One pixel per cell: " +
       (in.results.ycgm ? "red, green and blue made from Y, C, G and M by glowtab's fixed conversion."
                        : "red, green (the mean of the two greens) and blue weighted by the radiance multipliers.") +
       "</p>\n";
  return s;
}

std::string histogramPlot(const tables::Results& r, const std::vector<tables::HistogramRow>& rows,
                          const std::string& title) {
  Plot plot;
  plot.title = title;
  plot.x = {Scale::SymLog, "raw value less the dark level (symmetric log scale)", {}};
  plot.y = {Scale::Log, "cells (log scale)", {}};
  plot.width = 555;
  plot.height = 320;
  const auto& colours = r.ycgm ? kYcgmColours : kRgbColours;
  for (std::size_t k = 0; k < 4; ++k) {
    PlotSeries s{r.colourNames[k], colours[k], {}, true, false};
    // A value or count that is not a number goes in as NAN, so the four series keep one point per
    // row.
    for (const tables::HistogramRow& row : rows) s.points.emplace_back(real(row.value), real(row.counts[k]));
    plot.series.push_back(std::move(s));
  }
  return svgPlot(plot);
}

std::string percentilePlot(const tables::Results& r) {
  Plot plot;
  plot.title = "Image percentiles: luminance L";
  plot.x = {Scale::Linear, "level, percent of the cells", {}};
  plot.y = {Scale::Log, "L / cd/m2 (log scale)", {}};
  plot.width = 555;
  plot.height = 320;
  PlotSeries s{"L", "#2456a6", {}, false, true};
  // The levels stand side by side, one step apart.
  for (std::size_t i = 0; i < r.percentileRows.size(); ++i) {
    const tables::PercentileRow& row = r.percentileRows[i];
    plot.x.ticks.emplace_back(static_cast<double>(i), row.percent + " %");
    // A row without readings keeps its tick but adds no point. The last reading is the luminance
    // L; those before it belong to the colours.
    if (!row.readings.empty()) s.points.emplace_back(static_cast<double>(i), real(row.readings.back()));
  }
  plot.series.push_back(std::move(s));
  return svgPlot(plot);
}

std::string percentileTable(const tables::Results& r) {
  std::string s = "<table class=\"data\" id=\"percentiles\"><tr><th>%</th>";
  for (const std::string& c : r.colourNames) s += "<th>" + escaped(c) + "</th>";
  if (r.readings) {
    // The heads are three readings and L, or four and L for YCGM, while the cells below follow
    // row.readings. A row must therefore hold 4 or 5 readings for the columns to match.
    const std::vector<std::string> names =
        r.ycgm ? std::vector<std::string>{"Y", "C", "G", "M"} : std::vector<std::string>{"R", "G", "B"};
    for (const std::string& n : names) s += "<th>" + n + " reading</th>";
    s += "<th>L / cd/m2</th>";
  }
  s += "</tr>\n";
  for (const tables::PercentileRow& row : r.percentileRows) {
    s += "<tr><td>" + escaped(row.percent) + "</td>";
    for (const std::string& v : row.values) s += "<td>" + escaped(v) + "</td>";
    // Only the last reading is a luminance, so it alone gets a key; the others are plain text.
    for (std::size_t i = 0; i < row.readings.size(); ++i)
      s += "<td>" + (i + 1 == row.readings.size() ? lum("percentile " + row.percent, row.readings[i])
                                                  : escaped(row.readings[i])) +
           "</td>";
    s += "</tr>\n";
  }
  return s + "</table>\n";
}

// An empty value stands for a figure the run did not give: the card then shows a dash and the text
// of absent, and no data-src key is written.
std::string card(const std::string& name, const std::string& value, const std::string& unit,
                 const std::string& source, const std::string& absent) {
  std::string s = "<div class=\"card\"><div class=\"name\">" + escaped(name) + "</div><div class=\"value\">";
  if (value.empty()) return s + "&mdash;</div><div class=\"unit\">" + escaped(absent) + "</div></div>\n";
  return s + lum(source, value) + "<span class=\"unit\">" + escaped(unit) + "</span></div></div>\n";
}

std::string lightCards(const tables::Results& r, bool complete) {
  // An empty card should give the reason that fits. A stopped run says that the figure was not
  // written, a complete run without exposure says that, and only a complete run with exposure
  // names the setting or condition behind the gap.
  const bool exposure = r.valueHeading || r.readings;
  const std::string noExposure = complete ? "exposure not known" : "not written before the stop";
  std::string s = "<div class=\"cards\" id=\"light\">\n";
  s += card("median luminance (50 %)", percentileLuminance(r, "50"), "cd/m2", "percentile 50", noExposure);
  s += card("illuminance at the lens", quantityValue(r, "illuminance"), "lx", "quantity illuminance", noExposure);
  s += card("solid angle summed", quantityValue(r, "solid angle"), "sr", "quantity solid angle",
            exposure && complete ? "geometry not known (-W or CCD width)" : noExposure);
  const std::string sqm = quantityValue(r, "SQM luminance");
  s += card("SQM reading", sqm, "cd/m2", "quantity SQM luminance",
            exposure && complete ? "covered solid angle not above 3 sr" : noExposure);
  // The magnitude card passes no reason for a gap, so it appears only along with an SQM luminance.
  if (!sqm.empty())
    s += card("SQM reading", quantityValue(r, "SQM magnitude"), "mag/arcsec2", "quantity SQM magnitude", "");
  s += card("veiling luminance", quantityValue(r, "veiling luminance"), "cd/m2", "quantity veiling luminance",
            exposure && complete ? "not asked for (-G)" : noExposure);
  return s + "</div>\n";
}

std::string tileTable(const tables::Results& r, bool darkStrip) {
  // Rows and columns as the tables hold them (a stopped run may lack some).
  std::set<long> rows, columns;
  // Numbers as keys sort row 10 after row 9, where text would put it before row 2. The pointers
  // lead into r.tiles, which must stay unchanged while the map is in use; of two tiles at one
  // place the later one counts.
  std::map<std::pair<long, long>, const tables::Tile*> cell;
  for (const tables::Tile& t : r.tiles) {
    const long row = std::atol(t.row.c_str()), column = std::atol(t.column.c_str());
    rows.insert(row);
    columns.insert(column);
    cell[{row, column}] = &t;
  }
  std::string s = "<div class=\"scroll\"><table class=\"data tiles\" id=\"tile-table\"><tr><th>row \\ column</th>";
  for (long c : columns) s += "<th>" + std::to_string(c) + (darkStrip && c == 0 ? " (DarkStrip)" : "") + "</th>";
  s += "</tr>\n";
  for (long row : rows) {
    s += "<tr><th>" + std::to_string(row) + "</th>";
    for (long c : columns) {
      // A missing tile and a tile without a value both leave an empty cell, so the columns still
      // line up.
      const auto found = cell.find({row, c});
      s += "<td>";
      if (found != cell.end() && !found->second->value.empty())
        s += lum("tile " + found->second->row + " " + found->second->column, found->second->value);
      s += "</td>";
    }
    s += "</tr>\n";
  }
  return s + "</table></div>\n";
}

std::string contextSection(const RunInput& in) {
  const tables::Results& r = in.results;
  std::string s = "<h2>The run</h2>\n<p class=\"sub\">Parameter line</p>\n<pre class=\"echo\" id=\"parameters\">glowtab " +
                  escaped(in.context.parameterEcho) + "</pre>\n";
  if (in.options.echoCut)
    s += "<p class=\"caption\">glowtab keeps 255 characters of its command line: options after the cut are "
         "unknown to the report.</p>\n";
  s += "<p class=\"sub\">EXIF echo</p>\n<pre class=\"echo\" id=\"exif\">";
  if (in.context.exifEcho.empty()) s += "(no info file, or no line of it recognised)";
  for (const std::string& l : in.context.exifEcho) s += escaped(l) + "\n";
  s += "</pre>\n";
  if (!r.quantities.empty()) {
    s += "<p class=\"sub\">Light lines and dark report</p>\n<table class=\"data\" id=\"quantities\"><tr><th "
         "class=\"text\">quantity</th><th>value</th><th class=\"text\">unit</th></tr>\n";
    for (const tables::Quantity& q : r.quantities)
      s += "<tr><td class=\"text\">" + escaped(q.name) + "</td><td>" + escaped(q.value) + "</td><td class=\"text\">" +
           escaped(q.unit) + "</td></tr>\n";
    s += "</table>\n";
  }
  if (!r.summary.empty()) {
    s += "<p class=\"sub\">Per-colour summary (values less the dark level)</p>\n<table class=\"data\" "
         "id=\"summary\"><tr><th class=\"text\">colour</th><th>average</th><th>minimum</th><th>maximum</th><th>overfull "
         "limit</th><th>overfull</th></tr>\n";
    // c.colour serves as an index into colourNames and must lie within its range.
    for (const tables::ColourSummary& c : r.summary)
      s += "<tr><td class=\"text\">" + escaped(r.colourNames[static_cast<std::size_t>(c.colour)]) + "</td><td>" +
           escaped(c.average) + "</td><td>" + escaped(c.minimum) + "</td><td>" + escaped(c.maximum) + "</td><td>" +
           escaped(c.overfullLimit) + "</td><td>" + escaped(c.overfull) + "</td></tr>\n";
    s += "</table>\n";
  }
  return s;
}

// The script runs as soon as the browser reaches it, so it must stand after the elements it looks
// up. It copies the title as plain text, puts the box 18 pixels right of and below the pointer,
// and moves it to the other side where it would pass the window's edge. A page without a luminance
// image has no tile-info box, and the script then ends at once.
const char* const kHoverScript = R"(<script>
(function () {
  var info = document.getElementById('tile-info');
  if (!info) return;
  document.querySelectorAll('#luminance-image .tile').forEach(function (g) {
    g.addEventListener('mouseenter', function () { info.textContent = g.querySelector('title').textContent; info.hidden = false; });
    g.addEventListener('mousemove', function (e) {
      var x = e.clientX + 18, y = e.clientY + 18;
      if (x + info.offsetWidth > window.innerWidth) x = e.clientX - info.offsetWidth - 12;
      if (y + info.offsetHeight > window.innerHeight) y = e.clientY - info.offsetHeight - 12;
      info.style.left = x + 'px'; info.style.top = y + 'px';
    });
    g.addEventListener('mouseleave', function () { info.hidden = true; });
  });
})();
</script>
)";

}  // namespace

// The percent is compared as text, so "50" does not match "50.0". A row without readings is passed
// over, and the empty result makes card show its reason.
std::string percentileLuminance(const tables::Results& r, const std::string& percent) {
  for (const tables::PercentileRow& row : r.percentileRows)
    if (row.percent == percent && !row.readings.empty()) return row.readings.back();
  return "";
}

// The first quantity with exactly this name counts, so the names given in lightCards must be spelt
// as in the results.
std::string quantityValue(const tables::Results& r, const std::string& name) {
  for (const tables::Quantity& q : r.quantities)
    if (q.name == name) return q.value;
  return "";
}

std::string runPage(const RunInput& in) {
  const tables::Results& r = in.results;
  const bool complete = in.read.outcome == tables::ReadOutcome::Complete;
  // An unset darkStrip counts as false, and column 0 is then drawn and labelled like the other
  // columns.
  const bool darkStrip = r.darkStrip.value_or(false);
  // Without a main frame file in the echo, for example when the echo was cut before it, the page
  // is named after the tables.
  const std::string frame = in.options.mainFrameFile.empty() ? in.tablesName : in.options.mainFrameFile;
  std::string s = pageStart("glowtab report: " + frame);
  s += "<header class=\"top\"><h1>" + escaped(frame) + "<span class=\"status " +
       std::string(complete ? "complete\">complete run" : "stopped\">stopped run") + "</span></h1>\n<div class=\"sub\">" +
       "glowtab tables <code>" + escaped(in.tablesName) + "</code>" +
       (in.context.dateTime.empty() ? "" : " &middot; taken " + escaped(in.context.dateTime) + " (camera clock)") +
       "</div></header>\n";
  if (!complete)
    s += "<div class=\"banner\" id=\"stopped\"><b>This run stopped before its end</b> (" + escaped(in.read.message) +
         "). The report shows the tables that were written before the stop.</div>\n";
  for (const std::string& n : in.notes) s += "<div class=\"banner note\">" + escaped(n) + "</div>\n";

  s += "<h2>Light figures</h2>\n" + lightCards(r, complete);

  s += "<h2>Luminance image</h2>\n";
  if (in.coded) {
    // The last ten columns of the image are the scale bar, so the tiles are laid over the rest:
    // 300 columns of an image 310 wide.
    TileGrid grid{in.coded->width - 10, in.coded->height, in.options.tileWidth, in.options.tileHeight};
    s += "<div class=\"figure\">" + tileOverlay(in, grid, darkStrip) + "<div id=\"tile-info\" hidden></div></div>\n";
    s += legend(in.options);
    s += "<p class=\"caption\"><code>" + escaped(in.codedName) + "</code>, one pixel per cell, drawn " +
         "with the tile grid of " + std::to_string(grid.tileWidth) + " x " + std::to_string(grid.tileHeight) +
         " cells; each tile shows its " + std::string(r.fluxDensity ? "flux density in lm/m2" : "luminance in cd/m2") +
         " from the tile table, or without a known exposure its " + std::string(r.ycgm ? "Y" : "G1") +
         " median (point at a tile for its row, column, value and each colour's median, 10 % and 90 % values)" + (darkStrip ? "; column 0 is the DarkStrip, the masked border, which has none" : "") +
         ". Tiles at the right and bottom edges may be narrower.</p>\n";
    // The image keeps its full height in the page, so this line is what tells missing rows from
    // cells that are really dark.
    if (in.coded->rowsRead < in.coded->height)
      s += "<p class=\"caption failed\">The image file holds " + std::to_string(in.coded->rowsRead) + " of its " +
           std::to_string(in.coded->height) + " rows (the run stopped); the rest is drawn black.</p>\n";
    if (in.eps)
      s += "<p class=\"caption\" id=\"eps-check\">The EPS grid <code>" + escaped(in.epsName) + "</code> (" +
           std::to_string(in.eps->pageWidth) + " x " + std::to_string(in.eps->pageHeight) + " points) has " +
           std::to_string(in.eps->labels) +
           " labels, each with its tile's row, column, median and value as in the tile table. glowtab leaves the "
           "last tile column and a short last tile row without labels, and on frames with a DarkStrip places its "
           "labels 64 points left of their tiles; the grid above labels every tile where it lies.</p>\n";
  } else {
    s += "<p class=\"caption\">No luminance image: the run wrote none (-N), or it was not found.</p>\n";
  }
  if (in.half) {
    s += "<h2>Colour image (half size)</h2>\n" + halfImage(in);
    if (in.half->rowsRead < in.half->height)
      s += "<p class=\"caption failed\">The image file holds " + std::to_string(in.half->rowsRead) + " of its " +
           std::to_string(in.half->height) + " rows (the run stopped); the rest is drawn black.</p>\n";
  }
  s += "<h2>Histograms</h2>\n<div class=\"plots\">";
  if (r.imageHistogram) s += histogramPlot(r, r.imageRows, "Image histogram, lossless");
  if (r.stripHistogram) s += histogramPlot(r, r.stripRows, "DarkStrip histogram, lossless");
  s += "</div>\n";
  if (!r.imageHistogram) s += "<p class=\"caption\">The run wrote no histograms (-nh).</p>\n";

  s += "<h2>Image percentiles</h2>\n<div class=\"plots\">";
  // The plot needs the luminances; the table is written in either case, with the raw values alone
  // when there are no readings.
  if (r.readings) s += percentilePlot(r);
  s += "<div>" + percentileTable(r) + "</div></div>\n";
  s += "<p class=\"caption\">Raw values less the dark level per colour, and with a known exposure the readings and "
       "the luminance L, as glowtab printed them; the plot draws the positive luminances.</p>\n";

  s += "<h2>Tile " + std::string(r.fluxDensity ? "flux densities / lm/m2" : "luminances / cd/m2") + "</h2>\n" +
       tileTable(r, darkStrip);
  s += contextSection(in);
  s += kHoverScript;
  return s + pageEnd();
}

}  // namespace report
