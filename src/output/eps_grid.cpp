#include "output/eps_grid.h"

#include <cmath>
#include <string>

#include "text/text.h"

namespace {

// Page width of a dark-strip camera raw, whatever the row length.
constexpr int kDarkStripPageWidth = 3086;
// Tile labels of a dark-strip image are moved this far to the left.
constexpr int kDarkStripLabelShift = 64;

// A real coordinate rounded to the nearest integer (halves to even), kept in a
// range that any field can print; an undefined value prints as 0.
long long roundedCoordinate(long double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 1e15L) v = 1e15L;
  if (v < -1e15L) v = -1e15L;
  return static_cast<long long>(std::nearbyintl(v));
}

}  // namespace

void openEpsGrid(EpsGrid& eps, const Settings& settings, const FrameGeometry& geometry,
                 const Calibration& calibration) {
  if (settings.epsFile.empty()) return;
  OutChannel& f = eps.file;
  f.create(settings.epsFile);
  eps.active = true;

  const int doubleLines = geometry.doubleLines;
  const int tw = geometry.grid.width;
  const int th = geometry.grid.height;

  f.putLine("%!PS-Adobe-3.0 EPSF-3.0");
  std::string box = "%%BoundingBox: 0 0 ";
  box += geometry.darkStripFlag ? intText(kDarkStripPageWidth, 5) : intText(geometry.rowSamples, 5);
  box += spacedIntText(settings.fujiLayout ? doubleLines : 2 * doubleLines, 5);
  f.putLine(box);
  f.putLine("");
  f.putLine("");
  f.putLine(std::string("% Results of \"glowtab\" (version ") + std::string(kVersion) + ") with parameters:");
  f.putLine("% " + blankControls(settings.parameterEcho));
  f.putLine("");

  // The label procedures: offsets and font sizes follow the tile size, in
  // 32nds of a side.
  f.putLine("/m {moveto} def");
  f.putLine("/ls {lineto stroke} def");
  f.putLine("/s {dup stringwidth 2 div exch 2 div neg exch rmoveto show} def");
  f.putLine("/sc  {gsave 0 " + std::to_string((-8 * th) / 32) + " rmoveto L s grestore");
  f.putLine("     gsave  0 " + std::to_string((20 * th) / 32) + " rmoveto s grestore");
  f.putLine("     gsave " + std::to_string((-30 * tw) / 32) + " " + std::to_string((10 * th) / 32) +
            " rmoveto show grestore} def");
  f.putLine("/sl {0 " + std::to_string((-28 * th) / 32) + " rmoveto l s} def");
  f.putLine("");
  f.putLine("/L {/Helvetica " + std::to_string((16 * th) / 32) + " selectfont} def");
  f.putLine("/l {/Helvetica " + std::to_string((14 * th) / 32) + " selectfont} def");
  f.putLine("l");
  f.putLine("");
  if (settings.fujiLayout) {
    f.putLine("1 0.5 scale");
    f.putLine("");
  }

  // Vertical grid lines, twenty columns to a text line. Numbers that follow
  // other text directly get a blank in front when they fill their field (here
  // and below); those after a blank or at a line start need none.
  const int top = 2 * doubleLines - 2;
  for (int t = geometry.darkStripFlag ? 1 : 0; t <= geometry.grid.lastTile; ++t) {
    const int x = 2 * geometry.grid.firstCell(t);
    f.put(spacedIntText(x, 5) + " 0 m" + spacedIntText(x, 5) + spacedIntText(top, 5) + " ls");
    if (t % 20 == 0) f.put('\n');
  }
  f.put('\n');

  if (calibration.veilingLuminance) {
    const long double sx = 2.0L * calibration.seeingX;
    const long double sy = 2.0L * (static_cast<long double>(doubleLines) - calibration.seeingY);
    f.putLine("gsave 3 setlinewidth" + spacedIntText(roundedCoordinate(sx - 10.0L), 5) +
              spacedIntText(roundedCoordinate(sy), 5) + " m" +
              spacedIntText(roundedCoordinate(sx + 10.0L), 5) +
              spacedIntText(roundedCoordinate(sy), 5) + " ls" +
              spacedIntText(roundedCoordinate(sx), 5) +
              spacedIntText(roundedCoordinate(sy - 20.0L), 5) + " m" +
              spacedIntText(roundedCoordinate(sx), 5) +
              spacedIntText(roundedCoordinate(sy + 20.0L), 5) + " ls" + " grestore");
  }
}

void writeEpsTile(EpsGrid& eps, const FrameGeometry& geometry,
                  const Calibration& calibration, int tileRow, int t, long long median,
                  double tileValue) {
  if (t == 0 && geometry.darkStripFlag) return;
  const int th = geometry.grid.height;
  const int tw = geometry.grid.width;
  // The shorter last tile row, if any, is neither labelled nor edged.
  if (th <= 0 || tileRow >= geometry.doubleLines / th + 1) return;

  const long long y = 2LL * geometry.doubleLines - th - 2LL * (tileRow - 1) * th;
  OutChannel& f = eps.file;
  if (t < geometry.grid.lastTile) {
    long long x = 2LL * geometry.grid.firstCell(t) + tw;
    if (geometry.darkStripFlag) x -= kDarkStripLabelShift;
    f.put(intText(x, 4));
    f.put(spacedIntText(y, 5));
    f.put(" m (");
    f.put(intText(tileRow, 2));
    f.put(") (");
    f.put(intText(t, 3));
    f.put(") (");
    f.put(intText(median, 5));
    f.put(") sc ");
    if (calibration.exposureKnown) {
      f.put("(");
      f.put(sigText(2, tileValue));
      f.put(") sl ");
    }
    if (t % 2 == 1) f.put('\n');
  } else {
    // The rightmost column carries the bottom edge of the tile row instead.
    const long long edge = y - th;
    f.putLine(" 0 " + intText(edge, 5) + " m " + intText(geometry.rowSamples - 1, 5) +
              spacedIntText(edge, 5) + " ls");
  }
}

void writeEpsRow(EpsGrid& eps, const FrameGeometry& geometry,
                 const Calibration& calibration, const TileRowLabels& labels) {
  for (int t = 0; t <= labels.lastTile; ++t)
    writeEpsTile(eps, geometry, calibration, labels.tileRow, t, labels.tile[t].median,
                 labels.tile[t].tileValue);
}

void finishEpsGrid(EpsGrid& eps) {
  if (!eps.active) return;
  eps.file.put('\n');
  eps.file.putLine("showpage");
  eps.file.close();
  eps.active = false;
}
