/*
 * Recovers from a run's printed output the heading, the echoes and the settings needed to draw its
 * images. readContext walks the lines at the top until the tile table or the first other text.
 * readOptions takes the parameter echo found there, splits it at blanks and applies the arguments
 * one by one over the defaults of RunOptions. Values that do not parse raise no error: they become
 * 0 or leave the default standing.
 */
#include "run_context.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace report {

namespace {

constexpr std::string_view kTileHead = "#c li count ";
constexpr std::string_view kDateTime = "# Date/Time    : ";
// glowtab keeps at most this many characters of the echoed command line.
constexpr std::size_t kEchoLimit = 255;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The fields of a ":"-separated value, each without its leading blanks.
std::vector<std::string> fields(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  // A colon at the very end adds no field: "16:" gives one field, "16::" gives two, the second
  // empty.
  while (start < s.size()) {
    const std::size_t colon = s.find(':', start);
    out.push_back(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
    while (start < s.size() && s[start] == ' ') ++start;
  }
  return out;
}

// A whole decimal integer, or 0 when the text is anything else (glowtab reads
// values that are not numbers as 0).
long integerOf(const std::string& s) {
  if (s.empty()) return 0;
  // strtol reports a number too large for long through errno, so it is cleared first; such a
  // number counts as 0.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || end == s.c_str() || *end != '\0') return 0;
  return v;
}

double realOf(const std::string& s) {
  if (s.empty()) return 0.0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != '\0') return 0.0;
  return v;
}

bool unsignedInteger(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// One number sets both sides: "16" gives 16 x 16, "16:8" gives 16 wide and 8 high.
void tileSides(RunOptions& o, const std::string& value) {
  const std::vector<std::string> f = fields(value);
  if (f.empty()) return;
  o.tileWidth = static_cast<int>(integerOf(f[0]));
  o.tileHeight = f.size() > 1 ? static_cast<int>(integerOf(f[1])) : o.tileWidth;
}

void overfull(RunOptions& o, const std::string& value, bool colourForm) {
  if (unsignedInteger(value)) {
    // Only the low 16 bits are kept: 70000 becomes 4464.
    o.overfullLimit = integerOf(value) & 0xFFFF;
    return;
  }
  const std::vector<std::string> f = fields(value);
  if (!colourForm || f.size() != 3) return;
  // A part outside 0 to 255 turns white back on, and legend then ignores the stored colour:
  // "255:0:300" ends as white, "255:0:0" as red.
  o.overfullWhite = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const long v = integerOf(f[i]);
    if (v >= 0 && v <= 255) {
      o.overfullColour[i] = static_cast<int>(v);
    } else {
      o.overfullWhite = true;
    }
  }
}

}  // namespace

RunContext readContext(const std::string& text) {
  RunContext c;
  std::size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view l(text.data() + start, end - start);
    start = end + 1;
    if (line == 0 && l.empty()) continue;  // the empty line before the heading
    if (line == 0) {
      c.heading = std::string(l);
    } else if (line == 1) {
      std::size_t b = 0;
      while (b < l.size() && l[b] == ' ') ++b;
      c.parameterEcho = std::string(l.substr(b));
    } else if (l.substr(0, kTileHead.size()) == kTileHead) {
      // The head of the tile table starts with "#" too, so it is tested before the EXIF lines;
      // otherwise it would be stored as one of them.
      break;
    } else if (!l.empty() && l[0] == '#') {
      c.exifEcho.emplace_back(l);
      if (l.substr(0, kDateTime.size()) == kDateTime) c.dateTime = std::string(l.substr(kDateTime.size()));
    } else if (!l.empty()) {
      break;
    }
    ++line;
  }
  return c;
}

RunOptions readOptions(const std::string& echo) {
  RunOptions o;
  // An echo of 254 characters already counts as cut, since 254 + 1 reaches the limit.
  o.echoCut = echo.size() + 1 >= kEchoLimit;
  std::vector<std::string> args;
  for (std::size_t i = 0; i < echo.size();) {
    if (echo[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = echo.find(' ', i);
    args.push_back(echo.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? echo.size() : end;
  }
  // The letter of an option typed apart from its value; a blank means none. The next argument is
  // then used up as that value, even when it starts with "-".
  char pending = ' ';
  for (const std::string& arg : args) {
    if (pending != ' ') {
      // The value of a letter given alone, taken as typed.
      switch (pending) {
        case 'C': if (arg == "fuji") o.fujiLayout = true; break;
        case 'E': o.epsFile = arg; break;
        case 'K': o.halfImageFile = arg; break;
        case 'N': o.logImageFile = arg; break;
        case 'O': overfull(o, arg, false); break;
        case 'S':
          if (!arg.empty() && upper(arg.substr(0, 1)) != "M" && arg[0] != '-') tileSides(o, arg);
          break;
        default: break;
      }
      pending = ' ';
      continue;
    }
    if (arg.empty() || arg[0] != '-') {
      o.mainFrameFile = arg;
      continue;
    }
    const std::string typed = arg.substr(1);
    const std::string up = upper(typed);
    if (up.empty()) continue;
    const char letter = up[0];
    // Only these letters wait for a value in the next argument. Another letter standing alone
    // changes nothing, and the argument after it is read afresh.
    if (up.size() == 1 && std::string_view("BCDEFIKLNOPSTUW").find(letter) != std::string_view::npos) {
      pending = letter;
      continue;
    }
    // Keywords and numbers are matched in upper case, while file names are taken as typed.
    const std::string rest = up.substr(1), restTyped = typed.substr(1);
    switch (letter) {
      case 'B':
        if (rest.size() >= 1 && rest[0] == 'L') {
          const std::vector<std::string> f = fields(rest.substr(1));
          if (!f.empty()) o.baseLuminance = realOf(f[0]);
          // Only the low 8 bits count: "-BL1e-4:10" sets 0.0001 and 10 steps, while 261 steps
          // would become 5.
          if (f.size() > 1) o.stepsPerDecade = static_cast<int>(integerOf(f[1]) & 0xFF);
          o.baseGiven = true;
        }
        break;
      case 'C': if (rest == "FUJI") o.fujiLayout = true; break;
      case 'E': o.epsFile = restTyped; break;
      case 'K': o.halfImageFile = restTyped; break;
      case 'N': if (rest != "H" && rest != "R") o.logImageFile = restTyped; break;
      case 'O':
        if (unsignedInteger(rest) || fields(rest).size() == 3) overfull(o, rest, true);
        break;
      case 'S':
        if (!rest.empty() && rest[0] != 'M' && rest[0] != '-') tileSides(o, rest);
        break;
      default: break;
    }
  }
  return o;
}

}  // namespace report
