// Throughput and peak memory of glowtab on synthetic frames, measured on the
// whole process: wall time from fork to exit, and the child's peak resident
// size (ru_maxrss). Every case is run once to warm up, then --runs times
// (default 5); the median is reported.
//
// Usage: glowtab_bench [--runs N] [--quick] [--wide PATH] [--baseline PATH [--baseline-wide PATH]]
//                      [path to glowtab] [work folder]
//   --wide PATH   another glowtab for the 6000 x 4000 cases (default: the one timed; the
//                 default build takes rows of up to 11648 samples)
//   --baseline PATH  another glowtab (an earlier build) run in turn with the first
//                 on every case, so that both meet the same load; each line then
//                 gives both figures and the speed-up (--baseline-wide PATH: the
//                 baseline of the 6000 x 4000 cases, default the baseline)
//   --quick       only the cases of the goal table
//
// The frames are written to the work folder once (about 300 MB) and reused:
//   big.pgm     1442 x 32767, maximum 4095: the largest frame of the default build
//   bit14.pgm   1440 x 16000, maximum 65535, values spread over 2048..16000
//   small.pgm   1440 x 960, maximum 4095
//   wide.pgm    6000 x 4000, maximum 65535, values as bit14.pgm
//   dark.pgm    a dark frame of the size of big.pgm
//   geo.txt     an info file that gives exposure and geometry
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Frame {
  const char* name;
  int width;
  int height;
  int maximum;  // 4095: 12-bit camera frame with masked rows; 65535: no masked rows
  enum Kind { kScene, kDark, kSpread } kind;
};

constexpr Frame kBig{"big.pgm", 1442, 32767, 4095, Frame::kScene};
constexpr Frame kDark{"dark.pgm", 1442, 32767, 4095, Frame::kDark};
constexpr Frame kBit14{"bit14.pgm", 1440, 16000, 65535, Frame::kSpread};
constexpr Frame kSmall{"small.pgm", 1440, 960, 4095, Frame::kScene};
constexpr Frame kWide{"wide.pgm", 6000, 4000, 65535, Frame::kSpread};

// 4-pixel cells the pass covers: a 4095 frame skips its top 12 rows.
double cellsOf(const Frame& f) {
  const int skipped = f.maximum == 65535 ? 0 : 12;
  return static_cast<double>(f.width / 2) * (f.height / 2 - skipped / 2);
}

