// The half-size colour image (-K): one 16-bit RGB pixel per 4-pixel cell of the
// dark-corrected values.
#pragma once

#include <cstdint>
#include <vector>

#include "calibration/calibration.h"
#include "cell.h"
#include "colour_model.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "output/row_block.h"
#include "settings.h"
#include "text/checked_io.h"
#include "zeroed_table.h"

struct HalfImage {
  // A run that ends early leaves the rows finished so far, as the file's
  // buffer would.
  ~HalfImage();
  OutChannel file;
  bool active = false;
  double halfImageMatrix[6][3] = {};
  // Channel c's weights of the four colours, from the matrix.
  ColourWeights channelWeights[3];
  // The RGB system's samples by value, formed as values come: red by R, green by
  // G1 + G2, blue by B, for one black and one multiplier (another black or
  // multiplier empties them), each with its two bytes in the file's order (the
  // high byte first in memory). Entries 0 .. knownTop[c] of channel c are
  // filled; the rest is never read, so only the range the run's values reach
  // is ever written (in a large frame, wholeTables, the tables are filled whole
  // at once). fillAllowance: the entries the tables may still be filled by
  // ahead of the values that need them.
  ZeroedTable<std::uint16_t> samplesByValue;
  int knownTop[3] = {-1, -1, -1};
  long long fillAllowance = 0;
  bool wholeTables = false;  // the frame is large enough to fill the tables whole
  double tableBlack = 0.0;
  unsigned tableMultiplier = 0;
  int width = 0;                   // pixels in the header
  int height = 0;                  // rows in the header (doubleLines)
  int cells = 0;                   // cells of a double line (W div 2)
  int patternCount = 1;            // pixels per cell: 2 in the fuji layout
  RowBlock rows;  // rows of width x 6 bytes
};

// Fills halfImageMatrix for the colour system and radiance multipliers.
void fillHalfImageMatrix(HalfImage& image, const Settings& settings,
                         const ColourMultipliers& multipliers);
// Creates the file, writes the header and sets up the row buffer. In the fuji
// layout every cell fills two neighbouring pixels (as in the coded image), so
// the picture is 2 x (W div 2) pixels wide and doubleLines high.
void openHalfImage(HalfImage& image, const Settings& settings, const FrameGeometry& geometry,
                   const ColourMultipliers& multipliers);
// Pixel of the cell from its corrected values; black is the blacks record's
// luminanceBlack.
// The half-size image forms its pixels from the corrected values of every cell.
inline constexpr CellReads kHalfImageCellReads{.values = true};
void setHalfPixel(HalfImage& image, const Settings& settings, double black, const CellState& cell);
// The pixels of cells 0 .. cells - 1 (those of image.cells) of a formed double
// line whose values are the corrected ones (no dark frame), as setHalfPixel
// would set them one by one.
void setHalfLine(HalfImage& image, const Settings& settings, double black,
                 const CellSamples* line, int cells);
void endHalfImageRow(HalfImage& image);
void closeHalfImage(HalfImage& image);
