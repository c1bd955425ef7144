// The point geometry of one position of the image: its direction, solid-angle
// divisor, meter weight and distance from the centre, as the geometry layer
// evaluates it and every consumer of a cell reads it.
#pragma once

#include <cstdint>

struct PointGeometry {
  double offAxisRadius = 0.0;
  double imageAzimuth = 0.0;
  std::uint16_t centreDistance = 0;
  double offAxisAngle = 0.0;
  double offAxisAngleDeg = 0.0;
  double solidAngleDivisor = 1.0;
  double cosOffAxis = 1.0;
  double sqmWeight = 1.0;
  double horizonLongitude = 0.0;
  double horizonLatitude = 0.0;
};
