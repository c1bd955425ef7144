// The logarithmic colour-coded luminance image (-N) with its scale bar, the
// overfull colour and the smoothing of noisy dark segments.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/cell.h"
#include "calibration/calibration.h"
#include "frames/frame_geometry.h"
#include "run/settings.h"
#include "text/checked_io.h"

struct CodedImage {
  OutChannel file;
  bool active = false;
  int cells = 0;       // cells of a double line
  int width = 0;       // logImageWidth
  int patternCount = 1;
  std::vector<unsigned char> row;  // width x 3 bytes
  std::vector<std::int32_t> smoothValue;
  std::vector<double> smoothLuminance;
  // copies of what the pixel rules read
  double codeFloor = 0.0;
  double logBase = 0.0;
  double codeStep = 0.0;
  unsigned char overfull[3] = {255, 255, 255};
  bool baseGiven = false;
  bool smoothing = false;
  int smoothingThreshold = 50;
  int smoothingLength = 16;
  int doubleLines = 0;
};

// Colour code 0..44 of a luminance L >= codeFloor.
int colourCode(const CodedImage& image, double L);
// RGB of colour code q (0..44).
void codeColour(int q, unsigned char rgb[3]);

void openCodedImage(CodedImage& image, const Settings& settings, const FrameGeometry& geometry,
                    const Calibration& calibration);
// The pixel of the cell (after its luminance and flags are known).
void codedCellPixel(CodedImage& image, const CellState& cell);
// Smoothing record of a cell whose luminance was just computed.
void recordSmoothing(CodedImage& image, int x, const std::uint16_t v[4], double black, double L);
// Smoothing mark of a cell that is not coded (excluded or outside -B).
void markSmoothing(CodedImage& image, int x);
// Scale bar, smoothing and the row write after the last cell of double line d.
void endCodedRow(CodedImage& image, int d);
void closeCodedImage(CodedImage& image);
