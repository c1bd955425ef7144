#include "run/options.h"

#include <cmath>
#include <cstdint>

#include "ending/run_end.h"
#include "frames/frame_geometry.h"
#include "geometry/geometry.h"
#include "run/usage.h"
#include "table_limits.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

// Letters that, given alone as "-X", take their value from the next argument.
constexpr std::string_view kWaitingLetters = "BCDEFIKLNOPSTUWX";

std::string cut(std::string_view text) {
  return std::string(text.substr(0, limits::kMaxText));
}

// File names are taken from the whole argument, never cut: a name longer than
// a text may be stops the run before any file is opened (checkFileNames). So
// are the other fields of a value that holds a file name (-D file:scale, -J,
// -R); every other value is read from the argument cut to 255 characters.

std::uint8_t lowByte(std::string_view text) {
  return static_cast<std::uint8_t>(textToInt16(text) & 0xFF);
}

std::uint16_t low16(std::string_view text) {
  return static_cast<std::uint16_t>(textToInt16(text));
}

// The black level of -D<number>: an integer of 0 to 65535; any other number
// (a fraction, an exponent, a value outside the range) stops the run, and a
// text that is not a number gives 0.
std::uint16_t blackLevel(std::string_view text) {
  std::uint16_t level = 0;
  if (readLevel(text, level) == LevelText::outOfRange)
    orderlyStop("-D black level is out of range", kStatusBadParameter);
  return level;
}

std::string_view after(std::string_view text, std::size_t letters) {
  return letters < text.size() ? text.substr(letters) : std::string_view();
}

// -B first[:last], attached or as a separate value.
void doubleLineRange(std::string_view value, Settings& s) {
  const int n = fieldCount(':', value);
  if (n >= 1) s.firstDoubleLine = low16(fieldAt(':', 1, value));
  if (n >= 2) s.lastDoubleLine = low16(fieldAt(':', 2, value));
}

// -BL base[:steps]. The old code floor keeps its ratio to the base.
void codingBase(std::string_view value, Settings& s) {
  const int n = fieldCount(':', value);
  if (n >= 1) {
    const double b = textToReal(fieldAt(':', 1, value));
    s.codeFloor = b * s.codeFloor / s.baseLuminance;
    s.baseLuminance = b;
  }
  if (n >= 2) s.stepsPerDecade = lowByte(fieldAt(':', 2, value));
  if (s.baseLuminance == 0.0 || s.stepsPerDecade == 0) orderlyStop("-bL parameter is wrong", kStatusBadParameter);
  s.baseGiven = true;
}

// Four cell positions, one digit each. The cell layout needs every position
// in 1..4, so a value that does not give four such digits is ignored whole.
void colourPositions(std::string_view digits, Settings& s) {
  std::array<std::uint8_t, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) {
    p[i] = i < digits.size() ? lowByte(digits.substr(i, 1)) : 0;
    if (p[i] < 1 || p[i] > 4) return;
  }
  s.colourPositions = p;
}

// -C: the Fuji layout, the YCGM colours, or the four cell positions. The
// attached form compares the upper-case copy, the separate form the value as
// typed, so each passes its own spelling of the Fuji word.
void colourLayout(std::string_view value, std::string_view fujiWord, Settings& s) {
  s.colourPositionsGiven = true;
  if (value == fujiWord)
    s.fujiLayout = true;
  else if (value == "YCGM")
    s.ycgmColours = true;
  else
    colourPositions(value, s);
}

// -F letters: A (averages), L (luminances), M (medians), T (no luminances).
void tileLetters(std::string_view letters, Settings& s) {
  for (char c : letters) {
    switch (c) {
      case 'A': s.tileMedians = false; s.tileLuminances = true; break;
      case 'L': s.tileLuminances = true; break;
      case 'M': s.tileMedians = true; break;
      case 'T': s.tileMedians = false; s.tileLuminances = false; break;
      default: break;
    }
  }
}

// -O r:g:b; a component outside 0..255 leaves the overfull cells white.
void overfullColour(std::string_view value, Settings& s) {
  s.overfullWhite = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const int v = textToInt16(fieldAt(':', static_cast<int>(i) + 1, value));
    if (v >= 0 && v <= 255)
      s.overfullColour[i] = static_cast<std::uint8_t>(v);
    else
      s.overfullWhite = true;
  }
}

// -O with an unsigned integer: the overfull limit, its low 16 bits.
void overfullLimit(std::string_view value, Settings& s) {
  s.overfullLimit = static_cast<std::uint16_t>(textToInt32(value));
  s.overfullLimitGiven = true;
}