// Scene: a ramp with noise and a saturated disc. Dark: a low level with noise.
// Spread: values drawn evenly from 2048..16000, the worst case for per-value tables.
void writeFrame(const std::string& path, const Frame& f, unsigned seed) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << f.width << " " << f.height << "\n" << f.maximum << "\n";
  std::vector<char> row(2 * static_cast<std::size_t>(f.width));
  unsigned s = seed;
  const int cx = f.width / 2;
  const int cy = f.height / 2;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      s = s * 1103515245u + 12345u;
      unsigned v;
      if (f.kind == Frame::kSpread) {
        v = 2048 + (s >> 8) % 13953;
      } else {
        const unsigned noise = (s >> 16) & 15;
        v = f.kind == Frame::kDark ? 128 + noise
                                   : 128 + noise + static_cast<unsigned>((x * 3 + y) % 3000);
        if (f.kind == Frame::kScene && (x - cx) * (x - cx) + (y - cy) * (y - cy) < 400) v = 4095;
      }
      const auto at = 2 * static_cast<std::size_t>(x);
      row[at] = static_cast<char>(v >> 8);
      row[at + 1] = static_cast<char>(v & 0xFF);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  if (!out) {
    std::printf("cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

struct Measure {
  double seconds = -1.0;  // < 0: the run failed
  long peakKb = 0;
};

// One run of the program with the given arguments in dir, standard output and
// error to /dev/null (or, with pipeOut, to a pipe the parent drains).
Measure runOnce(const std::string& program, const std::string& dir,
                const std::vector<std::string>& args, bool pipeOut) {
  int fds[2] = {-1, -1};
  if (pipeOut && pipe(fds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (pipeOut) {
      close(fds[0]);
      dup2(fds[1], 1);
    } else {
      dup2(null, 1);
    }
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  if (pipeOut) {
    close(fds[1]);
    static char buffer[1 << 16];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) m.seconds = -1.0;
  return m;
}

int gRuns = 5;

double megabytes(long kb) { return static_cast<double>(kb) / 1024.0; }
std::string gDir;

double medianOf(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

// One program with its arguments, and its figures: the median wall time and the
// largest peak of gRuns runs after one warm-up run.
struct Job {
  Job(std::string p, std::vector<std::string> a, bool pipe = false)
      : program(std::move(p)), args(std::move(a)), pipeOut(pipe) {}
  std::string program;
  std::vector<std::string> args;
  bool pipeOut = false;
  Measure result;
};

// Runs the jobs in turn, round after round, so that they all meet the same load
// on a shared machine (a job whose program is empty is left out).
void runInTurn(std::vector<Job*> jobs) {
  std::vector<std::vector<double>> times(jobs.size());
  std::vector<bool> ok(jobs.size(), true);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (jobs[j]->program.empty()) ok[j] = false;
    if (ok[j]) ok[j] = runOnce(jobs[j]->program, gDir, jobs[j]->args, jobs[j]->pipeOut).seconds >= 0;
  }
  for (int i = 0; i < gRuns; ++i) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      if (!ok[j]) continue;
      const Measure one = runOnce(jobs[j]->program, gDir, jobs[j]->args, jobs[j]->pipeOut);
      if (one.seconds < 0) ok[j] = false;
      times[j].push_back(one.seconds);
      jobs[j]->result.peakKb = std::max(jobs[j]->result.peakKb, one.peakKb);
    }
  }
  for (std::size_t j = 0; j < jobs.size(); ++j)
    jobs[j]->result.seconds = ok[j] ? medianOf(times[j]) : -1.0;
}

// The same arguments with the program and, when given, the baseline, in turn.
struct Pair {
  Measure current;
  Measure baseline;
};
Pair medians(const std::string& program, const std::string& baseline,
             const std::vector<std::string>& args) {
  Job a{program, args};
  Job b{baseline, args};
  runInTurn({&a, &b});
  return {a.result, b.result};
}

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

void ensureFrame(const std::string& dir, const Frame& f, unsigned seed) {
  const std::string path = dir + "/" + f.name;
  if (exists(path)) return;
  std::printf("writing %s (%d x %d, maximum %d) ...\n", path.c_str(), f.width, f.height,
              f.maximum);
  std::fflush(stdout);
  writeFrame(path, f, seed);
}

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('/') == std::string::npos) return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

void printMachine() {
  std::printf("machine: %ld processors online", sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) {
      std::printf(", %s", line.substr(line.find(':') + 2).c_str());
      break;
    }
  }
  std::printf("; %d runs per case after a warm-up, median wall time\n\n", gRuns);
}

