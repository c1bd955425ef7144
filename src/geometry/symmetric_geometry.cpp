// Point geometry of whole double lines, shared by the cells with the same
// distances |dx| and |dy| from the image centre.
#include "geometry/symmetric_geometry.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <limits>

#include "geometry/geometry_terms.h"
#include "geometry/reduced_sincos.h"

namespace {

using namespace geometry_terms;

// The fields some reader takes.
bool keepsAngle(const GeometryFields& needs) {
  return !needs.inPlace || needs.band || needs.cylinder || needs.angle;
}
bool keepsCellFields(const GeometryFields& needs) { return !needs.inPlace; }

std::size_t bytesPerEntry(const GeometryFields& needs) {
  std::size_t bytes = sizeof(LightGeometry) + 1;  // and its mark of a kept entry filled
  if (keepsAngle(needs)) bytes += sizeof(double);
  if (keepsCellFields(needs)) bytes += 2 * sizeof(double) + sizeof(std::uint16_t);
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
  RadialGeometry r;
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
      pg.offAxisAngleDeg = fresh.offAxisAngleDeg;
      last.falloff = falloffCompensatedAt(pg) ? falloffFactor(lens, pg) : 1.0;
    }
  }
  const RadialGeometry& a = last.results;
  g.light[at] = LightGeometry{a.cosOffAxis, a.sqmWeight, a.solidAngleDivisor};
  if (keepsAngle(g.needs)) g.offAxisAngle[at] = a.offAxisAngle;
  if (keepsCellFields(g.needs)) {
    g.offAxisRadius[at] = r.offAxisRadius;
    g.offAxisAngleDeg[at] = a.offAxisAngleDeg;
    g.centreDistance[at] = r.centreDistance;
  }
  if (g.needs.horizon) g.horizon[at] = last.horizon;
  if (g.needs.falloff) {
    if (lens.fujiLayout) {
      PointGeometry pg;
      pg.centreDistance = r.centreDistance;
      pg.offAxisAngleDeg = a.offAxisAngleDeg;
      g.falloff[at] = falloffCompensatedAt(pg) ? falloffFactor(lens, pg) : 1.0;
    } else {
      g.falloff[at] = last.falloff;
    }
  }
}

// Entry from, of another line with the same rho, as entry at (all but the
// azimuth's arc, which they do not share).
void copyEntry(SymmetricGeometry& g, std::size_t at, std::size_t from) {
  g.light[at] = g.light[from];
  if (keepsAngle(g.needs)) g.offAxisAngle[at] = g.offAxisAngle[from];
  if (keepsCellFields(g.needs)) {
    g.offAxisRadius[at] = g.offAxisRadius[from];
    g.offAxisAngleDeg[at] = g.offAxisAngleDeg[from];
    g.centreDistance[at] = g.centreDistance[from];
  }
  if (g.needs.falloff) g.falloff[at] = g.falloff[from];
  if (g.needs.horizon) g.horizon[at] = g.horizon[from];
}

// Bytes of the azimuth's arcs of a kept line of rowLength entries.
std::size_t arcBytesPerLine(const GeometryFields& needs, int rowLength) {
  return (needs.azimuth || needs.horizon) ? static_cast<std::size_t>(rowLength) * sizeof(long double)
                                          : 0;
}

// The image azimuth of (u, v), u not 0, before it is kept as a double: the arc
// atan(|v| / |u|) moved into the quadrant of u and v.
long double turnedArc(double u, double v, long double arc) {
  long double t = (std::signbit(u) != std::signbit(v)) ? -arc : arc;
  if (u < 0.0) {
    t += kPi;
  } else if (v < 0.0) {
    t += kTwoPi;
  }
  return t;
}

// Whether arc, within kKernelArcTangentError units of 2^-63 (relative) of the
// true arc tangent, gives the same image azimuth as the library's arc tangent
// in each quadrant: turnedArc makes it arc, pi - arc, pi + arc or 2 pi - arc,
// each at least the arc (which is at most pi/2), with one rounding that may
// differ by one more unit; every one of them must round to the same double as
// whatever lies that near it. (With v = -0 the arc is 0 from both.)
bool arcServesEveryQuadrant(long double arc) {
  constexpr long double kUnits = kKernelArcTangentError + kLibraryError + 1.0L;
  for (const double u : {1.0, -1.0}) {
    for (const double v : {1.0, -1.0}) {
      const long double t = turnedArc(u, v, arc);
      if (!roundsAlike(t, alikeBound(t, kUnits))) return false;
    }
  }
  return true;
}

