#include "fixed_fields.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tables {

namespace {

// No number glowtab writes is longer (a 64-bit integer has at most 20
// characters, a significant-digit number fewer).
constexpr std::size_t kLongestNumber = 24;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `at`; returns the position after them.
std::size_t skipDigits(std::string_view s, std::size_t at) {
  while (at < s.size() && isDigit(s[at])) ++at;
  return at;
}

bool allDigits(std::string_view s) { return skipDigits(s, 0) == s.size(); }
bool allZeros(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// A run of digits without a leading zero (a lone "0" is fine).
bool isPlainDigits(std::string_view s) {
  if (s.empty() || !allDigits(s)) return false;
  return s.size() == 1 || s[0] != '0';
}

bool isNonFinite(std::string_view s) { return s == "NaN" || s == "Inf" || s == "-Inf"; }

bool isReal(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s == "NaN" || s == "Inf") return true;
  const std::size_t point = s.find('.');
  const std::size_t e = s.find('E');
  const std::size_t intEnd = std::min(point, e);
  if (!isPlainDigits(s.substr(0, intEnd))) return false;
  if (point != std::string_view::npos && point < e) {
    const std::string_view decimals = s.substr(point + 1, e == std::string_view::npos ? e : e - point - 1);
    if (decimals.empty() || !allDigits(decimals)) return false;
  }
  if (e != std::string_view::npos) {
    std::string_view exponent = s.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '-') exponent.remove_prefix(1);
    if (!isPlainDigits(exponent)) return false;
  }
  return true;
}

// The text right-aligned in `width` columns (whole when longer).
std::string padded(std::string_view s, std::size_t width) {
  std::string t(s.size() < width ? width - s.size() : 0, ' ');
  t += s;
  return t;
}

// A fixed-notation text without blanks: its sign, integer digits and decimals.
struct FixedParts {
  bool negative = false;
  std::string_view integer, decimals;
  bool point = false;
};

bool splitFixed(std::string_view s, FixedParts& p) {
  p.negative = !s.empty() && s[0] == '-';
  if (p.negative) s.remove_prefix(1);
  const std::size_t point = s.find('.');
  p.point = point != std::string_view::npos;
  p.integer = s.substr(0, point);
  p.decimals = p.point ? s.substr(point + 1) : std::string_view();
  if (!isPlainDigits(p.integer) || !allDigits(p.decimals)) return false;
  return !p.point || !p.decimals.empty();
}

// The mantissa of the scientific form, with its leading blanks: n + 3 columns
// holding the first digits rounded to n decimals ("9.99"), or the carried
// "10.00" cut to n + 3 characters.
bool isSigMantissa(std::size_t n, std::string_view m) {
  if (m.size() != n + 3) return false;
  const std::size_t start = m.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view body = m.substr(start);
  const bool negative = body[0] == '-';
  std::string carried = negative ? "-10" : "10";
  if (n > 0) {
    carried += '.';
    carried.append(n, '0');
  }
  carried = padded(carried, n + 3).substr(0, n + 3);
  if (m == carried) return true;
  std::string_view digits = negative ? body.substr(1) : body;
  if (digits.empty() || digits[0] < '1' || digits[0] > '9') return false;
  if (n == 0) {
    if (digits.size() != 1) return false;
  } else if (digits.size() != n + 2 || digits[1] != '.' || !allDigits(digits.substr(2))) {
    return false;
  }
  return padded(body, n + 3) == m;
}

// The fixed forms of the writer: exponents 0 to 3 (up to n) with n - e
// decimals in n + 3 columns, exponents -3 to -1 with n - e decimals in
// n - e + 3 columns. A value rounded up to the next power of ten keeps the
// decimals of its exponent ("10.0" for 9.97 with n = 1).
bool isSigFixed(int n, std::string_view s, std::string_view body) {
  FixedParts p;
  if (!splitFixed(body, p)) return false;
  const int d = static_cast<int>(p.decimals.size());
  const int e = n - d;
  if (e < -3 || e > 3) return false;
  const bool zeros = allZeros(p.decimals);
  const int k = static_cast<int>(p.integer.size());
  bool shape = false;
  if (e >= 0) {
    const bool natural = k == e + 1 && p.integer[0] != '0';
    const bool carried = k == e + 2 && p.integer[0] == '1' && allZeros(p.integer.substr(1)) && zeros;
    const bool zero = e == 0 && p.integer == "0" && zeros && !p.negative;
    shape = natural || carried || zero;
  } else if (p.integer == "1") {
    shape = e == -1 && zeros;  // 0.9996 with n = 2: "1.000"
  } else if (p.integer == "0") {
    const std::size_t first = p.decimals.find_first_not_of('0');
    if (first != std::string_view::npos) {
      const int j = static_cast<int>(first) + 1;
      const bool natural = j == -e;
      const bool carried = j == -e - 1 && p.decimals[first] == '1' && allZeros(p.decimals.substr(first + 1));
      shape = natural || carried;
    }
  }
  const std::size_t width = static_cast<std::size_t>(e >= 0 ? n + 3 : d + 3);
  return shape && padded(body, width) == s;
}

