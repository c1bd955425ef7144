#include "run/main_pass.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <string_view>

#include "table_limits.h"

namespace {

// What the pass feeds, and what the point geometry must deliver, decided once
// before the first double line.
struct PassPlan {
  bool jpeg = false;
  bool spectral = false;
  bool radial = false;
  bool horizonBand = false;  // the radial table takes the horizon band
  // The radial table takes its rings alone (of equal off-axis angle or
  // distance from the centre), in the line kernel (with lightByLine only).
  bool radialRings = false;
  // The light sums take the veiling luminance in the line kernel (with
  // lightByLine only).
  bool veiling = false;
  bool cylinder = false;
  bool coded = false;
  bool smoothing = false;  // the coded image smooths dark segments
  bool half = false;
  bool eps = false;
  bool darkFrame = false;
  bool checkLimits = false;  // -L and -U exclude cells (not with the DMSP power form)
  double lowerLimit = 0.0, upperLimit = 0.0;  // -L and -U
  std::uint16_t overfullLimit = 0;            // -O
  // Positions differ from cell to cell for some consumer: each cell's own point
  // geometry is evaluated, with the fields below; otherwise the axis's serves.
  bool perCellGeometry = false;
  GeometryFields geometryFields;
  // The light sums take the cells on the axis (geometry unknown), and of
  // luminances that are all zeros only their count.
  bool axisLight = false;
  bool zeroLight = false;
  // Every luminance is a zero and only its comparisons with the limits are read
  // (which a zero of either sign passes alike): it need not be formed.
  bool zeroUnread = false;
  // The tile tables take each double line at once, from the formed line; with
  // a dark frame the line is corrected in place first (lineCorrected), and
  // every reader of a cell takes the corrected values from cellValue and the
  // raw ones from rawValue.
  bool tilesByLine = false;
  bool lineCorrected = false;
  // Nothing reads a cell beyond the tile tables and the count of the light sums
  // (every luminance a zero, no per-cell output): the double line needs no cell
  // loop, only its count of the cells that are not overfull.
  bool cellsUnread = false;
  // The geometry is known, and of every cell only the tile tables (by line),
  // the light sums, the horizon band, the coded image without smoothing and
  // the half-size image read anything: the double line's cells go through
  // addKnownGeometryLine (and the half-size image takes the formed line)
  // instead of the general cell loop.
  bool lightByLine = false;
  // In the general loop: the luminance from its whole-number form, and the
  // light sums of a known geometry from the line geometry's results in place,
  // when no consumer but the light sums reads a cell's geometry after its
  // luminance (no radial table, cylinder image or veiling luminance); the
  // horizon band reads the line geometry's results in place as well.
  bool wholeLuminance = false;
  bool lightFromLines = false;
  bool zeroPassesLimits = true;  // a zero luminance lies within -L and -U
  bool geometryBeforeLuminance = false;  // falloff compensation of the cell luminance
  bool geometryForEveryCell = false;     // a consumer reads the geometry of every cell
};

// What the enabled consumers read of a cell, each from the statement beside
// the add function the pass calls for it. The tile tables and the histograms
// take every cell's values (or the whole formed line), whatever the others read.
CellReads enabledCellReads(const PassPlan& plan, const Settings& s, const Calibration& c) {
  CellReads reads = plan.zeroLight   ? kCountedLightCellReads
                    : plan.axisLight ? kAxisLightCellReads
                                     : lightCellReads(s, c);
  reads = reads | cellLuminanceReads(s, c);
  if (plan.jpeg) reads = reads | kJpegCellReads;
  if (plan.spectral) reads = reads | kSpectralCellReads;
  if (plan.radial)
    reads = reads | (plan.horizonBand ? horizonBandCellReads(c) : radialCellReads(s, c));
  if (plan.cylinder) reads = reads | cylinderCellReads(c);
  if (plan.coded) reads = reads | kCodedCellReads;
  if (plan.smoothing) reads = reads | kSmoothingCellReads;
  if (plan.half) reads = reads | kHalfImageCellReads;
  return reads;
}

// The plan of the pass: which consumers it feeds and by which add function,
// then the shortcuts their combined statements allow. Forced to the general
// path, no shortcut is taken: every cell goes through every enabled consumer
// one by one, its luminance formed, and its point geometry evaluated at its own
// position with every field, whatever the statements say, so that comparing
// both ways vouches for the statements as well.
PassPlan planPass(const PassInputs& in, const PassOutputs& to, bool forced) {
  const Settings& s = in.settings;
  const Calibration& c = in.calibration;
  PassPlan plan;
  plan.jpeg = s.jpegComparison;
  plan.spectral = s.spectralSums;
  plan.radial = s.radialTable;
  // Forced, every cell of the band gets its horizon frame from the line geometry.
  plan.horizonBand = !forced && plan.radial && radialTakesHorizonBand(s);
  plan.cylinder = s.cylinderImage;
  plan.coded = to.coded.active;
  plan.smoothing = plan.coded && s.smoothing;
  plan.half = to.half.active;
  plan.eps = to.eps.active;
  plan.darkFrame = in.geometry.darkFrameUsed;
  plan.checkLimits = !s.dmspPower;
  plan.lowerLimit = s.lowerLuminanceLimit;
  plan.upperLimit = s.upperLuminanceLimit;
  plan.overfullLimit = s.overfullLimit;
  plan.zeroPassesLimits = !plan.checkLimits || !(0.0 < plan.lowerLimit || 0.0 > plan.upperLimit);
  plan.geometryBeforeLuminance = luminanceFalloffCompensated(s, c);
  plan.axisLight = !forced && lightSumsOnTheAxis(c);
  plan.zeroLight = plan.axisLight && cellLuminanceAlwaysZero(s, c);
  // Forced, the tiles store no values (setupTiles), so they take no whole lines.
  plan.tilesByLine = tilesTakeWholeLines(to.tiles, s.dmspPower);
  plan.lineCorrected = plan.tilesByLine && plan.darkFrame;

  const CellReads reads = enabledCellReads(plan, s, c);
  // The cylinder image reads every cell, which the line kernel serves too:
  // whether the others leave the cells to the kernel is decided without it.
  PassPlan others = plan;
  others.cylinder = false;
  const bool othersReadEveryCell = forced || enabledCellReads(others, s, c).everyCell;
  plan.perCellGeometry = forced || reads.positionsDiffer;
  plan.geometryFields = forced ? GeometryFields{.azimuth = true, .horizon = true, .falloff = true}
                               : GeometryFields{.azimuth = reads.azimuth,
                                                .horizon = reads.horizonFrame,
                                                .falloff = reads.falloff};
  plan.geometryForEveryCell = forced || reads.everyCell;
  plan.zeroUnread = cellLuminanceAlwaysZero(s, c) && !reads.luminance;
  plan.cellsUnread = plan.tilesByLine && plan.zeroUnread && reads == CellReads{};
  // Forced, the luminance keeps its general form and the light sums their
  // general add function, so that comparing both ways checks these as well.
  plan.wholeLuminance =
      !forced && wholeLuminanceForm(cellLuminanceForm(s, c, in.dark.luminanceBlack)).usable;
  const bool linesServeLight = plan.perCellGeometry && !plan.axisLight && !othersReadEveryCell;
  plan.lightFromLines = linesServeLight && !c.veilingLuminance &&
                        (!plan.radial || plan.horizonBand) && !plan.cylinder;
  const bool veilingByLine = !forced && c.veilingLuminance && veilingTakesAngleOrPlace(s);
  // The kernel serves the cylinder image, the radial table's rings and the
  // veiling luminance toward a seeing point it can place as well.
  const bool radialRings = !forced && plan.radial && !plan.horizonBand && radialTakesRingsAlone(s);
  plan.lightByLine = linesServeLight && (!c.veilingLuminance || veilingByLine) &&
                     (!plan.radial || plan.horizonBand || radialRings) &&
                     plan.wholeLuminance && plan.tilesByLine && !plan.jpeg && !plan.spectral &&
                     !plan.smoothing;
  plan.radialRings = radialRings && plan.lightByLine;
  plan.veiling = veilingByLine && plan.lightByLine;
  // Through the kernel, the line geometry is read in place alone; so it is in
  // the general loop when it serves the light sums (and the band) and no cell's
  // own point geometry is composed, for every cell or for its falloff.
  plan.geometryFields.inPlace =
      plan.lightByLine ||
      (plan.lightFromLines && !plan.geometryForEveryCell && !plan.geometryBeforeLuminance);
  plan.geometryFields.band = plan.horizonBand;
  plan.geometryFields.cylinder = plan.cylinder && plan.lightByLine;
  plan.geometryFields.angle = (plan.radialRings && s.radialDivisions > 10) ||
                             (plan.veiling && s.focalMultiplier > 0.0);
  // The azimuth read by the radial table's window of azimuths alone.
  PassPlan withoutRadial = plan;
  withoutRadial.radial = false;
  if (!forced && plan.radial && s.azimuthRange && !reads.horizonFrame &&
      !enabledCellReads(withoutRadial, s, c).azimuth) {
    plan.geometryFields.azimuthWindow = true;
    plan.geometryFields.windowWraps = s.azimuthWraps;
    plan.geometryFields.windowLow = s.minAzimuth;
    plan.geometryFields.windowHigh = s.maxAzimuth;
  }
  return plan;
}

// The four values of the cell: raw, overfull marks, and the values corrected
// by the dark (and offset) frame, here or, for a line corrected in place,
// already.
void correctCell(const PassInputs& in, const PassPlan& plan, const CellSamples& samples,
                 CellState& cell) {
  const Settings& s = in.settings;
  cell.cellOverfull = false;
  for (int p = 0; p < 4; ++p) {
    const std::uint16_t raw = plan.lineCorrected ? samples.rawValue[p] : samples.cellValue[p];
    cell.rawValue[p] = raw;
    cell.overfull[p] = isOverfull(raw, plan.overfullLimit);
    cell.cellValue[p] = plan.lineCorrected ? samples.cellValue[p]
                        : plan.darkFrame
                            ? correctValue(raw, samples.darkValue[p], samples.offsetValue[p],
                                           in.geometry.offsetFrameUsed, s.darkScale,
                                           in.dark.pedestal)
                            : raw;
    if (cell.overfull[p]) cell.cellOverfull = true;
  }
  cell.cellExcluded = cell.cellOverfull;
  cell.belowLimit = false;
  cell.aboveLimit = false;
}

// Makes double line d the line geometry's current one when its first cell
// asks for it.
inline void beginLineOnce(SymmetricGeometry& lines, int d, bool& lineBegun) {
  if (lineBegun) return;
  beginSymmetricLine(lines, d);
  lineBegun = true;
}

// The point geometry of the cell from the geometry of its double line (the
// line's shared results are formed when its first cell asks for them); with
// positions that do not differ the axis geometry stays.
void evaluateGeometry(const PassPlan& plan, SymmetricGeometry& lines, bool& lineBegun,
                      CellState& cell) {
  if (!plan.perCellGeometry) return;
  beginLineOnce(lines, cell.doubleLine, lineBegun);
  symmetricCellGeometry(lines, cell.x, cell.geometry);
}

// The luminance of a cell that is not overfull, compensated for the light
// falloff (the cell's own factor, or the axis's when positions do not differ),
// and the luminance limits.
void luminanceAndLimits(const PassPlan& plan, const CellLuminanceForm& luminance,
                        const WholeLuminanceForm& whole, const SymmetricGeometry& lines,
                        double axisFalloff, CellState& cell) {
  if (plan.zeroUnread) {
    cell.cellLuminance = 0.0;
  } else {
    long double L = plan.wholeLuminance ? luminanceOf(whole, cell.cellValue)
                                        : cellLuminance(luminance, cell.cellValue);
    if (plan.geometryBeforeLuminance && falloffCompensatedAt(cell.geometry))
      L /= plan.perCellGeometry ? falloffDivisorOfCell(lines, cell.x) : axisFalloff;
    cell.cellLuminance = static_cast<double>(L);
  }
  if (plan.checkLimits) {
    cell.belowLimit = cell.cellLuminance < plan.lowerLimit;
    cell.aboveLimit = cell.cellLuminance > plan.upperLimit;
    cell.cellExcluded = cell.belowLimit || cell.aboveLimit;
  }
}

// Whether a value of the cell lies at or above the overfull limit: the four
// tests combined without branches.
inline bool anyOverfull(const std::uint16_t v[4], std::uint16_t overfullLimit) {
  return (static_cast<int>(isOverfull(v[0], overfullLimit)) |
          static_cast<int>(isOverfull(v[1], overfullLimit)) |
          static_cast<int>(isOverfull(v[2], overfullLimit)) |
          static_cast<int>(isOverfull(v[3], overfullLimit))) != 0;
}

// The light terms of counted cell x of the current line, of luminance l, from
// the line geometry's results in place.
inline void addLightOfLines(LightSums& sums, double l, const SymmetricGeometry& lines, int x) {
  const LightGeometry& r = lightOfCell(lines, x);
  addLightTerms(sums, l, r.cosOffAxis, r.sqmWeight, r.solidAngleDivisor);
}

// Cell x of the current line (overfull, or of luminance l) for the cylinder
// image, from the line geometry's results in place. A cell whose cos theta is
// above 1e-6 cannot reach the image, nor can one more than 100.84 degrees off
// the axis (addCylinderCell takes none from 100 degrees on, and radToDeg of a
// larger angle is larger): these two tests leave the cell out as
// addCylinderCell would; every other cell goes there with the results it
// reads of its point geometry.
inline void addCylinderOfLines(CylinderImage& image, const Settings& s, const LensModel& lens,
                               const SymmetricGeometry& lines, int x, int doubleLine,
                               bool overfull, double l) {
  constexpr double kBeyondImageAngle = 1.76;  // 100.84 degrees
  const double cosOffAxis = lightOfCell(lines, x).cosOffAxis;
  if (image.reachTest && cosOffAxis > 1e-6) return;
  const double theta = offAxisAngleOfCell(lines, x);
  if (theta > kBeyondImageAngle) return;
  CellState cell;
  cell.x = static_cast<std::uint16_t>(x);
  cell.doubleLine = static_cast<std::uint16_t>(doubleLine);
  cell.cellOverfull = overfull;
  cell.cellLuminance = l;
  cell.geometry.cosOffAxis = cosOffAxis;
  cell.geometry.offAxisAngle = theta;
  cell.geometry.offAxisAngleDeg = radToDeg(theta);
  cell.geometry.offAxisRadius = offAxisRadiusOfCell(lines, x);
  addCylinderCell(image, s, lens, cell);
}

// The cells of a double line for the light sums and the images.
// Precondition (plan.lightByLine): the tile tables have taken the line already
// (with a dark frame, corrected in place: the overfull marks read the raw
// values, everything else the corrected ones), the geometry is
// known and differs from cell to cell, no veiling luminance but toward a seeing
// point the kernel can place (veilingTakesAngleOrPlace), the luminance has
// a whole-number form (so not the DMSP power form), no smoothing of the coded
// image, and no consumer but the light sums, the horizon band or the rings of
// the radial table, the coded image (coded, when enabled), the cylinder image
// (cylinder, when enabled) and the half-size image (which takes the formed line
// apart) reads a cell. A cell is then read for its
// light, its place in the band or its ring, its code and its place on the
// cylinder alone: a cell that is not overfull gets its luminance (falloff
// compensated where the general loop compensates it) and its limit flags; when
// it is counted and the line lies in the row range it adds its terms and goes
// to the band or its ring, in the order of x as there; the coded image gets
// what codedCellPixel would paint for it, and every cell, overfull, excluded or
// outside the row range alike, goes to the cylinder image as there. The line's
// geometry is begun when its first cell asks for it, as there too.
// kRawApart: the line is corrected in place (plan.lineCorrected); kCoded: the
// coded image takes the line (plan.coded). Template parameters, so that the
// loop of a line without them holds nothing of them.
template <bool kRawApart, bool kCoded>
void addKnownGeometryLine(const PassPlan& plan, const WholeLuminanceForm& luminance,
                          const CellSamples* line, int lastCell, int doubleLine, bool inRowRange,
                          const PassInputs& in, CodedImage* coded, CylinderImage* cylinder,
                          SymmetricGeometry& lines, LightSums& light, RadialTable& radial) {
  assert(plan.lightByLine && luminance.usable && lastCell < limits::kMaxCells &&
         kRawApart == plan.lineCorrected && kCoded == plan.coded);
  assert(!plan.smoothing && (coded != nullptr) == plan.coded &&
         (cylinder != nullptr) == plan.cylinder && (inRowRange || plan.coded || plan.cylinder));
  LightSums sums = light;  // in locals for the line, each in one place between its cells
  bool lineBegun = false;
  // 1 / s of the last counted cell's s: beyond the fisheye edge, where most
  // cells of a wide-angle frame lie, every cell has the same s.
  double lastDivisor = 1.0;
  long double lastInverse = 1.0L;
  const int codedCells = kCoded ? coded->cells : 0;
  // The coded line's records, held here: a byte stored through the vector
  // would make the compiler read its place again for every cell.
  const CodedLineRecords codedLine = kCoded ? codedLineRecords(*coded) : CodedLineRecords{};
  // Every cell goes to the cylinder image, first of all to its reach test.
  if (cylinder != nullptr) beginLineOnce(lines, doubleLine, lineBegun);
  for (int x = 0; x <= lastCell; ++x) {
    const std::uint16_t* v = line[x].cellValue;
    if (anyOverfull(kRawApart ? line[x].rawValue : v, plan.overfullLimit)) {
      if (kCoded && x < codedCells) setCodedLineCell(codedLine, x, kCodedOverfull, 0.0);
      if (cylinder != nullptr)
        addCylinderOfLines(*cylinder, in.settings, in.lens, lines, x, doubleLine, true, 0.0);
      continue;
    }
    if (plan.geometryBeforeLuminance) beginLineOnce(lines, doubleLine, lineBegun);
    long double L = luminanceOf(luminance, v);
    if (plan.geometryBeforeLuminance) {
      const double f = falloffDivisorOfCell(lines, x);
      if (f != 1.0) L /= f;
    }
    const double l = static_cast<double>(L);
    const bool below = plan.checkLimits && l < plan.lowerLimit;
    const bool above = plan.checkLimits && l > plan.upperLimit;
    const bool counted = !below && !above && inRowRange;
    if (kCoded && x < codedCells)
      setCodedLineCell(codedLine, x,
                       counted ? kCodedLuminance : above ? kCodedOverfull : kCodedBlack, l);
    if (cylinder != nullptr)
      addCylinderOfLines(*cylinder, in.settings, in.lens, lines, x, doubleLine, false, l);
    if (!counted) continue;
    beginLineOnce(lines, doubleLine, lineBegun);
    const LightGeometry& r = lightOfCell(lines, x);
    if (std::bit_cast<std::uint64_t>(r.solidAngleDivisor) != std::bit_cast<std::uint64_t>(lastDivisor)) {
      lastDivisor = r.solidAngleDivisor;
      lastInverse = 1.0L / static_cast<long double>(lastDivisor);
    }
    addLightTermsWithInverse(sums, l, r.cosOffAxis, r.sqmWeight, r.solidAngleDivisor, lastInverse);
    if (plan.veiling) {
      const long double tv = in.settings.focalMultiplier > 0.0
                                 ? static_cast<long double>(radToDeg(offAxisAngleOfCell(lines, x)))
                                 : 0.0L;
      addVeilingTerm(sums, in.settings, in.calibration, x, doubleLine, l, r.solidAngleDivisor, tv);
    }
    if (plan.horizonBand) addHorizonBandOfLines(radial, in.settings, in.lens, lines, x, doubleLine, l);
    if (plan.radialRings) addRadialRingOfLines(radial, in.settings, lines, x, l);
  }
  light = sums;
}

}  // namespace

