// Reading table lines by their columns: touching and widened fields, the
// significant-digit fields, and lines that fit no layout.
#include "fixed_fields.h"

#include <gtest/gtest.h>

#include "line_layouts.h"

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
