#include "run/run_sequence.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "analysis/histograms.h"
#include "analysis/jpeg_comparison.h"
#include "analysis/light_sums.h"
#include "ending/run_end.h"
#include "run/main_pass.h"
#include "analysis/radial.h"
#include "analysis/spectral.h"
#include "analysis/tiles.h"
#include "calibration/calibration.h"
#include "calibration/exif_info.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "frames/frame_input.h"
#include "geometry/geometry.h"
#include "output/coded_image.h"
#include "output/csv_tables.h"
#include "output/eps_grid.h"
#include "output/half_image.h"
#include "output/overview.h"
#include "run/end_handler.h"
#include "run/file_checks.h"
#include "run/options.h"
#include "settings.h"
#include "run/usage.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

// Everything one run holds, set up once before the pass.
struct RunState {
  Settings settings;
  FrameGeometry geometry;
  FrameInputs inputs;
  ExifInfo info;
  Calibration calibration;
  LensModel lens;
  DarkState dark;
  TileTables tiles;
  Histograms histograms;
  LightSums light;
  RadialTable radial;
  CylinderImage cylinder;
  SymmetricGeometry lineGeometry;
  SpectralSums spectral;
  JpegComparison jpeg;
  EpsGrid eps;
  HalfImage half;
  CodedImage coded;
  CsvTables csv;
};

void writeHeading(const char* start, const Settings& s, OutChannel& o) {
  o.putLine("");
  o.put(start);
  o.put(" of \"glowtab\" (version ");
  o.put(kVersion);
  o.putLine(") with parameters:");
  o.put(' ');
  o.putLine(blankControls(s.parameterEcho));
}

// The checks of the settings and the set-up before any input is opened.
void checkAndSetUp(const Settings& s, JpegComparison& jpeg, LensModel& lens) {
  if (s.tileWidth < 2 || s.tileHeight < 2) orderlyStop("Please, choose a larger tile size", kStatusBadParameter);
  if (s.smoothingThreshold < 2 || s.smoothingLength < 2)
    orderlyStop("Please, choose larger parameters for smoothing than 1", kStatusBadParameter);
  checkFileNames(s);
  if (s.jpegComparison) setupJpegComparison(jpeg);
  prepareFixedRotation(lens);
}

// The inputs, in the order pixmap, main, dark, offset; then the settings are
// resolved against what their headers say, and the blacks of the run settled.
void openInputs(Settings& s, FrameGeometry& geometry, FrameInputs& inputs, DarkState& dark) {
  if (s.jpegComparison) openJpegPixmap(s, geometry, inputs);
  openMainFrame(s, geometry, inputs);
  if (!s.darkFrameFile.empty()) openDarkFrame(s, geometry, inputs);
  if (!s.offsetFrameFile.empty()) openOffsetFrame(s, geometry, inputs);
  resolveSettings(s, geometry);
  settleBlacks(s, geometry, dark);
}

// The info file (when given) and the calibration that follows from it.
void calibrateRun(const Settings& s, const FrameGeometry& geometry, ExifInfo& info,
                  Calibration& calibration, LensModel& lens, OutChannel& o) {
  if (!s.infoFile.empty()) readInfoFile(s, geometry, info, o);
  if (geometry.camera.fromFile) echoCameraRawFigures(s, geometry, info, o);
  if (!s.infoFile.empty() || geometry.camera.fromFile) deriveExposure(info, calibration);
  calibrate(s, geometry, info, calibration, lens);
}

// What the pass reads, and what it reads from and fills.
PassInputs passInputs(const RunState& r) {
  return PassInputs{r.settings, r.geometry, r.calibration, r.lens, r.dark};
}
PassOutputs passOutputs(RunState& r) {
  return PassOutputs{r.inputs, r.lineGeometry, r.tiles, r.histograms, r.light, r.radial,
                     r.cylinder, r.spectral, r.jpeg, r.eps, r.half, r.coded, r.csv};
}

// The output images, the spectral file, the tile table heading and the EPS
// prologue; then the line geometry, as the pass plans it for the outputs opened.
void openOutputs(RunState& r, OutChannel& o) {
  const Settings& s = r.settings;
  if (!s.logImageFile.empty()) openCodedImage(r.coded, s, r.geometry, r.calibration);
  if (!s.halfImageFile.empty()) openHalfImage(r.half, s, r.geometry, r.calibration.multipliers);
  if (s.spectralSums) openSpectral(r.spectral, s);
  setupHistograms(r.histograms, r.geometry.darkStripFlag);
  // Forced to the general path, the tile percentiles come from per-value counts.
  setupTiles(r.tiles, r.geometry, generalPassForced() ? 0 : r.geometry.grid.height);
  // Forced to the general path, the cylinder image evaluates every cell's own
  // pixel instead of first testing whether the cell can reach it.
  if (s.cylinderImage) setupCylinder(r.cylinder, r.lens, !generalPassForced());
  if (s.radialTable && s.horizonMode) setupHorizonReach(r.radial.band, r.lens, s);
  writeTileHeading(s, r.calibration, o);
  if (!s.epsFile.empty()) openEpsGrid(r.eps, s, r.geometry, r.calibration);
  if (!s.csvPrefix.empty()) openCsvTables(r.csv, s, r.geometry, r.info, r.calibration);
  PassOutputs to = passOutputs(r);
  setupLineGeometry(passInputs(r), to);
}

// The inputs placed at their first image row, then the one pass over the image.
void passOverImage(RunState& r, OutChannel& o) {
  const Settings& s = r.settings;
  positionInputs(s, r.geometry, r.inputs);
  PassOutputs to = passOutputs(r);
  mainPass(passInputs(r), to, o);
}

