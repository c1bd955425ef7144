// A whole run: the input is turned into a small set of files (main frame, dark
// and offset frames, info file, JPEG pixmap) and a command line that names them
// with every output switched on, plus options drawn from the input; then the
// run sequence runs in the harness's temporary folder, standard output going
// to /dev/null. A run ends with a status whatever it is given: that, and no
// sanitizer report, is what is checked.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "run/run_sequence.h"

namespace {

// A small generator of sample values, seeded from the input.
struct Noise {
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// How the samples of a frame are made.
unsigned sampleOf(int pattern, unsigned level, int x, int y, Noise& noise) {
  switch (pattern) {
    case 0: return level;                                   // flat
    case 1: return (level + 37u * static_cast<unsigned>(x) + 101u * static_cast<unsigned>(y)) & 0xFFFF;  // ramps
    case 2: return noise.next() & 0xFFFF;                   // anything
    case 3: return level + (noise.next() & 63);             // a level with noise
    case 4: return (x + y) % 7 == 0 ? 16000 : level;        // overfull spots
    default: return 0;                                      // black
  }
}

// A frame: a graymap header (or none, or text from the input) and its samples.
std::string frame(FuzzedDataProvider& p, int cells, int doubleLines) {
  const int maxvals[] = {255, 4095, 65535, 16383, 0, 1};
  const int maxval = maxvals[p.ConsumeIntegralInRange(0, 5)];
  const int topRows = (maxval > 255 && maxval != 65535) ? 12 : 0;
  int width = 2 * cells;
  int height = 2 * doubleLines + topRows;
  if (p.ConsumeBool()) width += p.ConsumeIntegralInRange(-3, 3);
  if (p.ConsumeBool()) height += p.ConsumeIntegralInRange(-3, 3);
  std::string s;
  if (p.ConsumeIntegralInRange(0, 15) == 0) {
    s = p.ConsumeRandomLengthString(40);
  } else {
    s = "P5\n";
    if (p.ConsumeBool()) s += "# " + std::to_string(p.ConsumeIntegralInRange(0, 1100)) + " = black\n";
    s += std::to_string(width) + " " + std::to_string(height) + "\n";
    if (p.ConsumeBool()) s += "# comment\n\n";
    s += std::to_string(maxval) + "\n";
  }
  const int pattern = p.ConsumeIntegralInRange(0, 5);
  const unsigned level = p.ConsumeIntegralInRange<unsigned>(0, 16000);
  Noise noise{p.ConsumeIntegral<std::uint32_t>() | 1u};
  const int bytes = maxval <= 255 ? 1 : 2;
  // The samples written in place, the string sized for them once.
  const std::size_t at = s.size();
  if (width > 0 && height > 0) {
    s.resize(at + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                      static_cast<std::size_t>(bytes));
    char* out = s.data() + at;
    if (bytes == 2)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 2) {
          const unsigned v = sampleOf(pattern, level, x, y, noise);
          const char sample[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
          std::memcpy(out, sample, 2);
        }
    else
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *out++ = static_cast<char>(sampleOf(pattern, level, x, y, noise) & 0xFF);
  }
  // A frame shorter than its header says.
  if (p.ConsumeIntegralInRange(0, 7) == 0 && !s.empty())
    s.resize(p.ConsumeIntegralInRange<std::size_t>(0, s.size() - 1));
  return s;
}

std::string pixmap(FuzzedDataProvider& p, int cells, int doubleLines) {
  int width = p.ConsumeBool() ? 2 * cells : p.ConsumeIntegralInRange(0, 4 * cells + 8);
  int height = p.ConsumeBool() ? 2 * doubleLines : p.ConsumeIntegralInRange(0, 4 * doubleLines + 8);
  if (p.ConsumeIntegralInRange(0, 15) == 0) width = -width;
  std::string s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Noise noise{p.ConsumeIntegral<std::uint32_t>() | 1u};
  const long bytes = 3L * (width < 0 ? 0 : width) * height;
  const std::size_t at = s.size();
  s.resize(at + static_cast<std::size_t>(bytes));
  // One noise byte a pixel channel, stored eight at a time.
  char* out = s.data() + at;
  long i = 0;
  for (; i + 8 <= bytes; i += 8) {
    char eight[8];
    for (char& c : eight) c = static_cast<char>(noise.next());
    std::memcpy(out + i, eight, 8);
  }
  for (; i < bytes; ++i) out[i] = static_cast<char>(noise.next());
  if (p.ConsumeIntegralInRange(0, 7) == 0 && !s.empty())
    s.resize(p.ConsumeIntegralInRange<std::size_t>(0, s.size() - 1));
  return s;
}

// A number as an option value: ordinary, at the edges, or any text.
std::string number(FuzzedDataProvider& p) {
  static const char* const kValues[] = {
      "0",    "1",      "2",     "3",    "5",      "-1",    "7",     "12",   "15",
      "16",   "20",     "32",    "50",   "100",    "255",   "256",   "4095", "15850",
      "32767", "65535", "65536", "-32768", "0.5",  "0.04",  "1e-5",  "1e300", "-1e300",
      "359",  "-90",    "720",   "1440", "x",      "",      "$FF",   "0.21"};
  switch (p.ConsumeIntegralInRange(0, 3)) {
    case 0: return std::to_string(p.ConsumeIntegralInRange(-300, 300));
    case 1: return p.ConsumeRandomLengthString(12);
    default: return kValues[p.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
  }
}

std::string numbers(FuzzedDataProvider& p, int most) {
  std::string s = number(p);
  const int more = p.ConsumeIntegralInRange(0, most - 1);
  for (int i = 0; i < more; ++i) s += ":" + number(p);
  return s;
}

std::string infoFile(FuzzedDataProvider& p) {
  static const char* const kLabels[] = {
      "Exposure time: ", "Shutter: ",        "Aperture     : f/", "ISO equiv.   : ",
      "ISO speed: ",     "Focal length : ",  "Focal Length: ",    "CCD width    : ",
      "Date/Time    : ", "Resolution   : ",  "Camera make  : ",   ""};
  std::string s;
  const int lines = p.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < lines; ++i) {
    s += kLabels[p.ConsumeIntegralInRange<std::size_t>(0, std::size(kLabels) - 1)];
    s += p.ConsumeBool() ? number(p) : p.ConsumeRandomLengthString(30);
    if (p.ConsumeBool()) s += p.ConsumeBool() ? "mm" : " s  (1/" + number(p) + ")";
    s += "\n";
  }
  return s;
}

// An option drawn from the input: any letter form of the command line.
std::string option(FuzzedDataProvider& p) {
  static const char* const kForms[] = {
      "-A",  "-B",  "-BL", "-C",  "-D",  "-F",  "-FC", "-G",  "-L",  "-M",  "-MR", "-ML",
      "-O",  "-P",  "-S",  "-SM", "-S-", "-T",  "-TI", "-U",  "-W",  "-WH", "-nh", "-R",
      "-R:", "-nr", "-O",  "-D"};
  const std::size_t form = p.ConsumeIntegralInRange<std::size_t>(0, std::size(kForms));
  if (form == std::size(kForms)) return p.ConsumeRandomLengthString(20);
  std::string s = kForms[form];
  if (s == "-C") {
    static const char* const kColours[] = {"fuji", "YCGM", "3412", "2143", "1234", "12", "9999", "4321"};
    return s + kColours[p.ConsumeIntegralInRange<std::size_t>(0, std::size(kColours) - 1)];
  }
  if (s == "-R:") return s + number(p) + ":rad2.txt:" + numbers(p, 3);
  if (s == "-R" || s == "-S-" || s == "-WH" || s == "-nh" || s == "-nr" || s == "-A") return s;
  if (s == "-F") return s + p.ConsumeRandomLengthString(4);
  return s + numbers(p, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::setUp();
  FuzzedDataProvider p(data, size);
  const int cells = p.ConsumeIntegralInRange(1, 48);
  const int doubleLines = p.ConsumeIntegralInRange(1, 24);

  std::vector<std::string> args = {"main.pgm", "-Iinfo.txt", "-E", "grid.eps", "-Khalf.ppm",
                                   "-Ncoded.ppm", "-Vspectral.txt", "-Xtables"};
  fuzzing::writeFile("main.pgm", frame(p, cells, doubleLines));
  fuzzing::writeFile("info.txt", infoFile(p));
  if (p.ConsumeBool()) {
    const bool pgm = p.ConsumeIntegralInRange(0, 7) != 0;
    const std::string name = pgm ? "dark.pgm" : "dark.raw";
    fuzzing::writeFile(name, frame(p, cells, doubleLines));
    args.push_back("-D");
    args.push_back(p.ConsumeBool() ? name : name + ":" + number(p));
  }
  if (p.ConsumeIntegralInRange(0, 3) == 0) {
    fuzzing::writeFile("offset.pgm", frame(p, cells, doubleLines));
    args.push_back("-Ooffset.pgm");
  }
  fuzzing::writeFile("pix.ppm", pixmap(p, cells, doubleLines));
  args.push_back(p.ConsumeBool() ? "-Jpix.ppm:jpeg.txt"
                                 : "-Jpix.ppm:jpeg.txt:" + number(p) + ":" + number(p));
  // The radial table in one of its forms, and the cylinder image.
  switch (p.ConsumeIntegralInRange(0, 3)) {
    case 0: args.push_back("-Rradial.txt"); break;
    case 1: args.push_back("-Rradial.txt:" + number(p) + ":" + number(p)); break;
    case 2: args.push_back("-Rradial.txt:" + number(p) + ":" + number(p) + ":" + number(p)); break;
    default: args.push_back("-R:" + number(p) + ":radial.txt"); break;
  }
  args.push_back("-Rcylinder.pgm:" + (p.ConsumeBool() ? std::string("0.001") : number(p)));

  const int options = p.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < options && p.remaining_bytes() > 0; ++i) {
    // Mostly after the main frame or at the end, so that the outputs stay named.
    std::size_t at = p.ConsumeBool() ? args.size() : 1;
    if (p.ConsumeIntegralInRange(0, 15) == 0) at = p.ConsumeIntegralInRange<std::size_t>(0, args.size());
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), option(p));
  }

  runSequence(args);
  ::unlink("overview_gtb.txt");  // appended by every completed run
  fuzzing::drainStandardOutput();
  return 0;
}
