// The main pass: one sweep over the double lines of the image that feeds every
// statistic, table row and image row, in a fixed order per cell.
#pragma once

#include "analysis/histograms.h"
#include "analysis/jpeg_comparison.h"
#include "analysis/light_sums.h"
#include "analysis/radial.h"
#include "analysis/spectral.h"
#include "analysis/tiles.h"
#include "calibration/calibration.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "geometry/geometry.h"
#include "geometry/symmetric_geometry.h"
#include "output/coded_image.h"
#include "output/csv_tables.h"
#include "output/eps_grid.h"
#include "output/half_image.h"
#include "settings.h"
#include "text/checked_io.h"

// What the pass reads and never changes.
struct PassInputs {
  const Settings& settings;
  const FrameGeometry& geometry;
  const Calibration& calibration;
  const LensModel& lens;
  const DarkState& dark;  // the blacks record
};

// What the pass reads from and fills.
struct PassOutputs {
  FrameInputs& inputs;
  SymmetricGeometry& lineGeometry;
  TileTables& tiles;
  Histograms& histograms;
  LightSums& light;
  RadialTable& radial;
  CylinderImage& cylinder;
  SpectralSums& spectral;
  JpegComparison& jpeg;
  EpsGrid& eps;
  HalfImage& half;
  CodedImage& coded;
  CsvTables& csv;
};

// The switch that forces the general per-cell path of the pass: every cell
// through every enabled consumer one by one, no shortcut taken, every cell's
// point geometry evaluated at its own position with every field, and the tile
// percentiles from per-value counts instead of the stored values of each tile
// row. On in a build configured with -DGLOWTAB_GENERAL_PASS=ON, or in a run
// whose environment sets GLOWTAB_GENERAL_PASS to anything but "" or "0". The
// outputs are the same byte for byte either way (the golden_general tests
// compare them); only the speed differs.
bool generalPassForced();

// Prepares the point geometry of whole double lines for the pass (before it):
// the fields the enabled consumers read, when positions differ from cell to
// cell for one of them, as the pass plans it. Every output must be opened.
void setupLineGeometry(const PassInputs& in, PassOutputs& to);

// Runs the pass over every double line, then the tile-row step of a partial last
// tile row. The inputs must be positioned, every output opened and the line
// geometry set up.
void mainPass(const PassInputs& in, PassOutputs& to, OutChannel& out);
