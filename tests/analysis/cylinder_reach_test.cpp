// The cells that the cylinder-reach test turns away have no cylinder pixel:
// checked against the full point geometry on every cell of fisheye frames, for
// many horizon azimuths, and the cells it lets through do reach the image.
#include "analysis/cylinder_reach.h"

#include <gtest/gtest.h>

#include "analysis/radial.h"
#include "geometry/symmetric_geometry.h"

namespace {

TEST(CylinderReach, TurnsAwayOnlyCellsWithoutAPixel) {
  // Fisheye converter and the plain lens model on the same frame, the centre as
  // the calibration places it.
  const int width = 1440, doubleLines = 474;
  int reached = 0, letThrough = 0, cells = 0;
  for (double multiplier : {0.21, 0.0}) {
    for (double azimuthDeg : {0.0, 30.0, 95.0, 180.0, 241.0, 300.0}) {
      LensModel lens;
      lens.focalMultiplier = multiplier;
      const long double focal = multiplier > 0.0 ? 7.1L * multiplier : 7.1L;
      lens.cellAngleX = lens.cellAngleY =
          static_cast<double>(2.0L * 7.18L / (static_cast<long double>(width) * static_cast<double>(focal)));
      lens.imageCentreX = static_cast<std::uint16_t>(width / 4 - (multiplier > 0.0 ? 8 : 0));
      lens.imageCentreY = static_cast<std::uint16_t>(doubleLines / 2 + (multiplier > 0.0 ? 19 : 0));
      lens.horizonAzimuth = degToRad(azimuthDeg);
      prepareFixedRotation(lens);
      CylinderReach reach;
      setupCylinderReach(reach, lens);
      SymmetricGeometry g;
      setupSymmetricGeometry(g, lens, GeometryFields{}, width / 2 - 1, doubleLines, 16u << 20);
      for (int d = 1; d <= doubleLines; d += (multiplier > 0.0 ? 1 : 3)) {
        beginSymmetricLine(g, d);
        for (int x = 0; x < width / 2; ++x) {
          PointGeometry pg;
          pointGeometry(lens, x, d, pg);
          if (!(pg.offAxisAngleDeg < 100.0)) continue;  // the image takes no such cell
          ++cells;
          PointGeometry radial;
          symmetricCellGeometry(g, x, radial);  // as the pass hands it over
          const bool may = mayReachCylinder(reach, lens, x, d, radial);
          const bool has = cylinderPixelOf(pg) >= 0;
          if (!may) {
            ASSERT_FALSE(has) << "x " << x << " d " << d << " azimuth " << azimuthDeg;
          }
          letThrough += may;
          reached += has;
        }
      }
    }
  }
  // The frames do reach the image, and few cells need their pixel formed.
  EXPECT_GT(reached, 20);
  EXPECT_LT(letThrough, cells / 100);
}

}  // namespace
