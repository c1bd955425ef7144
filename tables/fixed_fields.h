// Reading one line of glowtab's fixed-width tables by its columns.
//
// glowtab writes each number into a field of fixed width: integers and fixed
// decimals right-aligned with blanks on the left; significant-digit numbers as
// their writer makes them (a text of n + 1 significant digits that brings its
// own leading blanks: " 0.0123", "  123", " 1.23E3", "10.00E4", "-1.23E-4"),
// often with blanks appended on the right up to a width. A number longer than
// its field is written whole and pushes the rest of the line to the right.
// Fields can therefore touch ("7416 875410000" is 7416 in 5 columns, then 8754
// and 10000 in 5 columns each), and white space cannot split them. A line
// layout lists the fields and fixed texts in order; reading matches the line
// against it column by column, and where a field was written longer than its
// width it tries the lengths the writer could have used. Fields whose values
// always fit their width are never tried longer, which settles lines such as
// "  137163212345" (an average of 1371632 widened, then a maximum of 12345 in
// its 5 columns). Where touching fields still leave more than one reading,
// readAllFields gives them all, for the caller to settle by the order of its
// table.
#pragma once

#include <cstddef>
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
    Sig,    // a significant-digit text of `digits` + 1 digits, blanks appended up to `width`
  } kind;
  int width = 0;
  Number number = Number::Integer;
  std::string text;
  bool widens = true;  // false for a number whose range always fits its width
  int decimals = -1;   // Right reals: exactly this many decimals (fixed notation); -1 any
  int digits = 0;      // Sig: the writer's n (n + 1 significant digits)
};

using Layout = std::vector<LayoutItem>;

LayoutItem text(std::string characters);
LayoutItem right(int width, Number number = Number::Integer);
// A right-aligned integer that never needs more than `width` columns.
LayoutItem fitted(int width);
LayoutItem left(int width, Number number = Number::Real);
// A real in fixed notation with `decimals` decimals, right-aligned in `width`.
LayoutItem fixed(int width, int decimals);
// A significant-digit number of n + 1 digits, with blanks appended up to `width`
// columns (0: none).
LayoutItem sig(int n, int width = 0);

// A layout made of several pieces in order.
Layout operator+(Layout a, const Layout& b);

// The numbers of the line in layout order (without blanks), or nothing when the
// line does not have that layout. The first reading found, when there are several.
std::optional<std::vector<std::string>> readFields(std::string_view line, const Layout& layout);

// Every reading of the line in that layout, up to `limit` + 1 of them (so that
// a caller can tell "more than limit").
std::vector<std::vector<std::string>> readAllFields(std::string_view line, const Layout& layout,
                                                    std::size_t limit);

// True when the whole text is a number of that kind as glowtab writes it.
bool isNumber(std::string_view text, Number number);
// True when the text is fixed notation with exactly `decimals` decimals
// ("-0.0" included), or NaN, Inf, -Inf.
bool isFixedText(std::string_view text, int decimals);
// True when the text, leading blanks included, is what the significant-digit
// writer makes of some value with n + 1 digits (n from 0 to 13).
bool isSigText(int n, std::string_view text);

}  // namespace tables
