// Sine and cosine, the exponential, the arc tangent and the arc sine in
// extended precision on the ranges the point geometry needs, each with a proven
// bound of its error, and the test that decides whether a double formed from
// such values is the one the library's functions give.
//
// The library's sinl, cosl, expl and atanl are general entry points, each a few
// hundred cycles of x87 code. These kernels take a point of a small table of
// correctly rounded values (sin and cos at i/64, 2^(j/256), atan at i/64, the
// Taylor coefficients of asin at i/128) and a short Taylor polynomial of the
// small remainder. The error bounds, worked out beside each kernel below, are
// in units of 2^-63 relative to the true value: an upper bound of one long
// double unit in the last place.
//
// A value so computed is not always the library's bit for bit. A caller
// therefore rounds to double only what lies well inside one double's rounding
// interval (roundsAlike): the library's value lies within its own error of the
// true value, this one within its bound, so both lie within the sum of the two
// of this one; when that whole interval rounds to one double, so does the
// library's value. The library's error is taken as at most kLibraryError
// units, several times the 1 to 2 units of the last place its makers document
// for sinl, cosl, expl and atanl on x86-64 (tests/geometry checks the library
// against 113-bit references too). A value nearer than that to the edge of a
// double's interval goes to the library's own function.
#pragma once

#include <bit>
#include <cstdint>

#include "geometry/extended_tables.h"

// 2^-63: the unit of the error bounds.
inline constexpr long double kUnit63 = 0x1p-63L;

// The error bound assumed of the library's sinl, cosl, sincosl, expl and
// atanl, in units of 2^-63 relative.
inline constexpr long double kLibraryError = 8.0L;

// Bounds of the kernels below, in units of 2^-63 relative to the true value.
inline constexpr long double kKernelSinCosError = 4.0L;
inline constexpr long double kKernelExpError = 2.0L;
inline constexpr long double kKernelArcTangentError = 5.0L;
inline constexpr long double kKernelArcSineError = 4.0L;

// sin x and cos x for |x| <= kKernelSinCosLimit (a little above pi/4); false
// beyond.
inline constexpr long double kKernelSinCosLimit = 0.8L;

// e^x for kKernelExpLow <= x <= 0; false outside.
inline constexpr long double kKernelExpLow = -64.0L;

// atan x for x >= 0 (up to kKernelArcTangentHigh from the table, beyond it as
// pi/2 - atan(1/x)); false for negative x and not a number.
inline constexpr long double kKernelArcTangentHigh = 1.125L;

// asin x for 0 <= x <= kKernelArcSineHigh; false outside.
inline constexpr long double kKernelArcSineHigh = 0.717L;

// Whether every value within bound of y (bound > 0, at least a few units of
// y's last place) rounds to the same double as y: the ends of that interval
// round to the same double, and rounding to nearest is monotonic. Computing
// the ends rounds them by at most half a unit of y's last place, which the
// callers' bounds hold one unit in reserve for.
inline bool roundsAlike(long double y, long double bound) {
  return static_cast<double>(y - bound) == static_cast<double>(y + bound);
}

// The bound for rounding a value that differs from the library's by at most
// `units` units of 2^-63 relative, with the one unit kept for the test itself.
inline long double alikeBound(long double y, long double units) {
  return (y < 0.0L ? -y : y) * ((units + 1.0L) * kUnit63);
}

// Notation of the error bounds below: u = 2^-64, the largest relative rounding
// error of one long double operation (half a unit in the last place), and
// v = 2^-53, that of one double operation; the bounds above are in units of
// 2u = 2^-63. Each long double table value is within u of its true value,
// each double one within u + v. Every polynomial is the Taylor polynomial, whose
// truncation error is below its first term left out (the series alternate with
// falling terms, or, for the exponential, their sum is below twice that term).
//
// The leading terms, which need every bit, are long double operations; the
// higher-order terms, below 2^-14 of the result, are double operations, whose
// error of a few v of them stays below 2^-64 of the result. The double
// operations are several times faster than the x87 ones.

