// The blacks of a run and the dark and offset correction: the blacks record
// settled once after the inputs are open, the per-value correction of the pass,
// the Fuji devignetting zone, the dark level settled after the pass, and the
// dark report with the per-colour summary.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "totals.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "settings.h"
#include "text/checked_io.h"

// The blacks record: every black the run takes off or adds back, decided in
// one place (settleBlacks) once the inputs are open; darkLevel and darkMean
// follow after the pass (settleDarkLevel). Every reader takes its black from
// here.
struct DarkState {
  std::uint16_t blackLevel = 0;   // -D<number>, or the main frame's header black, which wins
  std::uint16_t pedestal = 0;     // added back by the dark correction: 512 with a dark frame, else blackLevel
  double luminanceBlack = 0.0;    // taken off the cell luminances, the smoothing and the half image
  // No dark frame and a DarkStrip: the tile black is the running DarkStrip
  // average and the dark level the DarkStrip's average after the pass.
  bool blackFromDarkStrip = false;
  // The tile black when it does not come from the DarkStrip; with
  // blackFromDarkStrip the one that stands in before any DarkStrip cell is counted.
  long double tileBlack = 0.0L;
  int tilePrintOffset = 0;        // taken off every value of the tile table: the pedestal with a dark frame
  std::uint16_t spectralOffset = 0;  // taken off the spectral lines: the pedestal with a dark frame
  std::int32_t darkLevel = 0;     // taken off the values of the tables after the pass
  double darkMean = 0.0;          // the unrounded dark level
  // With a dark and an offset frame of more values than the table has entries:
  // the low 16 bits of scaledDarkSignal of every difference d - o of two
  // 16-bit values, from -65535 (entry 0) up, for correctLine; else empty.
  std::vector<std::uint16_t> scaledDark;
};

inline constexpr std::uint16_t kDarkFramePedestal = 512;
// The luminance black of a DarkStrip frame without a dark frame: the
// DarkStrip's own level is known only after the pass.
inline constexpr double kDarkStripLuminanceBlack = 130.0;

// Every black of the run from the settings and the opened inputs; darkLevel
// and darkMean stay for settleDarkLevel.
void settleBlacks(const Settings& settings, const FrameGeometry& geometry, DarkState& dark);

// The black taken off the tile luminances of a tile row, with darkStrip the
// DarkStrip totals so far.
inline long double tileBlack(const DarkState& dark, const DarkStripTotals& darkStrip) {
  if (dark.blackFromDarkStrip && darkStrip.count > 0)
    return static_cast<long double>(darkStrip.sum) / static_cast<long double>(darkStrip.count);
  return dark.tileBlack;
}

// A raw value at or above the overfull limit (-O) is overfull: it is counted
// as overfull and excluded from sums, counts and luminances.
inline bool isOverfull(std::uint32_t v, std::uint32_t overfullLimit) { return v >= overfullLimit; }
// The same test lane by lane on a vector of values (GNU vector extension): the
// lanes where it holds are all ones. Unsigned lanes take the limit as it is;
// 16-bit values offset by 0x8000 and read as signed lanes (whose order the
// vector comparisons of every x86-64 have) take the limit offset alike.
template <typename Lanes>
inline auto overfullLanes(Lanes v, Lanes overfullLimit) {
  return v >= overfullLimit;
}

// The whole number nearest x, |x| < 2^62, halves to even: what rintl gives
// under the default rounding mode, which nothing changes. With a 64-bit
// significand, x + 1.5 x 2^63 has no fraction bits left, so it is that whole
// number rounded once, and the sum's significand is 0xC000000000000000 plus it.
// Reading it there spares the two changes of the x87 control word that
// converting rintl's result to an integer costs (and nearbyintl would save and
// restore the whole floating-point environment on every call).
inline std::int64_t nearestWholeOf(long double x) {
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    const long double sum = x + 0x1.8p63L;
    std::uint64_t significand;
    std::memcpy(&significand, &sum, sizeof significand);
    return static_cast<std::int64_t>(significand - 0xC000000000000000ull);
  } else {
    return static_cast<std::int64_t>(std::rintl(x));
  }
}

