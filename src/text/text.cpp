#include "text/text.h"

#include <algorithm>
#include <charconv>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "table_limits.h"

// Every routine works on texts of at most limits::kMaxText bytes: a longer
// argument is seen only up to that length, and a longer result is cut there.

namespace {

std::string_view capped(std::string_view text) {
  return text.size() > limits::kMaxText ? text.substr(0, limits::kMaxText) : text;
}

std::string cut(std::string text) {
  if (text.size() > limits::kMaxText) text.resize(limits::kMaxText);
  return text;
}

std::string_view trimmedView(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

// Position of the first separator in text, or npos. A blank separator also
// stands for a tab: the earlier of the two counts.
std::size_t separatorPosition(char sep, std::string_view text) {
  if (sep != ' ') return text.find(sep);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' || text[i] == '\t') return i;
  }
  return std::string_view::npos;
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads an integer of the lenient syntax: blanks or tabs, an optional sign
// (only when signAllowed), an optional base prefix ($, 0x, 0X hexadecimal,
// % binary, & octal), then at least one digit of that base up to the end.
// The value must lie in the signed 32-bit range. Returns false otherwise.
bool parseInteger(std::string_view text, bool signAllowed, std::int32_t& value) {
  text = capped(text);
  std::size_t i = 0;
  while (i < text.size() && isBlankOrTab(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (!signAllowed) return false;
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  } else if (i < text.size() && text[i] == '&') {
    base = 8;
    ++i;
  }
  if (i >= text.size()) return false;
  // Magnitude limit: 2^31 for a negative value, 2^31 - 1 otherwise.
  const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i]);
    if (d >= base) return false;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (magnitude > limit) {
      // Keep checking the syntax: a bad character still makes the text "not a number",
      // and either way the result is 0.
      for (++i; i < text.size(); ++i) {
        if (digitValue(text[i]) >= base) return false;
      }
      return false;
    }
  }
  long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  value = static_cast<std::int32_t>(v);
  return true;
}

// Checks the real-number syntax: blanks or tabs, an optional sign, digits with
// an optional decimal point (at least one digit in all), an optional exponent
// of "e" or "E", an optional sign and at least one digit. Sets start to the
// first character after the leading blanks.
bool realSyntax(std::string_view text, std::size_t& start) {
  std::size_t i = 0;
  while (i < text.size() && isBlankOrTab(text[i])) ++i;
  start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int expDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  return i == text.size();
}

