// Sine and cosine of angles between pi/4 and 3 pi/4 without the multiprecision
// argument reduction of the library's sinl and cosl, and the test that decides
// whether a double formed from them is the one the library's values give.
//
// The library reduces every |a| > pi/4 through its general multiprecision
// routine, which costs more than the sine and cosine themselves. For
// pi/4 < a < 3 pi/4 one subtraction of pi/2, held in three parts, does the same
// job: a - P1 is exact (the two lie within a factor of 2 of each other), and
// the two-part remainder r + rLow of subtracting P2 is exact too. The
// library's sincosl of the small r then needs no reduction, and the first-order
// terms of rLow - P3 correct its results:
//   sin a = cos(r + e) = cos r - e sin r,   cos a = -sin(r + e) = -(sin r + e cos r).
// The second-order terms are below 2^-128, so each result is within E + 1
// units of 2^-63 (relative) of the true value, E being the library's own error
// on the small argument (its documented bound is 1 to 2 units of the last
// place).
//
// A value so computed is not always the library's bit for bit. The caller
// therefore rounds to double only what lies well inside one double's rounding
// interval (roundsAlike): when the library's value and this one are both
// within the bound of the true value, both round to the same double. The bounds
// the callers pass allow the library an error of at least 7 units of the last
// place, several times its documented bound; a value nearer than that to the
// edge of a double's interval goes back to the library's own sinl and cosl.
#pragma once

struct SinCos {
  long double sine = 0.0L;
  long double cosine = 1.0L;
};

// The long double nearest pi/2, half of it and three halves of it: the range
// sinCosAboveQuarter takes is kReducedLow < a < kReducedHigh.
inline constexpr long double kReducedHalfPi = 0xc90fdaa22168c235p-63L;
inline constexpr long double kReducedLow = kReducedHalfPi / 2.0L;
inline constexpr long double kReducedHigh = 3.0L * kReducedHalfPi / 2.0L;

// sin a and cos a for kReducedLow < a < kReducedHigh, each within E + 1 units
// of 2^-63 of its true value (relative). False outside that range and within
// 2^-30 of pi/2, where the caller takes the library's values.
bool sinCosAboveQuarter(long double a, SinCos& out);
// The same for one of the two, with one call of the library instead of two.
bool sineAboveQuarter(long double a, long double& sine);
bool cosineAboveQuarter(long double a, long double& cosine);

// Whether every value within bound of y (bound > 0, at least a few units of
// y's last place) rounds to the same double as y: the ends of that interval
// round to the same double, and rounding to nearest is monotonic.
inline bool roundsAlike(long double y, long double bound) {
  return static_cast<double>(y - bound) == static_cast<double>(y + bound);
}

// 2^-63: the unit of the error bounds, an upper bound of one long double unit
// in the last place relative to the value.
inline constexpr long double kUnit63 = 0x1p-63L;

// The bound a single reduced sine or cosine is rounded with: it differs from
// the library's value by at most 2E + 1 units of 2^-63 (relative), so 32 units
// cover a library error E of up to 15 units of the last place.
inline constexpr long double kSineCosineBound = 32.0L * kUnit63;
