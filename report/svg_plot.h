// Small line plots as inline SVG: one or more series of points over two axes,
// each axis linear, logarithmic or symmetric-logarithmic
// (sign(v) x log10(1 + |v|), for raw values that reach below zero).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace report {

enum class Scale { Linear, Log, SymLog };

struct Axis {
  Scale scale = Scale::Linear;
  std::string label;
  // Tick positions and their texts; empty for ticks chosen by the scale.
  std::vector<std::pair<double, std::string>> ticks;
};

struct PlotSeries {
  std::string name, colour;
  std::vector<std::pair<double, double>> points;  // x, y; on a log axis only y > 0 is drawn
  bool steps = false;    // drawn as a histogram's steps
  bool markers = false;  // a dot at every point
};

struct Plot {
  std::string title;
  Axis x, y;
  std::vector<PlotSeries> series;
  int width = 560, height = 300;
};

std::string svgPlot(const Plot& plot);

// Text escaped for HTML and SVG.
std::string escaped(const std::string& text);

}  // namespace report
