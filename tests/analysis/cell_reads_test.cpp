// The statements of what a consumer reads of a cell (CellReads, beside its add
// function) hold for what the add function does. A cell whose point geometry
// differs only in a field its consumer's statement leaves out gives the same
// sums; where positions are stated not to differ from cell to cell, the axis's
// geometry, which the pass then hands every cell, gives what each cell's own
// gives. The pass plans its line geometry from these statements alone, so a
// field left out of one would go unevaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/light_sums.h"
#include "analysis/radial.h"
#include "calibration/calibration.h"

namespace {

struct CalibratedRun {
  std::string name;
  Settings settings;
  Calibration calibration;
  LensModel lens;
  int cells = 60;  // a frame of 120 samples
  int doubleLines = 40;
};

// A run on a small frame, calibrated as calibrate() does it; a focal length of
// 0 leaves the geometry unknown.
CalibratedRun calibratedRun(const std::string& name, Settings s, double focal) {
  CalibratedRun r{name, s, {}, {}};
  FrameGeometry geometry;
  geometry.rowSamples = static_cast<std::uint16_t>(2 * r.cells);
  geometry.doubleLines = static_cast<std::uint16_t>(r.doubleLines);
  geometry.lastCell = static_cast<std::uint16_t>(r.cells - 1);
  ExifInfo info;
  info.focalLength = focal;
  info.sensorWidth = 7.18;
  prepareFixedRotation(r.lens);
  calibrate(r.settings, geometry, info, r.calibration, r.lens);
  return r;
}

std::vector<CalibratedRun> runs() {
  std::vector<CalibratedRun> all;
  const auto add = [&](const std::string& name, double focal, auto&& set) {
    Settings s;
    set(s);
    all.push_back(calibratedRun(name, s, focal));
  };
  const auto fisheye = [](Settings& s) { s.focalMultiplier = 0.21; };
  const auto horizonBand = [](Settings& s, double low, double high) {
    s.radialTable = true;
    s.horizonMode = true;
    s.minHeight = low;
    s.maxHeight = high;
  };
  // The geometry unknown: every position on the axis, the distance from the
  // centre alone differing.
  add("unknown, rings by angle", 0.0, [](Settings& s) { s.radialTable = true; });
  add("unknown, rings by distance", 0.0, [](Settings& s) {
    s.radialTable = true;
    s.radialDivisions = 5;
  });
  add("unknown, azimuth range", 0.0, [](Settings& s) {
    s.radialTable = true;
    s.azimuthRange = true;
    s.minAzimuth = 1.0;
    s.maxAzimuth = 3.0;
  });
  add("unknown, horizon band and cylinder", 0.0, [&](Settings& s) {
    horizonBand(s, -0.1, 0.1);
    s.cylinderImage = true;
  });
  add("unknown, fuji falloff", 0.0, [](Settings& s) { s.fujiLayout = true; });
  add("unknown, fuji falloff, DMSP", 0.0, [](Settings& s) {
    s.fujiLayout = true;
    s.dmspPower = true;
  });
  add("unknown, fisheye falloff", 0.0, fisheye);
  // The geometry known.
  add("fisheye, rings by angle, veiling off the centre, cylinder", 2.0, [&](Settings& s) {
    fisheye(s);
    s.radialTable = true;
    s.veilingLuminance = true;
    s.seeingPointCentre = false;
    s.seeingPointX = 12.0;
    s.seeingPointY = 9.0;
    s.cylinderImage = true;
    s.horizonAzimuth = 0.3;
  });
  // A corner of a fisheye frame far from its centre, where the horizon band
  // and the cylinder image's strip cross the frame.
  add("fisheye corner, horizon band and cylinder", 2.0, [&](Settings& s) {
    fisheye(s);
    horizonBand(s, -0.1, 0.1);
    s.cylinderImage = true;
    s.cylinderValue = 50.0;
  });
  CalibratedRun& corner = all.back();
  corner.lens.imageCentreX = 562;
  corner.lens.imageCentreY = 3123;
  corner.lens.cellAngleX = 0.0005;
  corner.lens.cellAngleY = 0.0005;
  corner.cells = 201;
  corner.doubleLines = 200;
  // The centre on the frame's first cell, where the pass's stand-in for every
  // cell, the geometry of position (0, 0), is the optical axis.
  add("fisheye centred on the first cell, horizon band", 2.0, [&](Settings& s) {
    fisheye(s);
    horizonBand(s, -0.5, 0.5);
  });
  all.back().lens.imageCentreX = 0;
  all.back().lens.imageCentreY = 0;
  add("fisheye, horizon band by distance", 2.0, [&](Settings& s) {
    fisheye(s);
    horizonBand(s, -0.3, 0.2);
    s.radialDivisions = 5;
  });
  add("fisheye, horizon band within an azimuth range", 2.0, [&](Settings& s) {
    fisheye(s);
    horizonBand(s, -0.1, 0.1);
    s.azimuthRange = true;
    s.minAzimuth = 5.0;
    s.maxAzimuth = 1.0;
    s.azimuthWraps = true;
  });
  add("rectilinear, azimuth range, veiling at the centre", 7.1, [](Settings& s) {
    s.radialTable = true;
    s.azimuthRange = true;
    s.minAzimuth = 1.0;
    s.maxAzimuth = 3.0;
    s.veilingLuminance = true;
  });
  add("rectilinear view, veiling", 7.1, [](Settings& s) {
    s.focalMultiplier = 0.5;
    s.veilingLuminance = true;
    s.seeingPointCentre = false;
    s.seeingPointX = 40.0;
    s.seeingPointY = 30.0;
  });
  add("fuji, DMSP", 10.0, [](Settings& s) {
    s.fujiLayout = true;
    s.dmspPower = true;
  });
  add("fuji falloff", 10.0, [](Settings& s) { s.fujiLayout = true; });
  return all;
}

// The point geometry a cell is fed with.
enum class Fed { own, axis, azimuthMoved, horizonMoved };

PointGeometry fedGeometry(const CalibratedRun& r, int x, int d, Fed fed) {
  PointGeometry pg;
  if (fed == Fed::axis) {
    pointGeometry(r.lens, 0.0, 0.0, pg);  // as the pass holds it for every cell
    return pg;
  }
  LensModel full = r.lens;
  full.horizonFrame = true;
  pointGeometry(full, x, d, pg);
  if (fed == Fed::azimuthMoved) pg.imageAzimuth = std::fmod(pg.imageAzimuth + 2.0, 6.28);
  if (fed == Fed::horizonMoved) {
    pg.horizonLongitude += 1.0;
    pg.horizonLatitude += 0.15;
  }
  return pg;
}

void appendBytes(std::string& out, double v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

// Every cell of the frame, counted and not overfull, its luminance its own.
template <typename Add>
void feedEveryCell(const CalibratedRun& r, Fed fed, Add&& add) {
  for (int d = 1; d <= r.doubleLines; ++d)
    for (int x = 0; x < r.cells; ++x) {
      CellState cell;
      cell.x = static_cast<std::uint16_t>(x);
      cell.doubleLine = static_cast<std::uint16_t>(d);
      cell.inRowRange = true;
      cell.cellLuminance = 1.0 + 0.01 * x + 0.001 * d;
      cell.geometry = fedGeometry(r, x, d, fed);
      add(cell);
    }
}

std::string radialBins(const RadialTable& table) {
  std::string out;
  for (const RadialBin& bin : table.bins) {
    appendBytes(out, bin.lumSum);
    appendBytes(out, bin.lumSquareSum);
    appendBytes(out, bin.binCount);
  }
  return out;
}

std::string cylinderSums(const CalibratedRun& r, Fed fed, bool reachTest) {
  CylinderImage image;
  setupCylinder(image, r.lens, reachTest);
  feedEveryCell(r, fed, [&](const CellState& c) { addCylinderCell(image, r.settings, r.lens, c); });
  std::string out;
  for (std::size_t i = 0; i < image.pixelSum.size(); ++i) {
    appendBytes(out, image.pixelSum[i]);
    appendBytes(out, image.pixelCount[i]);
  }
  return out;
}

// A consumer, its statement in a run, and what it holds after every cell.
struct Consumer {
  const char* name;
  bool (*enabled)(const Settings&, const Calibration&);
  CellReads (*reads)(const CalibratedRun&);
  std::string (*sums)(const CalibratedRun&, Fed);
};

const Consumer kConsumers[] = {
    {"light sums", [](const Settings&, const Calibration&) { return true; },
     [](const CalibratedRun& r) { return lightCellReads(r.settings, r.calibration); },
     [](const CalibratedRun& r, Fed fed) {
       LightSums sums;
       feedEveryCell(r, fed,
                     [&](const CellState& c) { addLightCell(sums, r.settings, r.calibration, c); });
       std::string out;
       for (double v : {sums.luminanceSum, sums.illuminanceSum, sums.sqmSum, sums.solidAngleSum,
                        sums.veilingSum})
         appendBytes(out, v);
       return out;
     }},
    {"radial table", [](const Settings& s, const Calibration&) { return s.radialTable; },
     [](const CalibratedRun& r) { return radialCellReads(r.settings, r.calibration); },
     [](const CalibratedRun& r, Fed fed) {
       RadialTable table;
       feedEveryCell(r, fed, [&](const CellState& c) { addRadialCell(table, r.settings, c); });
       return radialBins(table);
     }},
    {"horizon band",
     [](const Settings& s, const Calibration&) { return s.radialTable && radialTakesHorizonBand(s); },
     [](const CalibratedRun& r) { return horizonBandCellReads(r.calibration); },
     [](const CalibratedRun& r, Fed fed) {
       RadialTable table;
       setupHorizonReach(table.band, r.lens, r.settings);
       feedEveryCell(r, fed,
                     [&](const CellState& c) { addHorizonBandCell(table, r.settings, r.lens, c); });
       return radialBins(table);
     }},
    {"cylinder image", [](const Settings& s, const Calibration&) { return s.cylinderImage; },
     [](const CalibratedRun& r) { return cylinderCellReads(r.calibration); },
     [](const CalibratedRun& r, Fed fed) { return cylinderSums(r, fed, true); }},
    {"cylinder image without its reach test",
     [](const Settings& s, const Calibration&) { return s.cylinderImage; },
     [](const CalibratedRun& r) { return cylinderCellReads(r.calibration); },
     [](const CalibratedRun& r, Fed fed) { return cylinderSums(r, fed, false); }},
    // The falloff factor the luminance is divided by, where it is compensated.
    {"luminance falloff", luminanceFalloffCompensated,
     [](const CalibratedRun& r) { return cellLuminanceReads(r.settings, r.calibration); },
     [](const CalibratedRun& r, Fed fed) {
       std::string out;
       feedEveryCell(r, fed, [&](const CellState& c) {
         appendBytes(out, falloffCompensatedAt(c.geometry) ? falloffFactor(r.lens, c.geometry) : 1.0);
       });
       return out;
     }},
};

struct Field {
  const char* name;
  Fed fed;
  bool CellReads::*read;
};

const Field kFields[] = {
    {"positions", Fed::axis, &CellReads::positionsDiffer},
    {"azimuth", Fed::azimuthMoved, &CellReads::azimuth},
    {"horizon frame", Fed::horizonMoved, &CellReads::horizonFrame},
};

TEST(CellReads, EveryConsumerReadsNoGeometryBeyondItsStatement) {
  bool matters[std::size(kFields)] = {};
  for (const CalibratedRun& r : runs()) {
    for (const Consumer& consumer : kConsumers) {
      if (!consumer.enabled(r.settings, r.calibration)) continue;
      const CellReads reads = consumer.reads(r);
      const std::string own = consumer.sums(r, Fed::own);
      for (std::size_t f = 0; f < std::size(kFields); ++f) {
        const Field& field = kFields[f];
        const bool same = consumer.sums(r, field.fed) == own;
        if (reads.*field.read)
          matters[f] = matters[f] || !same;
        else
          EXPECT_TRUE(same) << r.name << ": the " << consumer.name << " read " << field.name
                            << " beyond their statement";
      }
    }
  }
  // Each field changes some consumer's sums in the table, so that a statement
  // that left it out would be caught.
  for (std::size_t f = 0; f < std::size(kFields); ++f)
    EXPECT_TRUE(matters[f]) << "no case of the table reads " << kFields[f].name;
}

}  // namespace
