// Point geometry of whole double lines, shared by the cells with the same
// distances |dx| and |dy| from the image centre.
#include "geometry/symmetric_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geometry/geometry_terms.h"
#include "geometry/reduced_sincos.h"

namespace {

using namespace geometry_terms;

std::size_t bytesPerEntry(const GeometryFields& needs) {
  std::size_t bytes = sizeof(RadialGeometry);
  if (needs.azimuth || needs.horizon) bytes += sizeof(long double);
  if (needs.falloff) bytes += sizeof(double);
  if (needs.horizon) bytes += sizeof(HorizonLatitude);
  return bytes;
}

// u of cell x: (x - cx) x cellAngleX, kept as a double.
double uOf(const LensModel& lens, int x) {
  return stored((static_cast<long double>(x) - static_cast<long double>(lens.imageCentreX)) *
                static_cast<long double>(lens.cellAngleX));
}

double vOf(const LensModel& lens, int d) {
  return stored((static_cast<long double>(lens.imageCentreY) - static_cast<long double>(d)) *
                static_cast<long double>(lens.cellAngleY));
}

// Entry |dx| of the line at |dy|, evaluated from scratch; the results of the
// off-axis angle are taken from the last entry when its angle was the same
// (beyond the fisheye model's edge every angle is 0.63 pi).
void evaluateEntry(SymmetricGeometry& g, std::size_t at, int adx, int ady) {
  const LensModel& lens = g.lens;
  RadialGeometry& r = g.radial[at];
  radiusAndDistanceOf(lens, adx, ady, g.uSquared[static_cast<std::size_t>(adx)], g.vSquared, r);
  double theta;
  bool divisorApplies;
  offAxisAngleOf(lens, r.offAxisRadius, theta, divisorApplies);
  SymmetricGeometry::LastAngle& last = g.lastAngle;
  if (!last.valid || std::bit_cast<std::uint64_t>(theta) != std::bit_cast<std::uint64_t>(last.theta) ||
      divisorApplies != last.divisorApplies) {
    RadialGeometry fresh;
    angleResultsOf(lens, theta, divisorApplies, fresh);
    last.valid = true;
    last.theta = theta;
    last.divisorApplies = divisorApplies;
    last.results = fresh;
    if (g.needs.horizon) horizonLatitudeOf(theta, last.horizon);
    if (g.needs.falloff && !lens.fujiLayout) {
      PointGeometry pg;
      pg.offAxisAngle = theta;
      last.falloff = falloffFactor(lens, pg);
    }
  }
  r.offAxisAngle = last.results.offAxisAngle;
  r.solidAngleDivisor = last.results.solidAngleDivisor;
  r.cosOffAxis = last.results.cosOffAxis;
  r.sqmWeight = last.results.sqmWeight;
  r.offAxisAngleDeg = last.results.offAxisAngleDeg;
  if (g.needs.horizon) g.horizon[at] = last.horizon;
  if (g.needs.falloff) {
    if (lens.fujiLayout) {
      PointGeometry pg;
      pg.centreDistance = r.centreDistance;
      g.falloff[at] = falloffFactor(lens, pg);
    } else {
      g.falloff[at] = last.falloff;
    }
  }
}

// The azimuth's arc tangent, which (|dx|, |dy|) and (|dy|, |dx|) do not share.
void azimuthArcOf(SymmetricGeometry& g, std::size_t at, double u, double v) {
  if (!g.needs.azimuth) return;
  g.azimuthArc[at] = (u == 0.0) ? 0.0L
                                : std::atan(static_cast<long double>(std::fabs(v)) /
                                            static_cast<long double>(std::fabs(u)));
}

// The exponent of the meter weight: -(0.5 t + 2.25 t^2) ln 10 / 2.5, t = theta^2
// kept as a double; never above 0.
long double meterExponent(double theta) {
  const long double lt = theta;
  const long double t = stored(lt * lt);
  return -(0.5L * t + 2.25L * t * t) * kLn10Meter / 2.5L;
}

double sqmWeightByLibrary(double theta) { return stored(std::exp(meterExponent(theta))); }

// The solid-angle divisor from the sine of theta: the fisheye model's
// 1.2 sin(theta / 1.2) / sin theta, the rectilinear one's
// 1.4 sin(theta / 1.4) / (cos(theta / 1.4))^2 / sin theta.
double divisorByLibrary(const LensModel& lens, long double lt, long double sinTheta) {
  if (fisheyeLensModel(lens)) return stored(1.2L * std::sin(lt / 1.2L) / sinTheta);
  long double sine;
  long double c;
  sincosl(lt / 1.4L, &sine, &c);
  return stored(1.4L * sine / (c * c) / sinTheta);
}

// The same from fast sines and cosines (geometry/reduced_sincos.h), where that
// provably rounds to the same double; false otherwise. Each fast value differs
// from the library's by at most kSineCosineUnits units of 2^-63 (relative),
// and each operation of the chain rounds both ways by at most half a unit, so
// the two quotients differ by at most the sum over the inputs (each counted as
// often as it enters the chain) and one unit per operation:
// - fisheye: sin(theta / 1.2) and sin theta once, two operations. The fast
//   sine takes theta times the long double nearest 1 / 1.2 instead of the
//   quotient, a multiplication instead of a division: the two arguments lie
//   within 3 u of each other (relative, u = 2^-64), which moves the sine by at
//   most 3 u a |cot a| <= 3 u (a below 1.65), 1.5 units more;
// - rectilinear: sin(theta / 1.4) and sin theta once, cos(theta / 1.4) twice,
//   four operations.
[[gnu::always_inline]] inline bool fastDivisor(const LensModel& lens, long double lt,
                                               long double sinTheta, long double& y) {
  SinCos a;
  if (fisheyeLensModel(lens)) {
    constexpr long double kInverse = 1.0L / 1.2L;
    if (!fastSinCos(lt * kInverse, a)) return false;
    y = 1.2L * a.sine / sinTheta;
    return roundsAlike(y, alikeBound(y, 2.0L * kSineCosineUnits + 1.5L + 2.0L));
  }
  if (!fastSinCos(lt / 1.4L, a)) return false;
  y = 1.4L * a.sine / (a.cosine * a.cosine) / sinTheta;
  return roundsAlike(y, alikeBound(y, 4.0L * kSineCosineUnits + 4.0L));
}

// The results the fast forms left to the library: its sine and cosine of theta
// once, for the cosine and the divisor, and its exponential. Out of line, so
// that the fast path keeps its extended values in registers.
[[gnu::noinline]] void libraryAngleResults(const LensModel& lens, double theta, bool cosine,
                                           bool divisor, bool weight, RadialGeometry& r) {
  const long double lt = theta;
  if (cosine || divisor) {
    long double sinTheta;
    long double cosTheta;
    sincosl(lt, &sinTheta, &cosTheta);
    if (cosine) r.cosOffAxis = stored(cosTheta);
    if (divisor) r.solidAngleDivisor = divisorByLibrary(lens, lt, sinTheta);
  }
  if (weight) r.sqmWeight = sqmWeightByLibrary(theta);
}

}  // namespace

