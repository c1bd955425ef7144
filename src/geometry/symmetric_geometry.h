// The point geometry of the cells of whole double lines, evaluated once per
// distinct pair (|dx|, |dy|) from the image centre instead of once per cell.
//
// The results are those of pointGeometry bit for bit, because they are the
// same operations on the same numbers:
// - u = (x - cx) x cellAngleX and v = (cy - d) x cellAngleY change only their
//   sign with the sign of dx and dy (rounding is symmetric), and u^2 + v^2 is
//   the same for every sign, so the off-axis radius rho, the distance from the
//   centre and everything computed from rho alone (theta, s, cos theta, the meter
//   weight, theta in degrees, the falloff factor, the horizon latitude) are
//   shared by the four cells (+-|dx|, +-|dy|): the two halves of a double line
//   share them, and the lines below the centre those above it at the same |dy|.
// - When cellAngleX equals cellAngleY (and double lines are as high as cells
//   are wide), (|dx|, |dy|) and (|dy|, |dx|) give the same u^2 + v^2 as well.
// - The image azimuth is atan(v / u) moved into its quadrant; the arc tangent
//   is odd, so atan(|v| / |u|) with the signs of u and v gives it for all four.
// Only the azimuth (when asked for) and the horizon-frame direction (when asked
// for) are formed per cell.
//
// Each line is formed in a row of its own, which the cells read. Lines with
// |dy| below keptLines also stay in a table, so that a line below the centre
// finds its mirror image above it; where the swap applies, an entry whose |dx|
// and |dy| both lie within it is kept once, in the line of the smaller of the
// two, for the up to four lines that need it, whichever comes first. Every
// kept entry is evaluated when a line first needs it. The table is bounded by
// a byte budget, filled first with the swapped entries, which serve more
// lines, and holds only the fields some reader takes. When only the pass's
// readers in place (the light terms, the falloff divisor, the horizon band's
// reach test) read it, no cell's own point geometry is composed; and where
// these read nothing that depends on rho but through theta (the band's rho is
// formed for the current line apart), the entries of a line beyond the fisheye
// model's edge, which all have one theta, are kept once: as the line's last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/geometry.h"

// What the callers read besides the results that depend on rho alone.
struct GeometryFields {
  bool azimuth = false;  // imageAzimuth
  bool horizon = false;  // horizonLongitude and horizonLatitude (the azimuth too)
  bool falloff = false;  // the falloff factor of every cell
  // Only the readers in place below read the tables (lightOfCell,
  // falloffDivisorOfCell, with band or cylinder offAxisRadiusOfCell and
  // offAxisAngleOfCell, with angle offAxisAngleOfCell); symmetricCellGeometry
  // is not called.
  bool inPlace = false;
  bool band = false;
  bool cylinder = false;
  bool angle = false;  // the radial table's rings or the veiling luminance
  // The azimuth is read only to test it against a window of azimuths, in
  // radians: windowLow .. windowHigh, or with windowWraps from windowLow up and
  // up to windowHigh. An entry none of whose four directions can lie in the
  // window keeps a not-a-number arc instead of its own, which gives its cells
  // an azimuth that every test of the window rejects (not with horizon).
  bool azimuthWindow = false;
  bool windowWraps = false;
  double windowLow = 0.0, windowHigh = 0.0;
};

// What the light sums read of a cell, in one place for the pass's kernels.
struct LightGeometry {
  double cosOffAxis = 1.0;
  double sqmWeight = 1.0;
  double solidAngleDivisor = 1.0;
};

// Results shared by the cells with the same |dx| and |dy|.
struct RadialGeometry {
  double offAxisRadius = 0.0;
  double offAxisAngle = 0.0;
  double offAxisAngleDeg = 0.0;
  double solidAngleDivisor = 1.0;
  double cosOffAxis = 1.0;
  double sqmWeight = 1.0;
  std::uint16_t centreDistance = 0;
};

