#include "run_echo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tables {

namespace {

// Texts glowtab keeps (arguments, info-file lines, the echo) hold at most
// this many characters.
constexpr std::size_t kMaxText = 255;

std::string_view capped(std::string_view s) { return s.substr(0, kMaxText); }

std::string_view trimmed(std::string_view s) {
  const std::size_t start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : s.substr(start);
}

// With the blank as separator a tab separates too.
std::size_t separatorAt(char sep, std::string_view s) {
  std::size_t pos = s.find(sep);
  if (sep == ' ') pos = std::min(pos, s.find('\t'));
  return pos;
}

int fieldCount(char sep, std::string_view s) {
  std::string_view rest = trimmed(capped(s));
  int count = 0;
  while (!rest.empty()) {
    ++count;
    const std::size_t pos = separatorAt(sep, rest);
    if (pos == std::string_view::npos) break;
    rest = trimmed(rest.substr(pos + 1));
  }
  return count;
}

std::string_view fieldAt(char sep, int n, std::string_view s) {
  std::string_view rest = trimmed(capped(s));
  for (int index = 1; !rest.empty(); ++index) {
    const std::size_t pos = separatorAt(sep, rest);
    if (index == n) return pos == std::string_view::npos ? rest : rest.substr(0, pos);
    if (pos == std::string_view::npos) break;
    rest = trimmed(rest.substr(pos + 1));
  }
  return {};
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// glowtab's integer reading: blanks or tabs, a sign, a base prefix ("$" and
// "0x" hexadecimal, "%" binary, "&" octal), digits to the end; 0 for anything
// else or beyond the 32-bit range; the low 16 bits kept.
std::int16_t textToInt16(std::string_view s) {
  s = capped(s);
  std::size_t i = 0;
  while (i < s.size() && isBlankOrTab(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  } else if (i < s.size() && s[i] == '%') {
    base = 2, ++i;
  } else if (i < s.size() && s[i] == '&') {
    base = 8, ++i;
  }
  if (i >= s.size()) return 0;
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  std::uint64_t magnitude = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    const int d = digitValue(s[i]);
    if (d >= base) return 0;
    if (!over) magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    over = over || magnitude > limit;
  }
  if (over) return 0;
  const long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFU));
}

// glowtab's real reading: blanks or tabs, a sign, digits with a point, an
// exponent; 0 for anything else or a value beyond the range of a double.
double textToReal(std::string_view s) {
  s = capped(s);
  std::size_t i = 0;
  while (i < s.size() && isBlankOrTab(s[i])) ++i;
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  int digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
  if (digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int exponent = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent;
    if (exponent == 0) return 0.0;
  }
  if (i != s.size()) return 0.0;
  const std::string number(s.substr(start));
  const double v = std::strtod(number.c_str(), nullptr);
  return std::isfinite(v) ? v : 0.0;
}

// The shortest text that reads back to the same double; empty for 0, which
// stands for a value the info file did not give.
std::string exact(double v) {
  if (v == 0.0) return "";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// The exposure time of an "Exposure time" or "Shutter" line, in its three forms:
// jhead's "0.017 s  (1/60)", a bare fraction "1/60", or seconds with a unit "2.0 s".
double exposureOf(std::string_view line) {
  if (fieldCount('(', line) == 2) {
    const std::string_view fraction = fieldAt(')', 1, fieldAt('(', 2, line));
    const auto d = static_cast<std::uint16_t>(textToInt16(fieldAt('/', 2, fraction)));
    return d == 0 ? 0.0 : static_cast<double>(1.0L / d);
  }
  if (fieldCount('/', line) == 2) {
    const double d = textToReal(fieldAt(' ', 1, fieldAt('/', 2, line)));
    return d == 0.0 ? 0.0 : static_cast<double>(1.0L / d);
  }
  return textToReal(fieldAt(' ', 1, fieldAt(':', 2, line)));
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// The main frame's name without directory and extension.
std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/:\\");
  std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The tile sides of -S: "width[:height]".
void tileSides(std::string_view value, Results& r) {
  const int fields = fieldCount(':', value);
  if (fields < 1) return;
  const auto width = static_cast<std::uint16_t>(textToInt16(fieldAt(':', 1, value)));
  const auto height = fields >= 2 ? static_cast<std::uint16_t>(textToInt16(fieldAt(':', 2, value))) : width;
  r.tileWidth = std::to_string(width);
  r.tileHeight = std::to_string(height);
}

// -C: the Fuji layout, the YCGM colours, or four cell positions of one
// digit each, taken only when all four are 1 to 4.
void colourLayout(std::string_view value, std::string_view fujiWord, Results& r) {
  if (value == fujiWord || value == "YCGM" || value.size() < 4) return;
  std::array<int, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(textToInt16(value.substr(i, 1)));
    if (p[i] < 1 || p[i] > 4) return;
  }
  r.colourPositions = p;
}

}  // namespace