// Reads a real number; false when the syntax does not fit or the value is
// beyond the range of a double (it would be infinite).
bool parseReal(std::string_view text, double& value) {
  text = capped(text);
  std::size_t start = 0;
  if (!realSyntax(text, start)) return false;
  char buffer[limits::kMaxText + 1];
  std::size_t n = text.size() - start;
  std::memcpy(buffer, text.data() + start, n);
  buffer[n] = '\0';
  // strtod gives the double nearest to the decimal text; the syntax was checked
  // above, so the C locale's decimal point is the only one that occurs.
  double v = std::strtod(buffer, nullptr);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// ------------------------------------------------------------ exact decimals
//
// A finite long double is M x 2^E with a 64-bit integer M. Its decimal digits
// are worked out exactly with a fixed-size unsigned big integer, so that
// rounding decisions are taken on the exact binary value (0.125 is a true tie,
// 0.1 is a little above 0.1).

struct BigUint {
  // Enough for M x 2^16384 x 10^255 and for M x 10^4966 (the smallest
  // subnormal scaled to 16 significant digits).
  static constexpr int kLimbs = 640;
  std::uint32_t limb[kLimbs];
  int size = 0;  // limbs in use; limb[size - 1] != 0 unless size == 0

  void set(std::uint64_t v) {
    size = 0;
    while (v != 0) {
      limb[size++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }
  bool isZero() const { return size == 0; }
  void trim() {
    while (size > 0 && limb[size - 1] == 0) --size;
  }
  void mulSmall(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      std::uint64_t t = static_cast<std::uint64_t>(limb[i]) * f + carry;
      limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0 && size < kLimbs) limb[size++] = static_cast<std::uint32_t>(carry);
  }
  void addSmall(std::uint32_t a) {
    std::uint64_t carry = a;
    for (int i = 0; i < size && carry != 0; ++i) {
      std::uint64_t t = static_cast<std::uint64_t>(limb[i]) + carry;
      limb[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0 && size < kLimbs) limb[size++] = static_cast<std::uint32_t>(carry);
  }
  // Divides by d (floor) and returns the remainder.
  std::uint32_t divSmall(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (int i = size - 1; i >= 0; --i) {
      std::uint64_t t = (rem << 32) | limb[i];
      limb[i] = static_cast<std::uint32_t>(t / d);
      rem = t % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }
  void shiftLeft(int bits) {
    if (size == 0 || bits <= 0) return;
    int whole = bits / 32;
    int part = bits % 32;
    int newSize = size + whole + 1;
    if (newSize > kLimbs) newSize = kLimbs;  // cannot happen within the sizes used
    for (int i = newSize - 1; i >= 0; --i) {
      int src = i - whole;
      std::uint64_t hi = (src >= 0 && src < size) ? limb[src] : 0;
      std::uint64_t lo = (src - 1 >= 0 && src - 1 < size) ? limb[src - 1] : 0;
      std::uint64_t v = part == 0 ? hi : ((hi << part) | (lo >> (32 - part)));
      limb[i] = static_cast<std::uint32_t>(v);
    }
    size = newSize;
    trim();
  }
  void shiftRight(int bits) {
    if (size == 0 || bits <= 0) return;
    int whole = bits / 32;
    int part = bits % 32;
    if (whole >= size) {
      size = 0;
      return;
    }
    int newSize = size - whole;
    for (int i = 0; i < newSize; ++i) {
      std::uint64_t lo = limb[i + whole];
      std::uint64_t hi = (i + whole + 1 < size) ? limb[i + whole + 1] : 0;
      std::uint64_t v = part == 0 ? lo : ((lo >> part) | (hi << (32 - part)));
      limb[i] = static_cast<std::uint32_t>(v);
    }
    size = newSize;
    trim();
  }
  void mulPow10(int p) {
    for (; p >= 9; p -= 9) mulSmall(1000000000U);
    static constexpr std::uint32_t kPow[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (p > 0) mulSmall(kPow[p]);
  }
  void divPow10(int p) {
    for (; p >= 9 && size > 0; p -= 9) divSmall(1000000000U);
    static constexpr std::uint32_t kPow[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (p > 0 && size > 0) divSmall(kPow[p]);
  }
};

// Room for the decimal digits of the largest BigUint.
constexpr int kMaxDigits = BigUint::kLimbs * 32 * 30103 / 100000 + 16;

__extension__ typedef unsigned __int128 Uint128;

// roundedScaledDigits below for 0 <= p <= 19 while mantissa x 10^p x 2^twoPower
// stays below 2^127: the same floor divisions, in one 128-bit integer (the
// usual case of a table's figures). Returns the count, or 0 when the value is
// beyond that.
int roundedScaledDigitsIn128(std::uint64_t mantissa, int twoPower, int p, char* digits) {
  static constexpr std::uint64_t kPow10[20] = {
      1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
      100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
      10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
      100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
  if (p < 0 || p > 19) return 0;
  Uint128 scaled = static_cast<Uint128>(mantissa) * kPow10[p];  // below 2^128
  if (twoPower > 0) {
    if (twoPower >= 127 || (scaled >> (127 - twoPower)) != 0) return 0;
    scaled <<= twoPower;
  } else if (twoPower < 0) {
    scaled = twoPower <= -128 ? 0 : scaled >> -twoPower;
  }
  if ((scaled >> 127) != 0) return 0;
  scaled = (scaled + 1) >> 1;  // below 2^126
  // The digits above the last 19 (fewer than 2^64), then those 19 with their
  // leading zeros.
  if ((scaled >> 64) == 0)
    return static_cast<int>(
        std::to_chars(digits, digits + 20, static_cast<std::uint64_t>(scaled)).ptr - digits);
  const std::uint64_t high = static_cast<std::uint64_t>(scaled / kPow10[19]);
  std::uint64_t low = static_cast<std::uint64_t>(scaled % kPow10[19]);
  if (high == 0) return static_cast<int>(std::to_chars(digits, digits + 20, low).ptr - digits);
  const int count = static_cast<int>(std::to_chars(digits, digits + 20, high).ptr - digits);
  for (int k = count + 18; k >= count; --k) {
    digits[k] = static_cast<char>('0' + low % 10);
    low /= 10;
  }
  return count + 19;
}

// Decimal digits of round_half_up(ax x 10^p) for a finite ax >= 0, most
// significant first, into digits (no leading zeros; "0" for zero). Returns the
// count. The rounding is exact: floor(2 x ax x 10^p) is formed exactly, then
// (that + 1) / 2 is floor(ax x 10^p + 1/2).
int roundedScaledDigits(long double ax, int p, char* digits) {
  if (ax == 0.0L) {
    digits[0] = '0';
    return 1;
  }
  int exponent = 0;
  std::uint64_t mantissa = 0;
  // ax = mantissa x 2^(exponent - 64), the mantissa's top bit set: read from
  // the 80-bit format's fields for a normal number (its significand holds the
  // integer bit), from frexp otherwise.
  static_assert(std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384);
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &ax, sizeof bytes);
  std::uint16_t biased;
  std::memcpy(&mantissa, bytes, sizeof mantissa);
  std::memcpy(&biased, bytes + 8, sizeof biased);
  biased &= 0x7FFF;
  if (biased != 0 && (mantissa >> 63) != 0) {
    exponent = biased - 16382;
  } else {
    long double fraction = std::frexp(ax, &exponent);  // ax = fraction x 2^exponent, 0.5 <= fraction < 1
    mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  }
  int twoPower = exponent - 64 + 1;  // ax x 2 = mantissa x 2^twoPower

  if (const int count = roundedScaledDigitsIn128(mantissa, twoPower, p, digits)) return count;
  static thread_local BigUint big;
  big.set(mantissa);
  if (p > 0) big.mulPow10(p);
  if (twoPower > 0) big.shiftLeft(twoPower);
  // Floor divisions in sequence give the floor of the whole quotient.
  if (twoPower < 0) big.shiftRight(-twoPower);
  if (p < 0) big.divPow10(-p);
  big.addSmall(1);
  big.shiftRight(1);

  if (big.isZero()) {
    digits[0] = '0';
    return 1;
  }
  // Nine digits at a time, least significant group first.
  static thread_local char reversed[kMaxDigits];
  int count = 0;
  while (!big.isZero()) {
    std::uint32_t group = big.divSmall(1000000000U);
    for (int k = 0; k < 9; ++k) {
      reversed[count++] = static_cast<char>('0' + group % 10);
      group /= 10;
    }
  }
  while (count > 1 && reversed[count - 1] == '0') --count;
  for (int k = 0; k < count; ++k) digits[k] = reversed[count - 1 - k];
  return count;
}

std::string padLeft(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return cut(std::move(text));
}

// The text of a value that has no digits: infinities and NaN.
std::string nonFiniteText(long double x) {
  if (std::isnan(x)) return "NaN";
  return x < 0.0L ? "-Inf" : "Inf";
}

// Rounds the decimal number given by digits with a decimal point after
// intDigits of them, half away from zero, to `decimals` decimals, and writes
// it with sign in fixed notation (used for the cut mantissa of sigText).
std::string roundDecimalText(bool negative, const char* digits, int count, int intDigits, int decimals) {
  // Keep intDigits + decimals digits, round on the next one.
  int keep = intDigits + decimals;
  char kept[64];
  int n = 0;
  for (int k = 0; k < keep; ++k) kept[n++] = k < count ? digits[k] : '0';
  bool up = keep < count && digits[keep] >= '5';
  int intLength = intDigits;
  if (up) {
    int k = n - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      // carry out of the first digit: one more integer digit
      for (int j = n; j > 0; --j) kept[j] = kept[j - 1];
      kept[0] = '1';
      ++n;
      ++intLength;
    }
  }
  std::string text;
  if (negative) text += '-';
  text.append(kept, static_cast<std::size_t>(intLength));
  if (decimals > 0) {
    text += '.';
    text.append(kept + intLength, static_cast<std::size_t>(decimals));
  }
  return text;
}

}  // namespace

std::string leftTrim(std::string_view text) { return std::string(trimmedView(capped(text))); }

namespace {

// The number of fields of text, however long the text is.
int countFields(char sep, std::string_view text) {
  std::string_view rest = trimmedView(text);
  int count = 0;
  while (!rest.empty()) {
    ++count;
    std::size_t pos = separatorPosition(sep, rest);
    if (pos == std::string_view::npos) break;
    rest = trimmedView(rest.substr(pos + 1));
  }
  return count;
}

}  // namespace

int fieldCount(char sep, std::string_view text) { return countFields(sep, capped(text)); }

int wholeFieldCount(char sep, std::string_view text) { return countFields(sep, text); }

namespace {

// The n-th field of text, however long the text is.
std::string_view fieldView(char sep, int n, std::string_view text) {
  if (n < 1) return {};
  std::string_view rest = trimmedView(text);
  int index = 0;
  while (!rest.empty()) {
    ++index;
    std::size_t pos = separatorPosition(sep, rest);
    if (index == n) return pos == std::string_view::npos ? rest : rest.substr(0, pos);
    if (pos == std::string_view::npos) break;
    rest = trimmedView(rest.substr(pos + 1));
  }
  return {};
}

}  // namespace

std::string fieldAt(char sep, int n, std::string_view text) {
  return std::string(fieldView(sep, n, capped(text)));
}

std::string wholeFieldAt(char sep, int n, std::string_view text) {
  return std::string(fieldView(sep, n, text));
}

std::string blankControls(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return result;
}

std::string wordAt(int n, std::string_view text) { return fieldAt(' ', n, text); }

std::string upperCase(std::string_view text) {
  std::string result(capped(text));
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

double textToReal(std::string_view text) {
  double v = 0.0;
  return parseReal(text, v) ? v : 0.0;
}

std::int16_t textToInt16(std::string_view text) {
  std::int32_t v = 0;
  if (!parseInteger(text, true, v)) return 0;
  // Beyond the 16-bit range the low 16 bits are kept.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFU));
}

std::int32_t textToInt32(std::string_view text) {
  std::int32_t v = 0;
  return parseInteger(text, true, v) ? v : 0;
}

bool isUnsignedInteger(std::string_view text) {
  // Same syntax and range as textToInt32, without a sign: a number too large
  // for textToInt32 to read is not taken as an integer either.
  std::int32_t v = 0;
  return parseInteger(text, false, v);
}

bool isRealNumber(std::string_view text) {
  double v = 0.0;
  return parseReal(text, v);
}

LevelText readLevel(std::string_view text, std::uint16_t& level) {
  constexpr std::int32_t kTop = 65535;
  level = 0;
  std::int32_t v = 0;
  if (parseInteger(text, true, v)) {
    if (v < 0 || v > kTop) return LevelText::outOfRange;
    level = static_cast<std::uint16_t>(v);
    return LevelText::inRange;
  }
  // A fraction, an exponent, or an integer too large for 32 bits.
  return isRealNumber(text) ? LevelText::outOfRange : LevelText::notANumber;
}

void appendIntText(std::string& text, long long value, int width) {
  // A field wider than the longest text is padded and cut the general way.
  if (width > static_cast<int>(limits::kMaxText)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text += padLeft(std::string(digits, static_cast<std::size_t>(end - digits)), width);
    return;
  }
  // The digits go to the end of a field of blanks, which is appended at once.
  constexpr std::size_t kDigits = 24;
  char field[limits::kMaxText + kDigits];
  char* const digits = field + limits::kMaxText;
  const auto end = std::to_chars(digits, digits + kDigits, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  const std::size_t pad =
      width > 0 && count < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - count : 0;
  std::memset(digits - pad, ' ', pad);
  text.append(digits - pad, pad + count);
}

std::string intText(long long value, int width) {
  std::string text;
  appendIntText(text, value, width);
  return text;
}

std::string spacedIntText(long long value, int width) {
  const std::string digits = std::to_string(value);
  if (digits.size() >= static_cast<std::size_t>(width)) return ' ' + digits;
  return padLeft(digits, width);
}

void appendFixedText(std::string& text, long double x, int width, int decimals) {
  if (!std::isfinite(x)) {
    text += padLeft(nonFiniteText(x), width);
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > static_cast<int>(limits::kMaxText)) decimals = static_cast<int>(limits::kMaxText);
  static thread_local char digits[kMaxDigits];
  const int count = roundedScaledDigits(std::fabs(x), decimals, digits);
  const bool negative = x < 0.0L;  // a sign also when the value rounds to zero
  // At least one integer digit: leading zeros before the digits when they
  // are all decimals.
  const int intDigits = count - decimals;
  const int zeros = decimals > 0 && intDigits <= 0 ? 1 - intDigits : 0;
  const std::size_t length = static_cast<std::size_t>(negative) +
                             static_cast<std::size_t>(zeros + count + (decimals > 0 ? 1 : 0));
  // Right-aligned as padLeft would align it, the blanks written first.
  const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > length
                              ? static_cast<std::size_t>(width) - length
                              : 0;
  // The text is formed in place, cut at kMaxText characters as it goes, and
  // appended at once (one append where each part took one of its own).
  char formed[limits::kMaxText];
  std::size_t n = 0;
  auto fill = [&](char c, std::size_t k) {
    k = std::min(k, sizeof formed - n);
    std::memset(formed + n, c, k);
    n += k;
  };
  auto copy = [&](const char* from, std::size_t k) {
    k = std::min(k, sizeof formed - n);
    std::memcpy(formed + n, from, k);
    n += k;
  };
  fill(' ', pad);
  if (negative) fill('-', 1);
  if (decimals == 0) {
    copy(digits, static_cast<std::size_t>(count));
  } else if (zeros > 0) {
    copy("0.", 2);
    fill('0', static_cast<std::size_t>(zeros - 1));
    copy(digits, static_cast<std::size_t>(count));
  } else {
    copy(digits, static_cast<std::size_t>(intDigits));
    fill('.', 1);
    copy(digits + intDigits, static_cast<std::size_t>(decimals));
  }
  text.append(formed, n);
}

std::string fixedText(long double x, int width, int decimals) {
  std::string text;
  appendFixedText(text, x, width, decimals);
  return text;
}

// The scientific text of step 1 (a sign character, one digit, a point, 15
// decimals and the exponent) is formed from the exact binary value, rounded
// half away from zero to 16 significant digits, like every other rounding here.
// Only its 16 digits and the exponent are kept; they are all the later steps
// read. The rounding at the 16th digit can reach the cut text only by a carry
// through 9s, and then it is the exact value that decides.
std::string sigText(int n, long double x) {
  if (!std::isfinite(x)) {
    std::string t = nonFiniteText(x);
    return t[0] == '-' ? t : ' ' + t;
  }
  if (n < 0) n = 0;
  if (n > 13) n = 13;
  const bool negative = x < 0.0L;
  const long double ax = std::fabs(x);

  // Step 1: 16 significant digits d0.d1...d15 and the exponent e.
  char mantissa[20];
  int e = 0;
  if (ax == 0.0L) {
    std::memset(mantissa, '0', 16);
  } else {
    static thread_local char digits[kMaxDigits];
    e = static_cast<int>(std::floor(std::log10(ax)));
    for (int attempt = 0; attempt < 4; ++attempt) {
      int count = roundedScaledDigits(ax, 15 - e, digits);
      if (count > 16) {
        ++e;  // estimate too small, or the rounding carried to 10.000...
      } else if (count < 16) {
        --e;
      } else {
        std::memcpy(mantissa, digits, 16);
        break;
      }
    }
  }

  // Step 2: "9.999999999" becomes 1.000... with the exponent raised.
  if (std::memcmp(mantissa, "9999999999", 10) == 0) {
    mantissa[0] = '1';
    std::memset(mantissa + 1, '0', 15);
    ++e;
  }

  // Steps 3 and 4: small exponents are written in fixed notation from x itself.
  if (e >= -3 && e <= -1) return fixedText(x, n - e + 3, n - e);
  if (e >= 0 && e <= 3 && n >= e) return fixedText(x, n + 3, n - e);

  // Step 5: the mantissa cut to n + 1 decimals, rounded to n decimals as the
  // decimal number it reads, in n + 3 columns and cut to n + 3 characters.
  std::string m = roundDecimalText(negative, mantissa, n + 2, 1, n);
  m = padLeft(std::move(m), n + 3);
  if (m.size() > static_cast<std::size_t>(n + 3)) m.resize(static_cast<std::size_t>(n + 3));
  m += 'E';
  m += std::to_string(e);
  return m;
}

std::string sigTextPadded(int n, int width, long double x) {
  std::string text = sigText(n, x);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return cut(std::move(text));
}

std::string shortestFloatText(float x) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, x);
  return std::string(text, result.ptr);
}
