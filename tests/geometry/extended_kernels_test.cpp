// The extended-precision kernels against 113-bit references (libquadmath):
// each within its stated bound of the true value, and the library's functions
// within the error the rounding tests assume of them, on dense runs and random
// samples of each kernel's whole range, both sides of every table point's
// half-way edge, and the smallest arguments.
#include "geometry/extended_kernels.h"
#include "geometry/reduced_sincos.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// |got - want| in units of 2^-63 relative to want.
long double unitsOff(long double got, __float128 want) {
  if (want == 0) return got == 0.0L ? 0.0L : INFINITY;
  const __float128 off = (static_cast<__float128>(got) - want) / want;
  return static_cast<long double>(fabsq(off) * static_cast<__float128>(0x1p63L));
}

struct Range {
  long double low, high;
};

// The arguments of a check: a dense run over the range, random ones, `side`
// long doubles either side of every edge offset + k step in it (the points
// half-way between two of a kernel's table points), and the smallest ones
// above zero.
struct Edges {
  long double offset, step;
  int side;
};
constexpr Edges kEveryOdd128th{1.0L / 128.0L, 1.0L / 64.0L, 200};

std::vector<long double> argumentsOver(Range r, int dense, int random, Edges edges) {
  std::vector<long double> xs;
  for (int k = 0; k <= dense; ++k) xs.push_back(r.low + (r.high - r.low) * k / dense);
  std::mt19937_64 generator(20261231);
  std::uniform_real_distribution<long double> pick(r.low, r.high);
  for (int k = 0; k < random; ++k) xs.push_back(pick(generator));
  const long double first = std::ceil((r.low - edges.offset) / edges.step);
  for (long double e = edges.offset + first * edges.step; e <= r.high; e += edges.step) {
    long double up = e, down = e;
    for (int k = 0; k < edges.side; ++k) {
      xs.push_back(up);
      xs.push_back(down);
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, -INFINITY);
    }
  }
  for (long double tiny : {0x1p-60L, 0x1p-30L, 0x1p-12L, 1e-7L}) {
    if (tiny >= r.low && tiny <= r.high) xs.push_back(tiny);
    if (-tiny >= r.low && -tiny <= r.high) xs.push_back(-tiny);
  }
  std::vector<long double> inRange;
  for (long double x : xs)
    if (x >= r.low && x <= r.high) inRange.push_back(x);
  return inRange;
}

// Checks a kernel and the library against the reference at every argument,
// and reports the largest errors seen.
void expectWithinBounds(const char* name, const std::vector<long double>& xs,
                        const std::function<bool(long double, long double&)>& kernel,
                        const std::function<long double(long double)>& library,
                        const std::function<__float128(__float128)>& reference,
                        long double kernelUnits) {
  long double worstKernel = 0.0L, worstLibrary = 0.0L;
  for (long double x : xs) {
    long double got;
    ASSERT_TRUE(kernel(x, got)) << name << " " << x;
    const __float128 want = reference(static_cast<__float128>(x));
    const long double off = unitsOff(got, want);
    const long double libraryOff = unitsOff(library(x), want);
    worstKernel = std::max(worstKernel, off);
    worstLibrary = std::max(worstLibrary, libraryOff);
    ASSERT_LE(off, kernelUnits) << name << " at " << static_cast<double>(x);
    ASSERT_LE(libraryOff, kLibraryError) << name << " of the library at " << static_cast<double>(x);
  }
  std::printf("%s: %zu arguments, worst %.3Lg units (bound %.3Lg), library's worst %.3Lg\n", name,
              xs.size(), worstKernel, kernelUnits, worstLibrary);
}