// The CSV files of the tables after the pass, from the same figures the text
// tables were written from.
void writeCsvTables(RunState& r, const HistogramRows& rows, const ImagePercentiles& percentiles) {
  const Settings& s = r.settings;
  const ImageTotals* totals = r.tiles.imageTotals;
  writeCsvHistograms(r.csv, s, r.geometry, r.histograms.image, rows.image,
                     r.histograms.darkStrip, rows.strip, r.dark.darkLevel);
  writeCsvPercentiles(r.csv, percentiles);
  writeCsvLight(r.csv, lightFigures(r.light, s, r.calibration, totals));
  writeCsvDarkReport(r.csv, s, r.geometry, r.calibration.falloffCompensation,
                     r.lens.devignettingZone, r.dark, r.tiles.darkStrip, totals);
  closeCsvTables(r.csv);
}

// The tables after the pass, in their order. The dark level is settled first,
// as the histograms and the dark report print their values less it; every
// writer then only reads what the pass left, so none changes what another reads.
void writeFinalTables(RunState& r, OutChannel& o) {
  const Settings& s = r.settings;
  if (s.cylinderImage) writeCylinderImage(r.cylinder, s);
  if (s.radialTable) writeRadialTable(r.radial, r.light, s, r.calibration);
  if (s.jpegComparison) writeJpegTable(r.jpeg, s);
  settleDarkLevel(r.tiles.darkStrip, r.dark);
  // The histograms' present rows and the percentiles serve the text and the
  // CSV files alike.
  const HistogramRows rows =
      histogramRows(r.histograms, r.tiles.imageTotals, r.tiles.darkStrip,
                    s.writeHistograms && r.geometry.darkStripFlag);
  const ImagePercentiles percentiles = imagePercentiles(
      r.histograms, rows.image, r.tiles.imageTotals, s, r.geometry, r.calibration, r.dark);
  writeHistogramsAndPercentiles(r.histograms, rows, percentiles, s, r.geometry, r.calibration,
                                r.dark, o);
  writeLightLines(r.light, s, r.calibration, r.tiles.imageTotals, o);
  writeDarkReport(s, r.geometry, r.calibration.falloffCompensation, r.lens.devignettingZone,
                  r.dark, r.tiles.darkStrip, r.tiles.imageTotals, o);
  if (r.csv.active) writeCsvTables(r, rows, percentiles);
}

void run(RunState& r, const std::vector<std::string>& arguments) {
  OutChannel& o = out();
  Settings& s = r.settings;
  if (arguments.empty()) printUsage(s);
  parseArguments(arguments, s);
  checkAndSetUp(s, r.jpeg, r.lens);
  openInputs(s, r.geometry, r.inputs, r.dark);
  checkOutputsAreNotInputs(s, r.geometry, r.inputs);
  writeHeading("Results", s, o);
  calibrateRun(s, r.geometry, r.info, r.calibration, r.lens, o);
  openOutputs(r, o);
  passOverImage(r, o);
  writeFinalTables(r, o);
  writeHeading("End of results", s, o);
  if (s.appendOverview)
    appendOverviewLine(s, r.geometry, r.info, r.calibration, r.dark, r.tiles.imageTotals);
  writeRunCsv(r.csv, true, "");
}

// A run that ended before its end: its CSV files keep the rows written so
// far, and the run's row says where it stopped. A failure here leaves the
// run's own ending as it is.
void writeStoppedRunCsv(CsvTables& csv, const RunEnd& end) {
  if (!csv.active || csv.runWritten) return;
  try {
    writeRunCsv(csv, false, end.code != 0 ? runtimeErrorLine(end.code) : end.message);
  } catch (const RunEnd&) {
  } catch (const std::bad_alloc&) {
  }
}

// The run state is large (its row buffers are sized for the widest frame), so
// its memory is taken once and kept for the next run of the same process (the
// fuzz harness makes thousands): memory fresh from the system costs a page
// fault for every page the state's zeroing touches. Each run's state is made
// in it by aggregate initialization from {} and ended with it: every member
// takes its default member initializer, or is value-initialized (zero for a
// number) where it has none, which is what value-initializing the whole state
// gives it, without first zeroing the whole block that those initializers
// then write again (the cell buffers' zeros are written once instead of
// twice). The row buffers of the frames and the pixmap are left unfilled
// (FrameRows, FrameInputs): a run fills them before it reads them.
static_assert(std::is_aggregate_v<RunState>);
struct RunStateBlock {
  alignas(RunState) unsigned char bytes[sizeof(RunState)];
};

struct EndRunState {
  void operator()(RunState* state) const { state->~RunState(); }
};

std::unique_ptr<RunState, EndRunState> beginRunState() {
  static std::unique_ptr<RunStateBlock> block;
  if (!block) block = std::make_unique_for_overwrite<RunStateBlock>();
  return std::unique_ptr<RunState, EndRunState>(::new (block->bytes) RunState{});
}

}  // namespace

int runSequence(const std::vector<std::string>& arguments) {
  RunEnd ending{0};
  std::unique_ptr<RunState, EndRunState> state;
  try {
    state = beginRunState();
    run(*state, arguments);
  } catch (RunEnd& end) {
    ending = std::move(end);
  } catch (const std::bad_alloc&) {
    ending = RunEnd{203};
  }
  if (state) writeStoppedRunCsv(state->csv, ending);
  state.reset();
  endOutputChecks();
  return reportEnd(ending);
}