void bitShift(std::string_view value, Settings& s) {
  const int n = fieldCount(':', value);
  if (n >= 1) {
    s.bitShift = lowByte(fieldAt(':', 1, value));
    s.bitShiftGiven = true;
  }
  if (n >= 2) s.halfImageMultiplier = lowByte(fieldAt(':', 2, value));
}

// -S in its three forms: smoothing on (M), off (-), or the tile sides.
void tileOrSmoothing(std::string_view value, Settings& s) {
  if (!value.empty() && value[0] == 'M') {
    const std::string_view rest = after(value, 1);
    s.smoothing = true;
    const int n = fieldCount(':', rest);
    if (n >= 1) s.smoothingThreshold = lowByte(fieldAt(':', 1, rest));
    if (n >= 2) s.smoothingLength = lowByte(fieldAt(':', 2, rest));
  } else if (!value.empty() && value[0] == '-') {
    s.smoothing = false;
  } else {
    const int n = fieldCount(':', value);
    if (n >= 1) {
      s.tileWidth = low16(fieldAt(':', 1, value));
      s.tileHeight = n >= 2 ? low16(fieldAt(':', 2, value)) : s.tileWidth;
      s.tileSizeGiven = true;
    }
  }
}

void spectralTiles(std::string_view value, Settings& s) {
  const int n = fieldCount(':', value);
  if (n >= 1) {
    s.spectralFirstTile = lowByte(fieldAt(':', 1, value));
    s.spectralLastTile = n >= 2 ? lowByte(fieldAt(':', 2, value)) : s.spectralFirstTile;
  }
}

// -M: direct multipliers; fields beyond the fourth are ignored.
void directMultipliers(std::string_view value, Settings& s) {
  const int n = fieldCount(':', value);
  for (int i = 0; i < n && i < 4; ++i)
    s.directMultipliers[static_cast<std::size_t>(i)] = textToReal(fieldAt(':', i + 1, value));
  s.directMultipliersGiven = true;
}

// -MR and -ML: three values for RGB or four for YCGM; other counts change nothing.
void multiplierSet(std::string_view value, std::array<double, 3>& rgb, std::array<double, 4>& ycgm,
                   bool& given) {
  const int n = fieldCount(':', value);
  if (n == 3) {
    for (std::size_t i = 0; i < 3; ++i) rgb[i] = textToReal(fieldAt(':', static_cast<int>(i) + 1, value));
    given = true;
  } else if (n == 4) {
    for (std::size_t i = 0; i < 4; ++i) ycgm[i] = textToReal(fieldAt(':', static_cast<int>(i) + 1, value));
    given = true;
  }
}

// -R followed by text: the radial table, an azimuth range, a horizon band or
// the cylinder image, with an optional ":divisions:" in front.
void radialForms(std::string_view value, Settings& s) {
  std::string rest(value);
  if (!rest.empty() && rest[0] == ':') {
    rest.erase(0, 1);
    s.radialDivisions = low16(wholeFieldAt(':', 1, rest));
    const std::size_t colon = rest.find(':');
    if (colon != std::string::npos) rest.erase(0, colon + 1);
  }
  const int n = wholeFieldCount(':', rest);
  auto field = [&rest](int i) { return wholeFieldAt(':', i, rest); };
  if (n == 2) {
    s.cylinderImageFile = field(1);
    s.cylinderValue = textToReal(field(2));
    if (s.cylinderValue > 0.0) {
      s.cylinderImage = true;
      s.cylinderValueLn = static_cast<double>(std::log(static_cast<long double>(s.cylinderValue)));
    }
    return;
  }
  // Nothing left after the ring width names no table: the value does not fit
  // and is ignored, rather than failing to create a file without a name at
  // the end of the run.
  if (n == 0) return;
  s.radialTableFile = field(1);
  s.radialTable = true;
  if (n == 3) {
    double a = textToReal(field(2));
    double b = textToReal(field(3));
    if (a < 0.0) a += 360.0;
    if (b < 0.0) b += 360.0;
    s.azimuthWraps = a > b;
    s.minAzimuth = degToRad(a);
    s.maxAzimuth = degToRad(b);
    s.azimuthRange = true;
  } else if (n == 4) {
    s.horizonAzimuth = degToRad(textToReal(field(2)));
    s.minHeight = degToRad(textToReal(field(3)));
    s.maxHeight = degToRad(textToReal(field(4)));
    s.horizonMode = true;
  }
}