// The largest index the kernels take lies in the tables.
static_assert(kKernelSinCosLimit * 64.0L + 0.5L < 53.0L);
static_assert(kKernelArcTangentHigh * 64.0L + 0.5L < 73.0L);
static_assert(kKernelArcSineHigh * 128.0L + 0.5L < 93.0L);

namespace extended_tables {
// The whole number nearest a long double below 2^62 in magnitude (ties to
// even): adding 1.5 x 2^63 leaves no fraction bits, and taking it away again is
// exact. The sum stays in the x87 registers, so the reduced argument needs no
// round trip through a double; the table index is read from the whole number.
inline long double nearestWhole(long double x) { return (x + 0x1.8p63L) - 0x1.8p63L; }
inline int indexOf(long double whole) { return static_cast<int>(static_cast<double>(whole)); }
}  // namespace extended_tables

// sin x and cos x, x = T + d with T = i/64 the nearest table point to |x| and
// |d| <= 1/128:
//   sin x = S + (C d + [S (cos d - 1) + C (sin d - d)]),
//   cos x = C + ([C (cos d - 1) - S (sin d - d)] - S d),
// with S and C the table's sin T and cos T, the brackets in double.
// - d = |x| - T is exact: for i >= 1, T/2 <= |x| <= 2T (Sterbenz); for i = 0,
//   d = |x|. dd, d rounded to double, is within v |d|.
// - sin d - d = dd z (-1/6 + z (1/120 - z / 5040)), z = dd^2: truncation below
//   d^9/9! < 2^-74 |d|, and below 2^-16.5 |d|, so a few v of it are below
//   0.01 u |d|.
// - cos d - 1 = z (-1/2 + z (1/24 - z / 720)): truncation below d^8/8! < 2^-71;
//   it is below 2^-15, and within 5 v of it (dd twice, z, the two last
//   operations): 5 v 2^-15 < 0.32 u. Times S_d (u + v) and rounded (v): the
//   bracket is within 0.45 u S + 0.1 u |d| of its true value.
// Sine: the error is at most u |sin x| (last rounding) + u S (table) +
//   0.45 u S + 0.1 u |d| (the bracket) + 2 u C |d| (table, product) +
//   u |C d + [...]| (the sum). For i = 0, S = 0 and C = 1: below 1.2 u. For
//   i >= 1, |x| >= (i - 1/2)/64 gives S <= 2 sin x and C |d| <= 1.0001 sin x (the
//   worst case, i = 1), so the error is below (1 + 2 + 0.9 + 0.1 + 2 + 1.01) u
//   < 7.1 u: within 4 units.
// Cosine: cos x >= cos 0.82 > 0.68, C <= 1.01 cos x, S |d| < 0.006 and the
//   bracket below 2^-14, so the error is below (1 + 1.01 + 0.46 + 0.03) u: within
//   4 units.
inline bool kernelSinCos(long double x, SinCos& out) {
  const bool negative = x < 0.0L;
  const long double ax = negative ? -x : x;
  if (!(ax <= kKernelSinCosLimit)) return false;
  const long double whole = extended_tables::nearestWhole(ax * 64.0L);
  const long double d = ax - whole * (1.0L / 64.0L);
  const int i = extended_tables::indexOf(whole);
  const double dd = static_cast<double>(d);
  const double z = dd * dd;
  const double sinDLessD = dd * z * (-1.0 / 6.0 + z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
  const double cosDLess1 = z * (-0.5 + z * (1.0 / 24.0 - z * (1.0 / 720.0)));
  const extended_tables::DoubleSinCos& td = extended_tables::kSinCosDoubles[static_cast<std::size_t>(i)];
  const double sineBracket = td.sine * cosDLess1 + td.cosine * sinDLessD;
  const double cosineBracket = td.cosine * cosDLess1 - td.sine * sinDLessD;
  const SinCos& t = extended_tables::kSinCosTable[i];
  const long double sine = t.sine + (t.cosine * d + sineBracket);
  out.cosine = t.cosine + (cosineBracket - t.sine * d);
  out.sine = negative ? -sine : sine;
  return true;
}

// e^x = 2^m 2^(j/256) e^r, with n = 256 m + j the nearest whole number to
// 256 x / ln 2 (to within the rounding of that product) and r = x - n ln2/256:
//   e^x = 2^m (P + (P r + [P (e^r - 1 - r)])), P = 2^(j/256) from the table.
// - ln2/256 = L1 + L2 + L3: L1 has 40 significant bits, so n L1 is exact for
//   |n| < 2^24 (here |n| <= 23637), and x - n L1 is exact (Sterbenz: for n != 0
//   the two lie within a factor 1.5 of each other); L2 is the long double
//   nearest the rest, |L3| < 2^-115. So r is within u |r| + u |n L2| + |n L3|
//   < 2^-73 of x - n ln2/256 (absolute), and |r| < 0.00136.
// - e^r - 1 - r = rd^2 ((1/2 + rd/6) + rd^2 (1/24 + rd/120 + rd^2/720)), rd = r
//   rounded to double: truncation below 2 r^7 / 7! < 2^-78; it is below 2^-20,
//   and within 6 v of it; times P_d (u + v) and rounded (v): the bracket is
//   within 8 v 2^-20 P < 0.02 u P.
// - P r: within 2 u of it (table, product), below 0.003 u P; the two sums:
//   0.002 u P and u of the result; the table: u P. With the result above
//   0.998 P, the error is below 2.03 u (2^-73 for r included), and the scaling
//   by 2^m is exact (m >= -93, far above the smallest normal long double):
//   within 2 units.
inline bool kernelExp(long double x, long double& out) {
  if (!(x >= kKernelExpLow && x <= 0.0L)) return false;
  constexpr long double kL1 = 0xb17217f7d1000000p-72L;
  constexpr long double kL2 = 0xcf79abc9e3b39804p-112L;
  constexpr long double k256OverLn2 = 369.329930467574632284140718336484L;
  const long double ln = extended_tables::nearestWhole(x * k256OverLn2);
  const long double r = (x - ln * kL1) - ln * kL2;
  const int n = extended_tables::indexOf(ln);
  const int j = n & 255;
  const int m = (n - j) / 256;
  const double rd = static_cast<double>(r);
  const double r2 = rd * rd;
  const double eLess1LessR =
      r2 * ((0.5 + rd * (1.0 / 6.0)) +
            r2 * ((1.0 / 24.0 + rd * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));
  const double bracket = extended_tables::kPowerDoubles[static_cast<std::size_t>(j)] * eLess1LessR;
  const long double p = extended_tables::kPowerTable[j];
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + m) << 52);
  out = (p + (p * r + bracket)) * static_cast<long double>(scale);
  return true;
}