// Matches layout items from `item` on against the line from `pos`; `failed`
// remembers (item, position) pairs already known not to fit, so a line that
// fits no way is given up in time proportional to its length times the layout.
// Every complete reading is kept, up to `limit` + 1 of them.
class Matcher {
 public:
  Matcher(std::string_view line, const Layout& layout, std::size_t limit)
      : line_(line), layout_(layout), limit_(limit), failed_((layout.size() + 1) * (line.size() + 1), 0) {}

  // True when at least one reading from here was found.
  bool match(std::size_t item, std::size_t pos) {
    if (full()) return false;
    if (item == layout_.size()) {
      if (pos != line_.size()) return false;
      readings.push_back(fields_);
      return true;
    }
    char& known = failed_[item * (line_.size() + 1) + pos];
    if (known) return false;
    const LayoutItem& it = layout_[item];
    bool ok = false;
    switch (it.kind) {
      case LayoutItem::Text:
        ok = line_.substr(pos).starts_with(it.text) && match(item + 1, pos + it.text.size());
        break;
      case LayoutItem::Right:
        ok = matchRight(item, pos);
        break;
      case LayoutItem::Left:
        ok = matchLeft(item, pos);
        break;
      case LayoutItem::Sig:
        ok = matchSig(item, pos);
        break;
    }
    if (!ok) known = 1;
    return ok;
  }

  std::vector<std::vector<std::string>> readings;

 private:
  bool full() const { return readings.size() > limit_; }

  bool take(std::size_t item, std::size_t next, std::string_view number) {
    fields_.emplace_back(number);
    const bool ok = match(item + 1, next);
    fields_.pop_back();
    return ok;
  }

  bool fits(const LayoutItem& it, std::string_view number) const {
    if (it.number == Number::Real && it.decimals >= 0) return isFixedText(number, it.decimals);
    return isNumber(number, it.number);
  }

  // Blanks, then the number, filling exactly `width` columns; or, when the
  // number is longer, the number alone in as many columns as it needs.
  bool matchRight(std::size_t item, std::size_t pos) {
    const LayoutItem& it = layout_[item];
    const std::size_t width = static_cast<std::size_t>(it.width);
    if (pos + width > line_.size()) return false;
    const std::string_view slot = line_.substr(pos, width);
    const std::size_t start = slot.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    bool ok = false;
    if (fits(it, slot.substr(start))) ok |= take(item, pos + width, slot.substr(start));
    if (start != 0 || !it.widens) return ok;
    const std::size_t last = std::min(line_.size(), pos + kLongestNumber);
    for (std::size_t end = pos + width + 1; end <= last && line_[end - 1] != ' ' && !full(); ++end) {
      const std::string_view number = line_.substr(pos, end - pos);
      if (fits(it, number)) ok |= take(item, end, number);
    }
    return ok;
  }

  // The blanks after a number up to the end of its field of `width` columns
  // (blanks cut short by the end of the line are accepted); the field's end,
  // or npos when something else stands there.
  std::size_t fieldEnd(std::size_t pos, std::size_t width, std::size_t end) const {
    const std::size_t stop = std::min(std::max(pos + width, end), line_.size());
    if (line_.substr(end, stop - end).find_first_not_of(' ') != std::string_view::npos)
      return std::string_view::npos;
    return stop;
  }

  // A sign place (a blank, or the number's own minus sign), the number, and
  // blanks up to `width` columns; a longer number takes the columns it needs.
  // A mantissa that rounds up to two digits ("10.00E-4") is cut to its
  // field's width by glowtab and so loses the sign place. (The tables are read
  // with the exact forms of sig(); this looser form stays for other readers.)
  bool matchLeft(std::size_t item, std::size_t pos) {
    const LayoutItem& it = layout_[item];
    if (pos >= line_.size()) return false;
    std::size_t start = pos;
    if (line_[pos] == ' ') ++start;
    else if (line_[pos] != '-' && !line_.substr(pos).starts_with("10.")) return false;
    std::size_t run = start;
    while (run < line_.size() && run < start + kLongestNumber && line_[run] != ' ') ++run;
    bool ok = false;
    for (std::size_t end = run; end > start && !full(); --end) {
      const std::string_view number = line_.substr(start, end - start);
      if (!isNumber(number, it.number)) continue;
      const std::size_t next = fieldEnd(pos, static_cast<std::size_t>(it.width), end);
      if (next != std::string_view::npos) ok |= take(item, next, number);
    }
    return ok;
  }

