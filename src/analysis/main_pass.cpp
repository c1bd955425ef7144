#include "analysis/main_pass.h"

#include <cmath>

namespace {

// Which point-geometry results some enabled output needs for a cell.
struct GeometryNeeds {
  bool perCell = false;   // positions differ from cell to cell
  bool beforeLuminance = false;  // falloff compensation of the cell luminance
  bool forEveryCell = false;     // the cylinder image takes every cell
};

GeometryNeeds geometryNeeds(const Settings& s, const Calibration& c) {
  GeometryNeeds n;
  // Without a known geometry every position lies on the axis; only the distance
  // from the centre still varies, and it is read by ring numbering by distance
  // and by the fuji falloff.
  n.perCell = c.geometryKnown || (s.radialTable && s.radialDivisions <= 10) ||
              (c.falloffCompensation && s.fujiLayout) || s.cylinderImage;
  n.beforeLuminance = c.falloffCompensation && !s.dmspPower;
  n.forEveryCell = s.cylinderImage;
  return n;
}

}  // namespace

double cellLuminanceOf(const Settings& s, const Calibration& c, const std::uint16_t v[4]) {
  if (s.dmspPower) {
    long double sum = 0.0L;
    for (int p = 0; p < 4; ++p)
      if (v[p] > 0) sum += std::exp(1.5L * std::log(static_cast<long double>(v[p])));
    return static_cast<double>(static_cast<long double>(c.luminanceBase) * sum);
  }
  const long double black = c.luminanceBlack;
  if (s.ycgmColours) {
    const long double y = v[positionOf(s, 0)], cy = v[positionOf(s, 1)];
    const long double g = v[positionOf(s, 2)], m = v[positionOf(s, 3)];
    return static_cast<double>((y - black) * c.kY + (cy - black) * c.kC + (g - black) * c.kG +
                               (m - black) * c.kM);
  }
  const long double r = v[positionOf(s, 0)];
  const long double greens =
      static_cast<long double>(static_cast<int>(v[positionOf(s, 1)]) + v[positionOf(s, 2)]);
  const long double b = v[positionOf(s, 3)];
  return static_cast<double>((r - black) * c.kR +
                             (greens - static_cast<long double>(c.luminanceBlackDouble)) * c.kG +
                             (b - black) * c.kB);
}

