// What a camera raw file records about itself: its black and white levels, its
// Bayer layout and its exposure. Filled when the main frame is a camera raw
// file (frames/camera_raw.h) and read when the settings are completed and when
// the exposure is echoed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct CameraRawFigures {
  bool fromFile = false;  // the main frame is a camera raw file
  std::string make;
  std::string model;

  // Black level of each cell position (1..4 as elements 0..3), and the one
  // level the run subtracts: their mean, rounded to the nearest integer
  // (halves upward).
  std::array<std::uint16_t, 4> positionBlack{};
  std::uint16_t black = 0;
  // The file's white level (saturation), unshifted.
  std::uint16_t white = 0;
  // The smallest right shift that brings the white level within the value
  // range 0..15862.
  std::uint8_t shift = 0;
  // Cell position (1..4) of the colours R, G1 (the green of the upper row),
  // G2 (the green of the lower row) and B; and the layout by position ("RGGB").
  std::array<std::uint8_t, 4> colourPositions{1, 2, 3, 4};
  std::string layout;

  // Exposure; 0 or empty where the file records none.
  double exposureTime = 0.0;  // s
  double fNumber = 0.0;
  std::uint32_t isoSpeed = 0;
  double focalLength = 0.0;   // mm
  double sensorWidth = 0.0;   // mm
  std::string sensorWidthFrom;  // how the sensor width was found
  std::string dateTime;         // "YYYY:MM:DD HH:MM:SS"
};

// The default overfull limit of a file with white level `white` and black level
// `black` (both unshifted), for samples shifted right by `shift`: 1 % of the
// signal range (white - black) below the shifted white level, so that pixels
// clipped a little below the nominal white are caught as well.
inline std::uint16_t overfullLimitForWhite(std::uint16_t white, std::uint16_t black,
                                          unsigned shift) {
  const unsigned w = shift >= 16 ? 0u : static_cast<unsigned>(white >> shift);
  const unsigned b = shift >= 16 ? 0u : static_cast<unsigned>(black >> shift);
  if (w <= b) return static_cast<std::uint16_t>(w);
  return static_cast<std::uint16_t>(b + (w - b) * 99 / 100);
}
