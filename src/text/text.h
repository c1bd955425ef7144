// Text routines shared by the option parser, the header readers and every table:
// field splitting, lenient numbers (a text that is not a number reads as 0) and
// number formatting. Texts are byte strings; results are cut at 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text without its leading blanks (tabs are kept).
std::string leftTrim(std::string_view text);
// Number of fields of text split at sep (0..255). With sep ' ' a tab separates too.
int fieldCount(char sep, std::string_view text);
// The n-th field (from 1) of text split at sep, or "" when there are fewer fields.
std::string fieldAt(char sep, int n, std::string_view text);
// fieldAt(' ', n, text).
std::string wordAt(int n, std::string_view text);
// fieldCount and fieldAt of the whole text, without the 255-character limit:
// for option values that hold file names, which are never cut.
int wholeFieldCount(char sep, std::string_view text);
std::string wholeFieldAt(char sep, int n, std::string_view text);
// The text with every control character (bytes 0..31 and 127) turned into a
// blank, for names and texts written into an output: a line feed in a file
// name can then neither break a line nor start a line of its own.
std::string blankControls(std::string_view text);
// a..z turned into A..Z; every other byte unchanged.
std::string upperCase(std::string_view text);

// Lenient numbers: 0 when the whole text is not a number of the accepted syntax.
double textToReal(std::string_view text);
std::int16_t textToInt16(std::string_view text);
std::int32_t textToInt32(std::string_view text);
// True when the whole text is an unsigned integer in textToInt32's syntax
// (no sign; optional base prefix), e.g. "4095" but not "4095x" or "-1".
bool isUnsignedInteger(std::string_view text);
// True when the whole text is a real number in textToReal's syntax.
bool isRealNumber(std::string_view text);

// How a text reads as a level of 0 .. 65535 (a black level): notANumber when
// it is neither an integer nor a real number; outOfRange for a number that is
// not an integer of that range (70000, -5, 2048.5, 1e3); level is 0 then.
enum class LevelText { notANumber, inRange, outOfRange };
LevelText readLevel(std::string_view text, std::uint16_t& level);

// The integer in decimal, right-aligned with blanks to at least width characters.
std::string intText(long long value, int width);
// Appends intText(value, width) to text.
void appendIntText(std::string& text, long long value, int width);
// intText, with one blank in front when the number fills its whole field, so
// that it never touches the text written before it.
std::string spacedIntText(long long value, int width);
// x rounded half away from zero to `decimals` decimals, right-aligned to at least
// width characters; a negative value that rounds to zero keeps its minus sign.
std::string fixedText(long double x, int width, int decimals);
// Appends fixedText(x, width, decimals) to text.
void appendFixedText(std::string& text, long double x, int width, int decimals);
// x with n + 1 significant digits, n from 0 to 13.
std::string sigText(int n, long double x);
// sigText(n, x) with blanks appended on the right up to width characters.
std::string sigTextPadded(int n, int width, long double x);
// The shortest decimal text that reads back as the same single-precision
// value (the precision a camera file's exposure figures are kept in).
std::string shortestFloatText(float x);
