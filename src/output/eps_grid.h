// The EPS tile grid (-E): a page of the image's size in pixels with the tile
// grid and a label per tile, to be multiplied onto a picture of the scene.
#pragma once

#include "calibration/calibration.h"
#include "frames/frame_geometry.h"
#include "settings.h"
#include "text/checked_io.h"
#include "tile_labels.h"

struct EpsGrid {
  OutChannel file;
  bool active = false;
};

// Creates the file and writes the prologue (when epsFile is not empty).
void openEpsGrid(EpsGrid& eps, const Settings& settings, const FrameGeometry& geometry,
                 const Calibration& calibration);
// The label of tile column t in tile row tileRow (or, for t = lastTile, the
// bottom edge of the row). median: the label colour's median less the print
// offset; tileValue: the tile luminance or flux density.
void writeEpsTile(EpsGrid& eps, const FrameGeometry& geometry,
                  const Calibration& calibration, int tileRow, int t, long long median,
                  double tileValue);
// The labels of one row of tiles, in column order.
void writeEpsRow(EpsGrid& eps, const FrameGeometry& geometry,
                 const Calibration& calibration, const TileRowLabels& labels);
// Trailer "showpage" and close.
void finishEpsGrid(EpsGrid& eps);
