#include "output/half_image.h"

#include <cmath>
#include <string>

#include "text/text.h"

namespace {

constexpr long long kSampleTop = 65535;

// Matrix rows (0-based): 0 R, 1 the green sum (RGB) or G (YCGM), 2 B, 3 Y, 4 C, 5 M.
constexpr int kRowR = 0, kRowGreen = 1, kRowB = 2, kRowY = 3, kRowC = 4, kRowM = 5;

// A channel sum scaled by the multiplier, rounded halves to even; values that
// do not fit 16 bits are clamped to 65535, sums at or below 0 give 0.
unsigned halfSample(long double s, unsigned multiplier) {
  if (!(s > 0.0L)) return 0;
  long double scaled = std::nearbyintl(s * static_cast<long double>(multiplier));
  if (scaled >= static_cast<long double>(kSampleTop)) return static_cast<unsigned>(kSampleTop);
  return static_cast<unsigned>(scaled);
}

}  // namespace

void fillHalfImageMatrix(HalfImage& image, const Settings& settings) {
  auto& m = image.halfImageMatrix;
  for (auto& r : m)
    for (double& e : r) e = 0.0;
  m[kRowR][0] = settings.radianceMultipliersRGB[0];
  m[kRowGreen][1] = settings.radianceMultipliersRGB[1] / 2.0;
  m[kRowB][2] = settings.radianceMultipliersRGB[2];
  if (settings.ycgmColours) {
    // A fixed YCGM-to-RGB conversion that suits the Nikon 990.
    m[kRowY][0] = 1.3;
    m[kRowY][1] = 0.0;
    m[kRowY][2] = -1.2;
    m[kRowC][0] = -1.3;
    m[kRowC][1] = 0.0;
    m[kRowC][2] = 1.1;
    m[kRowGreen][0] = -0.325;
    m[kRowGreen][1] = 1.5;
    m[kRowGreen][2] = 0.0;
    m[kRowM][0] = 1.0;
    m[kRowM][1] = -0.75;
    m[kRowM][2] = 1.1;
  }
}

void openHalfImage(HalfImage& image, const Settings& settings, const FrameGeometry& geometry) {
  if (settings.halfImageFile.empty()) return;
  image.cells = geometry.rowSamples / 2;
  image.patternCount = settings.fujiLayout ? 2 : 1;
  image.width = image.patternCount * image.cells;
  image.height = geometry.doubleLines;
  image.row.assign(static_cast<std::size_t>(image.width) * 6, 0);
  fillHalfImageMatrix(image, settings);

  image.file.create(settings.halfImageFile);
  const std::string header =
      "P6\n" + intText(image.width, 4) + spacedIntText(image.height, 5) + "\n65535\n";
  image.file.write(header.data(), header.size());
  image.active = true;
}

void setHalfPixel(HalfImage& image, const Settings& settings, double black, int x,
                  const std::uint16_t v[4]) {
  if (!image.active || x < 0 || x >= image.cells) return;
  const auto& m = image.halfImageMatrix;
  const long double b = black;
  const long double v1 = v[positionOf(settings, 0)];
  const long double v4 = v[positionOf(settings, 3)];
  const unsigned multiplier = settings.halfImageMultiplier;

  unsigned char* pixel = &image.row[static_cast<std::size_t>(x) * image.patternCount * 6];
  for (int c = 0; c < 3; ++c) {
    long double s;
    if (settings.ycgmColours) {
      const long double v2 = v[positionOf(settings, 1)];
      const long double v3 = v[positionOf(settings, 2)];
      s = (v1 - b) * m[kRowY][c] + (v2 - b) * m[kRowC][c] + (v3 - b) * m[kRowGreen][c] +
          (v4 - b) * m[kRowM][c];
    } else {
      // The two greens are added as integers first.
      const long greens = static_cast<long>(v[positionOf(settings, 1)]) + v[positionOf(settings, 2)];
      s = (v1 - b) * m[kRowR][c] + (static_cast<long double>(greens) - 2.0L * b) * m[kRowGreen][c] +
          (v4 - b) * m[kRowB][c];
    }
    const unsigned sample = halfSample(s, multiplier);
    for (int k = 0; k < image.patternCount; ++k) {
      pixel[k * 6 + c * 2] = static_cast<unsigned char>(sample >> 8);
      pixel[k * 6 + c * 2 + 1] = static_cast<unsigned char>(sample & 0xFF);
    }
  }
}

void endHalfImageRow(HalfImage& image) {
  if (!image.active) return;
  image.file.write(image.row.data(), image.row.size());
}

void closeHalfImage(HalfImage& image) {
  if (!image.active) return;
  image.file.close();
  image.active = false;
}
