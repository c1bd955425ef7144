/*
 * Builds the help text from fixed blocks of lines and prints it to an output channel, filling in a
 * few numbers on the way. The text is cut into separate arrays wherever a computed piece has to go
 * between two fixed ones: the luminance divider, three lines of multipliers and the version.
 * writeUsage fixes the order of blocks and numbers, and putMultipliers picks the figures that suit
 * the colour layout in the settings. printUsage sends the same text to the program's own channel
 * and then ends the run by throwing.
 */
#include "run/usage.h"

#include <string_view>

#include "ending/run_end.h"
#include "text/text.h"

namespace {

constexpr std::string_view kHead[] = {
    " glowtab <graymap file> [options]",
    "",
    "writes a series of photometric tables to the standard output.",
    "",
    "The main input is a raw graymap made from a Canon D60 camera raw image *.crw",
};
constexpr std::string_view kCredit =
    "by \"decompress\" (the raw converter of Dave Coffin) as a 12-bit grey image,";
constexpr std::string_view kAfterCredit[] = {
    "or a portable graymap (*.pgm) produced by an adapted version of his \"dcraw\".",
    "A camera raw file (CR2, CR3, NEF, ARW, DNG, ORF, RW2, PEF, RAF, ...) is read",
    "directly, with its own black and white levels, Bayer layout and exposure data;",
    "every frame is recognised by its content, not by its name.",
    "",
    "Auxiliary inputs can be submitted as parameters:",
    "",
};
constexpr std::string_view kInfoEntry[] = {
    "-I <exif info file>  -- output of \"jhead\" for the camera JPEG of the same shot,",
    "  read for the exposure time, f-number, ISO speed and focal length, to get exposure",
};
constexpr std::string_view kAfterInfo[] = {
    "",
    "-D <dark frame file>[:scaling]  -- image taken with the same shutter speed",
    "  and ISO sensitivity, but with a covered lens, i.e. readings of an unlit chip,",
    "  to be subtracted from the main image; the same image format is assumed",
    "-O <offset frame file> -- dark image taken with a short exposure,",
    "  to be subtracted from both mainframe and darkframe. Use it when",
    "  (dark frame - offset frame) needs scaling.",
    "Optional output:",
    "",
    "-E <eps output file> -- Encapsulated PostScript file with a grid of medians",
    "  of the recorded values (just of upper left green points of the Bayer matrix)",
    "  and, with known exposure, with median luminances. A command",
    " composite -compose Multiply <eps file> <image file> <output image with a grid>",
    "  (sw from the ImageMagick suite) will put this labeled grid onto a image,",
    "  which is then easy to compare with the photometry table.",
    "",
    "-K <ppm output file> -- create a half-size image (with dark frame subtracted);",
    "  for YCGM images, a guess of RGB colours which suits Nikon 990 is used",
    "",
    "Another Color positions then 1 2  for  R G  (or another pattern...) etc.:",
    "                             3 4       G B",
    "-C{#### | fuji | YCGM}",
    "          fuji implies BRGG and RBGG for Fuji S5000,",
    "                 YCGM means an alternative colours system, as for Nikon E2500,",
    "   3412  would rearrange it to GMYC as for Nikon 990",
    "",
};
// Written with put rather than putLine, so the divider value lands on this same line after the
// word "default".
constexpr std::string_view kDividerLabel = "-T# divider to get cd/m2, default";
// The last line ends in "default" because the line of direct multipliers is printed straight after
// this block. Text added at the end would separate the two.
constexpr std::string_view kAfterDivider[] = {
    "-A assume arbitrary luminance scale (for uncalibrated cameras)",
    "",
    "-M#:#:#[:#] Direct multipliers of the RGB or YCGM colors get luminance, default",
};
// Ends in "default" for the same reason: the radiance multipliers follow on the next line.
constexpr std::string_view kBeforeRadiance[] = {
    "",
    " A better way may be to define two sets of multipliers:",
    "",
    "-MR#:#:#[:#] Multipliers to get proper RGB or YCGM radiances",
    "           (e.g., to force them to reach the same value for sunlight), default",
};
constexpr std::string_view kBeforeLuminance[] = {
    "-ML#:#:#[:#] Multipliers to get (some) luminance from these radiances, default",
};
// The defaults quoted in this block are plain text and do not follow the settings record. Changing
// one there, such as the tile side of 32, the overfull limit of 15850 or the smoothing pair 50 and
// 16, needs the same edit here.
constexpr std::string_view kTail[] = {
    "",
    "-P#[:#] bitshift to diminish the pgm values, default 0,",
    "     or (for -K option) also a number by which the output should be multiplied",
    "-S#[:#] side(s) of a tile (differing Y side is optional), default 32",
    "",
    "-N<file name> make a new image with logarithmic colour-coded luminance",
    "-BL#[:#] options for such colour coding --",
    "   base luminance (default 0.04 mnt)",
    "     : number of steps within one order of magnitude (default 5)",
    "-SM[#[:#] smooth its noisy line segments (-S- to avoid it, default)",
    "    # 4-pixel value, below which it could be applied, default",
    "    50,",
    "       # length of a line segment over which an average should be used, default",
    "       16",
    "",
    "-G[#:#] compute veiling luminance from points in <L,U> (see below) interval",
    "   assuming #:# pixel coordinates of the seeing point",
    "            (default is centre of the image)",
    "-B#:# lower and upper limit of double-lines to be included in that image",
    "      and computation of glare and of total flux (default is 0:infinity)",
    "-W# CCDwidth / 1mm, to override ev. false Exif info",
    "-WH write a heading to the overview_gtb.txt file",
    "-F<letter(s)> some further options:",
    "   A for Averages instead of Medians of luminance for tiles,",
    "   T for luminous flux densities from tiles rather than luminances",
    "   C#[:N] multiplier of focal length (# = 0.21 for Nikon FC-E8)",
    "      (N demands for making no compensation of light falloff)",
    "",
    "Overful limit (before any dark level subtraction):",
    "",
    "-O# (default 15850, something <=4095 suits to Canon EOS D60)",
    "-O#:#:#  R:G:B for coding overfull 4pixels",
    "   in colour-coded luminance image (default 255:255:255)",
    "",
    "Summing the light just from 4-px-cells fitting some luminance limits:",
    "",
    "-L# -- lowest luminance / cd/m2",
    "-U# --  upper luminance / cd/m2",
    "  (when a dark frame is subtracted from an underexposed image,",
    "  some pixel values may be negative, as well as the resulting \"luminances\",",
    "  and the lower limit should be either unset or set above the noise level)",
    "",
    "R raises the values to power 1.5 (an option just for DMSP data)",
    "R<filename>[:#:#] writes luminance as a function of radius (minimum and",
    "               maximum azimuth / 1 degree may be added, default 0:360)",
    "R<filename>:#:#:#  -- similarly, with this azimuth becoming a horizon",
    "              and within the given minimum and maximum height",
    "R<filename>:# makes a log-coded 8-bit pgm in equidistant cylindric projection",
    "",
    "Options for spectral calibration (for spectrum along the vertical,",
    "with spectral lines being horizontal):",
    "",
    "-V<filename> sums over image lines will be stored in this text file",
    "-TI#[:#] range of tiles to be included in these sums",
    "",
    "Optional comparison with *.ppm made from a jpeg or tiff format:",
    "",
    "-J<ppm file>:<output text file>[:#[:#]] -- double lines at top",
    "  and double columns at left of the raw image to be skipped",
    "  (default 1 and 4, as for Nikon990)",
    "",
    "The tables also as CSV files, with exact numbers, for programs to read:",
    "",
    "-X<prefix> writes files named <prefix> and _tiles.csv, _histogram.csv,",
    "  _darkstrip_histogram.csv, _percentiles.csv, _light.csv, _summary.csv",
    "  and _run.csv (one row of the run's figures)",
    "",
    "Skipping some output (suitable for successive runs with differing tile sizes):",
    "-nh  make no histogram",
    "-nr  append no line to the \"overview_gtb.txt\" file",
};
// Kept apart from the block before it because the line with the version, put together at run time,
// is printed between them.
constexpr std::string_view kClosing[] = {
    "(tables go to the standard output, images and further tables to the files named)",
    "(the manual page glowtab(1) describes every table and file format)",
};

// N is deduced from the array itself, so lines can be added to or removed from a block without
// updating a count. It takes a real array, not a pointer to its first line.
template <std::size_t N>
void putLines(const std::string_view (&lines)[N], OutChannel& out) {
  for (std::string_view line : lines) out.putLine(line);
}

// One line of default multipliers: three blanks, then each value x:6:3, or a
// fixed text where the table of defaults has one.
struct Entry {
  // Extended precision lets a product with an L-suffixed factor be stored without first being
  // narrowed to double.
  long double value;
  std::string_view text;  // used instead of the value when not empty
};

template <std::size_t N>
void putMultiplierLine(const Entry (&entries)[N], OutChannel& out) {
  std::string line = "   ";
  // A fixed text goes in as it stands, with no padding, so it must itself be six characters wide
  // to keep the columns aligned; "  1.00" is.
  for (const Entry& e : entries) line += e.text.empty() ? fixedText(e.value, 6, 3) : std::string(e.text);
  out.putLine(line);
}

// Here 0 selects the direct multipliers, 1 the radiance ones, and any other value the luminance
// ones. YCGM is tested before Fuji, so it wins if both flags are set. The direct figures are not
// read from directMultipliers: each is the luminance multiplier times the radiance multiplier of
// the same colour.
void putMultipliers(const Settings& s, int which, OutChannel& out) {
  const auto& rgb = s.luminanceMultipliersRGB;
  const auto& ycgm = s.luminanceMultipliersYCGM;
  if (s.ycgmColours) {
    if (which == 0) {
      // With the default luminance multipliers 1.3, 0, -0.3 and 0, the third column is -0.3 * 1.24
      // = -0.372. The first needs no factor, as its radiance multiplier is 1.
      const Entry e[] = {{ycgm[0], {}}, {ycgm[1] * 1.06L, {}}, {ycgm[2] * 1.24L, {}},
                         {ycgm[3] * 1.31L, {}}};
      putMultiplierLine(e, out);
    } else if (which == 1) {
      // These are constants equal to the defaults of radianceMultipliersYCGM, and the same factors
      // as in the products above; the three places have to change together.
      const Entry e[] = {{1.0L, {}}, {1.06L, {}}, {1.24L, {}}, {1.31L, {}}};
      putMultiplierLine(e, out);
    } else {
      const Entry e[] = {{ycgm[0], {}}, {ycgm[1], {}}, {ycgm[2], {}}, {ycgm[3], {}}};
      putMultiplierLine(e, out);
    }
  } else if (s.fujiLayout) {
    // The Fuji defaults are the double values the calibration uses.
    if (which == 0) {
      // The products of the two Fuji sets below, already worked out: 0.35 * 1.73 = 0.6055, 0.65 *
      // 1 = 0.65 and 0 * 1.57 = 0. At three decimals 0.6055 lies halfway between 0.605 and 0.606,
      // so the last digit depends on the stored binary value, and an L suffix could change it.
      const Entry e[] = {{0.6055, {}}, {0.65, {}}, {0.0, {}}};
      putMultiplierLine(e, out);
    } else if (which == 1) {
      // The 0.0 of the middle entry is never printed, since its text is not empty.
      const Entry e[] = {{1.73, {}}, {0.0, "  1.00"}, {1.57, {}}};
      putMultiplierLine(e, out);
    } else {
      // Constants, unlike the other two layouts, whose luminance figures come from the settings.
      const Entry e[] = {{0.35, {}}, {0.65, {}}, {0.0, {}}};
      putMultiplierLine(e, out);
    }
  } else {
    if (which == 0) {
      // With the defaults this gives 0.3 * 2.75766 = 0.827, 0.59 unchanged, and 0.11 * 1.0707 =
      // 0.118.
      const Entry e[] = {{rgb[0] * 2.75766L, {}}, {rgb[1], {}}, {rgb[2] * 1.0707L, {}}};
      putMultiplierLine(e, out);
    } else if (which == 1) {
      const Entry e[] = {{2.75766L, {}}, {0.0L, "  1.00"}, {1.0707L, {}}};
      putMultiplierLine(e, out);
    } else {
      const Entry e[] = {{rgb[0], {}}, {rgb[1], {}}, {rgb[2], {}}};
      putMultiplierLine(e, out);
    }
  }
}

}  // namespace

