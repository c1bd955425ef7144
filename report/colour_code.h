// The colour coding of glowtab's luminance image, as the legend states it:
// colour code q (0 to 44) is shown as colour q div 5 of nine colours in
// brightness q mod 5 of five, and stands for the luminance
// base x 10^(q / steps per decade), the base and the steps being the run's
// -BL values. A cell gets code q when its luminance lies within a factor of
// 10^(0.5 / steps) of that value; code 44 also takes everything brighter, and
// cells below 3.1774e-05 / 4e-05 x base are black.
#pragma once

#include <array>
#include <string>

namespace report {

constexpr int kCodeCount = 45;

// The colour of code q, red, green, blue.
std::array<int, 3> codeColour(int q);

// The luminance code q stands for, in cd/m2.
double codeLuminance(int q, double baseLuminance, int stepsPerDecade);

// The luminance below which a cell is black, in cd/m2.
double codeFloor(double baseLuminance);

// A computed luminance as the report writes it: three significant digits in
// scientific notation, "4.00E-5", "1.26E+2".
std::string luminanceText(double value);

}  // namespace report
