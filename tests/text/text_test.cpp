#include "text/text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "e2e/e2e_util.h"
#include "table_limits.h"
#include "text/checked_io.h"

namespace {

// ------------------------------------------------------------------ fields

TEST(LeftTrim, RemovesBlanksButKeepsTabs) {
  EXPECT_EQ(leftTrim("  a b "), "a b ");
  EXPECT_EQ(leftTrim(" \tx"), "\tx");
  EXPECT_EQ(leftTrim("   "), "");
  EXPECT_EQ(leftTrim(""), "");
}

struct CountCase {
  char sep;
  const char* text;
  int count;
};

TEST(FieldCount, Cases) {
  const CountCase cases[] = {
      {':', "", 0},
      {':', "   ", 0},
      {':', "a", 1},
      {':', "a:", 1},       // a separator at the end adds no field
      {':', "a::b", 3},     // an empty field between two separators counts
      {':', ":b", 2},       // a leading separator opens an empty first field
      {':', "::", 2},
      {':', "a: :b", 3},    // the blank is trimmed, the field is empty
      {' ', "  a   b  ", 2},
      {' ', "a \tb", 3},    // the tab after a blank closes an empty field
      {' ', "a\t b", 2},    // the blank after a tab is trimmed
      {' ', "a\tb", 2},     // a tab separates like a blank
      {' ', "\t", 1},
      {':', "a\tb", 1},     // other separators stand only for themselves
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldCount(c.sep, c.text), c.count) << "sep '" << c.sep << "' text \"" << c.text << "\"";
  }
}

TEST(FieldCount, SeesAtMost255Characters) {
  // 300 colons: only the first 255 are looked at, giving 255 fields.
  EXPECT_EQ(fieldCount(':', std::string(300, ':')), 255);
}

struct FieldCase {
  char sep;
  int n;
  const char* text;
  const char* field;
};

TEST(FieldAt, Cases) {
  const FieldCase cases[] = {
      {':', 1, "", ""},
      {':', 1, "12: 5 :x", "12"},
      {':', 2, "12: 5 :x", "5 "},  // leading blanks go, trailing blanks stay
      {':', 3, "12: 5 :x", "x"},
      {':', 4, "12: 5 :x", ""},
      {':', 0, "a:b", ""},
      {':', 2, "a::b", ""},
      {':', 3, "a::b", "b"},
      {':', 1, ":b", ""},
      {':', 1, "  dark.pgm:0.5", "dark.pgm"},
      {' ', 2, "a \tb", ""},
      {' ', 3, "a \tb", "b"},
      {' ', 2, "a\t b", "b"},
      {' ', 1, "  word", "word"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fieldAt(c.sep, c.n, c.text), c.field)
        << "sep '" << c.sep << "' n " << c.n << " text \"" << c.text << "\"";
  }
}

TEST(WholeFieldAt, SplitsLikeFieldAtWithoutTheCut) {
  // Same fields as fieldAt on short texts.
  const FieldCase cases[] = {{':', 2, "12: 5 :x", "5 "},
                             {':', 1, "  dark.pgm:0.5", "dark.pgm"},
                             {':', 3, "a::b", "b"},
                             {':', 2, "a", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(wholeFieldAt(c.sep, c.n, c.text), c.field) << c.text;
    EXPECT_EQ(wholeFieldAt(c.sep, c.n, c.text), fieldAt(c.sep, c.n, c.text)) << c.text;
  }
  // A field that runs past character 255 is whole, where fieldAt cuts it, and
  // a field after it is found.
  const std::string name(300, 'n');
  EXPECT_EQ(wholeFieldAt(':', 1, name + ":0.5"), name);
  EXPECT_EQ(wholeFieldAt(':', 2, name + ":0.5"), "0.5");
  EXPECT_EQ(fieldAt(':', 1, name + ":0.5"), name.substr(0, 255));
  EXPECT_EQ(fieldAt(':', 2, name + ":0.5"), "");
}

TEST(BlankControls, EveryControlCharacterBecomesABlank) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string blanked = blankControls(all);
  ASSERT_EQ(blanked.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 32 || b == 127;
    EXPECT_EQ(blanked[b], control ? ' ' : static_cast<char>(b)) << "byte " << b;
  }
  EXPECT_EQ(blankControls("a\nb\r\tc"), "a b  c");
  EXPECT_EQ(blankControls(std::string(300, '\n')), std::string(300, ' '));  // not cut
}