// Reads the settings as they are at the call, so a divider or colour layout already changed by
// then shows up in the text in place of the default.
void writeUsage(const Settings& settings, OutChannel& out) {
  out.putLine("");
  putLines(kHead, out);
  out.putLine(kCredit);
  putLines(kAfterCredit, out);
  putLines(kInfoEntry, out);
  putLines(kAfterInfo, out);
  // The value is formatted six wide with one decimal; the default 56 thus gets leading blanks that
  // set it off from the label.
  out.put(kDividerLabel);
  out.putLine(fixedText(settings.luminanceDivider, 6, 1));
  putLines(kAfterDivider, out);
  // The selectors 0, 1 and 2 must stay in step with the block printed just before each call, as
  // the numbers carry no label of their own.
  putMultipliers(settings, 0, out);
  putLines(kBeforeRadiance, out);
  putMultipliers(settings, 1, out);
  putLines(kBeforeLuminance, out);
  putMultipliers(settings, 2, out);
  putLines(kTail, out);
  // kVersion is a string_view, so it is converted to a std::string before being joined to the
  // literals around it.
  out.putLine("(glowtab, version " + std::string(kVersion) +
              ": tables of a calibrated camera used as a luminance meter)");
  putLines(kClosing, out);
}

// Throwing instead of exiting lets runSequence catch the RunEnd, destroy the run state and report
// the ending as for any other run. Its callers rely on it not returning: with no arguments, run
// would otherwise go on to parse and check an empty set of options.
void printUsage(const Settings& settings) {
  writeUsage(settings, out());
  throw RunEnd{0};
}
