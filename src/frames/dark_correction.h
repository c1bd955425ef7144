// Dark and offset correction: the per-value correction of the pass, the Fuji
// devignetting zone, the dark level settled after the pass, and the dark report
// with the per-colour summary.
#pragma once

#include <cmath>
#include <cstdint>

#include "totals.h"
#include "frames/frame_geometry.h"
#include "settings.h"
#include "text/checked_io.h"

struct DarkState {
  std::uint16_t pedestal = 0;     // 512 with a dark frame, else blackLevel
  std::int32_t darkLevel = 0;     // subtracted from every value printed; settled after the pass
  double darkMean = 0.0;          // the unrounded dark level
};

inline constexpr std::uint16_t kDarkFramePedestal = 512;

// Corrected value of main value v with dark value d and offset value o.
inline std::uint16_t correctValue(std::uint16_t v, std::uint16_t d, std::uint16_t o,
                                  bool offsetFrameUsed, double darkScale,
                                  std::uint16_t pedestal) {
  std::int64_t r;
  if (offsetFrameUsed) {
    long double scaled = (static_cast<long double>(d) - o) * static_cast<long double>(darkScale);
    // Only the low 16 bits of the result are kept, so a huge product may be
    // reduced modulo 65536 first (an even modulus keeps the ties-to-even
    // rounding); an undefined one counts as 0.
    if (!std::isfinite(scaled)) {
      scaled = 0.0L;
    } else if (!(scaled > -1e15L && scaled < 1e15L)) {
      scaled = std::fmod(scaled, 65536.0L);
    }
    r = (static_cast<std::int64_t>(v) - o) + pedestal - static_cast<std::int64_t>(std::nearbyintl(scaled));
  } else {
    r = static_cast<std::int64_t>(v) + pedestal - d;
  }
  auto r16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(r & 0xFFFF));
  return r16 > 0 ? static_cast<std::uint16_t>(r16) : 0;
}

// 1 below 8 mm, 3 above 50 mm, else 2 (focal length after the multiplier).
std::uint8_t chooseDevignettingZone(double focalLength);

// Sets darkLevel and darkMean after the pass, or stops the run with
// "Some queer situation with dark value, stopping".
void settleDarkLevel(const FrameGeometry& geometry, const DarkStripTotals& darkStrip,
                     DarkState& dark);

// The DarkStrip mean sum / count in extended precision; false when no
// DarkStrip cell was counted.
bool darkStripMean(const DarkStripTotals& darkStrip, long double& mean);

// One colour's line of the per-colour summary, every value less the dark level.
struct ColourSummaryFigures {
  bool hasAverage = false;        // the colour has a cell of positive raw value
  long double average = 0.0L;     // 0 without one
  std::int64_t minimum = 0, maximum = 0;
  std::int64_t overfull = 0;
  bool zeroShown = false;         // more than about 1 % of the cells are zero
  long double zeroPercent = 0.0L;
};
ColourSummaryFigures colourSummary(const ImageTotals& totals, std::int32_t darkLevel);

// The Fuji note (with the devignetting zone of the falloff compensation), the
// dark report line and the four per-colour summary lines.
void writeDarkReport(const Settings& settings, const FrameGeometry& geometry,
                     bool falloffCompensation, int devignettingZone, const DarkState& dark,
                     const DarkStripTotals& darkStrip, const ImageTotals totals[4],
                     OutChannel& out);
