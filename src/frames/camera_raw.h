// Camera raw files (CR2, CR3, CRW, NEF, ARW, DNG, ORF, RW2, PEF, RAF, KDC and
// whatever else LibRaw opens) as frames: the sensor's visible area with its
// unscaled values, the values dcraw -D -4 writes for the same file. The whole
// decoded image is held in memory (two bytes per sensor pixel, margins
// included); the pass takes it two rows at a time as it takes any frame.
//
// Only Bayer mosaics of 2 x 2 cells are read. X-Trans, linear (demosaiced)
// DNG, Foveon, monochrome and other full-colour files, SuperCCD files and files
// cut short are refused, each with its own message.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "frames/camera_figures.h"

// True when this build reads camera raw files (it was built with LibRaw).
bool cameraRawSupported();

struct CameraRawImage;  // the decoder and its decoded image

struct CameraRawSource {
  std::unique_ptr<CameraRawImage> image;
  int width = 0;    // samples of a visible row
  int height = 0;   // visible rows
  int nextRow = 0;  // the next visible row the pass takes
  CameraRawSource();
  ~CameraRawSource();
  CameraRawSource(const CameraRawSource&) = delete;
  CameraRawSource& operator=(const CameraRawSource&) = delete;
};

// Decodes `bytes` (a whole file) as a camera raw file into source and figures.
// Returns false when LibRaw does not identify the file (always, in a build
// without LibRaw). A file LibRaw identifies that is not a Bayer mosaic of 2 x 2
// cells, or whose image data is cut short or damaged, ends the run with one
// line naming the frame (`frame`: "Main Frame", "Dark Frame" or "Offset Frame")
// and status 65. `bytes` is released once the image is decoded.
bool openCameraRaw(std::vector<unsigned char>& bytes, std::string_view frame,
                   CameraRawSource& source, CameraRawFigures& figures);

// Copies the next two visible rows into rowA and rowB as big-endian 16-bit
// samples (the byte order of a 16-bit graymap), `bytes` bytes each at most;
// past the last row the run ends with the read error (code 100).
void readCameraRawRows(CameraRawSource& source, unsigned char* rowA, unsigned char* rowB,
                       std::size_t bytes);