// The window's reach (needs.azimuthWindow): for each form turnedArc makes of
// an arc (arc, pi - arc, pi + arc, 2 pi - arc), the arcs whose form lies in the
// window widened by 1e-9 rad, as a span of their tangent |v| / |u| (tan grows
// with the arc). The margin lies far beyond the roundings of the arc (within
// 1e-17 of atan(|v| / |u|)), of the form and of the kept azimuth (half a unit
// of a double below 2 pi), and of the spans' own ends.
void prepareWindowReach(SymmetricGeometry& g) {
  constexpr long double kMargin = 1e-9L;
  SymmetricGeometry::WindowReach& reach = g.windowReach;
  reach = {};
  reach.active = true;
  const long double low = g.needs.windowLow;
  const long double high = g.needs.windowHigh;
  struct Span {
    long double low, high;
  };
  const Span window[2] = {{low - kMargin, g.needs.windowWraps ? kTwoPi + kMargin : high + kMargin},
                          {-kMargin, high + kMargin}};
  const int windowSpans = g.needs.windowWraps ? 2 : 1;
  for (int w = 0; w < windowSpans; ++w) {
    const Span arcs[4] = {{window[w].low, window[w].high},
                          {kPi - window[w].high, kPi - window[w].low},
                          {window[w].low - kPi, window[w].high - kPi},
                          {kTwoPi - window[w].high, kTwoPi - window[w].low}};
    for (const Span& a : arcs) {
      const long double from = std::max(a.low, 0.0L);
      const long double to = std::min(a.high, kHalfPi);
      if (from > to) continue;
      const auto at = static_cast<std::size_t>(reach.spans++);
      reach.low[at] = from > 0.0L ? std::tan(from) : -1.0L;
      reach.high[at] = to < kHalfPi ? std::tan(to) : std::numeric_limits<long double>::infinity();
    }
  }
}

// Whether an arc of tangent q may give a direction in the window.
bool mayReachWindow(const SymmetricGeometry::WindowReach& reach, long double q) {
  for (int i = 0; i < reach.spans; ++i)
    if (q >= reach.low[i] && q <= reach.high[i]) return true;
  return false;
}

// The azimuth's arc tangent, which (|dx|, |dy|) and (|dy|, |dx|) do not share:
// the kernel's where it gives every cell the library's azimuth, else the
// library's; not a number where the window's reach leaves the entry out.
void azimuthArcOf(SymmetricGeometry& g, std::size_t at, double u, double v) {
  if (u == 0.0) {
    g.azimuthArc[at] = 0.0L;
    return;
  }
  const long double q = static_cast<long double>(std::fabs(v)) / static_cast<long double>(std::fabs(u));
  if (g.windowReach.active && !mayReachWindow(g.windowReach, q)) {
    g.azimuthArc[at] = std::numeric_limits<long double>::quiet_NaN();
    return;
  }
  long double arc;
  if (kernelArcTangent(q, arc) && arcServesEveryQuadrant(arc)) {
    g.azimuthArc[at] = arc;
    return;
  }
  g.azimuthArc[at] = std::atan(q);
}

// rho of entry |dx| of a line whose v has the square vSquared, as
// radiusAndDistanceOf forms it.
double radiusOf(const SymmetricGeometry& g, int adx, long double vSquared) {
  return stored(std::sqrt(g.uSquared[static_cast<std::size_t>(adx)] + vSquared));
}

// The largest |dx| of the line at v with an entry of its own: with the
// entries beyond the fisheye model's edge shared, the first |dx| whose rho
// lies there (rho never decreases with |dx|), and highDx otherwise.
int edgeOf(const SymmetricGeometry& g, double v) {
  if (!g.sharedBeyondEdge || g.highDx < g.lowDx) return g.highDx;
  const long double lv = v;
  const long double vSquared = lv * lv;
  int low = g.lowDx, high = g.highDx + 1;  // the first such |dx| lies in low .. high
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (radiusOf(g, mid, vSquared) >= kFisheyeEdgeRadius)
      high = mid;
    else
      low = mid + 1;
  }
  return std::min(low, g.highDx);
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
  return stored(turnedArc(u, v, arc));
}