// The horizon-frame parts that depend on theta alone: the latitude pi/2 - theta
// and its sine and cosine as the unit vector keeps them.
struct HorizonLatitude {
  double latitude = 0.0;
  double sine = 0.0;
  double cosine = 0.0;
};

struct SymmetricGeometry {
  LensModel lens;
  GeometryFields needs;
  int lastCell = -1;
  int lowDx = 0, highDx = -1;  // |x - cx| over the cells of a line
  int rowLength = 0;           // highDx - lowDx + 1 entries per line, from |dx| = lowDx
  bool swapSymmetric = false;  // (|dx|, |dy|) and (|dy|, |dx|) share their rho
  int swapRange = -1;  // with the swap, the largest |dx| that is some line's |dy|
  // Every |dx| at or beyond a line's edge shares the entry of the edge (beyond
  // the fisheye model's edge, with no reader of the distance, the azimuth or
  // the fuji falloff, and rho of the current line apart).
  bool sharedBeyondEdge = false;
  std::vector<double> uOfCell;  // u of every cell x
  std::vector<double> uOfDx;    // u of |dx|: |dx| x cellAngleX, kept as a double
  std::vector<long double> uSquared;  // its square, the product rho is formed from

  // The current line's row comes first in every table (entry |dx| - lowDx,
  // up to rowEdge). Kept line n (n = 0 .. keptLines - 1) follows, entries
  // rowOffset[n] .. for |dx| = firstOfLine[n] .. lastOfLine[n]: the entries of
  // the key (|dx|, n), which for |dx| and n up to swapRange is the key of
  // (n, |dx|) too, so that firstOfLine[n] is then n. Each table has an entry
  // per entry or none.
  int keptLines = 0;
  std::vector<std::size_t> rowOffset;
  std::vector<int> firstOfLine, lastOfLine;
  std::vector<int> edgeOfLine;  // the edge of each kept line (see rowEdge)
  std::vector<LightGeometry> light;
  std::vector<double> offAxisRadius;     // when !needs.inPlace
  std::vector<double> offAxisAngle;      // when !needs.inPlace or any reader in place of it
  std::vector<double> offAxisAngleDeg;   // when !needs.inPlace
  std::vector<std::uint16_t> centreDistance;  // the same
  // atan(|v| / |u|), when the azimuth is needed: of the current line, and of
  // every kept line (rowLength each).
  std::vector<long double> azimuthArc;
  std::vector<long double> keptArcs;
  // With needs.azimuthWindow: the ranges of |v| / |u| whose arcs may give a
  // direction in the window (spans low[i] .. high[i], i < spans).
  struct WindowReach {
    bool active = false;
    int spans = 0;
    long double low[8] = {};
    long double high[8] = {};
  } windowReach;
  // The falloff factor where the falloff is compensated (falloffCompensatedAt),
  // 1 elsewhere: what the luminance is divided by. When the falloff is needed.
  std::vector<double> falloff;
  std::vector<HorizonLatitude> horizon;  // when the horizon frame is needed
  std::vector<std::uint8_t> entryFilled;  // per entry: a kept one filled
  std::vector<std::uint8_t> arcsFilled;   // per kept line: its azimuth arcs
  // rho of every |dx| of the current line, from lowDx (needs.inPlace and
  // needs.band or needs.cylinder: their reach tests read it, and the tables keep
  // no rho).
  std::vector<double> lineRadius;

  // The angle results of the last entry evaluated.
  struct LastAngle {
    bool valid = false;
    double theta = 0.0;
    bool divisorApplies = false;
    RadialGeometry results;
    HorizonLatitude horizon;
    double falloff = 1.0;
  } lastAngle;

  // The current line.
  int line = 0;        // double line d
  double v = 0.0;      // (cy - d) x cellAngleY
  long double vSquared = 0.0L;
  std::size_t rowStart = 0;  // entry of |dx| = lowDx of its row (the first)
  int rowEdge = -1;          // the largest |dx| with an entry of its own
};

// Bytes of one line's tables for a frame of lastCell + 1 cells, every entry
// its own.
std::size_t symmetricLineBytes(const LensModel& lens, const GeometryFields& needs, int lastCell);