// The argument after "-X" alone, taken as typed: value cut to 255 characters,
// whole as it is.
void separateValue(char letter, std::string_view value, std::string_view whole, Settings& s) {
  switch (letter) {
    case 'B': doubleLineRange(value, s); break;
    case 'C': colourLayout(value, "fuji", s); break;
    case 'D': {
      const int n = wholeFieldCount(':', whole);
      if (n >= 1) s.darkFrameFile = wholeFieldAt(':', 1, whole);
      if (n >= 2) s.darkScale = textToReal(wholeFieldAt(':', 2, whole));
      break;
    }
    case 'E': s.epsFile = whole; break;
    case 'F': tileLetters(value, s); break;
    case 'I': s.infoFile = whole; break;
    case 'K': s.halfImageFile = whole; break;
    case 'L': s.lowerLuminanceLimit = textToReal(value); break;
    case 'N': s.logImageFile = whole; break;
    case 'O':
      if (isUnsignedInteger(value))
        overfullLimit(value, s);
      else
        s.offsetFrameFile = whole;
      break;
    case 'P': bitShift(value, s); break;
    case 'S': tileOrSmoothing(value, s); break;
    case 'T': s.luminanceDivider = textToReal(value); break;
    case 'U': s.upperLuminanceLimit = textToReal(value); break;
    case 'W': s.ccdWidth = textToReal(value); break;
    case 'X': s.csvPrefix = whole; break;
    default: break;
  }
}

// An argument "-..." (without its "-"): upper is the upper-case copy, typed the
// same characters as typed, both cut to 255 characters; whole is the argument
// as typed before the cut.
// -F: -FC<multiplier>[:N] the focal multiplier (N: no falloff compensation),
// otherwise the letters of the tile table.
void focalOrTileLetters(std::string_view rest, Settings& s) {
  if (rest.size() >= 1 && rest[0] == 'C') {
    const std::string_view v = after(rest, 1);
    s.focalMultiplier = textToReal(fieldAt(':', 1, v));
    if (fieldCount(':', v) >= 2 && fieldAt(':', 2, v) == "N") s.noFalloffCompensation = true;
  } else {
    tileLetters(rest, s);
  }
}

// -G[x[:y]]: the veiling luminance, at the seeing point when one is given.
void seeingPoint(std::string_view rest, Settings& s) {
  s.veilingLuminance = true;
  const int n = fieldCount(':', rest);
  if (n >= 1) {
    s.seeingPointCentre = false;
    s.seeingPointX = textToInt16(fieldAt(':', 1, rest));
  }
  if (n >= 2) s.seeingPointY = textToInt16(fieldAt(':', 2, rest));
}

// -J<pixmap>:<table>[:<lines>[:<columns>]]: the JPEG comparison.
void jpegComparison(const std::string& wholeRest, Settings& s) {
  const int n = wholeFieldCount(':', wholeRest);
  if (n < 2) return;
  s.jpegImageFile = wholeFieldAt(':', 1, wholeRest);
  s.jpegTableFile = wholeFieldAt(':', 2, wholeRest);
  if (n >= 3) s.jpegSkipDoubleLines = lowByte(wholeFieldAt(':', 3, wholeRest));
  if (n >= 4) s.jpegSkipDoubleColumns = lowByte(wholeFieldAt(':', 4, wholeRest));
  s.jpegComparison = true;
}

// -MR, -ML: the radiance or luminance multipliers; -M the direct ones.
void multipliers(std::string_view rest, Settings& s) {
  if (rest.size() >= 1 && rest[0] == 'R')
    multiplierSet(after(rest, 1), s.radianceMultipliersRGB, s.radianceMultipliersYCGM,
                  s.radianceMultipliersGiven);
  else if (rest.size() >= 1 && rest[0] == 'L')
    multiplierSet(after(rest, 1), s.luminanceMultipliersRGB, s.luminanceMultipliersYCGM,
                  s.luminanceMultipliersGiven);
  else
    directMultipliers(rest, s);
}

// -NH no histograms, -NR no overview line, otherwise -N<file> the coded image.
void noOutputOrCodedImage(std::string_view upper, const std::string& wholeRest, Settings& s) {
  if (upper == "NH")
    s.writeHistograms = false;
  else if (upper == "NR")
    s.appendOverview = false;
  else
    s.logImageFile = wholeRest;
}

// -O<limit> the overfull limit, -O<r>:<g>:<b> its colour, otherwise
// -O<file> the offset frame.
void overfullOrOffset(std::string_view rest, const std::string& wholeRest, Settings& s) {
  if (isUnsignedInteger(rest))
    overfullLimit(rest, s);
  else if (fieldCount(':', rest) == 3)
    overfullColour(rest, s);
  else
    s.offsetFrameFile = wholeRest;
}