void mainPass(const PassInputs& in, PassOutputs& to, OutChannel& out) {
  const Settings& s = in.settings;
  const FrameGeometry& g = in.geometry;
  const Calibration& cal = in.calibration;
  const GeometryNeeds needs = geometryNeeds(s, cal);
  const int tileWidth = s.tileWidth;
  const int lastCell = g.lastCell;
  const bool spectral = s.spectralSums;
  const bool jpeg = s.jpegComparison;
  const bool dark = g.darkFrameUsed;
  const bool coded = to.coded.active;
  const bool half = to.half.active;
  const bool smoothingRecord = coded && s.smoothing && !s.dmspPower;
  const bool checkLimits = !s.dmspPower;

  // The axis geometry, the same for every cell when positions do not matter.
  PointGeometry axis;
  pointGeometry(in.lens, 0.0, 0.0, axis);
  PointGeometry pg = axis;

  CellSamples samples;
  CellState cell;
  int doubleLine = 0;
  while (doubleLine < g.doubleLines) {
    readDoubleLine(s, g, to.inputs, doubleLine);
    ++doubleLine;
    cell.doubleLine = static_cast<std::uint16_t>(doubleLine);
    cell.inRowRange = doubleLine >= s.firstDoubleLine && doubleLine <= s.lastDoubleLine;
    if (s.cylinderImage) beginCylinderLine(to.cylinder, in.lens, g, doubleLine);
    const bool jpegLine = jpeg && to.inputs.jpegRowsRead;

    for (int x = 0; x <= lastCell; ++x) {
      const int t = x / tileWidth;
      cell.x = static_cast<std::uint16_t>(x);
      cell.tileColumn = static_cast<std::uint16_t>(t);
      formCell(s, g, to.inputs, x, cell.doubleLine, samples);
      cell.cellExcluded = false;
      cell.belowLimit = false;
      cell.aboveLimit = false;
      if (jpegLine) addJpegCell(to.jpeg, s, g, to.inputs, x, samples.cellValue);

      const bool inSpectralRange = spectral && t >= s.spectralFirstTile && t <= s.spectralLastTile;
      const bool inDarkStrip = g.darkStripFlag && t == 0;
      for (int p = 0; p < 4; ++p) {
        const std::uint16_t raw = samples.cellValue[p];
        cell.rawValue[p] = raw;
        cell.overfull[p] = raw >= s.overfullLimit;
        cell.cellValue[p] = dark ? correctValue(raw, samples.darkValue[p], samples.offsetValue[p],
                                                g.offsetFrameUsed, s.darkScale, in.dark.pedestal)
                                 : raw;
        if (cell.overfull[p]) cell.cellExcluded = true;
        // Every consumer takes the corrected value itself; the tile and image
        // histograms count a value above the top of their range (after a dark
        // frame or in a 65535 graymap) at that top.
        const std::uint16_t v = cell.cellValue[p];
        accumulateCell(to.tiles, t, x, p, v, raw, cell.overfull[p], s.dmspPower, g.darkStripFlag);
        if (inSpectralRange) addSpectralValue(to.spectral, p, t, v);
        countCellValue(to.histograms, p, v, inDarkStrip, x);
      }
      cell.cellOverfull = cell.cellExcluded;

      bool geometryDone = false;
      auto evaluateGeometry = [&] {
        if (!geometryDone) {
          // With the cylinder image the cell's geometry is already in the
          // cylinder's cache of neighbouring lines (the same evaluation).
          if (needs.perCell &&
              !(s.cylinderImage && cachedCellGeometry(to.cylinder, x, doubleLine, pg)))
            pointGeometry(in.lens, x, doubleLine, pg);
          geometryDone = true;
        }
      };
      if (needs.forEveryCell) evaluateGeometry();

      if (!cell.cellOverfull) {
        long double L = cellLuminanceOf(s, cal, cell.cellValue);
        if (needs.beforeLuminance) {
          evaluateGeometry();
          if (pg.offAxisAngleDeg < 95.0) L /= falloffFactor(in.lens, pg);
        }
        cell.cellLuminance = static_cast<double>(L);
        if (checkLimits) {
          cell.belowLimit = cell.cellLuminance < s.lowerLuminanceLimit;
          cell.aboveLimit = cell.cellLuminance > s.upperLuminanceLimit;
          cell.cellExcluded = cell.belowLimit || cell.aboveLimit;
        }
        if (smoothingRecord)
          recordSmoothing(to.coded, x, cell.cellValue, cal.luminanceBlack, cell.cellLuminance);
      }

      if (!cell.cellExcluded && cell.inRowRange) {
        evaluateGeometry();
        addLightCell(to.light, s, cal, cell.cellLuminance, pg, x, doubleLine);
        if (s.radialTable) addRadialCell(to.radial, s, cell.cellLuminance, pg);
      } else if (coded && s.smoothing) {
        markSmoothing(to.coded, x);
      }
      if (coded) codedCellPixel(to.coded, cell);

      if (half) setHalfPixel(to.half, s, cal.luminanceBlack, x, cell.cellValue);
      if (s.cylinderImage) addCylinderCell(to.cylinder, s, cell, pg);
    }

    if (coded) endCodedRow(to.coded, doubleLine);
    if (half) endHalfImageRow(to.half);
    if (doubleLine % s.tileHeight == 0)
      tileRowStep(to.tiles, s, g, cal, in.lens, in.dark, doubleLine, to.eps, out);
    if (spectral) endSpectralLine(to.spectral, s, dark, in.dark.pedestal, doubleLine);
  }

  // After the last double line: the frames and the images are finished first,
  // then a partial last tile row gets its step, and the EPS grid its trailer.
  to.inputs.main.file.close();
  to.inputs.dark.file.close();
  if (coded) closeCodedImage(to.coded);
  if (half) closeHalfImage(to.half);
  if (spectral) closeSpectral(to.spectral);
  if (doubleLine % s.tileHeight != 0)
    tileRowStep(to.tiles, s, g, cal, in.lens, in.dark, doubleLine, to.eps, out);
  if (to.eps.active) finishEpsGrid(to.eps);
}