// Prepares the tables for cells 0 .. lastCell of double lines 1 .. doubleLines
// (before the pass). Lines are kept only as far as their mirror images lie in
// the frame or, where the swap applies, they hold entries of later lines, and
// as far as budgetBytes allows.
void setupSymmetricGeometry(SymmetricGeometry& g, const LensModel& lens, const GeometryFields& needs,
                            int lastCell, int doubleLines, std::size_t budgetBytes);

// Makes double line d the current one, evaluating what it does not share.
void beginSymmetricLine(SymmetricGeometry& g, int d);

// The geometry of cell x (0 .. lastCell) of the current line: the results that
// depend on rho alone always, the azimuth and horizon fields when asked for
// (the others are left as they are). Not with needs.inPlace.
void symmetricCellGeometry(const SymmetricGeometry& g, int x, PointGeometry& pg);

// The parts of the point geometry, for a whole line: rho and the distance from
// the centre; the results of theta (offAxisAngleOf, beside pointGeometry, gives
// theta); the horizon frame. pointGeometry composes the same parts for a single
// position, so that both give the same bits.
// rho from the squares of the kept u and v (long double products of them), and
// the distance of whole cells from the centre.
void radiusAndDistanceOf(const LensModel& lens, int adx, int ady, long double uSquared,
                         long double vSquared, RadialGeometry& r);
void angleResultsOf(const LensModel& lens, double theta, bool divisorApplies, RadialGeometry& r);
void horizonLatitudeOf(double offAxisAngle, HorizonLatitude& h);
// The same two straight from the library's sinl, cosl, sincosl and expl. The
// two above give these bits: they take each sine, cosine and exponential from
// the kernels of geometry/extended_kernels.h (above pi/4 after one exact
// reduction, geometry/reduced_sincos.h) wherever the result provably rounds to
// the same double, and the library's expression everywhere else.
void angleResultsByLibrary(const LensModel& lens, double theta, bool divisorApplies,
                           RadialGeometry& r);
void horizonLatitudeByLibrary(double offAxisAngle, HorizonLatitude& h);
// The image azimuth of (u, v) from atan(|v| / |u|) of the same u and v.
double azimuthFromArc(double u, double v, long double arc);
// The horizon-frame direction of a cell from its azimuth and horizon latitude.
void horizonDirectionOf(const LensModel& lens, double imageAzimuth, const HorizonLatitude& h,
                        double& longitude, double& latitude);

inline int absoluteDx(const SymmetricGeometry& g, int x) {
  const int dx = x - g.lens.imageCentreX;
  return dx < 0 ? -dx : dx;
}

// The entry of cell x of the current line in its tables.
inline std::size_t entryOfCell(const SymmetricGeometry& g, int x) {
  const int adx = absoluteDx(g, x);
  return g.rowStart + static_cast<std::size_t>((adx < g.rowEdge ? adx : g.rowEdge) - g.lowDx);
}

// What the luminance of cell x of the current line is divided by for the
// falloff (needs.falloff): its falloff factor where the falloff is compensated
// there, 1 elsewhere (a division by 1 changes no number, so none is made).
inline double falloffDivisorOfCell(const SymmetricGeometry& g, int x) {
  return g.falloff[entryOfCell(g, x)];
}

// The light results of cell x of the current line, read in place.
inline const LightGeometry& lightOfCell(const SymmetricGeometry& g, int x) {
  return g.light[entryOfCell(g, x)];
}

// Its off-axis radius (with !needs.inPlace, needs.band or needs.cylinder) and
// angle (with these or needs.angle).
inline double offAxisRadiusOfCell(const SymmetricGeometry& g, int x) {
  if (g.needs.inPlace) return g.lineRadius[static_cast<std::size_t>(absoluteDx(g, x) - g.lowDx)];
  return g.offAxisRadius[entryOfCell(g, x)];
}
inline double offAxisAngleOfCell(const SymmetricGeometry& g, int x) {
  return g.offAxisAngle[entryOfCell(g, x)];
}