TEST(WordAt, SplitsAtBlanksAndTabs) {
  EXPECT_EQ(wordAt(2, "  a   b  "), "b");
  EXPECT_EQ(wordAt(1, "  a   b  "), "a");
  EXPECT_EQ(wordAt(3, "  a   b  "), "");
  EXPECT_EQ(wordAt(2, "Exposure time:\t0.5 s"), "time:");
}

TEST(UpperCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(upperCase("abz-AZ`{09"), "ABZ-AZ`{09");
  EXPECT_EQ(upperCase("\xe4x"), "\xe4X");
  EXPECT_EQ(upperCase(std::string(300, 'a')).size(), 255u);
}

// ----------------------------------------------------------------- integers

struct IntCase {
  const char* text;
  int value;
};

TEST(TextToInt16, Cases) {
  const IntCase cases[] = {
      {"32", 32},
      {"32x", 0},
      {"32 ", 0},  // a trailing blank is not allowed
      {"$10", 16},
      {" -5", -5},
      {"\t7", 7},
      {"+7", 7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"%101", 5},
      {"&17", 15},
      {"-$10", -16},
      {"", 0},
      {"-", 0},
      {"$", 0},
      {"0x", 0},
      {"%2", 0},
      {"&8", 0},
      {"$G", 0},
      {"12.5", 0},
      {"1 2", 0},
      {"0", 0},
      {"007", 7},
      // beyond 16 bits the low 16 bits are kept
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"70000", 4464},
      {"-32769", 32767},
      {"$FFFF", -1},
      {"2147483647", -1},
      // beyond the signed 32-bit range the result is 0
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToInt16(c.text), c.value) << "\"" << c.text << "\"";
  }
}

TEST(TextToInt32, Cases) {
  const IntCase cases[] = {
      {"70000", 70000},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$7FFFFFFF", 2147483647},
      {"-$80000000", -2147483647 - 1},
      {"$80000000", 0},
      {"99999999999999999999", 0},
      {"99999999999999999999x", 0},
      {"%11111111", 255},
      {"4095", 4095},
      {"4095x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToInt32(c.text), c.value) << "\"" << c.text << "\"";
  }
}

TEST(IsUnsignedInteger, Cases) {
  EXPECT_TRUE(isUnsignedInteger("4095"));
  EXPECT_TRUE(isUnsignedInteger("$FF"));
  EXPECT_TRUE(isUnsignedInteger("0x10"));
  EXPECT_TRUE(isUnsignedInteger(" 12"));
  EXPECT_TRUE(isUnsignedInteger("70000"));
  EXPECT_FALSE(isUnsignedInteger("4095x"));
  EXPECT_FALSE(isUnsignedInteger("-1"));
  EXPECT_FALSE(isUnsignedInteger("+1"));
  EXPECT_FALSE(isUnsignedInteger(""));
  EXPECT_FALSE(isUnsignedInteger("off.pgm"));
  EXPECT_FALSE(isUnsignedInteger("255:0:0"));
  EXPECT_FALSE(isUnsignedInteger("4294967296"));  // too large to be read as a number
}

// -------------------------------------------------------------------- reals

struct RealCase {
  const char* text;
  double value;
};

TEST(TextToReal, Cases) {
  const RealCase cases[] = {
      {"0.04", 0.04},
      {"", 0.0},
      {"1e3", 1000.0},
      {" -2.5E-1", -0.25},
      {"\t+.5", 0.5},
      {"5.", 5.0},
      {"7", 7.0},
      {"1E+2", 100.0},
      {".", 0.0},
      {"-", 0.0},
      {"1e", 0.0},
      {"1e+", 0.0},
      {"e5", 0.0},
      {"1.5x", 0.0},
      {"1.5 ", 0.0},
      {"1,5", 0.0},
      {"0x10", 0.0},
      {"1.2.3", 0.0},
      {"inf", 0.0},
      {"nan", 0.0},
      {"1e999", 0.0},  // beyond the range of a double
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToReal(c.text), c.value) << "\"" << c.text << "\"";
  }
}

