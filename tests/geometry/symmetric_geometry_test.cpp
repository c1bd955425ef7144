// The point geometry of whole double lines, shared by the cells with the same
// |dx| and |dy|, against pointGeometry evaluated cell by cell: every field, bit
// for bit, on every cell of a fisheye, an ordinary, a rectilinear, a fuji and
// an unknown-geometry frame.
#include "geometry/symmetric_geometry.h"

#include "geometry/calibrated_lens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

namespace {

struct Frame {
  std::string name;
  int lastCell;
  int doubleLines;
  LensModel lens;
};

// The lens model as calibrate() makes it from a focal length and sensor width
// (0 for an unknown geometry), the horizon frame on; the centre is then moved by
// (moveX, moveY) for the frames whose centre the calibration never places.
Frame makeFrame(const std::string& name, int width, int doubleLines, double focal, double sensor,
                double multiplier, bool fuji, int moveX = 0, int moveY = 0) {
  Settings settings;
  settings.focalMultiplier = multiplier;
  settings.fujiLayout = fuji;
  settings.horizonAzimuth = 0.3;
  settings.radialTable = true;  // the horizon band: directions in the horizon frame
  settings.horizonMode = true;
  Frame f{name, width / 2 - 1, doubleLines, calibratedLens(settings, width, doubleLines, focal, sensor)};
  f.lens.imageCentreX = static_cast<std::uint16_t>(f.lens.imageCentreX + moveX);
  f.lens.imageCentreY = static_cast<std::uint16_t>(f.lens.imageCentreY + moveY);
  return f;
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Compares every cell of every double line with pointGeometry (horizon frame on).
void checkFrame(const Frame& f, const GeometryFields& needs, std::size_t budget) {
  SymmetricGeometry g;
  setupSymmetricGeometry(g, f.lens, needs, f.lastCell, f.doubleLines, budget);
  LensModel full = f.lens;
  full.horizonFrame = true;
  for (int d = 1; d <= f.doubleLines; ++d) {
    beginSymmetricLine(g, d);
    for (int x = 0; x <= f.lastCell; ++x) {
      PointGeometry want;
      pointGeometry(full, x, d, want);
      PointGeometry got;
      symmetricCellGeometry(g, x, got);
      const auto where = [&] { return f.name + " x " + std::to_string(x) + " d " + std::to_string(d); };
      ASSERT_EQ(bits(got.offAxisRadius), bits(want.offAxisRadius)) << where();
      ASSERT_EQ(got.centreDistance, want.centreDistance) << where();
      ASSERT_EQ(bits(got.offAxisAngle), bits(want.offAxisAngle)) << where();
      ASSERT_EQ(bits(got.offAxisAngleDeg), bits(want.offAxisAngleDeg)) << where();
      ASSERT_EQ(bits(got.solidAngleDivisor), bits(want.solidAngleDivisor)) << where();
      ASSERT_EQ(bits(got.cosOffAxis), bits(want.cosOffAxis)) << where();
      ASSERT_EQ(bits(got.sqmWeight), bits(want.sqmWeight)) << where();
      if (needs.azimuth || needs.horizon) {
        ASSERT_EQ(bits(got.imageAzimuth), bits(want.imageAzimuth)) << where();
      }
      if (needs.horizon) {
        ASSERT_EQ(bits(got.horizonLongitude), bits(want.horizonLongitude)) << where();
        ASSERT_EQ(bits(got.horizonLatitude), bits(want.horizonLatitude)) << where();
      }
      if (needs.falloff) {
        const double divisor = falloffCompensatedAt(want) ? falloffFactor(f.lens, want) : 1.0;
        ASSERT_EQ(bits(falloffDivisorOfCell(g, x)), bits(divisor)) << where();
      }
    }
  }
}

constexpr std::size_t kBudget = std::size_t{16} << 20;
constexpr GeometryFields kAll{true, true, true};

TEST(SymmetricGeometry, EveryFieldAsPointGeometryOnAFisheyeFrame) {
  // A fisheye converter (0.21): off-axis angles beyond the model's edge of 0.63 pi.
  checkFrame(makeFrame("fisheye", 1440, 474, 7.1, 7.18, 0.21, false), kAll, kBudget);
}

TEST(SymmetricGeometry, EveryFieldAsPointGeometryOnAnOrdinaryFrame) {
  checkFrame(makeFrame("ordinary", 1440, 474, 7.1, 7.18, 0.0, false), kAll, kBudget);
  // The rectilinear-like model of a multiplier of 0.4 or more.
  checkFrame(makeFrame("rectilinear", 600, 300, 5.0, 7.18, 0.5, false), kAll, kBudget);
}

TEST(SymmetricGeometry, EveryFieldAsPointGeometryOnAFujiFrame) {
  // Double lines half as high as cells are wide, the centre moved; falloff by distance.
  checkFrame(makeFrame("fuji", 1440, 600, 10.0, 7.18, 0.0, true), kAll, kBudget);
}

TEST(SymmetricGeometry, AWindowOfAzimuthsTakesTheSameCells) {
  // With the azimuth read only against a window, every cell the window takes
  // keeps its own azimuth, bit for bit, and every other one is rejected as
  // before: windows with and without the wrap through 0, across the quadrants'
  // edges, narrow ones about an axis, the whole circle and a single direction.
  const struct {
    double low, high;
  } windows[] = {{30, 300}, {300, 60}, {350, 10}, {89.9, 90.1}, {179.99, 180.01}, {0, 360},
                 {0, 0},   {45, 45},  {269, 271}, {100, 200}};
  for (const Frame& f : {makeFrame("fisheye", 600, 200, 7.1, 7.18, 0.21, false),
                         makeFrame("ordinary", 600, 200, 7.1, 7.18, 0.0, false),
                         makeFrame("fuji", 600, 250, 10.0, 7.18, 0.0, true, 7, -5)}) {
    for (const auto& w : windows) {
      GeometryFields needs{.azimuth = true};
      needs.azimuthWindow = true;
      needs.windowWraps = w.low > w.high;
      needs.windowLow = degToRad(w.low);
      needs.windowHigh = degToRad(w.high);
      auto inWindow = [&](double phi) {
        return needs.windowWraps ? phi <= needs.windowHigh || phi >= needs.windowLow
                                 : needs.windowLow <= phi && phi <= needs.windowHigh;
      };
      SymmetricGeometry g;
      setupSymmetricGeometry(g, f.lens, needs, f.lastCell, f.doubleLines, kBudget);
      int taken = 0;
      for (int d = 1; d <= f.doubleLines; ++d) {
        beginSymmetricLine(g, d);
        for (int x = 0; x <= f.lastCell; ++x) {
          PointGeometry want;
          pointGeometry(f.lens, x, d, want);
          PointGeometry got;
          symmetricCellGeometry(g, x, got);
          const std::string where = f.name + " window " + std::to_string(w.low) + ".." +
                                    std::to_string(w.high) + " x " + std::to_string(x) + " d " +
                                    std::to_string(d);
          ASSERT_EQ(inWindow(got.imageAzimuth), inWindow(want.imageAzimuth)) << where;
          if (inWindow(want.imageAzimuth)) {
            ASSERT_EQ(bits(got.imageAzimuth), bits(want.imageAzimuth)) << where;
            ++taken;
          }
        }
      }
      if (w.high - w.low >= 0.01 || needs.windowWraps) {
        EXPECT_GT(taken, 0) << f.name << " " << w.low;
      }
    }
  }
}

TEST(SymmetricGeometry, UnknownGeometryAndOddCentres) {
  // Cell angles 0: every cell on the axis, only the distance varies.
  checkFrame(makeFrame("unknown", 200, 60, 0.0, 0.0, 0.0, false, 50, 30), kAll, kBudget);
  // Centre right of the frame and below its last line: no cell at |dx| = 0.
  checkFrame(makeFrame("centre outside", 100, 40, 7.1, 7.18, 0.0, false, 40, 30), kAll, kBudget);
  // Centre in the first line: nothing mirrored.
  checkFrame(makeFrame("centre on top", 300, 50, 7.1, 7.18, 0.21, false, 8, -43), kAll, kBudget);
}

TEST(SymmetricGeometry, SmallBudgetsAndFewerNeeds) {
  const Frame f = makeFrame("fisheye", 600, 240, 7.1, 7.18, 0.21, false);
  // No kept line at all, and a handful: the rest is evaluated line by line.
  checkFrame(f, kAll, 0);
  checkFrame(f, kAll, 10 * symmetricLineBytes(f.lens, kAll, f.lastCell));
  checkFrame(f, GeometryFields{}, kBudget);
  checkFrame(f, GeometryFields{true, false, false}, kBudget);
  checkFrame(makeFrame("fuji", 600, 240, 10.0, 7.18, 0.0, true), GeometryFields{false, false, true},
             3 * symmetricLineBytes(f.lens, kAll, f.lastCell));
}

TEST(SymmetricGeometry, LinesInAnyOrder) {
  const Frame f = makeFrame("ordinary", 400, 200, 7.1, 7.18, 0.0, false);
  SymmetricGeometry g;
  setupSymmetricGeometry(g, f.lens, kAll, f.lastCell, f.doubleLines, kBudget);
  LensModel full = f.lens;
  for (int d : {100, 101, 99, 1, 200, 150, 50, 100, 0, 201}) {
    beginSymmetricLine(g, d);
    for (int x : {0, 37, 100, 101, 150, 199}) {
      PointGeometry want, got;
      pointGeometry(full, x, d, want);
      symmetricCellGeometry(g, x, got);
      ASSERT_EQ(bits(got.offAxisRadius), bits(want.offAxisRadius)) << x << " " << d;
      ASSERT_EQ(bits(got.sqmWeight), bits(want.sqmWeight)) << x << " " << d;
      ASSERT_EQ(bits(got.horizonLongitude), bits(want.horizonLongitude)) << x << " " << d;
      ASSERT_EQ(bits(got.horizonLatitude), bits(want.horizonLatitude)) << x << " " << d;
    }
  }
}

TEST(SymmetricGeometry, KeptLinesFollowTheBudgetAndTheMirror) {
  const Frame f = makeFrame("ordinary", 1440, 474, 7.1, 7.18, 0.0, false);
  SymmetricGeometry g;
  const std::size_t line = symmetricLineBytes(f.lens, GeometryFields{}, f.lastCell);
  // The light results, rho and theta, theta in degrees and the distance, and
  // the mark of a filled entry.
  EXPECT_EQ(line, 361 * (sizeof(LightGeometry) + sizeof(double) + 2 * sizeof(double) + 2 + 1));
  setupSymmetricGeometry(g, f.lens, GeometryFields{}, f.lastCell, f.doubleLines, kBudget);
  // |dy| 0 .. 236 lie above and below the centre, and the last line, at 237,
  // takes entries (237, |dy|) stored for it by the lines before.
  EXPECT_EQ(g.keptLines, 238);
  EXPECT_TRUE(g.swapSymmetric);
  // Line n keeps |dx| = n .. 237 (the others it finds in line |dx|), then, as
  // the budget allows it here, up to the frame's last |dx| of 360.
  EXPECT_EQ(g.firstOfLine[5], 5);
  EXPECT_EQ(g.lastOfLine[5], 360);
  // A budget of 51 whole lines: one row for the current line, and lines of
  // 238 - n entries as far as they fit (94 of them), none extended.
  setupSymmetricGeometry(g, f.lens, GeometryFields{}, f.lastCell, f.doubleLines, 51 * line);
  EXPECT_EQ(g.keptLines, 94);
  EXPECT_EQ(g.lastOfLine[0], 237);
  // Without the swap every kept line holds all of its entries.
  const Frame fuji = makeFrame("fuji", 1440, 600, 10.0, 7.18, 0.0, true);
  setupSymmetricGeometry(g, fuji.lens, GeometryFields{}, fuji.lastCell, fuji.doubleLines, kBudget);
  EXPECT_FALSE(g.swapSymmetric);
  EXPECT_EQ(g.firstOfLine[5], g.lowDx);
  EXPECT_EQ(g.lastOfLine[5], g.highDx);
}

// The readers in place alone (the pass's line kernel): the light results, the
// falloff divisor and, for the band, rho and theta of every cell of every
// double line, in the order of the pass, against pointGeometry cell by cell.
void checkInPlace(const Frame& f, GeometryFields needs, std::size_t budget) {
  needs.inPlace = true;
  SymmetricGeometry g;
  setupSymmetricGeometry(g, f.lens, needs, f.lastCell, f.doubleLines, budget);
  for (int d = 1; d <= f.doubleLines; ++d) {
    beginSymmetricLine(g, d);
    for (int x = 0; x <= f.lastCell; ++x) {
      PointGeometry want;
      pointGeometry(f.lens, x, d, want);
      const LightGeometry& got = lightOfCell(g, x);
      const auto where = [&] { return f.name + " x " + std::to_string(x) + " d " + std::to_string(d); };
      ASSERT_EQ(bits(got.cosOffAxis), bits(want.cosOffAxis)) << where();
      ASSERT_EQ(bits(got.sqmWeight), bits(want.sqmWeight)) << where();
      ASSERT_EQ(bits(got.solidAngleDivisor), bits(want.solidAngleDivisor)) << where();
      if (needs.falloff) {
        const double divisor = falloffCompensatedAt(want) ? falloffFactor(f.lens, want) : 1.0;
        ASSERT_EQ(bits(falloffDivisorOfCell(g, x)), bits(divisor)) << where();
      }
      if (needs.band) {
        ASSERT_EQ(bits(offAxisRadiusOfCell(g, x)), bits(want.offAxisRadius)) << where();
        ASSERT_EQ(bits(offAxisAngleOfCell(g, x)), bits(want.offAxisAngle)) << where();
      }
    }
  }
}

constexpr GeometryFields kFalloff{.falloff = true};
constexpr GeometryFields kBand{.falloff = true, .band = true};

TEST(SymmetricGeometry, InPlaceReadersInEveryArrangement) {
  // Entries beyond the fisheye edge shared (not with fuji falloff or the
  // rectilinear model), with rho apart for the band (kBand) or not; the centre in the frame, beside it, below it, on its first
  // line and far outside it; the swap with unequal cell angles off.
  const Frame frames[] = {
      makeFrame("fisheye", 400, 160, 7.1, 7.18, 0.21, false),
      makeFrame("fisheye tall", 120, 500, 7.1, 7.18, 0.21, false),
      makeFrame("fisheye wide", 600, 60, 7.1, 7.18, 0.21, false, 80, 0),
      makeFrame("ordinary", 300, 200, 7.1, 7.18, 0.0, false, -40, 30),
      makeFrame("rectilinear", 200, 120, 5.0, 7.18, 0.5, false),
      makeFrame("fuji", 300, 200, 10.0, 7.18, 0.0, true, 20, -15),
      makeFrame("centre on top", 200, 100, 7.1, 7.18, 0.21, false, 8, -49),
      makeFrame("centre below", 200, 60, 7.1, 7.18, 0.21, false, 0, 70),
      makeFrame("centre right", 160, 70, 7.1, 7.18, 0.21, false, 130, 0),
  };
  for (const Frame& f : frames) {
    const std::size_t line = symmetricLineBytes(f.lens, kBand, f.lastCell);
    for (const GeometryFields& needs : {kFalloff, kBand, GeometryFields{}}) {
      // Every line kept, the budget running out part way, one row alone.
      for (const std::size_t budget : {kBudget, 7 * line, std::size_t{0}}) {
        checkInPlace(f, needs, budget);
      }
    }
    Frame unequal = f;
    unequal.name += " unequal";
    unequal.lens.cellAngleY *= 1.0000001;
    checkInPlace(unequal, kFalloff, kBudget);
  }
}

TEST(SymmetricGeometry, LinesBeyondTheFisheyeEdgeKeepOneEntry) {
  const Frame f = makeFrame("fisheye tall", 200, 700, 7.1, 7.18, 0.21, false);
  SymmetricGeometry g;
  setupSymmetricGeometry(g, f.lens, GeometryFields{.inPlace = true}, f.lastCell, f.doubleLines,
                         kBudget);
  EXPECT_TRUE(g.sharedBeyondEdge);
  // Every mirrored line (the calibration puts the centre below the middle).
  ASSERT_EQ(g.keptLines, std::min(f.lens.imageCentreY - 1, f.doubleLines - f.lens.imageCentreY) + 1);
  // The centre line reaches the edge inside the frame, the farthest lines lie
  // beyond it at their centre, and the edge comes no later on a farther line.
  EXPECT_GT(g.edgeOfLine.front(), 0);
  EXPECT_LT(g.edgeOfLine.front(), g.highDx);
  EXPECT_EQ(g.edgeOfLine.back(), 0);
  EXPECT_TRUE(std::is_sorted(g.edgeOfLine.rbegin(), g.edgeOfLine.rend()));
  // The band reads rho, which the current line holds apart; the azimuth
  // differs beyond the edge: no entry is shared.
  setupSymmetricGeometry(g, f.lens, GeometryFields{.inPlace = true, .band = true}, f.lastCell,
                         f.doubleLines, kBudget);
  EXPECT_TRUE(g.sharedBeyondEdge);
  setupSymmetricGeometry(g, f.lens, GeometryFields{.azimuth = true, .inPlace = true}, f.lastCell,
                         f.doubleLines, kBudget);
  EXPECT_FALSE(g.sharedBeyondEdge);
}

}  // namespace