void angleResultsByLibrary(const LensModel& lens, double theta, bool divisorApplies,
                           RadialGeometry& r) {
  const long double lt = theta;
  // sin theta and cos theta in one call: the same reduction and kernels as sin
  // and cos apart, so the same bits.
  long double sinTheta;
  long double cosTheta;
  sincosl(lt, &sinTheta, &cosTheta);
  r.cosOffAxis = stored(cosTheta);
  r.solidAngleDivisor = divisorApplies ? divisorByLibrary(lens, lt, sinTheta) : 1.0;
  r.offAxisAngle = theta;
  r.sqmWeight = sqmWeightByLibrary(theta);
  r.offAxisAngleDeg = radToDeg(theta);
}

// Each result from the fast sines, cosines and exponential where it provably
// rounds to the library's double, and from the library's own expression where
// it does not; a sine or cosine each fast value differs from the library's by
// at most kSineCosineUnits, the kernel's exponential from the library's by at
// most kKernelExpError + kLibraryError (both round straight to double). Every
// fast value is formed first and the library is asked afterwards, only for
// what did not pass.
void angleResultsOf(const LensModel& lens, double theta, bool divisorApplies, RadialGeometry& r) {
  const long double lt = theta;
  SinCos t;
  const bool fast = fastSinCos(lt, t);
  const bool cosineAlike = fast && roundsAlike(t.cosine, alikeBound(t.cosine, kSineCosineUnits));
  long double y = 1.0L;
  const bool divisorAlike = !divisorApplies || (fast && fastDivisor(lens, lt, t.sine, y));
  long double e = 1.0L;
  const bool weightAlike = kernelExp(meterExponent(theta), e) &&
                           roundsAlike(e, alikeBound(e, kKernelExpError + kLibraryError));
  r.cosOffAxis = stored(t.cosine);
  r.solidAngleDivisor = stored(y);
  r.sqmWeight = stored(e);
  r.offAxisAngle = theta;
  r.offAxisAngleDeg = radToDeg(theta);
  if (!(cosineAlike && divisorAlike && weightAlike)) {
    libraryAngleResults(lens, theta, !cosineAlike, !divisorAlike, !weightAlike, r);
  }
}

