// The settings record: every option of the command line with its default.
//
// Filled by the option parser (run/options.h) and completed by its one resolving
// step once the inputs are open; every layer below the run reads it unchanged. Texts hold at most 255 characters. Arrays indexed by colour or
// position are 0-based: colour k (1..4 in the tables and messages) is element k-1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The program's version, as the headings of the tables and files name it.
inline constexpr std::string_view kVersion = "1.17";

// Defaults that other parts of the program fall back to or compare with.
// The coded image's base luminance (cd/m2) and the lowest luminance it codes
// with that base, in extended precision as the coding works with them.
inline constexpr long double kDefaultBaseLuminance = 4e-05L;
inline constexpr long double kDefaultCodeFloor = 3.1774e-05L;
inline constexpr int kDefaultStepsPerDecade = 5;
// A luminance limit (-L, -U) counts as set when it differs from its default.
inline constexpr double kDefaultLowerLuminanceLimit = -10000.0;
inline constexpr double kDefaultUpperLuminanceLimit = 100000.0;
// The settings record keeps the defaults as doubles; they are the doubles the
// same numbers have always been.
static_assert(static_cast<double>(kDefaultBaseLuminance) == 4e-05);
static_assert(static_cast<double>(kDefaultCodeFloor) == 3.1774e-05);

struct Settings {
  std::string mainFrameFile;
  std::string infoFile;
  std::string darkFrameFile;
  double darkScale = 1.0;
  std::uint16_t blackLevel = 0;
  bool blackLevelGiven = false;  // -D<number>
  std::string offsetFrameFile;
  std::uint16_t overfullLimit = 15850;
  bool overfullLimitGiven = false;  // -O<number>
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
  double baseLuminance = static_cast<double>(kDefaultBaseLuminance);
  std::uint8_t stepsPerDecade = kDefaultStepsPerDecade;
  double codeFloor = static_cast<double>(kDefaultCodeFloor);
  bool baseGiven = false;
  std::uint16_t tileWidth = 32;
  std::uint16_t tileHeight = 32;
  bool tileSizeGiven = false;  // -S with the tile sides
  bool smoothing = false;
  std::uint8_t smoothingThreshold = 50;
  std::uint8_t smoothingLength = 16;
  std::uint8_t bitShift = 0;
  bool bitShiftGiven = false;  // -P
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
  bool colourPositionsGiven = false;  // -C in any form
  bool fujiLayout = false;
  bool ycgmColours = false;
  double lowerLuminanceLimit = kDefaultLowerLuminanceLimit;
  double upperLuminanceLimit = kDefaultUpperLuminanceLimit;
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
  bool jpegComparison = false;
  std::string jpegImageFile;
  std::string jpegTableFile;
  std::uint8_t jpegSkipDoubleLines = 1;
  std::uint8_t jpegSkipDoubleColumns = 4;
  // -X: the prefix of the CSV files written beside the text tables (none
  // when empty).
  std::string csvPrefix;
  std::string parameterEcho;
};