TEST(ExtendedKernels, SineAndCosineWithinTheirBounds) {
  const std::vector<long double> xs = argumentsOver({-kKernelSinCosLimit, kKernelSinCosLimit},
                                                    200000, 100000, kEveryOdd128th);
  expectWithinBounds(
      "sine", xs, [](long double x, long double& y) { SinCos s; bool ok = kernelSinCos(x, s); y = s.sine; return ok; },
      [](long double x) { return std::sin(x); }, [](__float128 x) { return sinq(x); },
      kKernelSinCosError);
  expectWithinBounds(
      "cosine", xs, [](long double x, long double& y) { SinCos s; bool ok = kernelSinCos(x, s); y = s.cosine; return ok; },
      [](long double x) { return std::cos(x); }, [](__float128 x) { return cosq(x); },
      kKernelSinCosError);
  SinCos s;
  EXPECT_FALSE(kernelSinCos(std::nextafter(kKernelSinCosLimit, 1.0L), s));
  EXPECT_FALSE(kernelSinCos(NAN, s));
}

TEST(ExtendedKernels, ReducedSineAndCosineWithinTheirBounds) {
  // Up to 3 pi/4 either way, through the reduction by pi/2 above the kernel's
  // own range; near pi/2 and at the ends the reduction declines.
  std::vector<long double> xs;
  // The remainder's table edges lie at pi/2 + (k + 1/2)/64.
  const Edges reducedEdges{kReducedHalfPi + 1.0L / 128.0L, 1.0L / 64.0L, 100};
  for (long double x : argumentsOver({-2.356L, 2.356L}, 200000, 100000, reducedEdges)) {
    SinCos s;
    if (fastSinCos(x, s)) xs.push_back(x);
  }
  EXPECT_GT(xs.size(), 250000u);
  expectWithinBounds(
      "reduced sine", xs, [](long double x, long double& y) { SinCos s; bool ok = fastSinCos(x, s); y = s.sine; return ok; },
      [](long double x) { return std::sin(x); }, [](__float128 x) { return sinq(x); },
      kFastSinCosError);
  expectWithinBounds(
      "reduced cosine", xs, [](long double x, long double& y) { SinCos s; bool ok = fastSinCos(x, s); y = s.cosine; return ok; },
      [](long double x) { return std::cos(x); }, [](__float128 x) { return cosq(x); },
      kFastSinCosError);
}

TEST(ExtendedKernels, WideSineAndCosineWithinTheirBounds) {
  // Up to 12 either way, through the reduction by n pi/2 for n up to 7: around
  // each multiple the remainder's table edges, and either side of the points
  // half-way between two multiples, where n changes; within 2^-30 of a
  // multiple other than 0 the reduction declines.
  std::vector<long double> xs;
  SinCos s;
  for (int n = 0; n <= 7; ++n) {
    const long double centre = n * kReducedHalfPi;
    const Edges remainderEdges{centre + 1.0L / 128.0L, 1.0L / 64.0L, 20};
    for (const long double x : argumentsOver({centre - 0.79L, centre + 0.79L}, 20000, 20000,
                                             remainderEdges)) {
      for (const long double signed_x : {x, -x})
        if (std::fabs(signed_x) <= kWideSinCosHigh && wideSinCos(signed_x, s))
          xs.push_back(signed_x);
    }
    long double up = centre + kReducedHalfPi / 2.0L, down = up;
    for (int k = 0; k < 200; ++k, up = std::nextafter(up, INFINITY), down = std::nextafter(down, 0.0L)) {
      for (const long double x : {up, down, -up, -down})
        if (wideSinCos(x, s)) xs.push_back(x);
    }
    if (n > 0) {
      EXPECT_FALSE(wideSinCos(centre, s)) << n;
    }
  }
  EXPECT_GT(xs.size(), 500000u);
  EXPECT_TRUE(wideSinCos(kWideSinCosHigh, s));
  EXPECT_FALSE(wideSinCos(std::nextafter(kWideSinCosHigh, 20.0L), s));
  EXPECT_FALSE(wideSinCos(NAN, s));
  expectWithinBounds(
      "wide sine", xs, [](long double x, long double& y) { SinCos w; bool ok = wideSinCos(x, w); y = w.sine; return ok; },
      [](long double x) { return std::sin(x); }, [](__float128 x) { return sinq(x); },
      kFastSinCosError);
  expectWithinBounds(
      "wide cosine", xs, [](long double x, long double& y) { SinCos w; bool ok = wideSinCos(x, w); y = w.cosine; return ok; },
      [](long double x) { return std::cos(x); }, [](__float128 x) { return cosq(x); },
      kFastSinCosError);
}