void radiusAndDistanceOf(const LensModel& lens, int adx, int ady, long double uSquared,
                         long double vSquared, RadialGeometry& r) {
  r.offAxisRadius = stored(std::sqrt(uSquared + vSquared));
  r.centreDistance = centreDistanceOfCells(adx, ady, lens.fujiLayout);
}

void horizonLatitudeByLibrary(double offAxisAngle, HorizonLatitude& h) {
  h.latitude = stored(kHalfPi - static_cast<long double>(offAxisAngle));
  const long double lat = h.latitude;
  h.sine = stored(std::sin(lat));
  h.cosine = stored(std::cos(lat));
}

void horizonLatitudeOf(double offAxisAngle, HorizonLatitude& h) {
  h.latitude = stored(kHalfPi - static_cast<long double>(offAxisAngle));
  SinCos l;
  if (fastSinCos(h.latitude, l) && roundsAlike(l.sine, alikeBound(l.sine, kSineCosineUnits)) &&
      roundsAlike(l.cosine, alikeBound(l.cosine, kSineCosineUnits))) {
    h.sine = stored(l.sine);
    h.cosine = stored(l.cosine);
    return;
  }
  horizonLatitudeByLibrary(offAxisAngle, h);
}

double azimuthFromArc(double u, double v, long double arc) {
  if (u == 0.0) return stored(v >= 0.0 ? kHalfPi : 3.0L * kPi / 2.0L);
  long double t = (std::signbit(u) != std::signbit(v)) ? -arc : arc;
  if (u < 0.0) {
    t += kPi;
  } else if (v < 0.0) {
    t += kTwoPi;
  }
  return stored(t);
}

void horizonDirectionOf(const LensModel& lens, double imageAzimuth, const HorizonLatitude& h,
                        double& longitude, double& latitude) {
  const double lon = stored(kHalfPi + static_cast<long double>(imageAzimuth) -
                            static_cast<long double>(lens.horizonAzimuth));
  // unitVector(-lon, latitude), with the latitude's sine and cosine at hand.
  Vector3 vec;
  const long double minusLon = -lon;
  vec.v[2] = h.sine;
  const long double c = h.cosine;
  vec.v[0] = stored(c * std::cos(minusLon));
  vec.v[1] = stored(c * std::sin(minusLon));
  rotateVector(lens.fixedRotation, vec);
  vectorAngles(vec, longitude, latitude);
  longitude = stored(kTwoPi - static_cast<long double>(longitude));
}

std::size_t symmetricLineBytes(const LensModel& lens, const GeometryFields& needs, int lastCell) {
  const int cx = lens.imageCentreX;
  const int high = std::max(std::abs(cx), std::abs(lastCell - cx));
  return static_cast<std::size_t>(high + 1) * bytesPerEntry(needs);
}