// atan x = A + (w + [atan w - w]), A = atan c from the table, c = i/64 the
// nearest table point to x, w = (x - c) / (1 + x c), |w| <= |x - c| <= 1/128.
// - x - c is exact (Sterbenz for i >= 1, x itself for i = 0); 1 + x c and the
//   quotient round three times: w is within 3.01 u |w| of its true value
//   (exact for i = 0).
// - atan w - w = wd z (-1/3 + z (1/5 + z (-1/7 + z / 9))), wd = w rounded to
//   double, z = wd^2: truncation below w^11 / 11 < 2^-73 |w|; it is below
//   2^-15.5 |w|, and within 6 v of it: below 0.25 u |w|.
// - The sums: u |w + [...]| and u |atan x|, and the table u A. For i = 0 that
//   is below 2.3 u. For i >= 1, x >= (i - 1/2)/64 gives A <= 2 atan x and
//   |w| <= 1.0001 atan x (i = 1 is the worst), so the error is below
//   (1 + 2 + 3.02 + 0.26 + 1.01) u < 7.3 u: within 4 units (the table part of
//   kKernelArcTangentError).
inline bool arcTangentFromTable(long double x, long double& out) {
  const long double whole = extended_tables::nearestWhole(x * 64.0L);
  const long double c = whole * (1.0L / 64.0L);
  const long double w = (x - c) / (1.0L + x * c);
  const int i = extended_tables::indexOf(whole);
  const double wd = static_cast<double>(w);
  const double z = wd * wd;
  const double bracket =
      wd * z * (-1.0 / 3.0 + z * (1.0 / 5.0 + z * (-1.0 / 7.0 + z * (1.0 / 9.0))));
  out = extended_tables::kArcTangentTable[i] + (w + bracket);
  return true;
}

