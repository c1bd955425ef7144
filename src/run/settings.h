// The settings record: every option of the command line with its default.
//
// Filled by the option parser (options.h), completed by the derivations after the
// last argument and by the settling of the colour multipliers, and read by every
// phase of the run. Texts hold at most 255 characters. Arrays indexed by colour or
// position are 0-based: colour k (1..4 in the tables and messages) is element k-1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Settings {
  std::string mainFrameFile;
  std::string infoFile;
  std::string darkFrameFile;
  double darkScale = 1.0;
  std::uint16_t blackLevel = 0;
  std::string offsetFrameFile;
  std::uint16_t overfullLimit = 15850;
  std::array<std::uint8_t, 3> overfullColour{255, 255, 255};
  bool overfullWhite = true;
  std::string epsFile;
  std::string halfImageFile;
  std::string logImageFile;
  bool writeHistograms = true;
  bool appendOverview = true;
  bool overviewHeading = false;
  double ccdWidth = 0.0;
  bool tileMedians = true;
  bool tileLuminances = true;
  double focalMultiplier = 0.0;
  bool noFalloffCompensation = false;
  bool veilingLuminance = false;
  double seeingPointX = 0.0;
  double seeingPointY = 0.0;
  bool seeingPointCentre = true;
  std::uint16_t firstDoubleLine = 0;
  std::uint16_t lastDoubleLine = 0;  // 0 means the last double line
  double baseLuminance = 4e-05;
  std::uint8_t stepsPerDecade = 5;
  double codeFloor = 3.1774e-05;
  bool baseGiven = false;
  std::uint16_t tileWidth = 32;
  std::uint16_t tileHeight = 32;
  bool smoothing = false;
  std::uint8_t smoothingThreshold = 50;
  std::uint8_t smoothingLength = 16;
  std::uint8_t bitShift = 0;
  std::uint8_t halfImageMultiplier = 1;
  double luminanceDivider = 56.0;
  bool arbitraryScale = false;
  std::array<double, 4> directMultipliers{0.3, 0.59, 0.59, 0.11};
  bool directMultipliersGiven = false;
  std::array<double, 3> radianceMultipliersRGB{2.75766, 1.0, 1.0707};
  std::array<double, 4> radianceMultipliersYCGM{1.0, 1.06, 1.24, 1.31};
  bool radianceMultipliersGiven = false;
  std::array<double, 3> luminanceMultipliersRGB{0.3, 0.59, 0.11};
  std::array<double, 4> luminanceMultipliersYCGM{1.3, 0.0, -0.3, 0.0};
  bool luminanceMultipliersGiven = false;
  // Cell position (1..4) of colour k; always 1..4 once the parser has run.
  std::array<std::uint8_t, 4> colourPositions{1, 2, 3, 4};
  bool fujiLayout = false;
  bool ycgmColours = false;
  std::uint8_t colourPatternCount = 1;
  double lowerLuminanceLimit = -10000.0;
  double upperLuminanceLimit = 100000.0;
  bool dmspPower = false;
  bool radialTable = false;
  std::string radialTableFile;
  double minAzimuth = 0.0;
  double maxAzimuth = 6.283185307179586;
  bool azimuthWraps = false;
  bool azimuthRange = false;
  bool horizonMode = false;
  double horizonAzimuth = 0.0;
  double minHeight = -0.1;
  double maxHeight = 0.1;
  bool cylinderImage = false;
  std::string cylinderImageFile;
  double cylinderValue = 0.0;
  double cylinderValueLn = 0.0;
  std::uint16_t radialDivisions = 100;
  bool spectralSums = false;
  std::string spectralFile;
  std::uint8_t spectralFirstTile = 23;
  std::uint8_t spectralLastTile = 25;
  std::uint16_t spectralWidth = 96;
  bool jpegComparison = false;
  std::string jpegImageFile;
  std::string jpegTableFile;
  std::uint8_t jpegSkipDoubleLines = 1;
  std::uint8_t jpegSkipDoubleColumns = 4;
  std::string parameterEcho;
};

// Index (0..3) of the cell position that holds colour k (0..3). The parser keeps
// every position in 1..4; the clamp keeps a record filled any other way from
// indexing outside a cell.
inline int positionOf(const Settings& s, int k) {
  const int p = s.colourPositions[k] - 1;
  return p < 0 ? 0 : (p > 3 ? 3 : p);
}
