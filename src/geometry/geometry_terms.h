// Constants and small steps shared by the point geometry of single cells and
// that of whole double lines, so that both give the same bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace geometry_terms {

inline constexpr long double kPi = 3.14159265358979323846264338327950288L;
inline constexpr long double kHalfPi = kPi / 2.0L;
inline constexpr long double kThreeHalvesPi = 3.0L * kPi / 2.0L;
inline constexpr long double kTwoPi = 2.0L * kPi;

// Sky-quality-meter response: 10^(-(0.5 t + 2.25 t^2) / 2.5), with the
// logarithm of 10 as the meter's makers wrote it.
inline constexpr long double kLn10Meter = 2.302585093L;

inline double stored(long double x) { return static_cast<double>(x); }

// Distance from the centre in cells: rounded half to even and kept in 16 bits
// (its low 16 bits when it is larger, 0 when it is not a number). rint rounds
// as nearbyint does and only raises the inexact flag, which nothing reads; it
// is much faster.
inline std::uint16_t centreDistanceOf(long double dx, long double dy) {
  long double r = std::rint(std::sqrt(dx * dx + dy * dy));
  if (!(r < 65536.0L)) {
    if (std::isnan(r) || std::isinf(r)) return 0;
    r = std::fmod(r, 65536.0L);
  }
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(r));
}

// centreDistanceOf for whole cells: dx and dy integers, and dy halved in the
// fuji layout, so that the distance is sqrt(m) / 2 with m = 4 dx^2 + dy^2 there
// and sqrt(m) with m = dx^2 + dy^2 otherwise. The same number, with a double
// square root and no long double, for every m below 2^40:
// - m is exact in both; when sqrt(m) is a whole number, both square roots are
//   exact, and a half-way distance (fuji, m an odd square) is rounded to even
//   by both;
// - otherwise sqrt(m) lies at least 1 / (2 sqrt(m) + 1) > 2^-22 from every
//   whole number and 2^-24 from every half (m is not a square, (k + 1/2)^2 is
//   no whole number), while either square root is within 2^-33 of it, so both
//   round to the same whole number.
// Adding and taking away 2^52 rounds a double below 2^51 to the nearest whole
// number, ties to even, as rint does.
inline std::uint16_t centreDistanceOfCells(long long dx, long long dy, bool fuji) {
  const long long m = fuji ? 4 * dx * dx + dy * dy : dx * dx + dy * dy;
  if (m >= (1LL << 40)) {
    const long double ldx = static_cast<long double>(dx);
    const long double ldy = static_cast<long double>(dy);
    return centreDistanceOf(ldx, fuji ? ldy / 2.0L : ldy);
  }
  double root = std::sqrt(static_cast<double>(m));
  if (fuji) root /= 2.0;
  const double whole = (root + 0x1p52) - 0x1p52;
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(whole) & 0xffffu);
}

}  // namespace geometry_terms