void horizonDirectionOf(const LensModel& lens, double imageAzimuth, const HorizonLatitude& h,
                        double& longitude, double& latitude) {
  const double lon = stored(kHalfPi + static_cast<long double>(imageAzimuth) -
                            static_cast<long double>(lens.horizonAzimuth));
  // unitVector(-lon, latitude), with the latitude's sine and cosine at hand.
  Vector3 vec;
  vec.v[2] = h.sine;
  scaledCosSin(h.cosine, -lon, vec.v[0], vec.v[1]);
  rotateVector(lens.fixedRotation, vec);
  vectorAngles(vec, longitude, latitude);
  longitude = stored(kTwoPi - static_cast<long double>(longitude));
}

std::size_t symmetricLineBytes(const LensModel& lens, const GeometryFields& needs, int lastCell) {
  const int cx = lens.imageCentreX;
  const int high = std::max(std::abs(cx), std::abs(lastCell - cx));
  const int low = (cx >= 0 && cx <= lastCell) ? 0 : std::min(std::abs(cx), std::abs(lastCell - cx));
  const int rowLength = std::max(high - low + 1, 0);
  return static_cast<std::size_t>(rowLength) * bytesPerEntry(needs) + arcBytesPerLine(needs, rowLength);
}

void setupSymmetricGeometry(SymmetricGeometry& g, const LensModel& lens, const GeometryFields& needs,
                            int lastCell, int doubleLines, std::size_t budgetBytes) {
  g.lens = lens;
  g.needs = needs;
  if (g.needs.horizon) g.needs.azimuth = true;
  g.windowReach = {};
  if (g.needs.azimuth && g.needs.azimuthWindow && !g.needs.horizon) prepareWindowReach(g);
  g.lastCell = std::max(lastCell, -1);
  const int cx = lens.imageCentreX;
  const int cy = lens.imageCentreY;
  g.highDx = std::max(std::abs(cx), std::abs(g.lastCell - cx));
  g.lowDx = (cx >= 0 && cx <= g.lastCell) ? 0 : std::min(std::abs(cx), std::abs(g.lastCell - cx));
  if (g.lastCell < 0) g.highDx = g.lowDx - 1;
  g.rowLength = g.highDx - g.lowDx + 1;
  g.swapSymmetric = !lens.fujiLayout && lens.cellAngleX == lens.cellAngleY;
  // Every reader takes only results of theta, which beyond the fisheye edge
  // are one and the same (rho never decreases with |dx| for finite angles).
  g.sharedBeyondEdge = g.needs.inPlace && !g.needs.azimuth &&
                       !(g.needs.falloff && lens.fujiLayout) && fisheyeLensModel(lens) &&
                       std::isfinite(lens.cellAngleX) && std::isfinite(lens.cellAngleY);
  g.uOfCell.resize(static_cast<std::size_t>(g.lastCell + 1));
  for (int x = 0; x <= g.lastCell; ++x) g.uOfCell[static_cast<std::size_t>(x)] = uOf(lens, x);
  const std::size_t dxCount = static_cast<std::size_t>(std::max(g.highDx + 1, 0));
  g.uOfDx.resize(dxCount);
  g.uSquared.resize(dxCount);
  for (int adx = 0; adx <= g.highDx; ++adx) {
    const double u = stored(static_cast<long double>(adx) * static_cast<long double>(lens.cellAngleX));
    const long double lu = u;
    g.uOfDx[static_cast<std::size_t>(adx)] = u;
    g.uSquared[static_cast<std::size_t>(adx)] = lu * lu;
  }

  // A line at |dy| serves a later one when both d = cy - |dy| and d = cy + |dy|
  // lie in 1 .. doubleLines, or, with the swap, when a line at |dy'| = |dx|
  // lies beyond it: the lines 0 .. useful - 1 are worth keeping.
  const int mirrored = std::min(cy - 1, doubleLines - cy);
  const int farthest = std::max(cy - 1, doubleLines - cy);
  // The smallest |dy| of a line of the frame: a line nearer the centre (when
  // it lies outside the frame) serves nothing.
  const int nearest = cy < 1 ? 1 - cy : (cy > doubleLines ? cy - doubleLines : 0);
  g.swapRange = g.swapSymmetric ? std::min(g.highDx, farthest) : -1;
  const int swapRange = g.swapRange;
  int useful = std::max(mirrored, 0) + 1;
  if (g.swapSymmetric) useful = std::max(useful, swapRange + 1);
  useful = std::clamp(useful, 0, 1 << 20);

  // Kept line n holds the entries of |dx| = firstOfLine .. lastOfLine; with the
  // swap, for n up to swapRange, only those of |dx| >= n (the others it finds
  // in kept line |dx|). The entries of |dx| and n both up to swapRange serve up
  // to four cells each, the others two: these lines are kept with those first,
  // as far as the budget allows, then extended to their edge while it allows.
  const std::size_t entryBytes = bytesPerEntry(g.needs);
  const std::size_t arcBytes = arcBytesPerLine(g.needs, std::max(g.rowLength, 0));
  const std::size_t scratch = static_cast<std::size_t>(std::max(g.rowLength, 0));
  std::size_t bytes = scratch * entryBytes;
  g.firstOfLine.clear();
  g.lastOfLine.clear();
  g.edgeOfLine.clear();
  for (int n = 0; n < useful && g.rowLength > 0; ++n) {
    const int edge = edgeOf(g, vOf(lens, cy - n));
    const bool triangle = n <= swapRange;
    const int first = triangle ? std::max(n, g.lowDx) : g.lowDx;
    const int last =
        n < nearest ? first - 1 : std::max(triangle ? std::min(edge, swapRange) : edge, first - 1);
    const std::size_t line = static_cast<std::size_t>(last - first + 1) * entryBytes + arcBytes;
    if (bytes + line > budgetBytes) break;
    bytes += line;
    g.firstOfLine.push_back(first);
    g.lastOfLine.push_back(last);
    g.edgeOfLine.push_back(edge);
  }
  g.keptLines = static_cast<int>(g.firstOfLine.size());
  for (int n = 0; n < g.keptLines && g.keptLines == useful; ++n) {
    const std::size_t i = static_cast<std::size_t>(n);
    if (n < nearest) continue;
    const int last = std::max(g.edgeOfLine[i], g.lastOfLine[i]);
    const std::size_t more = static_cast<std::size_t>(last - g.lastOfLine[i]) * entryBytes;
    if (bytes + more > budgetBytes) break;
    bytes += more;
    g.lastOfLine[i] = last;
  }
  g.rowOffset.assign(static_cast<std::size_t>(g.keptLines), 0);
  std::size_t entries = scratch;  // the current line's row comes first
  for (std::size_t i = 0; i < g.rowOffset.size(); ++i) {
    g.rowOffset[i] = entries;
    entries += static_cast<std::size_t>(g.lastOfLine[i] - g.firstOfLine[i] + 1);
  }
  g.light.assign(entries, LightGeometry{});
  const bool cellFields = keepsCellFields(g.needs);
  g.offAxisRadius.assign(cellFields ? entries : 0, 0.0);
  g.offAxisAngle.assign(keepsAngle(g.needs) ? entries : 0, 0.0);
  g.lineRadius.assign(g.needs.inPlace && (g.needs.band || g.needs.cylinder) ? scratch : 0, 0.0);
  g.offAxisAngleDeg.assign(cellFields ? entries : 0, 0.0);
  g.centreDistance.assign(cellFields ? entries : 0, 0);
  g.azimuthArc.assign(g.needs.azimuth ? scratch : 0, 0.0L);
  g.keptArcs.assign(g.needs.azimuth ? scratch * static_cast<std::size_t>(g.keptLines) : 0, 0.0L);
  g.falloff.assign(g.needs.falloff ? entries : 0, 1.0);
  g.horizon.assign(g.needs.horizon ? entries : 0, HorizonLatitude{});
  g.entryFilled.assign(entries, 0);
  g.arcsFilled.assign(static_cast<std::size_t>(g.keptLines), 0);
  g.lastAngle = SymmetricGeometry::LastAngle{};
  g.line = 0;
  g.rowStart = 0;
  g.rowEdge = g.highDx;
}