TEST(ExtendedKernels, ExponentialWithinItsBound) {
  // Table edges at (n + 1/2) ln 2 / 256.
  constexpr long double kStep = 0.693147180559945309417232121458176568L / 256.0L;
  const std::vector<long double> xs =
      argumentsOver({kKernelExpLow, 0.0L}, 200000, 100000, {kStep / 2.0L, kStep, 4});
  expectWithinBounds("exponential", xs, kernelExp, [](long double x) { return std::exp(x); },
                     [](__float128 x) { return expq(x); }, kKernelExpError);
  long double e;
  EXPECT_TRUE(kernelExp(0.0L, e));
  EXPECT_EQ(e, 1.0L);
  EXPECT_FALSE(kernelExp(0x1p-70L, e));
  EXPECT_FALSE(kernelExp(std::nextafter(kKernelExpLow, -100.0L), e));
}

TEST(ExtendedKernels, ArcTangentWithinItsBound) {
  // The table up to 1.125, 1 / x above it (its table edges at 1 / ((k + 1/2) / 64)
  // are covered by the dense run and the random ones), and far out at random
  // orders of magnitude.
  std::vector<long double> xs =
      argumentsOver({0.0L, kKernelArcTangentHigh}, 200000, 100000, kEveryOdd128th);
  for (long double x : argumentsOver({kKernelArcTangentHigh, 8.0L}, 200000, 100000, {8.0L, 1.0L, 0}))
    xs.push_back(x);
  std::mt19937_64 generator(5);
  std::uniform_real_distribution<long double> exponent(0.0L, 60.0L);
  for (int k = 0; k < 100000; ++k) xs.push_back(std::exp2(exponent(generator)));
  expectWithinBounds("arc tangent", xs, kernelArcTangent, [](long double x) { return std::atan(x); },
                     [](__float128 x) { return atanq(x); }, kKernelArcTangentError);
  long double a;
  EXPECT_FALSE(kernelArcTangent(-0x1p-70L, a));
  EXPECT_FALSE(kernelArcTangent(NAN, a));
  ASSERT_TRUE(kernelArcTangent(INFINITY, a));
  EXPECT_EQ(a, std::atan(static_cast<long double>(INFINITY)));
}

TEST(ExtendedKernels, ArcSineWithinItsBound) {
  // Table points at i/128, their half-way edges at the odd multiples of 1/256.
  const std::vector<long double> xs = argumentsOver({0.0L, kKernelArcSineHigh}, 200000, 100000,
                                                    {1.0L / 256.0L, 1.0L / 128.0L, 100});
  expectWithinBounds("arc sine", xs, kernelArcSine,
                     [](long double x) { return std::atan(x / std::sqrt(1.0L - x * x)); },
                     [](__float128 x) { return asinq(x); }, kKernelArcSineError);
  long double a;
  EXPECT_FALSE(kernelArcSine(-0x1p-70L, a));
  EXPECT_FALSE(kernelArcSine(std::nextafter(kKernelArcSineHigh, 2.0L), a));
}

TEST(ExtendedKernels, RoundsAlikeOnlyWellInsideOneDouble) {
  // One double's interval, its edges, and a bound that spans an edge.
  const long double y = 1.0L + 0x1p-52L;  // a double
  EXPECT_TRUE(roundsAlike(y, alikeBound(y, 8.0L)));
  const long double edge = 1.0L + 0x1p-53L;  // half-way between two doubles
  EXPECT_FALSE(roundsAlike(edge, alikeBound(edge, 1.0L)));
  EXPECT_FALSE(roundsAlike(edge + 4.0L * 0x1p-63L, alikeBound(edge, 8.0L)));
  EXPECT_TRUE(roundsAlike(edge + 64.0L * 0x1p-63L, alikeBound(edge, 8.0L)));
}

}  // namespace
