// The cells that the horizon-band reach test turns away do not lie in the band:
// checked against the full point geometry on every cell of frames of both lens
// models, for many horizon azimuths and bands, and the cells it lets through
// are few.
#include "analysis/horizon_reach.h"

#include <gtest/gtest.h>

#include "analysis/radial.h"
#include "geometry/symmetric_geometry.h"

namespace {

// Whether the radial table's horizon band takes a cell of this geometry.
bool takenByBand(const Settings& s, const PointGeometry& pg) {
  RadialTable table;
  CellState cell;
  cell.cellLuminance = 1.0;
  cell.geometry = pg;
  addRadialCell(table, s, cell);
  for (const RadialBin& bin : table.bins)
    if (bin.binCount > 0) return true;
  return false;
}

TEST(HorizonReach, TurnsAwayOnlyCellsOutsideTheBand) {
  const int width = 1440, doubleLines = 474;
  long long taken = 0, letThrough = 0, cells = 0, roughlyTurnedAway = 0;
  struct Band {
    double low, high;  // degrees
  } bands[] = {{-5, 5}, {-10, 30}, {0, 0.1}, {80, 95}, {-120, -85}, {-1, 200}};
  constexpr int kBands = sizeof bands / sizeof bands[0];
  for (double multiplier : {0.21, 0.0, 1.0}) {
    for (double azimuthDeg : {0.0, 45.0, 90.0, 200.0, 315.0}) {
      LensModel lens;
      lens.focalMultiplier = multiplier;
      const long double focal = multiplier > 0.0 ? 7.1L * multiplier : 7.1L;
      lens.cellAngleX = lens.cellAngleY = static_cast<double>(
          2.0L * 7.18L / (static_cast<long double>(width) * static_cast<double>(focal)));
      lens.imageCentreX = static_cast<std::uint16_t>(width / 4 - 8);
      lens.imageCentreY = static_cast<std::uint16_t>(doubleLines / 2 + 19);
      lens.horizonAzimuth = degToRad(azimuthDeg);
      prepareFixedRotation(lens);
      Settings s[kBands];
      HorizonReach reach[kBands];
      for (int b = 0; b < kBands; ++b) {
        s[b].radialTable = true;
        s[b].horizonMode = true;
        s[b].radialDivisions = 20;  // every angle below 10 rad has a bin
        s[b].minHeight = degToRad(bands[b].low);
        s[b].maxHeight = degToRad(bands[b].high);
        setupHorizonReach(reach[b], lens, s[b]);
      }
      SymmetricGeometry g;
      setupSymmetricGeometry(g, lens, GeometryFields{}, width / 2 - 1, doubleLines, 16u << 20);
      for (int d = 1; d <= doubleLines; d += 3) {
        beginSymmetricLine(g, d);
        for (int x = 0; x < width / 2; x += 2) {
          PointGeometry pg;
          pointGeometry(lens, x, d, pg);
          PointGeometry radial;
          symmetricCellGeometry(g, x, radial);  // as the pass hands it over
          for (int b = 0; b < kBands; ++b) {
            ++cells;
            const bool may = mayReachHorizonBand(reach[b], lens, x, d, radial);
            const bool in = takenByBand(s[b], pg);
            // The rough test turns away only what the full one turns away.
            if (!mayReachHorizonBandRoughly(reach[b], g.uOfCell[static_cast<std::size_t>(x)], g.v,
                                            radial.offAxisRadius, radial.cosOffAxis)) {
              ++roughlyTurnedAway;
              ASSERT_FALSE(may) << "x " << x << " d " << d << " azimuth " << azimuthDeg
                                << " band " << bands[b].low << " .. " << bands[b].high;
            }
            if (!may) {
              ASSERT_FALSE(in) << "x " << x << " d " << d << " azimuth " << azimuthDeg << " band "
                               << bands[b].low << " .. " << bands[b].high;
            }
            letThrough += may;
            taken += in;
          }
        }
      }
    }
  }
  EXPECT_GT(taken, cells / 50);
  EXPECT_LT(letThrough, cells / 2);
  EXPECT_GT(roughlyTurnedAway, cells / 4);
}

// The pass's forms of the band (from the cell's point geometry, and from the
// line geometry in place): a cell gets the full geometry (or, from the line
// geometry with rings of equal angle, the line's angle and its own horizon
// direction) only when it may lie in the band, and then lands in the bin the
// full geometry gives. Both lens models, several horizon azimuths, rings of
// angle and of distance.
TEST(HorizonReach, BandCellsGetTheirBinFromTheFullGeometry) {
  for (double multiplier : {0.0, 0.21}) {
    for (double azimuthDeg : {0.0, 120.0, 250.0}) {
      for (int divisions : {100, 1000, 8}) {
        Settings s;
        s.radialTable = true;
        s.horizonMode = true;
        s.radialDivisions = static_cast<std::uint16_t>(divisions);
        s.minHeight = degToRad(-5.0);
        s.maxHeight = degToRad(5.0);
        LensModel lens;
        lens.focalMultiplier = multiplier;
        lens.cellAngleX = lens.cellAngleY = multiplier > 0.0 ? 0.012 : 0.004;
        lens.imageCentreX = 100;
        lens.imageCentreY = 80;
        lens.horizonAzimuth = degToRad(azimuthDeg);
        prepareFixedRotation(lens);
        RadialTable byBand;
        RadialTable byFull;
        RadialTable byLines;
        setupHorizonReach(byBand.band, lens, s);
        setupHorizonReach(byLines.band, lens, s);
        SymmetricGeometry g;
        setupSymmetricGeometry(g, lens, GeometryFields{}, 199, 160, 16u << 20);
        for (int d = 1; d <= 160; ++d) {
          beginSymmetricLine(g, d);
          for (int x = 0; x < 200; ++x) {
            CellState cell;
            cell.x = static_cast<std::uint16_t>(x);
            cell.doubleLine = static_cast<std::uint16_t>(d);
            cell.cellLuminance = 1.0 + x * 0.001 + d;
            symmetricCellGeometry(g, x, cell.geometry);
            addHorizonBandCell(byBand, s, lens, cell);
            addHorizonBandOfLines(byLines, s, lens, g, x, d, cell.cellLuminance);
            pointGeometry(lens, x, d, cell.geometry);
            addRadialCell(byFull, s, cell);
          }
        }
        int filled = 0;
        for (int i = 0; i < limits::kRadialBins; ++i) {
          SCOPED_TRACE(testing::Message() << "multiplier " << multiplier << " azimuth "
                                          << azimuthDeg << " divisions " << divisions << " bin " << i);
          EXPECT_EQ(byBand.bins[i].binCount, byFull.bins[i].binCount);
          EXPECT_EQ(byBand.bins[i].lumSum, byFull.bins[i].lumSum);
          EXPECT_EQ(byBand.bins[i].lumSquareSum, byFull.bins[i].lumSquareSum);
          EXPECT_EQ(byLines.bins[i].binCount, byFull.bins[i].binCount);
          EXPECT_EQ(byLines.bins[i].lumSum, byFull.bins[i].lumSum);
          EXPECT_EQ(byLines.bins[i].lumSquareSum, byFull.bins[i].lumSquareSum);
          filled += byFull.bins[i].binCount > 0;
        }
        EXPECT_GT(filled, 5) << "multiplier " << multiplier << " azimuth " << azimuthDeg
                             << " divisions " << divisions;
      }
    }
  }
}

}  // namespace
