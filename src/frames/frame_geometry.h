// The frame geometry: what the main frame's header (or the built-in headerless
// geometry) fixes for the whole run. Set once when the main frame is opened.
#pragma once

#include <cstdint>
#include <string>

#include "frames/camera_figures.h"
#include "table_limits.h"
#include "tile_grid.h"

struct FrameGeometry {
  std::uint16_t rowSamples = limits::kHeaderlessRowSamples;  // samples in one raw row
  std::uint16_t frameRows = 2068;   // raw rows of the main frame
  std::uint8_t bytesPerSample = 2;  // 2, or 1 for a graymap with maximum <= 255
  std::uint8_t topSkipRows = 12;    // raw rows skipped at the top of every frame
  bool darkStripFlag = true;        // tile column 0 is the masked DarkStrip
  std::uint16_t doubleLines = 1028; // double lines processed by the pass
  std::uint16_t lastCell = 720;     // cells 0 .. lastCell of a double line
  TileGrid grid;                    // the tiles over the cells, made with the main frame
  bool pgmFormat = false;           // the main frame is a graymap ("P5") or a camera raw file
  // What the main frame records about itself when it is a camera raw file.
  CameraRawFigures camera;
  // The side of the square tile taken because the default tile would give too
  // many tile columns (when -S is not given); 0 when the tile stays as set.
  std::uint16_t autoTileSide = 0;
  bool headerBlackGiven = false;    // a "... = black" header line, which overrides -D<n>
  std::uint16_t headerBlackLevel = 0;
  std::string mainBaseName;         // main frame name without directory and extension
  std::uint64_t mainHeaderBytes = 0;
  std::uint64_t darkHeaderBytes = 0;
  std::uint64_t offsetHeaderBytes = 0;
  std::uint64_t jpegHeaderBytes = 0;
  bool darkFrameUsed = false;
  bool offsetFrameUsed = false;
  bool jpegPixmapUsed = false;      // -J named a ".ppm" pixmap, which was opened
  std::uint16_t jpegWidth = 0;
  std::uint16_t jpegDoubleLines = 0;
  std::int32_t jpegLastCell = -1;  // jpegWidth div 2 - 1
};