  // The significant-digit text with its own leading blanks, then blanks up to
  // `width` columns.
  bool matchSig(std::size_t item, std::size_t pos) {
    const LayoutItem& it = layout_[item];
    std::size_t start = pos;
    while (start < line_.size() && start < pos + 3 && line_[start] == ' ') ++start;
    std::size_t run = start;
    while (run < line_.size() && run < start + kLongestNumber && line_[run] != ' ') ++run;
    bool ok = false;
    for (std::size_t end = run; end > start && !full(); --end) {
      if (!isSigText(it.digits, line_.substr(pos, end - pos))) continue;
      const std::size_t next = fieldEnd(pos, static_cast<std::size_t>(it.width), end);
      if (next != std::string_view::npos) ok |= take(item, next, line_.substr(start, end - start));
    }
    return ok;
  }

  std::string_view line_;
  const Layout& layout_;
  std::size_t limit_;
  std::vector<char> failed_;  // 1 where (item, position) does not fit
  std::vector<std::string> fields_;
};

}  // namespace

LayoutItem text(std::string characters) {
  LayoutItem it{LayoutItem::Text, static_cast<int>(characters.size()), Number::Integer, std::move(characters)};
  return it;
}
LayoutItem right(int width, Number number) { return {LayoutItem::Right, width, number, ""}; }
LayoutItem fitted(int width) {
  LayoutItem it{LayoutItem::Right, width, Number::Integer, ""};
  it.widens = false;
  return it;
}
LayoutItem left(int width, Number number) { return {LayoutItem::Left, width, number, ""}; }
LayoutItem fixed(int width, int decimals) {
  LayoutItem it{LayoutItem::Right, width, Number::Real, ""};
  it.decimals = decimals;
  return it;
}
LayoutItem sig(int n, int width) {
  LayoutItem it{LayoutItem::Sig, width, Number::Real, ""};
  it.digits = n;
  return it;
}

Layout operator+(Layout a, const Layout& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool isNumber(std::string_view s, Number number) {
  if (number == Number::Real) return isReal(s);
  if (!s.empty() && s[0] == '-') {
    s.remove_prefix(1);
    if (s == "0") return false;
  }
  return isPlainDigits(s);
}

bool isFixedText(std::string_view s, int decimals) {
  if (isNonFinite(s)) return true;
  FixedParts p;
  if (!splitFixed(s, p)) return false;
  return static_cast<int>(p.decimals.size()) == decimals && p.point == (decimals > 0);
}

bool isSigText(int n, std::string_view s) {
  if (n < 0 || n > 13) return false;
  const std::size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view body = s.substr(start);
  if (body == "NaN" || body == "Inf") return start == 1;
  if (body == "-Inf") return start == 0;
  const std::size_t e = body.find('E');
  if (e == std::string_view::npos) return isSigFixed(n, s, body);
  // The scientific form: the mantissa, "E" and the exponent without padding,
  // for exponents the fixed forms do not take.
  std::string_view exponent = body.substr(e + 1);
  const bool negative = !exponent.empty() && exponent[0] == '-';
  if (negative) exponent.remove_prefix(1);
  if (!isPlainDigits(exponent) || exponent == "0" || exponent.size() > 5) return false;
  const int x = std::stoi(std::string(exponent)) * (negative ? -1 : 1);
  if (x >= -3 && x <= (n < 3 ? n : 3)) return false;
  return isSigMantissa(static_cast<std::size_t>(n), s.substr(0, start + e));
}

std::optional<std::vector<std::string>> readFields(std::string_view line, const Layout& layout) {
  Matcher m(line, layout, 0);
  m.match(0, 0);
  if (m.readings.empty()) return std::nullopt;
  return std::move(m.readings.front());
}

std::vector<std::vector<std::string>> readAllFields(std::string_view line, const Layout& layout,
                                                    std::size_t limit) {
  Matcher m(line, layout, limit);
  m.match(0, 0);
  return std::move(m.readings);
}

}  // namespace tables