// -W<mm> the sensor width, -WH the overview heading.
void sensorWidthOrHeading(std::string_view rest, Settings& s) {
  if (isRealNumber(rest))
    s.ccdWidth = textToReal(rest);
  else if (rest.size() >= 1 && rest[0] == 'H')
    s.overviewHeading = true;
}

void attachedForm(std::string_view upper, std::string_view typed, std::string_view whole,
                  Settings& s, OptionParser& parser) {
  if (upper.empty()) return;  // "-" alone means nothing
  const char letter = upper[0];
  if (upper.size() == 1 && kWaitingLetters.find(letter) != std::string_view::npos) {
    parser.pendingOption = letter;
    return;
  }
  const std::string_view rest = after(upper, 1);
  const std::string_view typedRest = after(typed, 1);
  const std::string wholeRest(after(whole, 1));
  switch (letter) {
    case 'H':
    case '?':
    case '-': printUsage(s);
    case 'A': s.arbitraryScale = true; break;
    case 'B':
      if (rest.size() >= 1 && rest[0] == 'L')
        codingBase(after(rest, 1), s);
      else
        doubleLineRange(rest, s);
      break;
    case 'C': colourLayout(rest, "FUJI", s); break;
    case 'D':
      s.blackLevel = blackLevel(rest);
      s.blackLevelGiven = true;
      break;
    case 'E': s.epsFile = wholeRest; break;
    case 'F': focalOrTileLetters(rest, s); break;
    case 'G': seeingPoint(rest, s); break;
    case 'I': s.infoFile = wholeRest; break;
    case 'J': jpegComparison(wholeRest, s); break;
    case 'K': s.halfImageFile = wholeRest; break;
    case 'L': s.lowerLuminanceLimit = textToReal(rest); break;
    case 'M': multipliers(rest, s); break;
    case 'N': noOutputOrCodedImage(upper, wholeRest, s); break;
    case 'O': overfullOrOffset(rest, wholeRest, s); break;
    case 'P': bitShift(rest, s); break;
    case 'R':
      if (rest.empty())
        s.dmspPower = true;
      else
        radialForms(wholeRest, s);
      break;
    case 'S': tileOrSmoothing(rest, s); break;
    case 'T':
      if (rest.size() >= 1 && rest[0] == 'I')
        spectralTiles(after(rest, 1), s);
      else
        s.luminanceDivider = textToReal(rest);
      break;
    case 'U': s.upperLuminanceLimit = textToReal(rest); break;
    case 'V':
      if (!typedRest.empty()) {
        s.spectralFile = wholeRest;
        s.spectralSums = true;
      }
      break;
    case 'W': sensorWidthOrHeading(rest, s); break;
    case 'X': s.csvPrefix = wholeRest; break;
    default: break;
  }
}

}  // namespace

void parseArgument(std::string_view argument, Settings& settings, OptionParser& parser) {
  settings.parameterEcho += ' ';
  settings.parameterEcho += argument;
  if (settings.parameterEcho.size() > limits::kMaxText) settings.parameterEcho.resize(limits::kMaxText);

  const std::string typed = cut(argument);
  if (parser.pendingOption != ' ') {
    const char letter = parser.pendingOption;
    parser.pendingOption = ' ';
    separateValue(letter, typed, argument, settings);
    return;
  }
  if (typed.empty() || typed[0] != '-') {
    settings.mainFrameFile = std::string(argument);
    return;
  }
  const std::string upper = upperCase(typed);
  attachedForm(std::string_view(upper).substr(1), std::string_view(typed).substr(1),
               argument.substr(1), settings, parser);
}

void parseArguments(const std::vector<std::string>& arguments, Settings& settings) {
  OptionParser parser;
  for (const std::string& a : arguments) parseArgument(a, settings, parser);
}

void resolveSettings(Settings& settings, const FrameGeometry& geometry) {
  // What a camera raw file records, where the command line gives nothing else:
  // the shift first, as the overfull limit is shifted (the black level is
  // settled with the other blacks, frames/dark_correction.h).
  const CameraRawFigures& camera = geometry.camera;
  if (camera.fromFile) {
    if (!settings.bitShiftGiven) settings.bitShift = camera.shift;
    if (!settings.overfullLimitGiven)
      settings.overfullLimit = overfullLimitForWhite(camera.white, camera.black, settings.bitShift);
    if (!settings.colourPositionsGiven) settings.colourPositions = camera.colourPositions;
  }
  if (geometry.autoTileSide != 0) settings.tileWidth = settings.tileHeight = geometry.autoTileSide;
  if (settings.lastDoubleLine == 0) settings.lastDoubleLine = geometry.doubleLines;
  if (settings.jpegComparison && !geometry.jpegPixmapUsed) settings.jpegComparison = false;
}