double readParameterEcho(std::string_view echo, Results& r) {
  // One blank, then the echo of at most 255 characters (itself a blank before
  // every argument).
  if (echo.size() >= kMaxText + 1) return 0.0;
  std::string frame, dark;
  Results sides;
  sides.tileWidth = sides.tileHeight = "32";
  double multiplier = 0.0;
  char pending = ' ';
  // Letters that, alone after "-", take the next argument as their value.
  const std::string_view waiting = "BCDEFIKLNOPSTUWX";
  std::size_t at = 0;
  while (at < echo.size()) {
    at = echo.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    std::size_t end = echo.find(' ', at);
    if (end == std::string_view::npos) end = echo.size();
    const std::string_view a = echo.substr(at, end - at);
    at = end;
    if (pending != ' ') {
      if (pending == 'D') dark = std::string(fieldAt(':', 1, a));
      if (pending == 'S' && a[0] != 'M' && a[0] != '-') tileSides(a, sides);
      if (pending == 'C') colourLayout(a, "fuji", sides);
      pending = ' ';
      continue;
    }
    if (a[0] != '-') {
      frame = std::string(a);
      continue;
    }
    const std::string u = upper(a.substr(1));
    if (u.size() == 1 && waiting.find(u[0]) != std::string_view::npos) {
      pending = u[0];
    } else if (u.starts_with("FC")) {
      multiplier = textToReal(fieldAt(':', 1, std::string_view(u).substr(2)));
    } else if (u.size() > 1 && u[0] == 'S' && u[1] != 'M' && u[1] != '-') {
      tileSides(std::string_view(u).substr(1), sides);
    } else if (u.size() > 1 && u[0] == 'C') {
      colourLayout(std::string_view(u).substr(1), "FUJI", sides);
    }
  }
  r.frame = frame.empty() ? "" : baseName(frame);
  r.darkFrame = dark;
  r.tileWidth = sides.tileWidth;
  r.tileHeight = sides.tileHeight;
  r.colourPositions = sides.colourPositions;
  return multiplier;
}

void readExifEcho(std::string_view line, Results& r) {
  const std::string_view label = line.substr(0, 13);
  const std::string_view key = fieldAt(':', 1, line);
  if (label == "Exposure time" || key == "Shutter") {
    r.exposureTime = exact(exposureOf(line));
  } else if (label == "Aperture     " || key == "Aperture") {
    if (fieldCount('/', line) == 2) r.fNumber = exact(textToReal(fieldAt('/', 2, line)));
  } else if (label == "ISO equiv.   " || key == "ISO speed") {
    if (fieldCount(':', line) == 2) {
      const auto iso = static_cast<std::uint16_t>(textToInt16(fieldAt(':', 2, line)));
      r.iso = iso == 0 ? "" : std::to_string(iso);
    }
  } else if (label == "Date/Time    ") {
    r.date = std::string(fieldAt(' ', 3, line));
    r.time = std::string(fieldAt(' ', 4, line));
  } else if (label == "Focal length " || label == "Focal Length:") {
    r.focalLength = exact(textToReal(fieldAt(' ', 1, fieldAt('m', 1, fieldAt(':', 2, line)))));
  }
}

void applyFocalMultiplier(double multiplier, Results& r) {
  if (multiplier <= 0.0 || r.focalLength.empty()) return;
  const double f = std::strtod(r.focalLength.c_str(), nullptr);
  r.focalLength = exact(static_cast<double>(static_cast<long double>(f) * multiplier));
}

}  // namespace tables
