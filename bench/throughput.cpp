// Throughput of glowtab on a synthetic frame of the largest default size
// (1442 samples by 32766 rows, maximum 4095), in 4-pixel cells per second.
//
// Usage: glowtab_bench [path to glowtab] [work folder]
// Each case runs the binary with standard output sent to /dev/null; the best
// of three runs is reported.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1442;
constexpr int kHeight = 32766;

void writeFrame(const std::string& path, unsigned seed, bool dark) {
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << kWidth << " " << kHeight << "\n4095\n";
  std::vector<char> row(2 * kWidth);
  unsigned s = seed;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      s = s * 1103515245u + 12345u;
      unsigned noise = (s >> 16) & 15;
      unsigned v = dark ? 128 + noise : 128 + noise + static_cast<unsigned>((x * 3 + y) % 3000);
      if (!dark && (x - 700) * (x - 700) + (y - 16000) * (y - 16000) < 400) v = 4095;
      const auto at = static_cast<std::size_t>(2 * x);
      row[at] = static_cast<char>(v >> 8);
      row[at + 1] = static_cast<char>(v & 0xFF);
    }
    f.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

double runOnce(const std::string& glowtab, const std::string& dir,
               const std::vector<std::string>& args) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(glowtab.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(glowtab.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string glowtab = argc > 1 ? argv[1] : "./glowtab";
  std::string dir = argc > 2 ? argv[2] : "/tmp/glowtab-bench";
  if (glowtab[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) glowtab = std::string(cwd) + "/" + glowtab;
  }
  std::string mk = "mkdir -p '" + dir + "'";
  if (std::system(mk.c_str()) != 0) return 1;
  std::ifstream probe(dir + "/frame.pgm");
  if (!probe) {
    std::printf("writing the synthetic frames to %s ...\n", dir.c_str());
    writeFrame(dir + "/frame.pgm", 1, false);
    writeFrame(dir + "/dark.pgm", 2, true);
    std::ofstream info(dir + "/frame.txt");
    info << "Focal length : 7.1mm  (35mm equivalent: 35mm)\nCCD width    : 7.18mm\n"
            "Exposure time: 0.017 s  (1/60)\nAperture     : f/2.8\nISO equiv.   : 100\n";
  }
  const double cells = 721.0 * (kHeight / 2 - 6);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int baseline;  // index of the case this one is compared with, or -1
  };
  // The radial and cylinder cases are compared with the same run without -R:
  // the cylinder image evaluates the point geometry of the eight neighbours of
  // every cell, which should cost at most about as much again as the run itself.
  const std::vector<Case> cases = {
      {"default", {"frame.pgm", "-nr"}, -1},
      {"info file (geometry known)", {"frame.pgm", "-Iframe.txt", "-nr"}, -1},
      {"dark frame", {"frame.pgm", "-D", "dark.pgm", "-nr"}, -1},
      {"radial table", {"frame.pgm", "-Iframe.txt", "-Rradial.txt", "-nr"}, 1},
      {"radial, rings of 5 cells", {"frame.pgm", "-Iframe.txt", "-R:5:radial.txt", "-nr"}, 1},
      {"radial, azimuth 350..10", {"frame.pgm", "-Iframe.txt", "-Rradial.txt:350:10", "-nr"}, 1},
      {"radial, horizon band", {"frame.pgm", "-Iframe.txt", "-Rradial.txt:0:-5:5", "-nr"}, 1},
      {"cylinder image", {"frame.pgm", "-Iframe.txt", "-Rcyl.pgm:100", "-nr"}, 1},
      {"cylinder and radial",
       {"frame.pgm", "-Iframe.txt", "-Rcyl.pgm:100", "-Rradial.txt", "-nr"}, 1},
      {"fisheye converter", {"frame.pgm", "-Iframe.txt", "-FC0.21", "-nr"}, -1},
      {"fisheye cylinder image", {"frame.pgm", "-Iframe.txt", "-FC0.21", "-Rcyl.pgm:100", "-nr"}, 9},
      {"all images", {"frame.pgm", "-Iframe.txt", "-Nlum.ppm", "-Khalf.ppm", "-Egrid.eps", "-nr"},
       -1},
  };
  std::vector<double> seconds(cases.size(), -1.0);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
      double t = runOnce(glowtab, dir, c.args);
      if (t < 0) {
        best = -1.0;
        break;
      }
      if (best < 0 || t < best) best = t;
    }
    seconds[static_cast<std::size_t>(k)] = best;
    if (best < 0) {
      std::printf("%-28s failed\n", c.name);
    } else {
      std::printf("%-28s %8.3f s  %8.2f M cells/s", c.name, best, cells / best / 1e6);
      const auto baseline = static_cast<std::size_t>(c.baseline);
      if (c.baseline >= 0 && seconds[baseline] > 0)
        std::printf("  %5.2f x \"%s\"", best / seconds[baseline], cases[baseline].name);
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
