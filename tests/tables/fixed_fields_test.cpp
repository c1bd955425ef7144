// Reading table lines by their columns: touching and widened fields, the
// significant-digit fields, and lines that fit no layout.
#include "fixed_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "line_layouts.h"
#include "text/text.h"

namespace {

using tables::Layout;
using tables::Number;
using tables::readFields;

using Fields = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string line;
  Layout layout;
  std::optional<Fields> fields;  // nothing: the line does not fit
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A tile line of four colour groups, the same group four times.
std::string fourTimes(const std::string& group) { return group + group + group + group; }

const LineCase kLines[] = {
    {"FirstTileLine",
     " 1  3 1024    -5    5  750    0" + fourTimes("    -8    6  537    0").substr(0, 63),
     tables::tileFirstLine(),
     Fields{"1", "3", "1024", "-5", "5", "750", "0", "-8", "6", "537", "0", "-8", "6", "537", "0", "-8",
            "6", "537", "0"}},
    // 14-bit values fill their fields: an average of 8754 and a maximum of 10000.
    {"TouchingColumns", " 2 11 1024" + fourTimes("  7416 875410000   12"), tables::tileFirstLine(),
     Fields{"2", "11", "1024", "7416", "8754", "10000", "12", "7416", "8754", "10000", "12", "7416",
            "8754", "10000", "12", "7416", "8754", "10000", "12"}},
    // Tile row 100 and tile column 1000 are written whole.
    {"WidenedTileRowAndColumn", "1001000 1024" + fourTimes("    -5    5  750    0"),
     tables::tileFirstLine(),
     Fields{"100", "1000", "1024", "-5", "5", "750", "0", "-5", "5", "750", "0", "-5", "5", "750", "0",
            "-5", "5", "750", "0"}},
    // An average of powers (-R) wider than its field, touching a full maximum.
    {"WidenedAverageBeforeFullMaximum", " 1  0 1024" + fourTimes(" 12000137163212345    0"),
     tables::tileFirstLine(),
     Fields{"1", "0", "1024", "12000", "1371632", "12345", "0", "12000", "1371632", "12345", "0",
            "12000", "1371632", "12345", "0", "12000", "1371632", "12345", "0"}},
    {"SecondLineWithValue", "    5.17E-4" + fourTimes("    -1    4    8 1024"),
     tables::tileSecondLineWithValue(),
     Fields{"5.17E-4", "-1", "4", "8", "1024", "-1", "4", "8", "1024", "-1", "4", "8", "1024", "-1", "4",
            "8", "1024"}},
    {"SecondLineShortValuePadded", "    0.533 " + fourTimes("  -512 -512 -51265535"),
     tables::tileSecondLineWithValue(),
     Fields{"0.533", "-512", "-512", "-512", "65535", "-512", "-512", "-512", "65535", "-512", "-512",
            "-512", "65535", "-512", "-512", "-512", "65535"}},
    {"SecondLineNegativeLongValue", "   -1.23E-10" + fourTimes("     0    0    0    0"),
     tables::tileSecondLineWithValue(),
     Fields{"-1.23E-10", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    {"SecondLineBlankValueIsNotAValue", "          " + fourTimes("   132  134  136  992"),
     tables::tileSecondLineWithValue(), std::nullopt},
    {"SecondLineBlank", "          " + fourTimes("   132  134  136  992"), tables::tileSecondLineBlank(),
     Fields{"132", "134", "136", "992", "132", "134", "136", "992", "132", "134", "136", "992", "132",
            "134", "136", "992"}},
    {"HistogramRow", " -10      1      0      0      0", tables::imageHistogramRow(),
     Fields{"-10", "1", "0", "0", "0"}},
    {"HistogramValueAndCountWidened", "1500012345678      0      0      0", tables::imageHistogramRow(),
     Fields{"15000", "12345678", "0", "0", "0"}},
    {"ReadingsRgb", "  1    -3    -2    -2    -4        -7.2E-4  -1.8E-4  -3.7E-4  -3.62E-4",
     tables::percentileRow() + tables::readingsRgb(),
     Fields{"1", "-3", "-2", "-2", "-4", "-7.2E-4", "-1.8E-4", "-3.7E-4", "-3.62E-4"}},
    {"ReadingsRgbLastPadded", "100  3965  3964  3966  3965         0.96     0.35     0.37     0.533 ",
     tables::percentileRow() + tables::readingsRgb(),
     Fields{"100", "3965", "3964", "3966", "3965", "0.96", "0.35", "0.37", "0.533"}},
    {"SummaryLine", "# Red  average=  28.1  minimum=  -10  maximum= 3965   over 4095:  47",
     tables::summaryLine("Red "), Fields{"28.1", "-10", "3965", "4095", "47"}},
    {"SummaryLineNotANumber", "# Red  average=   NaN  minimum=15862  maximum=    0   over 15850: 65535",
     tables::summaryLine("Red "), Fields{"NaN", "15862", "0", "15850", "65535"}},
    {"LettersInANumberField", " 1  x 1024" + fourTimes("    -5    5  750    0"), tables::tileFirstLine(),
     std::nullopt},
    {"BlanksInsideANumber", " 1  3 1024" + fourTimes("    -5  5 5  750    0"), tables::tileFirstLine(),
     std::nullopt},
    {"LineTooShort", " 1  3 1024    -5    5  750    0", tables::tileFirstLine(), std::nullopt},
    {"TextAfterTheLastField", " -10      1      0      0      0 x", tables::imageHistogramRow(),
     std::nullopt},
    {"LeadingZero", " 1  3 1024" + fourTimes("    -5   05  750    0"), tables::tileFirstLine(),
     std::nullopt},
    {"WiderThanAFittedField", " 1  3 1024" + fourTimes("    -5    5123456    0"), tables::tileFirstLine(),
     std::nullopt},
    // A tile luminance of 100 to 999 is written "  123": two blanks before it.
    {"SecondLineValueOfThreeDigits", "     123    2519 3060 3611 1024" + fourTimes("  2519 3060 3611 1024").substr(21),
     tables::tileSecondLineWithValue(),
     Fields{"123", "2519", "3060", "3611", "1024", "2519", "3060", "3611", "1024", "2519", "3060", "3611",
            "1024", "2519", "3060", "3611", "1024"}},
    // Readings of 10 to 99 with 2 digits ("  11"), and a luminance rounded up
    // to "10.0" that fills its sign place.
    {"ReadingsOfTwoDigits", "100  3965  3964  3966  3965          11      3.9      4.2      5.96  ",
     tables::percentileRow() + tables::readingsRgb(),
     Fields{"100", "3965", "3964", "3966", "3965", "11", "3.9", "4.2", "5.96"}},
    // 9.97 with 2 digits is "10.0"; -99700 is "-10.E5", its mantissa cut to
    // 4 characters; 99960 with 3 digits is "10.00E4".
    {"ReadingsRoundedUp", " 99   302   353   346   222        10.0     -10.E5    1.2E6   10.00E4",
     tables::percentileRow() + tables::readingsRgb(),
     Fields{"99", "302", "353", "346", "222", "10.0", "-10.E5", "1.2E6", "10.00E4"}},
    {"ReadingsMantissaWithoutDecimals", " 99   302   353   346   222        10.0     -10.E5   12E6     10.00E4",
     tables::percentileRow() + tables::readingsRgb(), std::nullopt},
    {"ReadingsWithOneBlankTooMany", "100  3965  3964  3966  3965           11     3.9      4.2      5.96  ",
     tables::percentileRow() + tables::readingsRgb(), std::nullopt},
    {"SummaryAverageWithTwoDecimals", "# Red  average= 28.10  minimum=  -10  maximum= 3965   over 4095:  47",
     tables::summaryLine("Red "), std::nullopt},
};

class LineLayouts : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLayouts, ReadsTheFieldsByTheirColumns) {
  const LineCase& c = GetParam();
  EXPECT_EQ(readFields(c.line, c.layout), c.fields) << "\"" << c.line << "\"";
}

INSTANTIATE_TEST_SUITE_P(Lines, LineLayouts, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Numbers, AsGlowtabWritesThem) {
  struct Case {
    const char* text;
    Number number;
    bool valid;
  };
  const Case cases[] = {
      {"0", Number::Integer, true},      {"-512", Number::Integer, true},  {"65535", Number::Integer, true},
      {"05", Number::Integer, false},    {"-0", Number::Integer, false},   {"", Number::Integer, false},
      {"1.5", Number::Integer, false},   {"+5", Number::Integer, false},   {"5.17E-4", Number::Real, true},
      {"-0.00", Number::Real, true},     {"10.00E4", Number::Real, true},  {"1.23E3", Number::Real, true},
      {"0.0010", Number::Real, true},    {"NaN", Number::Real, true},      {"-Inf", Number::Real, true},
      {"1.", Number::Real, false},       {".5", Number::Real, false},      {"1E", Number::Real, false},
      {"1.2e-3", Number::Real, false},   {"-", Number::Real, false},       {"00.5", Number::Real, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tables::isNumber(c.text, c.number), c.valid) << c.text;
}

// Every text the significant-digit writer makes, for values around every
// power of ten where its forms change, rounded up across them, negative,
// tiny, huge and not finite, is taken; with blanks appended, in its field.
TEST(Numbers, EverySignificantDigitText) {
  std::vector<long double> values = {0.0L, std::numeric_limits<long double>::infinity(),
                                     -std::numeric_limits<long double>::infinity(),
                                     std::numeric_limits<long double>::quiet_NaN(), 1e-300L, 3.7e250L};
  for (int e = -12; e <= 12; ++e) {
    const long double p = std::pow(10.0L, e);
    for (long double m : {1.0L, 1.234567L, 5.0L, 9.94L, 9.95L, 9.96L, 9.994L, 9.995L, 9.9996L, 9.99999999999L})
      values.push_back(m * p);
  }
  for (int n = 0; n <= 3; ++n) {
    for (long double v : values) {
      for (long double x : {v, -v}) {
        const std::string t = sigText(n, x);
        EXPECT_TRUE(tables::isSigText(n, t)) << "n=" << n << " \"" << t << "\"";
        const std::string padded = sigTextPadded(n, 9, x);
        EXPECT_EQ(readFields("#" + padded + "|", {tables::text("#"), tables::sig(n, 9), tables::text("|")}),
                  Fields{t.substr(t.find_first_not_of(' '))})
            << "n=" << n << " \"" << padded << "\"";
      }
    }
  }
}

// Fixed notation with its count of decimals: "-0.00" for a small negative
// value, the whole number when longer than its field.
TEST(Numbers, EveryFixedText) {
  for (int d = 0; d <= 3; ++d) {
    for (long double x : {0.0L, -0.001L, 0.05L, -12.25L, 1371628.9L, 99.96L, -99.96L}) {
      const std::string t = fixedText(x, 5, d);
      EXPECT_EQ(readFields(t, {tables::fixed(5, d)}), Fields{t.substr(t.find_first_not_of(' '))}) << t;
      EXPECT_EQ(readFields(t, {tables::fixed(5, d + 1)}), std::nullopt) << t;
    }
  }
}

// Texts that no writer makes for that count of digits.
TEST(Numbers, NotSignificantDigitTexts) {
  const std::pair<int, const char*> cases[] = {
      {2, "123"},      {2, " 123"},     {2, "   123"},   {2, " 12.30"},  {2, "  12.3"},   {2, "1.23E3"},
      {2, " 1.23E2"},  {2, " 1.23E-3"}, {2, " 0.012"},   {2, " 0.01234"}, {2, "-0.00"},   {2, " 01.2"},
      {2, " 1.2E3"},   {2, " 1.23E+3"}, {2, " 1.23e3"},  {2, " 1.23E03"}, {1, " 12.3"},   {1, " 1.23E4"},
      {2, "NaN"},      {2, "  NaN"},    {2, " -Inf"},    {2, " 12.3 "},  {3, "  123"},    {1, "100.0"},
  };
  for (const auto& [n, text] : cases) EXPECT_FALSE(tables::isSigText(n, text)) << n << " \"" << text << "\"";
}

// A significant-digit number whose mantissa rounded up to 10 fills its field
// without a sign place, as glowtab writes an illuminance of 9.996E-4 lx.
TEST(LineLayoutsLeft, MantissaRoundedUpToTenHasNoSignPlace) {
  const tables::Layout lux = {tables::text(" is "), tables::left(7), tables::text(" lx")};
  EXPECT_EQ(readFields(" is 10.00E-4 lx", lux), (std::vector<std::string>{"10.00E-4"}));
  EXPECT_EQ(readFields(" is  9.55E-4 lx", lux), (std::vector<std::string>{"9.55E-4"}));
  EXPECT_EQ(readFields(" is 9.55E-4 lx", lux), std::nullopt);
}

// A line that fits no way is given up quickly, however long.
TEST(LineLayoutsLimits, LongDigitRunsFailInTime) {
  const std::string line(20000, '7');
  EXPECT_EQ(readFields(line, tables::tileFirstLine()), std::nullopt);
  EXPECT_EQ(readFields(line, tables::imageHistogramRow()), std::nullopt);
}

}  // namespace
