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
// Lines with |dy| below keptLines stay in a table, so that a line below the
// centre finds its mirror image above it; the table is bounded by a byte budget.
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
  int rowLength = 0;           // highDx + 1 entries per line, index |dx|
  bool swapSymmetric = false;  // (|dx|, |dy|) and (|dy|, |dx|) share their rho
  std::vector<double> uOfCell;  // u of every cell x
  std::vector<double> uOfDx;    // u of |dx|: |dx| x cellAngleX, kept as a double
  std::vector<long double> uSquared;  // its square, the product rho is formed from

  // Lines |dy| = 0 .. keptLines - 1 stay; row keptLines holds any other line.
  int keptLines = 0;
  std::vector<RadialGeometry> radial;
  std::vector<long double> azimuthArc;  // atan(|v| / |u|), when the azimuth is needed
  std::vector<double> falloff;          // when the falloff is needed
  std::vector<HorizonLatitude> horizon;  // when the horizon frame is needed
  std::vector<std::uint8_t> filled;      // per kept line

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
  std::size_t rowStart = 0;  // first entry of its row
};

// Bytes of one line's tables for a frame of lastCell + 1 cells.
std::size_t symmetricLineBytes(const LensModel& lens, const GeometryFields& needs, int lastCell);

// Prepares the tables for cells 0 .. lastCell of double lines 1 .. doubleLines
// (before the pass). Lines are kept only as far as their mirror images lie in
// the frame and budgetBytes allows.
void setupSymmetricGeometry(SymmetricGeometry& g, const LensModel& lens, const GeometryFields& needs,
                            int lastCell, int doubleLines, std::size_t budgetBytes);

// Makes double line d the current one, evaluating what it does not share.
void beginSymmetricLine(SymmetricGeometry& g, int d);

// The geometry of cell x (0 .. lastCell) of the current line: the results that
// depend on rho alone always, the azimuth and horizon fields when asked for
// (the others are left as they are).
void symmetricCellGeometry(const SymmetricGeometry& g, int x, PointGeometry& pg);
// The falloff factor of cell x of the current line (needs.falloff).
inline double falloffOfCell(const SymmetricGeometry& g, int x);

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

// The entry of cell x of the current line in the tables indexed by |dx|.
inline std::size_t entryOfCell(const SymmetricGeometry& g, int x) {
  return g.rowStart + static_cast<std::size_t>(absoluteDx(g, x));
}

inline double falloffOfCell(const SymmetricGeometry& g, int x) {
  return g.falloff[entryOfCell(g, x)];
}

// The results of cell x of the current line that depend on rho alone, read in
// place (symmetricCellGeometry copies them into a PointGeometry).
inline const RadialGeometry& radialOfCell(const SymmetricGeometry& g, int x) {
  return g.radial[entryOfCell(g, x)];
}