void beginSymmetricLine(SymmetricGeometry& g, int d) {
  const int dy = static_cast<int>(g.lens.imageCentreY) - d;
  const int ady = dy < 0 ? -dy : dy;
  g.line = d;
  g.v = vOf(g.lens, d);
  const long double lv = g.v;
  g.vSquared = lv * lv;
  const bool kept = ady < g.keptLines;
  g.rowStart = 0;
  g.rowEdge = kept ? g.edgeOfLine[static_cast<std::size_t>(ady)] : edgeOf(g, g.v);

  // Each entry of the line's row from the kept entry of its key (|dx|, |dy|),
  // or (max, min) of the two with the swap, when there is one: taken from it
  // when filled, else evaluated and stored there too.
  for (int adx = g.lowDx; adx <= g.rowEdge; ++adx) {
    const std::size_t at = static_cast<std::size_t>(adx - g.lowDx);
    const bool swapped = adx < ady && ady <= g.swapRange;
    const int n = swapped ? adx : ady;
    const int m = swapped ? ady : adx;
    const std::size_t i = static_cast<std::size_t>(n);
    if (n < g.keptLines && m >= g.firstOfLine[i] && m <= g.lastOfLine[i]) {
      const std::size_t from = g.rowOffset[i] + static_cast<std::size_t>(m - g.firstOfLine[i]);
      if (g.entryFilled[from]) {
        copyEntry(g, at, from);
      } else {
        evaluateEntry(g, at, adx, ady);
        copyEntry(g, from, at);
        g.entryFilled[from] = 1;
      }
    } else {
      evaluateEntry(g, at, adx, ady);
    }
  }
  if (!g.lineRadius.empty()) {
    for (int adx = g.lowDx; adx <= g.highDx; ++adx)
      g.lineRadius[static_cast<std::size_t>(adx - g.lowDx)] = radiusOf(g, adx, g.vSquared);
  }
  if (!g.needs.azimuth) return;
  const std::size_t count = static_cast<std::size_t>(g.rowEdge - g.lowDx + 1);
  long double* keptRow = kept ? &g.keptArcs[static_cast<std::size_t>(ady) * static_cast<std::size_t>(g.rowLength)] : nullptr;
  if (kept && g.arcsFilled[static_cast<std::size_t>(ady)]) {
    std::copy(keptRow, keptRow + count, g.azimuthArc.begin());
    return;
  }
  const double absV = std::fabs(g.v);
  for (int adx = g.lowDx; adx <= g.rowEdge; ++adx) {
    azimuthArcOf(g, static_cast<std::size_t>(adx - g.lowDx), g.uOfDx[static_cast<std::size_t>(adx)],
                 absV);
  }
  if (kept) {
    std::copy(g.azimuthArc.begin(), g.azimuthArc.begin() + static_cast<std::ptrdiff_t>(count), keptRow);
    g.arcsFilled[static_cast<std::size_t>(ady)] = 1;
  }
}

void symmetricCellGeometry(const SymmetricGeometry& g, int x, PointGeometry& pg) {
  assert(!g.needs.inPlace);
  const std::size_t at = entryOfCell(g, x);
  const LightGeometry& l = g.light[at];
  pg.offAxisRadius = g.offAxisRadius[at];
  pg.centreDistance = g.centreDistance[at];
  pg.offAxisAngle = g.offAxisAngle[at];
  pg.offAxisAngleDeg = g.offAxisAngleDeg[at];
  pg.solidAngleDivisor = l.solidAngleDivisor;
  pg.cosOffAxis = l.cosOffAxis;
  pg.sqmWeight = l.sqmWeight;
  if (!g.needs.azimuth) return;
  const double u = g.uOfCell[static_cast<std::size_t>(x)];
  pg.imageAzimuth = azimuthFromArc(u, g.v, g.azimuthArc[at]);
  if (!g.needs.horizon) return;
  horizonDirectionOf(g.lens, pg.imageAzimuth, g.horizon[at], pg.horizonLongitude,
                     pg.horizonLatitude);
}
