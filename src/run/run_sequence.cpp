#include "run/run_sequence.h"

#include <memory>
#include <new>

#include "analysis/histograms.h"
#include "analysis/jpeg_comparison.h"
#include "analysis/light_sums.h"
#include "analysis/main_pass.h"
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
#include "output/eps_grid.h"
#include "output/half_image.h"
#include "output/overview.h"
#include "run/end_handler.h"
#include "run/file_checks.h"
#include "run/options.h"
#include "run/settings.h"
#include "run/usage.h"
#include "text/checked_io.h"
#include "text/text.h"

namespace {

constexpr const char* kVersion = "1.17";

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
  SpectralSums spectral;
  JpegComparison jpeg;
  EpsGrid eps;
  HalfImage half;
  CodedImage coded;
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

// Phases 3 and 4: the checks of the settings and the set-up before any input is opened.
void checkAndSetUp(RunState& r) {
  Settings& s = r.settings;
  if (s.tileWidth < 2 || s.tileHeight < 2) orderlyStop("Please, choose a larger tile size", kStatusBadParameter);
  if (s.smoothingThreshold < 2 || s.smoothingLength < 2)
    orderlyStop("Please, choose larger parameters for smoothing than 1", kStatusBadParameter);
  checkFileNames(s);
  deriveSettings(s);
  setupHistograms(r.histograms);
  if (s.jpegComparison) setupJpegComparison(r.jpeg);
  settleMultipliers(s);
  prepareFixedRotation(r.lens);
}

// Phase 5: the inputs, in the order pixmap, main, dark, offset.
void openInputs(RunState& r) {
  Settings& s = r.settings;
  if (s.jpegComparison) openJpegPixmap(s, r.geometry, r.inputs);
  openMainFrame(s, r.geometry, r.inputs);  // also settles lastDoubleLine
  if (!s.darkFrameFile.empty()) openDarkFrame(s, r.geometry, r.inputs);
  if (!s.offsetFrameFile.empty()) openOffsetFrame(s, r.geometry, r.inputs);
  r.dark.pedestal = r.geometry.darkFrameUsed ? kDarkFramePedestal : s.blackLevel;
}

// Phases 9 and 10: the output images, the spectral file, the tile table heading
// and the EPS prologue.
void openOutputs(RunState& r, OutChannel& o) {
  const Settings& s = r.settings;
  if (!s.logImageFile.empty()) openCodedImage(r.coded, s, r.geometry, r.calibration);
  if (!s.halfImageFile.empty()) openHalfImage(r.half, s, r.geometry);
  if (s.spectralSums) openSpectral(r.spectral, s);
  setupTiles(r.tiles, r.geometry);
  if (s.cylinderImage) setupCylinder(r.cylinder, r.geometry);
  writeTileHeading(s, r.calibration, o);
  if (!s.epsFile.empty()) openEpsGrid(r.eps, s, r.geometry, r.calibration);
}

// Phase 14: the tables after the pass, in their order.
void writeFinalTables(RunState& r, OutChannel& o) {
  const Settings& s = r.settings;
  if (s.cylinderImage) writeCylinderImage(r.cylinder, s);
  if (s.radialTable) writeRadialTable(r.radial, r.light, s, r.calibration);
  if (s.jpegComparison) writeJpegTable(r.jpeg, s);
  settleDarkLevel(r.geometry, r.tiles.darkStrip, r.dark);
  writeHistogramsAndPercentiles(r.histograms, r.tiles.imageTotals, r.tiles.darkStrip, s,
                                r.geometry, r.calibration, r.dark, o);
  writeLightLines(r.light, s, r.calibration, r.tiles.imageTotals, o);
  writeDarkReport(s, r.geometry, r.calibration.falloffCompensation, r.dark, r.tiles.darkStrip,
                  r.tiles.imageTotals, o);
}

void run(RunState& r, const std::vector<std::string>& arguments) {
  OutChannel& o = out();
  Settings& s = r.settings;
  if (arguments.empty()) printUsage(s);                      // 1
  parseArguments(arguments, s);                              // 2
  checkAndSetUp(r);                                          // 3, 4
  openInputs(r);                                             // 5
  checkOutputsAreNotInputs(s, r.geometry, r.inputs);
  writeHeading("Results", s, o);                             // 6
  if (!s.infoFile.empty()) {                                 // 7
    readInfoFile(s, r.geometry, r.info, o);
    deriveExposure(r.info, r.calibration);
  }
  calibrate(s, r.geometry, r.info, r.dark.pedestal, r.calibration, r.lens);  // 8
  r.lens.horizonFrame = (s.radialTable && s.horizonMode) || s.cylinderImage;
  if (s.fujiLayout) {
    r.dark.devignettingZone = chooseDevignettingZone(r.calibration.focalLength);
    r.lens.devignettingZone = r.dark.devignettingZone;
  }
  openOutputs(r, o);                                         // 9, 10
  positionInputs(s, r.geometry, r.inputs);                   // 11
  PassInputs in{s, r.geometry, r.calibration, r.lens, r.dark};
  PassOutputs to{r.inputs,   r.tiles,    r.histograms, r.light, r.radial, r.cylinder,
                 r.spectral, r.jpeg,     r.eps,        r.half,  r.coded};
  mainPass(in, to, o);                                       // 12, 13
  writeFinalTables(r, o);                                    // 14
  writeHeading("End of results", s, o);                      // 15
  if (s.appendOverview)                                      // 16
    appendOverviewLine(s, r.geometry, r.info, r.calibration, r.dark, r.tiles.imageTotals);
}

}  // namespace

int runSequence(const std::vector<std::string>& arguments) {
  int code = 0;
  int stopStatus = 0;
  try {
    auto state = std::make_unique<RunState>();
    run(*state, arguments);
  } catch (const RunEnd& end) {
    code = end.code;
    stopStatus = end.stopStatus;
  } catch (const std::bad_alloc&) {
    code = 203;
  }
  return reportEnd(code, stopStatus);                                    // 17
}
