// Writes the bundled sample: a small night scene as a camera would record it.
//
//   night.pgm  16-bit graymap (maximum 4095), 12 masked top rows, a masked
//              DarkStrip at the left, a sky gradient brightening toward the
//              horizon, a lit street with a few lamps that saturate, noise
//   dark.pgm   a dark frame of the same exposure (lens covered)
//   night.txt  the exposure's EXIF data in the layout of jhead's output
//
// Usage: make_sample [folder [n]]   (default: the current folder)
//
// With a frame number n (1 to 50) it writes frame n of a series taken a minute
// apart while the twilight fades, as night_<n>.pgm and night_<n>.txt beside the
// same dark.pgm: other noise, a brighter sky for the earlier frames.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;    // samples per row: 256 cells
constexpr int kHeight = 204;   // 12 skipped rows + 96 double lines
constexpr int kMaxval = 4095;
constexpr int kStripSamples = 64;  // the DarkStrip: tile column 0 of 32 cells
constexpr int kBlack = 128;

// A small deterministic generator, so that every run makes the same files.
struct Noise {
  std::uint64_t state;
  double uniform() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  double gauss() {
    double u = uniform() + 1e-12, v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
};

struct Lamp {
  double x, y, radius, peak;
};

// Light reaching one sample, in raw units above black, before noise; `sky`
// scales the sky's light (1 for the single sample frame).
double scene(int x, int y, double sky) {
  const double horizon = 150.0;
  double light = 0.0;
  if (y < horizon) {
    // Sky: a few units at the zenith, a glow of some tens near the horizon.
    double t = y / horizon;
    light = sky * (3.0 + 40.0 * t * t * t);
  } else {
    // Street and facades: dim, with a lit pavement below the lamps.
    light = 25.0 + 15.0 * std::sin(x / 37.0);
  }
  static const Lamp lamps[] = {
      {160, 140, 5, 9000}, {300, 132, 4, 7000}, {420, 146, 6, 12000}, {230, 60, 1.5, 800}};
  for (const auto& l : lamps) {
    double dx = x - l.x, dy = y - l.y;
    double r2 = (dx * dx + dy * dy) / (l.radius * l.radius);
    light += l.peak * std::exp(-r2) + 0.02 * l.peak / (1.0 + r2);
  }
  return light;
}

void writePgm(const std::string& path, const std::vector<std::uint16_t>& samples) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n# glowtab sample night scene\n" << kWidth << " " << kHeight << "\n" << kMaxval << "\n";
  for (std::uint16_t v : samples) {
    f.put(static_cast<char>(v >> 8));
    f.put(static_cast<char>(v & 0xFF));
  }
  f.close();
  if (!f) {
    std::fprintf(stdout, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::uint16_t clampSample(double v) {
  if (v < 0) return 0;
  if (v > kMaxval) return kMaxval;
  return static_cast<std::uint16_t>(std::lround(v));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? std::string(argv[1]) + "/" : "";
  // Frame n of the series, or 0 for the single sample frame.
  int n = 0;
  if (argc > 2) {
    n = std::atoi(argv[2]);
    if (n < 1 || n > 50) {
      std::fprintf(stdout, "the frame number must be 1 to 50\n");
      return 1;
    }
  }
  const std::string name = n == 0 ? "night" : "night_" + std::to_string(n);
  const double sky = n == 0 ? 1.0 : 1.0 + 2.0 / n;
  Noise noise{20261231u + 7919u * static_cast<unsigned>(n)};
  std::vector<std::uint16_t> frame(kWidth * kHeight), dark(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Thermal signal of this exposure: the same in the frame and the dark frame,
      // with a few warm pixels.
      double thermal = kBlack + 6.0 + ((x * 7 + y * 13) % 97 == 0 ? 80.0 : 0.0);
      bool masked = y < 12 || x < kStripSamples;
      // Bayer colour response: red and blue weaker than green for street light.
      double colour = (y % 2 == 0) ? (x % 2 == 0 ? 0.9 : 1.0) : (x % 2 == 0 ? 1.0 : 0.6);
      double signal = masked ? 0.0 : scene(x, y - 12, sky) * colour;
      double shot = std::sqrt(signal + 4.0);
      const auto at = static_cast<std::size_t>(y * kWidth + x);
      frame[at] = clampSample(thermal + signal + shot * noise.gauss());
      dark[at] = clampSample(thermal + 2.0 * noise.gauss());
    }
  }
  writePgm(dir + name + ".pgm", frame);
  writePgm(dir + "dark.pgm", dark);
  // The time of the exposure: 22:41:07 for the sample, a minute later for each
  // frame of the series.
  char taken[32];
  std::snprintf(taken, sizeof taken, "2026:12:30 %02d:%02d:07", 22 + (41 + n) / 60, (41 + n) % 60);
  std::ofstream info(dir + name + ".txt");
  info << "File name    : " << name << ".jpg\n"
       << "File size    : 48213 bytes\n"
       << "File date    : " << taken << "\n"
       << "Camera make  : Canon\n"
       << "Camera model : Canon EOS D60\n"
       << "Date/Time    : " << taken << "\n"
       << "Resolution   : 3072 x 2048\n"
       << "Flash used   : No\n"
       << "Focal length : 24.0mm  (35mm equivalent: 38mm)\n"
       << "CCD width    : 22.70mm\n"
       << "Exposure time: 4.000 s \n"
       << "Aperture     : f/2.8\n"
       << "ISO equiv.   : 400\n"
       << "Whitebalance : Auto\n"
       << "Metering Mode: matrix\n"
       << "Exposure     : program (auto)\n";
  info.close();
  if (!info) {
    std::fprintf(stdout, "cannot write %s%s.txt\n", dir.c_str(), name.c_str());
    return 1;
  }
  return 0;
}
