// Sine and cosine, the exponential and the arc tangent in extended precision
// on the small ranges the point geometry needs, each with a proven bound of its
// error, and the test that decides whether a double formed from such values is
// the one the library's functions give.
//
// The library's sinl, cosl, expl and atanl are general entry points, each a few
// hundred cycles of x87 code. These kernels take a point of a small table of
// correctly rounded values (sin and cos at i/64, 2^(j/32), atan at i/64) and
// a short Taylor polynomial of the small remainder. The error bounds, worked out
// in extended_kernels.cpp, are in units of 2^-63 relative to the true value:
// an upper bound of one long double unit in the last place.
//
// A value so computed is not always the library's bit for bit. A caller
// therefore rounds to double only what lies well inside one double's rounding
// interval (roundsAlike): the library's value lies within its own error of the
// true value, this one within its bound, so both lie within the sum of the two
// of this one; when that whole interval rounds to one double, so does the
// library's value. The library's error is taken as at most kLibraryError
// units, several times the 1 to 2 units of the last place its makers document
// for sinl, cosl, expl and atanl on x86-64. A value nearer than that to the
// edge of a double's interval goes to the library's own function.
#pragma once

struct SinCos {
  long double sine = 0.0L;
  long double cosine = 1.0L;
};

// 2^-63: the unit of the error bounds.
inline constexpr long double kUnit63 = 0x1p-63L;

// The error bound assumed of the library's sinl, cosl, sincosl, expl and
// atanl, in units of 2^-63 relative.
inline constexpr long double kLibraryError = 8.0L;

// Bounds of the kernels below, in units of 2^-63 relative to the true value.
inline constexpr long double kKernelSinCosError = 4.0L;
inline constexpr long double kKernelExpError = 2.0L;
inline constexpr long double kKernelArcTangentError = 4.0L;

// sin x and cos x for |x| <= kKernelSinCosLimit (a little above pi/4); false
// beyond.
inline constexpr long double kKernelSinCosLimit = 0.8L;
bool kernelSinCos(long double x, SinCos& out);

// e^x for kKernelExpLow <= x <= 0; false outside.
inline constexpr long double kKernelExpLow = -64.0L;
bool kernelExp(long double x, long double& out);

// atan x for 0 <= x <= kKernelArcTangentHigh; false outside.
inline constexpr long double kKernelArcTangentHigh = 1.125L;
bool kernelArcTangent(long double x, long double& out);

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