TEST(IsRealNumber, Cases) {
  EXPECT_TRUE(isRealNumber("5.76"));
  EXPECT_TRUE(isRealNumber("-1e-3"));
  EXPECT_TRUE(isRealNumber("12"));
  EXPECT_FALSE(isRealNumber("x"));
  EXPECT_FALSE(isRealNumber("H"));
  EXPECT_FALSE(isRealNumber(""));
  EXPECT_FALSE(isRealNumber("5.76mm"));
}

TEST(ReadLevel, IntegersOfSixteenBitsAreLevelsOtherNumbersAreOutOfRange) {
  struct Case {
    const char* text;
    LevelText kind;
    std::uint16_t level;
  };
  const Case cases[] = {
      {"2048", LevelText::inRange, 2048},
      {"0", LevelText::inRange, 0},
      {"65535", LevelText::inRange, 65535},
      {"$800", LevelText::inRange, 2048},
      {" +7", LevelText::inRange, 7},
      {"65536", LevelText::outOfRange, 0},
      {"70000", LevelText::outOfRange, 0},
      {"-5", LevelText::outOfRange, 0},
      {"2048.5", LevelText::outOfRange, 0},
      {"2048.0", LevelText::outOfRange, 0},
      {"1e3", LevelText::outOfRange, 0},
      {"99999999999", LevelText::outOfRange, 0},
      {"", LevelText::notANumber, 0},
      {"=", LevelText::notANumber, 0},
      {"dark.pgm", LevelText::notANumber, 0},
      {"2048 ", LevelText::notANumber, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t level = 123;
    EXPECT_EQ(readLevel(c.text, level), c.kind) << "\"" << c.text << "\"";
    EXPECT_EQ(level, c.level) << "\"" << c.text << "\"";
  }
}

// --------------------------------------------------------------- formatting

TEST(IntText, PadsOnTheLeft) {
  EXPECT_EQ(intText(42, 5), "   42");
  EXPECT_EQ(intText(-7, 1), "-7");
  EXPECT_EQ(intText(12345, 3), "12345");
  EXPECT_EQ(intText(0, 0), "0");
  EXPECT_EQ(intText(-120, 6), "  -120");
}

// The digits padded on the left and cut at the longest text, appended or on
// their own, for the ends of the range and fields from none to beyond the cut.
TEST(IntText, EqualsTheDigitsPaddedAndCut) {
  const long long values[] = {0, 7, -7, 99999, -100000, 1LL << 40, LLONG_MAX, LLONG_MIN};
  for (const long long v : values) {
    for (const int width : {-3, 0, 1, 5, 6, 19, 20, 21, 254, 255, 256, 300}) {
      std::string expected = std::to_string(v);
      if (width > 0 && expected.size() < static_cast<std::size_t>(width))
        expected.insert(0, static_cast<std::size_t>(width) - expected.size(), ' ');
      if (expected.size() > limits::kMaxText) expected.resize(limits::kMaxText);
      EXPECT_EQ(intText(v, width), expected) << v << " in " << width;
      std::string line = "ab";
      appendIntText(line, v, width);
      EXPECT_EQ(line, "ab" + expected) << v << " in " << width;
    }
  }
}

// A number that fills its field gets one blank in front; one with room is
// padded as intText pads it.
TEST(SpacedIntText, ANumberThatFillsItsFieldStandsApart) {
  EXPECT_EQ(spacedIntText(9999, 5), " 9999");
  EXPECT_EQ(spacedIntText(10000, 5), " 10000");
  EXPECT_EQ(spacedIntText(144232, 5), " 144232");
  EXPECT_EQ(spacedIntText(-1234, 5), " -1234");
  EXPECT_EQ(spacedIntText(-123, 5), " -123");
  EXPECT_EQ(spacedIntText(62, 5), "   62");
  EXPECT_EQ(spacedIntText(721, 4), " 721");
  EXPECT_EQ(spacedIntText(4500, 4), " 4500");
}

struct FixedCase {
  long double x;
  int width;
  int decimals;
  const char* text;
};

TEST(FixedText, RoundsHalfAwayFromZeroOnTheExactValue) {
  const FixedCase cases[] = {
      // exact binary ties round away from zero
      {0.125L, 0, 2, "0.13"},
      {-0.125L, 0, 2, "-0.13"},
      {0.375L, 0, 2, "0.38"},
      {2.5L, 0, 0, "3"},
      {-2.5L, 0, 0, "-3"},
      {0.5L, 0, 0, "1"},
      {1.5L, 0, 0, "2"},
      {0.0009765625L, 0, 9, "0.000976563"},  // 2^-10
      // a negative value that rounds to zero keeps its sign
      {-0.001L, 0, 2, "-0.00"},
      {-0.4L, 0, 0, "-0"},
      {0.0L, 0, 2, "0.00"},
      {0.4999999L, 0, 0, "0"},
      // right-aligned, or whole when longer
      {3.14159L, 8, 2, "    3.14"},
      {123.456L, 2, 1, "123.5"},
      {-1.5L, 6, 0, "    -2"},
      {56.0L, 6, 1, "  56.0"},
      {0.05L, 0, 2, "0.05"},
      {0.001L, 0, 2, "0.00"},
      {1e20L, 0, 1, "100000000000000000000.0"},
      // the exact expansions of the long double 0.1L and of the double 0.1
      {0.1L, 0, 25, "0.1000000000000000000013553"},
      {static_cast<long double>(0.1), 0, 20, "0.10000000000000000555"},
      {static_cast<long double>(0.1), 0, 17, "0.10000000000000001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixedText(c.x, c.width, c.decimals), c.text)
        << static_cast<double>(c.x) << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FixedText, ExtremeValuesAreExactAndCut) {
  // LDBL_MAX has 4933 integer digits; the text is cut at 255.
  std::string big = fixedText(LDBL_MAX, 0, 0);
  ASSERT_EQ(big.size(), 255u);
  EXPECT_EQ(big.substr(0, 30), "118973149535723176502126385303");
  EXPECT_EQ(big.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(fixedText(LDBL_TRUE_MIN, 0, 2), "0.00");
  EXPECT_EQ(fixedText(-LDBL_TRUE_MIN, 0, 2), "-0.00");
}

// Values of every magnitude around where the digits stop fitting 128 bits
// (an integer part near 2^127 / 10^decimals), at 0 to 22 decimals, against the
// C library's exact conversion; exact ties, where it rounds to even, are
// checked to round away from zero instead.
TEST(FixedText, EveryMagnitudeMatchesTheExactConversion) {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(next() % 23);
    // A mantissa of 64 bits, or of few (short binary fractions give ties).
    std::uint64_t m = next() | (std::uint64_t{1} << 63);
    if (i % 3 == 0) m &= ~std::uint64_t{0} << (next() % 64);
    const int exponent = static_cast<int>(next() % 200) - 130;  // x below 2^70
    const long double x = std::ldexp(static_cast<long double>(m), exponent - 64);
    char reference[400];
    std::snprintf(reference, sizeof reference, "%.*Lf", decimals, x);
    // x x 2 x 10^decimals is an odd whole number exactly on a tie.
    const int twos = __builtin_ctzll(m) + exponent - 64 + decimals + 1;
    std::string expected = reference;
    if (twos == 0) {
      // The tie has one decimal more, a 5: dropped, and the rest rounded up.
      std::snprintf(reference, sizeof reference, "%.*Lf", decimals + 1, x);
      expected = reference;
      ASSERT_EQ(expected.back(), '5') << i;
      expected.pop_back();
      if (decimals == 0) expected.pop_back();
      std::size_t k = expected.size();
      for (; k > 0; --k) {
        char& digit = expected[k - 1];
        if (digit == '.') continue;
        if (digit != '9') {
          ++digit;
          break;
        }
        digit = '0';
      }
      if (k == 0) expected = "1" + expected;
    }
    ASSERT_EQ(fixedText(x, 0, decimals), expected) << i << " decimals " << decimals;
  }
}

TEST(FixedText, NonFiniteValuesGiveAWord) {
  EXPECT_EQ(fixedText(INFINITY, 6, 2), "   Inf");
  EXPECT_EQ(fixedText(-INFINITY, 0, 2), "-Inf");
  EXPECT_EQ(fixedText(NAN, 0, 2), "NaN");
}

struct SigCase {
  int n;
  long double x;
  const char* text;
};

TEST(SigText, Cases) {
  const SigCase cases[] = {
      {2, 0.0123L, " 0.0123"},
      {2, 12.34L, " 12.3"},
      {2, 123.45L, "  123"},
      {2, 1234.5L, " 1.23E3"},
      {2, -1234.5L, "-1.23E3"},
      {2, -0.00012345L, "-1.23E-4"},
      {2, 0.0L, " 0.00"},
      {2, 0.001L, " 0.00100"},
      {2, 1e300L, " 1.00E300"},
      {2, 1e-300L, " 1.00E-300"},
      // step 5 rounds a mantissa that was already cut to n + 1 decimals
      {2, 99960.0L, "10.00E4"},
      {2, -99960.0L, "-10.0E4"},  // "-10.00" is cut to n + 3 characters
      {2, 1235.0L, " 1.24E3"},    // the cut mantissa 1.235 is a decimal tie
      // the 16-digit text reads 1.235000000000000E+003, so the result rounds up
      {2, 1234.99999999999999L, " 1.24E3"},
      // step 2: nine 9s after the first digit raise the exponent
      {3, 9.9999999999L, " 10.00"},
      {2, 9.999999999L, " 10.0"},
      {2, 9.999999998L, "10.00"},
      {2, 999.9999999999L, " 1.00E3"},
      {13, 9.9999999999e25L, " 1.0000000000000E26"},
      {13, 1e20L, " 1.0000000000000E20"},
      // n = 0
      {0, 5.0L, "  5"},
      {0, 0.5L, " 0.5"},
      {0, 15.0L, "  2E1"},
      {0, 0.0123L, " 0.01"},
      // exponent limits of steps 3 and 4
      {1, 0.00999L, " 0.0100"},
      {1, 0.000999L, "10.0E-4"},
      {1, 99.9L, " 100"},
      {1, 999.0L, "10.0E2"},
      {3, 9999.0L, "  9999"},
      {3, 12345.0L, " 1.235E4"},  // the cut mantissa 1.2345 is a tie,
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sigText(c.n, c.x), c.text) << "n " << c.n << " x " << static_cast<double>(c.x);
  }
}

TEST(SigText, ExtremeValues) {
  EXPECT_EQ(sigText(2, LDBL_MAX), " 1.19E4932");
  EXPECT_EQ(sigText(2, -LDBL_TRUE_MIN), "-3.65E-4951");
}

TEST(SigTextPadded, AppendsBlanks) {
  EXPECT_EQ(sigTextPadded(2, 8, 1234.5L), " 1.23E3 ");
  EXPECT_EQ(sigTextPadded(2, 3, 1234.5L), " 1.23E3");
  EXPECT_EQ(sigTextPadded(2, 9, 0.0L), " 0.00    ");
}

}  // namespace

// ------------------------------------------------------------ output files

namespace {

// An image file rewritten over a longer one holds only the new bytes, in the
// same file (its inode, and through a symlink its target), whether the old
// file was written just now or is also open elsewhere.
TEST(OutChannelCreate, LargeRewriteCutsTheOldFileInPlace) {
  const std::string dir = e2e::makeTempDir();
  const std::string target = dir + "/image.ppm";
  const std::string link = dir + "/link.ppm";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const OutChannel::Rewrite rewrite : {OutChannel::Rewrite::plain, OutChannel::Rewrite::large}) {
    for (const std::string& name : {target, link}) {
      SCOPED_TRACE(name + (rewrite == OutChannel::Rewrite::large ? " large" : " plain"));
      e2e::writeFile(target, std::string(300000, 'o'));
      struct stat before;
      ASSERT_EQ(::stat(target.c_str(), &before), 0);
      const int other = ::open(target.c_str(), O_RDONLY);
      ASSERT_GE(other, 0);
      {
        OutChannel f;
        f.create(name, rewrite);
        const std::string bytes(70000, 'n');
        f.write(bytes.data(), bytes.size());
        f.put("end");
        f.close();
      }
      ::close(other);
      struct stat after;
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_TRUE(e2e::readFile(target) == std::string(70000, 'n') + "end");
    }
  }
}

}  // namespace
