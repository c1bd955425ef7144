// The option parser: attached and separate forms, the quirks users rely on,
// and the derivations after the last argument.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "run/options.h"
#include "run/usage.h"
#include "text/checked_io.h"

namespace {

// Runs only the parser, on a Settings with its defaults. resolveSettings is not called here, so a
// value that waits for the opened inputs keeps its parsed form, such as a lastDoubleLine of 0. A
// test that needs the final values calls resolveSettings itself.
Settings parsed(const std::vector<std::string>& args) {
  Settings s;
  parseArguments(args, s);
  return s;
}

// One command line and what must be true after it. The predicate names just the fields the case is
// about, so a change to another field passes unnoticed unless the row asks for it.
struct OptionCase {
  // The arguments without the program's name: the first entry is already an option or a frame
  // name.
  std::vector<std::string> args;
  std::function<bool(const Settings&)> holds;
  // Printed when the case fails. The assertion itself would show only the call of holds, the same
  // text for all rows.
  const char* what;
};

// Many rows come in pairs that differ in one respect, attached or separate, upper or lower case,
// valid or not, because the same letter can mean different things. For example -D300 sets the
// black level, while -D followed by dark.pgm:0.5 names a dark frame and its scale. Change one row
// of such a pair only with the other in view.
TEST(Options, FormsAndTheirEffects) {
  // Angles are typed in degrees and stored in radians, so the -R rows convert before they compare.
  // They capture this constant by value.
  const double kPi = 3.14159265358979323846;
  const std::vector<OptionCase> cases = {
      {{"-S", "64:32"}, [](const Settings& s) { return s.tileWidth == 64 && s.tileHeight == 32; },
       "separate tile sides"},
      {{"-S64:32"}, [](const Settings& s) { return s.tileWidth == 64 && s.tileHeight == 32; },
       "attached tile sides"},
      {{"-S64"}, [](const Settings& s) { return s.tileWidth == 64 && s.tileHeight == 64; },
       "one side gives square tiles"},
      {{"-Ddark.pgm"},
       [](const Settings& s) { return s.blackLevel == 0 && s.darkFrameFile.empty(); },
       "attached -D is the black level"},
      {{"-D300"}, [](const Settings& s) { return s.blackLevel == 300; }, "black level not cut"},
      {{"-D2048"}, [](const Settings& s) { return s.blackLevel == 2048; }, "camera black level"},
      {{"-D65535"}, [](const Settings& s) { return s.blackLevel == 65535; }, "highest black level"},
      {{"-D$800"}, [](const Settings& s) { return s.blackLevel == 2048; }, "hexadecimal black level"},
      {{"-D", "dark.pgm:0.5"},
       [](const Settings& s) { return s.darkFrameFile == "dark.pgm" && s.darkScale == 0.5; },
       "separate dark frame with scale"},
      {{"-D", "-S"}, [](const Settings& s) { return s.darkFrameFile == "-S" && s.tileWidth == 32; },
       "a separate value may begin with -"},
      {{"-O4095"}, [](const Settings& s) { return s.overfullLimit == 4095; }, "attached limit"},
      {{"-O", "4095"}, [](const Settings& s) { return s.overfullLimit == 4095; }, "separate limit"},
      {{"-O70000"}, [](const Settings& s) { return s.overfullLimit == 70000 - 65536; },
       "limit low 16 bits"},
      {{"-Ooff.pgm"}, [](const Settings& s) { return s.offsetFrameFile == "off.pgm"; },
       "attached offset frame keeps its case"},
      {{"-O", "off.pgm"}, [](const Settings& s) { return s.offsetFrameFile == "off.pgm"; },
       "separate offset frame"},
      {{"-O255:0:0"},
       [](const Settings& s) {
         // With all three components within 0 to 255 the colour replaces white, so both the flag
         // and the stored bytes must change.
         return !s.overfullWhite && s.overfullColour == std::array<std::uint8_t, 3>{255, 0, 0};
       },
       "overfull colour"},
      {{"-O", "255:0:0"},
       [](const Settings& s) { return s.offsetFrameFile == "255:0:0" && s.overfullWhite; },
       "separate r:g:b is an offset frame name"},
      {{"-O300:7:9"},
       [](const Settings& s) {
         // 300 does not fit a byte, so its place holds 255, while 7 and 9 are stored as given. The
         // flag stays set, which makes this differ from a valid colour even though the array has
         // changed.
         return s.overfullWhite && s.overfullColour == std::array<std::uint8_t, 3>{255, 7, 9};
       },
       "out-of-range component keeps white but stores the rest"},
      {{"-nh"}, [](const Settings& s) { return !s.writeHistograms; }, "-nh"},
      {{"-NH"}, [](const Settings& s) { return !s.writeHistograms; }, "-NH"},
      {{"-nhx"},
       [](const Settings& s) { return s.writeHistograms && s.logImageFile == "hx"; },
       "-nhx names the coded image"},
      {{"-nr"}, [](const Settings& s) { return !s.appendOverview; }, "-nr"},
      {{"-N", "nh"}, [](const Settings& s) { return s.writeHistograms && s.logImageFile == "nh"; },
       "separate -N is always a file"},
      {{"-C3412"},
       [](const Settings& s) { return s.colourPositions == std::array<std::uint8_t, 4>{3, 4, 1, 2}; },
       "colour positions"},
      {{"-Cfuji"}, [](const Settings& s) { return s.fujiLayout; }, "attached fuji"},
      {{"-CFUJI"}, [](const Settings& s) { return s.fujiLayout; }, "attached fuji any case"},
      {{"-C", "fuji"}, [](const Settings& s) { return s.fujiLayout; }, "separate fuji"},
      {{"-C", "FUJI"},
       [](const Settings& s) {
         // The attached form accepts fuji in any case, the separate one only in lower case. FUJI
         // is then read as positions, holds no digits from 1 to 4, and leaves the order 1, 2, 3,
         // 4.
         return !s.fujiLayout && s.colourPositions == std::array<std::uint8_t, 4>{1, 2, 3, 4};
       },
       "separate FUJI is neither fuji nor valid positions"},
      {{"-cycgm"}, [](const Settings& s) { return s.ycgmColours; }, "attached ycgm any case"},
      {{"-C12"},
       [](const Settings& s) { return s.colourPositions == std::array<std::uint8_t, 4>{1, 2, 3, 4}; },
       "too few positions are ignored"},
      {{"-C3412", "-C9999"},
       [](const Settings& s) { return s.colourPositions == std::array<std::uint8_t, 4>{3, 4, 1, 2}; },
       "positions outside 1..4 are ignored"},
      {{"-M0.3:0.6:0.1"},
       [](const Settings& s) {
         // Three fields are given, so the fourth multiplier keeps its default of 0.11. The exact
         // comparisons need the parser's decimal conversion to give the same double as the literal
         // here.
         return s.directMultipliersGiven && s.directMultipliers[0] == 0.3 &&
                s.directMultipliers[1] == 0.6 && s.directMultipliers[2] == 0.1 &&
                s.directMultipliers[3] == 0.11;
       },
       "direct multipliers"},
      {{"-M1:2:3:4:5:6"},
       [](const Settings& s) { return s.directMultipliers[3] == 4.0; }, "-M beyond four fields"},
      {{"-M"}, [](const Settings& s) { return s.directMultipliersGiven; }, "-M alone"},
      {{"-MR1:2"},
       [](const Settings& s) {
         // 2.75766 is the default, not a value from the argument: two fields are too few, so
         // neither the flag nor the first multiplier moves.
         return !s.radianceMultipliersGiven && s.radianceMultipliersRGB[0] == 2.75766;
       },
       "-MR with two fields changes nothing"},
      {{"-MR1:2:3"},
       [](const Settings& s) {
         return s.radianceMultipliersGiven && s.radianceMultipliersRGB[2] == 3.0;
       },
       "-MR rgb"},
      {{"-ML1:2:3:4"},
       [](const Settings& s) {
         return s.luminanceMultipliersGiven && s.luminanceMultipliersYCGM[3] == 4.0;
       },
       "-ML ycgm"},
      {{"-BL0.05"},
       [](const Settings& s) {
         // The floor keeps its ratio to the base, 3.1774e-05 to 4e-05 or about 0.794, so a base of
         // 0.05 gives about 0.0397. The tolerance leaves room for a different order of
         // multiplication and division.
         return s.baseGiven && s.baseLuminance == 0.05 && s.stepsPerDecade == 5 &&
                std::abs(s.codeFloor - 0.05 * 3.1774e-05 / 4e-05) < 1e-15;
       },
       "-BL keeps five steps and moves the floor with the base"},
      {{"-B10:20"},
       [](const Settings& s) { return s.firstDoubleLine == 10 && s.lastDoubleLine == 20; },
       "double-line range"},
      {{"-B", "5"}, [](const Settings& s) { return s.firstDoubleLine == 5 && s.lastDoubleLine == 0; },
       "separate first double line"},
      {{"-R"}, [](const Settings& s) { return s.dmspPower && !s.radialTable; }, "-R alone"},
      {{"-Rrad.txt:350:10"},
       [kPi](const Settings& s) {
         // How many numbers follow the table name decides the form of -R: one makes a cylinder
         // image, two an azimuth range, three a horizon band. Here the minimum of 350 is above the
         // maximum of 10, so the range passes through 0. Both ends are stored unchanged and the
         // wrap is kept as a flag.
         return s.radialTable && s.radialTableFile == "rad.txt" && s.azimuthRange &&
                s.azimuthWraps && std::abs(s.minAzimuth - 350 * kPi / 180) < 1e-12 &&
                std::abs(s.maxAzimuth - 10 * kPi / 180) < 1e-12;
       },
       "wrapping azimuth range"},
      {{"-Rrad.txt:-10:10"},
       [kPi](const Settings& s) {
         // -10 becomes 350 before the ends are compared, so this range wraps just as 350:10 does.
         return s.azimuthWraps && std::abs(s.minAzimuth - 350 * kPi / 180) < 1e-12;
       },
       "negative azimuth raised by 360"},
      {{"-R:50:Rad.txt"},
       [](const Settings& s) {
         // A value that begins with a colon has the ring width first and the table name after it.
         // With no numbers behind the name there is no azimuth range.
         return s.radialDivisions == 50 && s.radialTable && s.radialTableFile == "Rad.txt" &&
                !s.azimuthRange;
       },
       "ring width, then the table name as typed"},
      {{"-Rh.txt:90:-5:5"},
       [kPi](const Settings& s) {
         // The order is azimuth, lowest height, highest height. A negative height stays negative,
         // unlike a negative azimuth, so the lowest height plus 5 degrees must come to zero.
         return s.horizonMode && std::abs(s.horizonAzimuth - kPi / 2) < 1e-12 &&
                std::abs(s.minHeight + 5 * kPi / 180) < 1e-12;
       },
       "horizon band"},
      {{"-R:5:"},
       [](const Settings& s) { return s.radialDivisions == 5 && !s.radialTable; },
       "ring width without a table name switches nothing on"},
      {{"-Rcyl.pgm:100"},
       [](const Settings& s) {
         // The value is kept as its natural logarithm, about 4.605 for 100. Zero has no logarithm,
         // and the next row shows that it leaves the mode off.
         return s.cylinderImage && !s.radialTable && s.cylinderImageFile == "cyl.pgm" &&
                std::abs(s.cylinderValueLn - std::log(100.0)) < 1e-12;
       },
       "cylinder image"},
      {{"-Rcyl.pgm:0"}, [](const Settings& s) { return !s.cylinderImage && !s.radialTable; },
       "cylinder value of 0 is off"},
      {{"-W5.76"}, [](const Settings& s) { return s.ccdWidth == 5.76 && !s.overviewHeading; },
       "CCD width"},
      {{"-Wh"}, [](const Settings& s) { return s.overviewHeading; }, "-Wh"},
      {{"-Wx"}, [](const Settings& s) { return s.ccdWidth == 0.0 && !s.overviewHeading; }, "-Wx"},
      {{"-FC0.21:n"},
       [](const Settings& s) { return s.focalMultiplier == 0.21 && s.noFalloffCompensation; },
       "fisheye converter without falloff compensation"},
      {{"-FA"}, [](const Settings& s) { return !s.tileMedians && s.tileLuminances; }, "-FA"},
      {{"-F", "t"}, [](const Settings& s) { return s.tileMedians; },
       "separate -F letters are upper case only"},
      {{"-FT"}, [](const Settings& s) { return !s.tileMedians && !s.tileLuminances; }, "-FT"},
      {{"-G12:34"},
       [](const Settings& s) {
         // Coordinates switch the centre flag off; -G alone sets it. Code that reads the point has
         // to look at that flag first.
         return s.veilingLuminance && !s.seeingPointCentre && s.seeingPointX == 12 &&
                s.seeingPointY == 34;
       },
       "seeing point"},
      {{"-G"}, [](const Settings& s) { return s.veilingLuminance && s.seeingPointCentre; },
       "-G alone"},
      {{"-Jp.ppm:T.txt:2:3"},
       [](const Settings& s) {
         // The two skips are optional, but the table name is not: with one field, as in the row
         // below, the comparison stays off.
         return s.jpegComparison && s.jpegImageFile == "p.ppm" && s.jpegTableFile == "T.txt" &&
                s.jpegSkipDoubleLines == 2 && s.jpegSkipDoubleColumns == 3;
       },
       "JPEG comparison"},
      {{"-Jp.ppm"}, [](const Settings& s) { return !s.jpegComparison; }, "-J with one field"},
      {{"-SM40:8"},
       [](const Settings& s) {
         return s.smoothing && s.smoothingThreshold == 40 && s.smoothingLength == 8;
       },
       "smoothing"},
      {{"-SM", "-S-"}, [](const Settings& s) { return !s.smoothing; }, "smoothing off again"},
      {{"-TI5"},
       [](const Settings& s) { return s.spectralFirstTile == 5 && s.spectralLastTile == 5; },
       "one spectral tile"},
      {{"-T60"}, [](const Settings& s) { return s.luminanceDivider == 60.0; }, "divider"},
      {{"-T", "ix"}, [](const Settings& s) { return s.luminanceDivider == 0.0; },
       "separate -T has no tile form"},
      {{"-Vspectral.txt"}, [](const Settings& s) { return s.spectralSums && s.spectralFile == "spectral.txt"; },
       "spectral file"},
      {{"-V"}, [](const Settings& s) { return !s.spectralSums; }, "-V alone"},
      {{"-Xnight"}, [](const Settings& s) { return s.csvPrefix == "night"; }, "attached CSV prefix"},
      {{"-xNight"}, [](const Settings& s) { return s.csvPrefix == "Night"; },
       "lower-case letter, prefix as typed"},
      {{"-X", "out/night"}, [](const Settings& s) { return s.csvPrefix == "out/night"; },
       "separate CSV prefix"},
      {{"-X", "-S8"}, [](const Settings& s) { return s.csvPrefix == "-S8" && s.tileWidth == 32; },
       "a separate prefix may begin with -"},
      {{"-X"}, [](const Settings& s) { return s.csvPrefix.empty(); }, "-X left waiting: no CSV"},
      {{"-P2:3"}, [](const Settings& s) { return s.bitShift == 2 && s.halfImageMultiplier == 3; },
       "bit shift and multiplier"},
      {{"-L0.5", "-U", "100x"},
       [](const Settings& s) { return s.lowerLuminanceLimit == 0.5 && s.upperLuminanceLimit == 0.0; },
       "limits; a value that is not a number reads as 0"},
      {{"-", "frame.pgm"}, [](const Settings& s) { return s.mainFrameFile == "frame.pgm"; },
       "a lone - means nothing"},
      {{"-I"}, [](const Settings& s) { return s.infoFile.empty(); }, "letter left waiting"},
      {{"-Ishot.TXT", "a.pgm", "B.pgm"},
       [](const Settings& s) { return s.infoFile == "shot.TXT" && s.mainFrameFile == "B.pgm"; },
       "file names as typed; the last main frame name wins"},
  };
  for (const OptionCase& c : cases) {
    // Parsed anew for each row, so no setting carries over from the row before.
    const Settings s = parsed(c.args);
    EXPECT_TRUE(c.holds(s)) << c.what;
  }
}

// Each argument is echoed with a space before it, so the echo starts with a space and separate
// forms stay separate.
TEST(Options, ParameterEchoIsBuiltBeforeInterpretingAndCutAt255) {
  EXPECT_EQ(parsed({"a.pgm", "-S", "8"}).parameterEcho, " a.pgm -S 8");
  const std::string longName(300, 'x');
  const Settings s = parsed({longName});
  EXPECT_EQ(s.parameterEcho.size(), 255u);
  // The leading space counts towards the limit: 1 + 300 characters are cut to 1 + 254.
  EXPECT_EQ(s.parameterEcho, " " + std::string(254, 'x'));
}

// The same options are resolved against two states of the inputs, first with little known about
// them, then with a header black level and a JPEG pixmap in use.
TEST(Options, ResolvedAgainstTheOpenedInputs) {
  FrameGeometry g;
  // The other members keep their defaults. The first half relies on jpegPixmapUsed being false
  // among them.
  g.doubleLines = 90;
  // Two fields after -J are enough to switch the comparison on while parsing, so it is
  // resolveSettings that turns it off below.
  Settings s = parsed({"a.pgm", "-D12", "-Jp.ppm:t.txt"});
  resolveSettings(s, g);
  EXPECT_EQ(s.lastDoubleLine, 90);    // 0 stands for the last double line
  EXPECT_FALSE(s.jpegComparison);     // the pixmap was not opened
  g.headerBlackGiven = true;
  g.headerBlackLevel = 40;
  g.jpegPixmapUsed = true;
  // A new Settings is needed, since s has already been resolved and its last double line is no
  // longer 0.
  Settings t = parsed({"a.pgm", "-D12", "-B3:20", "-Jp.ppm:t.txt"});
  resolveSettings(t, g);
  EXPECT_EQ(t.blackLevel, 12);        // the header's black is the blacks record's to settle
  // A last line given by the user is kept; only 0 is replaced by the frame's 90.
  EXPECT_EQ(t.lastDoubleLine, 20);
  EXPECT_TRUE(t.jpegComparison);
}

// The lengths lie on both sides of 255, so a cut anywhere would show. In the last check -T, 252
// zeros and the digit 1 make 255 characters; the 2 is dropped and the divider is 1, not 12.
TEST(Options, FileNamesAreTakenWholeOtherValuesCut) {
  // Every file name comes from the whole argument, however long, and so do the
  // other fields of a value that holds one; the check before any file is
  // opened refuses names beyond 255 characters.
  const std::string n254(254, 'a');
  const std::string n300(300, 'b');
  Settings s = parsed({n300, "-N" + n254, "-K" + n300, "-E", n300, "-I" + n300, "-Oo" + n300,
                       "-V" + n300, "-D", n300 + ":0.5", "-Jp" + n300 + ".ppm:t" + n300});
  EXPECT_EQ(s.mainFrameFile, n300);
  EXPECT_EQ(s.logImageFile, n254);  // its argument has 256 characters
  EXPECT_EQ(s.halfImageFile, n300);
  EXPECT_EQ(s.epsFile, n300);
  EXPECT_EQ(s.infoFile, n300);
  EXPECT_EQ(s.offsetFrameFile, "o" + n300);
  EXPECT_EQ(s.spectralFile, n300);
  EXPECT_EQ(s.darkFrameFile, n300);
  // The scale stands behind a name of 300 characters, so a value cut at 255 would lose it.
  EXPECT_EQ(s.darkScale, 0.5);
  EXPECT_EQ(s.jpegImageFile, "p" + n300 + ".ppm");
  EXPECT_EQ(s.jpegTableFile, "t" + n300);
  // The colon before the table name comes after 305 characters. A cut value would have one field
  // and leave the comparison off.
  EXPECT_TRUE(s.jpegComparison);
  // -R: its form is that of the whole value.
  s = parsed({"-R:50:" + n300});
  EXPECT_EQ(s.radialTableFile, n300);
  EXPECT_EQ(s.radialDivisions, 50);
  s = parsed({"-R" + n254 + ":0.5"});
  EXPECT_EQ(s.cylinderImageFile, n254);
  // If the value were cut before its number, the form would be that of a plain table, not of a
  // cylinder image.
  EXPECT_TRUE(s.cylinderImage);
  EXPECT_FALSE(s.radialTable);
  s = parsed({"-R" + n254 + ":10:350"});
  EXPECT_EQ(s.radialTableFile, n254);
  EXPECT_TRUE(s.azimuthRange);
  // A number still sees only the first 255 characters.
  EXPECT_EQ(parsed({"-T" + std::string(252, '0') + "12"}).luminanceDivider, 1.0);
}

TEST(Usage, MultiplierLinesFollowTheColourSystem) {
  Settings s;
  OutChannel o;
  // The channel has to be opened in memory before writeUsage, so that text() can return what was
  // written.
  o.openMemory();
  writeUsage(s, o);
  const std::string text = o.text();
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the line.
  EXPECT_EQ(text.rfind("\n glowtab <graymap file> [options]\n", 0), 0u);
  EXPECT_NE(text.find("default\n    0.827 0.590 0.118\n\n A better way"), std::string::npos);
  // The text on both sides ties the numbers to their option: this is the line just before -ML.
  // 2.758 is the default 2.75766 rounded to three decimals.
  EXPECT_NE(text.find("default\n    2.758  1.00 1.071\n-ML#"), std::string::npos);
  EXPECT_NE(text.find("default\n    0.300 0.590 0.110\n\n-P#"), std::string::npos);
  EXPECT_NE(text.find("1.17"), std::string::npos);

  // The usage text depends on the settings parsed so far, so -Cfuji must show other multipliers in
  // all three places.
  Settings fuji = parsed({"-Cfuji"});
  // A second channel keeps the default text out of these checks.
  OutChannel f;
  f.openMemory();
  writeUsage(fuji, f);
  EXPECT_NE(f.text().find("\n    0.606 0.650 0.000\n"), std::string::npos);
  EXPECT_NE(f.text().find("\n    1.730  1.00 1.570\n"), std::string::npos);
  EXPECT_NE(f.text().find("\n    0.350 0.650 0.000\n"), std::string::npos);
}

}  // namespace