void setupSymmetricGeometry(SymmetricGeometry& g, const LensModel& lens, const GeometryFields& needs,
                            int lastCell, int doubleLines, std::size_t budgetBytes) {
  g.lens = lens;
  g.needs = needs;
  if (g.needs.horizon) g.needs.azimuth = true;
  g.lastCell = std::max(lastCell, -1);
  const int cx = lens.imageCentreX;
  const int cy = lens.imageCentreY;
  g.highDx = std::max(std::abs(cx), std::abs(g.lastCell - cx));
  g.lowDx = (cx >= 0 && cx <= g.lastCell) ? 0 : std::min(std::abs(cx), std::abs(g.lastCell - cx));
  g.rowLength = g.highDx + 1;
  g.swapSymmetric = !lens.fujiLayout && lens.cellAngleX == lens.cellAngleY;
  g.uOfCell.resize(static_cast<std::size_t>(g.lastCell + 1));
  for (int x = 0; x <= g.lastCell; ++x) g.uOfCell[static_cast<std::size_t>(x)] = uOf(lens, x);
  g.uOfDx.resize(static_cast<std::size_t>(g.rowLength));
  g.uSquared.resize(static_cast<std::size_t>(g.rowLength));
  for (int adx = 0; adx <= g.highDx; ++adx) {
    const double u = stored(static_cast<long double>(adx) * static_cast<long double>(lens.cellAngleX));
    const long double lu = u;
    g.uOfDx[static_cast<std::size_t>(adx)] = u;
    g.uSquared[static_cast<std::size_t>(adx)] = lu * lu;
  }

  // A line at |dy| serves a later one only when both d = cy - |dy| and
  // d = cy + |dy| lie in 1 .. doubleLines.
  const int mirrored = std::min(cy - 1, doubleLines - cy);
  const std::size_t lineBytes = symmetricLineBytes(lens, g.needs, g.lastCell);
  const std::size_t affordable = lineBytes > 0 ? budgetBytes / lineBytes : 0;
  g.keptLines = static_cast<int>(std::clamp<long long>(
      std::min<long long>(static_cast<long long>(affordable) - 1, mirrored + 1), 0, 1 << 20));
  const std::size_t rows = static_cast<std::size_t>(g.keptLines) + 1;
  const std::size_t entries = rows * static_cast<std::size_t>(g.rowLength);
  g.radial.assign(entries, RadialGeometry{});
  g.azimuthArc.assign(g.needs.azimuth ? entries : 0, 0.0L);
  g.falloff.assign(g.needs.falloff ? entries : 0, 1.0);
  g.horizon.assign(g.needs.horizon ? entries : 0, HorizonLatitude{});
  g.filled.assign(rows, 0);
  g.lastAngle = SymmetricGeometry::LastAngle{};
  g.line = 0;
  g.rowStart = static_cast<std::size_t>(g.keptLines) * static_cast<std::size_t>(g.rowLength);
}

void beginSymmetricLine(SymmetricGeometry& g, int d) {
  const int dy = static_cast<int>(g.lens.imageCentreY) - d;
  const int ady = dy < 0 ? -dy : dy;
  g.line = d;
  g.v = vOf(g.lens, d);
  const long double lv = g.v;
  g.vSquared = lv * lv;
  const bool kept = ady < g.keptLines;
  const std::size_t row = kept ? static_cast<std::size_t>(ady) : static_cast<std::size_t>(g.keptLines);
  g.rowStart = row * static_cast<std::size_t>(g.rowLength);
  if (kept && g.filled[row]) return;

  const double absV = std::fabs(g.v);
  for (int adx = g.lowDx; adx <= g.highDx; ++adx) {
    const std::size_t at = g.rowStart + static_cast<std::size_t>(adx);
    const double u = g.uOfDx[static_cast<std::size_t>(adx)];
    // The mirror entry (|dx|, |dy|) = (ady, adx) of a kept line, when there is one.
    if (g.swapSymmetric && adx != ady && adx < g.keptLines && g.filled[static_cast<std::size_t>(adx)] &&
        ady >= g.lowDx && ady <= g.highDx) {
      const std::size_t from = static_cast<std::size_t>(adx) * static_cast<std::size_t>(g.rowLength) +
                               static_cast<std::size_t>(ady);
      g.radial[at] = g.radial[from];
      if (g.needs.falloff) g.falloff[at] = g.falloff[from];
      if (g.needs.horizon) g.horizon[at] = g.horizon[from];
    } else {
      evaluateEntry(g, at, adx, ady);
    }
    azimuthArcOf(g, at, u, absV);
  }
  if (kept) g.filled[row] = 1;
}

void symmetricCellGeometry(const SymmetricGeometry& g, int x, PointGeometry& pg) {
  const std::size_t at = entryOfCell(g, x);
  const RadialGeometry& r = g.radial[at];
  pg.offAxisRadius = r.offAxisRadius;
  pg.centreDistance = r.centreDistance;
  pg.offAxisAngle = r.offAxisAngle;
  pg.offAxisAngleDeg = r.offAxisAngleDeg;
  pg.solidAngleDivisor = r.solidAngleDivisor;
  pg.cosOffAxis = r.cosOffAxis;
  pg.sqmWeight = r.sqmWeight;
  if (!g.needs.azimuth) return;
  const double u = g.uOfCell[static_cast<std::size_t>(x)];
  pg.imageAzimuth = azimuthFromArc(u, g.v, g.azimuthArc[at]);
  if (!g.needs.horizon) return;
  horizonDirectionOf(g.lens, pg.imageAzimuth, g.horizon[at], pg.horizonLongitude,
                     pg.horizonLatitude);
}