// Beyond the table, atan x = (P1 - atan(1/x)) + P2, P1 + P2 = pi/2 to within
// 2^-129 (P1 the long double nearest pi/2, P2 the long double nearest the
// rest): 1/x < 0.889 rounds once (u), which moves atan(1/x) by at most u of it
// (y / ((1 + y^2) atan y) <= 1); that arc tangent is within 7.3 u of its own,
// and below 0.861 of the result (atan x > 0.844); the two sums round once each.
// So the error is below (0.861 (7.3 + 1) + 2) u < 9.2 u: within 5 units.
inline bool kernelArcTangent(long double x, long double& out) {
  if (!(x >= 0.0L)) return false;
  if (x <= kKernelArcTangentHigh) return arcTangentFromTable(x, out);
  constexpr long double kP1 = 0xc90fdaa22168c235p-63L;
  constexpr long double kP2 = -0xece675d1fc8f8cbbp-129L;
  long double a;
  arcTangentFromTable(1.0L / x, a);
  out = (kP1 - a) + kP2;
  return true;
}

// asin x = A + (A' d + [d^2 (A2 + A3 d + ... + A10 d^8)]), the Taylor series about
// c = i/128, the nearest table point to x, with d = x - c, |d| <= 1/256; A and
// A' from the table as long doubles, A2 .. A10 as doubles, the bracket in
// double (Estrin's scheme).
// - d is exact (Sterbenz for i >= 1, x itself for i = 0); dd, d rounded to
//   double, is within v |d|.
// - Truncation: below 2^-72 of asin x over every table point (the series of
//   asin about c converges with ratio 2 |d| / (1 - c) < 0.03; checked with
//   200-bit arithmetic, tools/extended_tables.py).
// - The bracket: A2 d^2 dominates it (|A3 d / A2| < 0.03 and so on), it is below
//   2^-15.5 asin x, and within 6 v of it (dd, the coefficients, the products and
//   sums): below 0.3 u asin x.
// - A' d: 2 u of it (table, product); the two sums: u each; the table's A: u A.
//   For i = 0, A = 0 and A' = 1: below 1.3 u. For i >= 1, x >= (i - 1/2)/128
//   gives A <= 2 asin x and A' |d| <= 1.0001 asin x (i = 1 is the worst), so
//   the error is below (1 + 2 + 2 + 1.01 + 0.3) u < 6.4 u: within 4 units.
inline bool kernelArcSine(long double x, long double& out) {
  if (!(x >= 0.0L && x <= kKernelArcSineHigh)) return false;
  const long double whole = extended_tables::nearestWhole(x * 128.0L);
  const long double d = x - whole * (1.0L / 128.0L);
  const int i = extended_tables::indexOf(whole);
  const extended_tables::ArcSineTerms& t = extended_tables::kArcSineTable[i];
  const double dd = static_cast<double>(d);
  const double d2 = dd * dd;
  const double d4 = d2 * d2;
  const double* a = t.higher;  // a[k] is the coefficient of d^(k + 2)
  const double low = (a[0] + a[1] * dd) + d2 * (a[2] + a[3] * dd);
  const double high = (a[4] + a[5] * dd) + d2 * (a[6] + a[7] * dd);
  const double bracket = d2 * ((low + d4 * high) + (d4 * d4) * a[8]);
  out = t.value + (t.slope * d + bracket);
  return true;
}