bool generalPassForced() {
#ifdef GLOWTAB_GENERAL_PASS
  return true;
#else
  const char* v = std::getenv("GLOWTAB_GENERAL_PASS");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
#endif
}

void setupLineGeometry(const PassInputs& in, PassOutputs& to) {
  const PassPlan plan = planPass(in, to, generalPassForced());
  if (!plan.perCellGeometry) return;
  setupSymmetricGeometry(to.lineGeometry, in.lens, plan.geometryFields, in.geometry.lastCell,
                         in.geometry.doubleLines, limits::kLineGeometryBytes);
}

void mainPass(const PassInputs& in, PassOutputs& to, OutChannel& out) {
  const Settings& s = in.settings;
  const FrameGeometry& g = in.geometry;
  const Calibration& cal = in.calibration;
  const PassPlan plan = planPass(in, to, generalPassForced());
  const TileGrid& grid = g.grid;

  TileRowLabels labels;
  auto tileRow = [&](int d) {
    // With stored values the step counts the row's values into the histograms.
    tileRowStep(to.tiles, s, g, cal, in.lens, in.dark, d, out, labels, &to.histograms);
    if (plan.eps) writeEpsRow(to.eps, g, cal, labels);
    writeCsvTileRow(to.csv, to.tiles.rowFigures, to.tiles.rowFigureCount);
  };

  CellState cell;
  pointGeometry(in.lens, 0.0, 0.0, cell.geometry);  // the axis
  const double axisFalloff = falloffFactor(in.lens, cell.geometry);
  const CellLuminanceForm luminance = cellLuminanceForm(s, cal, in.dark.luminanceBlack);
  const WholeLuminanceForm wholeLuminance = wholeLuminanceForm(luminance);
  int doubleLine = 0;
  while (doubleLine < g.doubleLines) {
    readDoubleLine(s, g, to.inputs, doubleLine);
    ++doubleLine;
    cell.doubleLine = static_cast<std::uint16_t>(doubleLine);
    cell.inRowRange = doubleLine >= s.firstDoubleLine && doubleLine <= s.lastDoubleLine;
    bool lineBegun = false;
    formLine(s, g, to.inputs, cell.doubleLine);
    if (plan.lineCorrected)
      correctLine(to.inputs.lineCells, g.lastCell + 1, in.dark, g.offsetFrameUsed, s.darkScale);
    // The tile tables count the cells that are not overfull on the way.
    const int cellsNotOverfull =
        plan.tilesByLine ? addTileLine(to.tiles, to.inputs.lineCells, g.lastCell + 1, grid,
                                       plan.overfullLimit, plan.lineCorrected)
                         : 0;
    if (plan.cellsUnread) {
      // A cell that is not overfull has a zero luminance; it is counted when the
      // zero lies within the limits.
      if (cell.inRowRange && plan.zeroPassesLimits) countAxisLightCells(to.light, cellsNotOverfull);
    }

    if (plan.lightByLine && (cell.inRowRange || plan.coded || plan.cylinder))
      (plan.lineCorrected ? (plan.coded ? addKnownGeometryLine<true, true>
                                        : addKnownGeometryLine<true, false>)
                          : (plan.coded ? addKnownGeometryLine<false, true>
                                        : addKnownGeometryLine<false, false>))(
          plan, wholeLuminance, to.inputs.lineCells, g.lastCell, doubleLine, cell.inRowRange, in,
          plan.coded ? &to.coded : nullptr, plan.cylinder ? &to.cylinder : nullptr,
          to.lineGeometry, to.light, to.radial);
    if (plan.lightByLine && plan.coded) paintCodedLine(to.coded, g.lastCell + 1);
    if (plan.lightByLine && plan.half)
      setHalfLine(to.half, s, in.dark.luminanceBlack, to.inputs.lineCells, g.lastCell + 1);

    for (int x = 0; x <= g.lastCell && !plan.cellsUnread && !plan.lightByLine; ++x) {
      const int t = grid.columnOf(x);
      cell.x = static_cast<std::uint16_t>(x);
      cell.tileColumn = static_cast<std::uint16_t>(t);
      correctCell(in, plan, to.inputs.lineCells[x], cell);

      // Every consumer takes the corrected values themselves; the tile and image
      // histograms count a value above the top of their range (after a dark
      // frame or in a 65535 graymap) at that top.
      if (plan.jpeg) addJpegCell(to.jpeg, s, g, to.inputs, cell);
      if (!plan.tilesByLine) addTileCell(to.tiles, cell, s.dmspPower, g.darkStripFlag);
      if (plan.spectral && t >= s.spectralFirstTile && t <= s.spectralLastTile)
        addSpectralCell(to.spectral, cell);
      if (!to.tiles.storedValues) countCell(to.histograms, cell, g.darkStripFlag && t == 0);

      // The geometry is evaluated at most once, as soon as a consumer reads it.
      bool geometryDone = false;
      if (plan.geometryForEveryCell || (plan.geometryBeforeLuminance && !cell.cellOverfull)) {
        evaluateGeometry(plan, to.lineGeometry, lineBegun, cell);
        geometryDone = true;
      }
      if (!cell.cellOverfull)
        luminanceAndLimits(plan, luminance, wholeLuminance, to.lineGeometry, axisFalloff, cell);
      if (plan.smoothing) addSmoothingCell(to.coded, cell, in.dark.luminanceBlack);

      if (!cell.cellExcluded && cell.inRowRange && plan.lightFromLines) {
        beginLineOnce(to.lineGeometry, cell.doubleLine, lineBegun);
        addLightOfLines(to.light, cell.cellLuminance, to.lineGeometry, x);
        if (plan.horizonBand)
          addHorizonBandOfLines(to.radial, s, in.lens, to.lineGeometry, x, doubleLine,
                                cell.cellLuminance);
      } else if (!cell.cellExcluded && cell.inRowRange) {
        if (!geometryDone) evaluateGeometry(plan, to.lineGeometry, lineBegun, cell);
        if (plan.zeroLight)
          countAxisLightCell(to.light);
        else if (plan.axisLight)
          addAxisLightCell(to.light, cell.cellLuminance);
        else
          addLightCell(to.light, s, cal, cell);
        if (plan.horizonBand)
          addHorizonBandCell(to.radial, s, in.lens, cell);
        else if (plan.radial)
          addRadialCell(to.radial, s, cell);
      }
      if (plan.coded) codedCellPixel(to.coded, cell);
      if (plan.half) setHalfPixel(to.half, s, in.dark.luminanceBlack, cell);
      if (plan.cylinder) addCylinderCell(to.cylinder, s, in.lens, cell);
    }

    if (plan.coded) endCodedRow(to.coded, doubleLine);
    if (plan.half) endHalfImageRow(to.half);
    endTileLine(to.tiles);
    if (grid.endsTileRow(doubleLine)) tileRow(doubleLine);
    if (plan.spectral) endSpectralLine(to.spectral, s, grid, in.dark.spectralOffset, doubleLine);
  }

  if (plan.axisLight) finishAxisLightSums(to.light);

  // After the last double line: the frames and the images are finished first,
  // then a partial last tile row gets its step, and the EPS grid its trailer.
  to.inputs.main.file.close();
  to.inputs.dark.file.close();
  if (plan.coded) closeCodedImage(to.coded);
  if (plan.half) closeHalfImage(to.half);
  if (plan.spectral) closeSpectral(to.spectral);
  if (!grid.endsTileRow(doubleLine)) tileRow(doubleLine);
  if (plan.eps) finishEpsGrid(to.eps);
}
