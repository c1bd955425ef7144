// Reading one line of glowtab's fixed-width tables by its columns.
//
// glowtab writes each number into a field of fixed width: integers and fixed
// decimals right-aligned with blanks on the left, significant-digit numbers
// left-aligned (a sign place, blank for a positive value, then the digits,
// blanks on the right). A number longer than its field is written whole and
// pushes the rest of the line to the right. Fields can therefore touch
// ("7416 875410000" is 7416 in 5 columns, then 8754 and 10000 in 5 columns each),
// and white space cannot split them. A line layout lists the fields and fixed
// texts in order; reading matches the line against it column by column, and
// where a field was written longer than its width it tries the lengths the
// writer could have used, shortest first, until the whole line fits. Fields
// whose values always fit their width are never tried longer, which settles
// lines such as "  137163212345" (an average of 1371632 widened, then a
// maximum of 12345 in its 5 columns).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

enum class Number {
  Integer,  // an optional minus sign and digits, no leading zero
  Real,     // fixed or scientific notation ("12.5", "-0.00", "5.17E-4"), NaN, Inf
};

struct LayoutItem {
  enum Kind {
    Text,   // exactly these characters
    Right,  // a number right-aligned in `width` columns, written whole when longer
    Left,   // a sign place and a number, blanks appended up to `width` columns
  } kind;
  int width = 0;
  Number number = Number::Integer;
  std::string text;
  bool widens = true;  // false for a number whose range always fits its width
};

using Layout = std::vector<LayoutItem>;

LayoutItem text(std::string characters);
LayoutItem right(int width, Number number = Number::Integer);
// A right-aligned integer that never needs more than `width` columns.
LayoutItem fitted(int width);
LayoutItem left(int width, Number number = Number::Real);

// A layout made of several pieces in order.
Layout operator+(Layout a, const Layout& b);

// The numbers of the line in layout order (without blanks), or nothing when the
// line does not have that layout.
std::optional<std::vector<std::string>> readFields(std::string_view line, const Layout& layout);

// True when the whole text is a number of that kind as glowtab writes it.
bool isNumber(std::string_view text, Number number);

}  // namespace tables
