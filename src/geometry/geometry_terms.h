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

}  // namespace geometry_terms