// The dark signal of a dark value d and an offset value o, difference =
// d - o, scaled by darkScale and rounded to a whole number. Only the low 16
// bits of a corrected value are kept, so a huge product may be reduced modulo
// 65536 first (an even modulus keeps the ties-to-even rounding); an undefined
// one counts as 0.
inline std::int64_t scaledDarkSignal(int difference, double darkScale) {
  long double scaled = static_cast<long double>(difference) * static_cast<long double>(darkScale);
  if (!std::isfinite(scaled)) {
    scaled = 0.0L;
  } else if (!(scaled > -1e15L && scaled < 1e15L)) {
    scaled = std::fmod(scaled, 65536.0L);
  }
  return nearestWholeOf(scaled);
}

// A corrected value from its difference r: its low 16 bits read as a signed
// number, 0 unless positive.
inline std::uint16_t correctedOf(std::int64_t r) {
  auto r16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(r & 0xFFFF));
  return r16 > 0 ? static_cast<std::uint16_t>(r16) : 0;
}

// Corrected value of main value v with dark value d and offset value o.
inline std::uint16_t correctValue(std::uint16_t v, std::uint16_t d, std::uint16_t o,
                                  bool offsetFrameUsed, double darkScale,
                                  std::uint16_t pedestal) {
  if (offsetFrameUsed)
    return correctedOf((static_cast<std::int64_t>(v) - o) + pedestal -
                       scaledDarkSignal(static_cast<int>(d) - static_cast<int>(o), darkScale));
  return correctedOf(static_cast<std::int64_t>(v) + pedestal - d);
}

// The table of DarkState::scaledDark for darkScale: entry d - o + kLowestDarkDifference.
inline constexpr int kLowestDarkDifference = 65535;
inline constexpr int kDarkDifferences = 2 * kLowestDarkDifference + 1;
inline void setupScaledDark(std::vector<std::uint16_t>& table, double darkScale) {
  table.resize(kDarkDifferences);
  for (int i = 0; i < kDarkDifferences; ++i)
    table[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(scaledDarkSignal(i - kLowestDarkDifference, darkScale) & 0xFFFF);
}

// Corrects cells 0 .. cells - 1 of a formed double line in place, as
// correctValue corrects each value, with the scaled dark signal from
// dark.scaledDark when an offset frame is used and the table is there:
// cellValue becomes the corrected value and rawValue keeps the main frame's
// own, which the overfull marks and the non-zero counts read. Only the low 16
// bits of the difference count, so the table's low 16 bits of the signal give
// the same value.
inline void correctLine(CellSamples* line, int cells, const DarkState& dark, bool offsetFrameUsed,
                        double darkScale) {
  const std::uint16_t pedestal = dark.pedestal;
  if (!offsetFrameUsed) {
    for (int x = 0; x < cells; ++x) {
      CellSamples& c = line[x];
      for (int p = 0; p < 4; ++p) {
        const std::uint16_t raw = c.cellValue[p];
        c.rawValue[p] = raw;
        c.cellValue[p] = correctValue(raw, c.darkValue[p], 0, false, darkScale, pedestal);
      }
    }
    return;
  }
  if (dark.scaledDark.empty()) {
    for (int x = 0; x < cells; ++x) {
      CellSamples& c = line[x];
      for (int p = 0; p < 4; ++p) {
        const std::uint16_t raw = c.cellValue[p];
        c.rawValue[p] = raw;
        c.cellValue[p] =
            correctValue(raw, c.darkValue[p], c.offsetValue[p], true, darkScale, pedestal);
      }
    }
    return;
  }
  const std::uint16_t* signal = dark.scaledDark.data();
  for (int x = 0; x < cells; ++x) {
    CellSamples& c = line[x];
    for (int p = 0; p < 4; ++p) {
      const std::uint16_t raw = c.cellValue[p];
      const int o = c.offsetValue[p];
      c.rawValue[p] = raw;
      c.cellValue[p] = correctedOf((static_cast<std::int64_t>(raw) - o) + pedestal -
                                   signal[c.darkValue[p] - o + kLowestDarkDifference]);
    }
  }
}

// 1 below 8 mm, 3 above 50 mm, else 2 (focal length after the multiplier).
std::uint8_t chooseDevignettingZone(double focalLength);

// Sets darkLevel and darkMean after the pass (the pedestal, or with
// blackFromDarkStrip the DarkStrip's average), or stops the run with
// "Some queer situation with dark value, stopping".
void settleDarkLevel(const DarkStripTotals& darkStrip, DarkState& dark);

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