// One line of a result: wall time, cells per second, ns per cell and peak
// memory; with a baseline, its wall time, peak and the speed-up as well.
void printRun(const char* name, const Pair& m, double cells, bool withBaseline) {
  if (m.current.seconds < 0) {
    std::printf("%-40s failed", name);
    return;
  }
  std::printf("%-40s %7.3f s %7.2f M cells/s %7.1f ns/cell %6.1f MB", name, m.current.seconds,
              cells / m.current.seconds / 1e6, m.current.seconds / cells * 1e9,
              megabytes(m.current.peakKb));
  if (withBaseline) {
    if (m.baseline.seconds < 0) {
      std::printf(" | baseline failed");
    } else {
      std::printf(" | baseline %7.3f s %7.1f ns/cell %6.1f MB, %5.2f x faster", m.baseline.seconds,
                  m.baseline.seconds / cells * 1e9, megabytes(m.baseline.peakKb),
                  m.baseline.seconds / m.current.seconds);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string glowtab = "./glowtab";
  std::string dir = "/tmp/glowtab-bench";
  std::string wide, baseline, baselineWide;
  bool quick = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      gRuns = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--wide" && i + 1 < argc) {
      wide = absolute(argv[++i]);
    } else if (a == "--baseline" && i + 1 < argc) {
      baseline = absolute(argv[++i]);
    } else if (a == "--baseline-wide" && i + 1 < argc) {
      baselineWide = absolute(argv[++i]);
    } else if (a == "--quick") {
      quick = true;
    } else if (positional == 0) {
      glowtab = a;
      ++positional;
    } else {
      dir = a;
      ++positional;
    }
  }
  glowtab = absolute(glowtab);
  if (glowtab.find('/') == std::string::npos) glowtab = absolute("./" + glowtab);
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
  gDir = dir;
  const bool withBaseline = !baseline.empty();

  ensureFrame(dir, kBig, 1);
  ensureFrame(dir, kDark, 2);
  ensureFrame(dir, kBit14, 3);
  ensureFrame(dir, kSmall, 4);
  if (wide.empty()) wide = glowtab;
  if (baselineWide.empty()) baselineWide = baseline;
  ensureFrame(dir, kWide, 5);
  if (!exists(dir + "/geo.txt")) {
    std::ofstream info(dir + "/geo.txt");
    info << "Focal length : 7.1mm  (35mm equivalent: 35mm)\nCCD width    : 7.18mm\n"
            "Exposure time: 0.017 s  (1/60)\nAperture     : f/2.8\nISO equiv.   : 100\n";
  }
  printMachine();

  const double bigCells = cellsOf(kBig);
  std::printf("Goal table\n");
  auto line = [&](const char* name, const Pair& m, double cells, const char* tail) {
    printRun(name, m, cells, withBaseline);
    std::printf("%s\n", tail);
    std::fflush(stdout);
  };
  char tail[160];

  // Default run against cat of the same file into a pipe.
  Job catJob{"cat", {kBig.name}, true};
  runInTurn({&catJob});
  const Pair cat{catJob.result, Measure{}};
  printRun("cat big.pgm into a pipe", cat, bigCells, false);
  std::printf("\n");
  const Pair plain = medians(glowtab, baseline, {kBig.name, "-nr"});
  std::snprintf(tail, sizeof tail, "  %.2f x cat (goal <= 3)", plain.current.seconds / cat.current.seconds);
  line("default run, largest frame", plain, bigCells, tail);
  if (withBaseline && plain.baseline.seconds > 0)
    std::printf("%-40s baseline %.2f x cat\n", "", plain.baseline.seconds / cat.current.seconds);

  const Pair bit14 = medians(glowtab, baseline, {kBit14.name, "-nr"});
  line("default run, 14-bit 1440 x 16000", bit14, cellsOf(kBit14), "  (goal <= 30 ns/cell)");

  const Pair smallGeo = medians(glowtab, baseline, {kSmall.name, "-Igeo.txt", "-nr"});
  line("geometry known, 1440 x 960", smallGeo, cellsOf(kSmall), "  (goal <= 150 ns/cell)");

  // The cylinder image and the same run without it, all four runs in turn.
  const std::vector<std::string> geoArgs{kBig.name, "-Igeo.txt", "-nr"};
  const std::vector<std::string> cylArgs{kBig.name, "-Igeo.txt", "-Rcyl.pgm:100", "-nr"};
  const std::vector<std::string> bandArgs{kBig.name, "-Igeo.txt", "-Rradial.txt:0:-5:5", "-nr"};
  const std::vector<std::string> imagesArgs{kBig.name, "-Igeo.txt", "-Nlum.ppm", "-Khalf.ppm",
                                            "-Egrid.eps", "-nr"};
  Job geoNow{glowtab, geoArgs}, geoBase{baseline, geoArgs};
  Job cylNow{glowtab, cylArgs}, cylBase{baseline, cylArgs};
  Job bandNow{glowtab, bandArgs}, bandBase{baseline, bandArgs};
  Job imagesNow{glowtab, imagesArgs}, imagesBase{baseline, imagesArgs};
  runInTurn({&geoNow, &cylNow, &bandNow, &imagesNow, &geoBase, &cylBase, &bandBase, &imagesBase});
  const Pair bigGeo{geoNow.result, geoBase.result};
  const Pair cylinder{cylNow.result, cylBase.result};
  const Pair band{bandNow.result, bandBase.result};
  const Pair images{imagesNow.result, imagesBase.result};
  std::snprintf(tail, sizeof tail, "  %.2f x default run (goal <= 2)",
                bigGeo.current.seconds / plain.current.seconds);
  line("geometry known, largest frame", bigGeo, bigCells, tail);
  if (withBaseline && bigGeo.baseline.seconds > 0 && plain.baseline.seconds > 0)
    std::printf("%-40s baseline %.2f x default run\n", "",
                bigGeo.baseline.seconds / plain.baseline.seconds);
  // The runs users make with an info file, against geometry known alone.
  auto againstGeometry = [&](const char* name, const Pair& m) {
    std::snprintf(tail, sizeof tail, "  %.2f x geometry known (goal <= 1.5)",
                  m.current.seconds / bigGeo.current.seconds);
    line(name, m, bigCells, tail);
    if (withBaseline && m.baseline.seconds > 0 && bigGeo.baseline.seconds > 0)
      std::printf("%-40s baseline %.2f x geometry known\n", "",
                  m.baseline.seconds / bigGeo.baseline.seconds);
  };
  againstGeometry("horizon band (-Rradial.txt:0:-5:5)", band);
  againstGeometry("all images (-N -K -E)", images);

  std::snprintf(tail, sizeof tail, "  %.2f x without (goal <= 1.5)",
                cylinder.current.seconds / bigGeo.current.seconds);
  line("cylinder image, largest frame", cylinder, bigCells, tail);
  if (withBaseline && cylinder.baseline.seconds > 0 && bigGeo.baseline.seconds > 0)
    std::printf("%-40s baseline %.2f x without\n", "",
                cylinder.baseline.seconds / bigGeo.baseline.seconds);

  long defaultPeak = std::max({plain.current.peakKb, bit14.current.peakKb, smallGeo.current.peakKb,
                               bigGeo.current.peakKb, cylinder.current.peakKb, band.current.peakKb,
                               images.current.peakKb});
  long defaultPeakBase = std::max({plain.baseline.peakKb, bit14.baseline.peakKb,
                                   smallGeo.baseline.peakKb, bigGeo.baseline.peakKb,
                                   cylinder.baseline.peakKb, band.baseline.peakKb,
                                   images.baseline.peakKb});
  {
    const bool wideBase = !baselineWide.empty();
    const Pair w = medians(wide, baselineWide, {kWide.name, "-nr"});
    printRun("default run, 6000 x 4000", w, cellsOf(kWide), wideBase);
    std::printf("  (goal <= 32 MB)\n");
    const Pair wg = medians(wide, baselineWide, {kWide.name, "-Igeo.txt", "-nr"});
    printRun("geometry known, 6000 x 4000", wg, cellsOf(kWide), wideBase);
    std::printf("  %.2f x default run (goal <= 2, <= 32 MB)\n", wg.current.seconds / w.current.seconds);
    if (wideBase && wg.baseline.seconds > 0 && w.baseline.seconds > 0)
      std::printf("%-40s baseline %.2f x default run\n", "", wg.baseline.seconds / w.baseline.seconds);
    if (wide == glowtab) defaultPeak = std::max({defaultPeak, w.current.peakKb, wg.current.peakKb});
    if (baselineWide == baseline)
      defaultPeakBase = std::max({defaultPeakBase, w.baseline.peakKb, wg.baseline.peakKb});
  }

  if (!quick) {
    std::printf("\nOther cases, largest frame\n");
    struct Case {
      const char* name;
      std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"dark frame", {kBig.name, "-D", "dark.pgm", "-nr"}},
        {"geometry known, dark frame", {kBig.name, "-Igeo.txt", "-D", "dark.pgm", "-nr"}},
        {"geometry known, scaled dark and offset frames",
         {kBig.name, "-Igeo.txt", "-D", "dark.pgm:0.5", "-Odark.pgm", "-nr"}},
        {"veiling luminance (-G)", {kBig.name, "-Igeo.txt", "-G", "-nr"}},
        {"veiling, seeing point (-G100:40 -FC0.21)",
         {kBig.name, "-Igeo.txt", "-G100:40", "-FC0.21", "-nr"}},
        {"radial table", {kBig.name, "-Igeo.txt", "-Rradial.txt", "-nr"}},
        {"radial, rings of 5 cells", {kBig.name, "-Igeo.txt", "-R:5:radial.txt", "-nr"}},
        {"radial, azimuth 350..10", {kBig.name, "-Igeo.txt", "-Rradial.txt:350:10", "-nr"}},
        {"cylinder and radial", {kBig.name, "-Igeo.txt", "-Rcyl.pgm:100", "-Rradial.txt", "-nr"}},
        {"fisheye converter", {kBig.name, "-Igeo.txt", "-FC0.21", "-nr"}},
        {"fisheye cylinder image", {kBig.name, "-Igeo.txt", "-FC0.21", "-Rcyl.pgm:100", "-nr"}},
    };
    for (const Case& c : cases) {
      const Pair m = medians(glowtab, baseline, c.args);
      line(c.name, m, bigCells, "");
      defaultPeak = std::max(defaultPeak, m.current.peakKb);
      defaultPeakBase = std::max(defaultPeakBase, m.baseline.peakKb);
    }
  }
  std::printf("\npeak memory of the default build, largest over its cases: %.1f MB (goal <= 32 MB)",
              megabytes(defaultPeak));
  if (withBaseline) std::printf("; baseline %.1f MB", megabytes(defaultPeakBase));
  std::printf("\n");
  return 0;
}
