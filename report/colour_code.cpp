#include "colour_code.h"

#include <cmath>
#include <cstdio>

namespace report {

namespace {

// The nine colours (components 0, 1 or 2) and the five brightnesses.
constexpr int kColours[9][3] = {{2, 1, 0}, {0, 0, 2}, {2, 0, 2}, {0, 2, 2}, {2, 0, 0},
                                {0, 2, 0}, {2, 2, 0}, {0, 1, 2}, {2, 2, 2}};
constexpr int kBrightness[5] = {66, 92, 130, 182, 255};
// The black limit of the coding relative to its base.
constexpr double kFloorRatio = 3.1774e-05 / 4e-05;

}  // namespace

std::array<int, 3> codeColour(int q) {
  std::array<int, 3> c{};
  for (int k = 0; k < 3; ++k) c[static_cast<std::size_t>(k)] = (kColours[q / 5][k] * kBrightness[q % 5]) >> 1;
  return c;
}

double codeLuminance(int q, double baseLuminance, int stepsPerDecade) {
  return baseLuminance * std::pow(10.0, static_cast<double>(q) / stepsPerDecade);
}

double codeFloor(double baseLuminance) { return baseLuminance * kFloorRatio; }

std::string luminanceText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2E", value);
  // "4.00E-05" -> "4.00E-5", "1.26E+02" -> "1.26E+2": the exponent without
  // leading zeros.
  std::string s = buffer;
  const std::size_t e = s.find('E');
  if (e == std::string::npos || e + 2 >= s.size()) return s;
  std::size_t digits = e + 2;
  while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  return s;
}

}  // namespace report
